// The window's own texts.
#pragma once

inline constexpr char kMsgCannotCreateDataFile[] = "ERROR: cannot create data file.";
inline constexpr char kMsgSaveChanges[] = "Save changes to the project?";
inline constexpr char kMsgPicturesNotAdded[] =
    "ERROR: these pictures can't be read and were not added:\n";
inline constexpr char kMsgDeleteAnimation[] = "Delete the animation \"%s\" and its %d frame%s?";
inline constexpr char kMsgDeleteEmptyAnimation[] = "Delete the animation \"%s\"?";
inline constexpr char kMsgDropNeedsAnimation[] =
    "Select an animation first: dropped pictures are added to the selected animation.";
// Open Patch and Save Project; the reason follows the file's path.
inline constexpr char kMsgCannotOpen[] = "ERROR: cannot open ";
inline constexpr char kMsgCannotSave[] = "ERROR: cannot save the project to ";
// Play's button while the frames play, and again once they stop.
inline constexpr char kTextPlay[] = "Play";
inline constexpr char kTextStop[] = "Stop";
// The file dialogs' filters.
inline constexpr char kFilterPictures[] = "Pictures (*.bmp;*.png)|*.bmp;*.png||";
inline constexpr char kFilterPatchesAndProjects[] =
    "Patches and projects (*.uop;*.json)|*.uop;*.json|UO Patch Files (*.uop)|*.uop|"
    "Projects (*.json)|*.json||";
inline constexpr char kFilterProjects[] = "Projects (*.json)|*.json||";
inline constexpr char kFilterPatches[] = "UO Patch Files (*.uop)|*.uop||";
// Starts each line of a frame's reports in the summary of a written patch, before
// the report itself: why its bitmap can't be read, or the encoder's reports
// (model/Messages.h).
inline constexpr char kMsgFrameReportMark[] = "ERROR: ";
// Why a frame's bitmap can't be read for encoding.
inline constexpr char kMsgNoDeviceContext[] = "cannot retrieve device context for painting.";
inline constexpr char kMsgCannotSelectBitmap[] = "cannot select bitmap.";
