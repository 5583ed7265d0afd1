// The window's own texts.
#pragma once

inline constexpr char kMsgCannotCreateDataFile[] = "ERROR: cannot create data file.";
inline constexpr char kMsgNotImplemented[] = "Not implemented yet!";
// Starts each line of a frame's reports in the summary of a written patch, before
// the report itself: why its bitmap can't be read, or the encoder's reports
// (model/Messages.h).
inline constexpr char kMsgFrameReportMark[] = "ERROR: ";
// Why a frame's bitmap can't be read for encoding.
inline constexpr char kMsgNoDeviceContext[] = "cannot retrieve device context for painting.";
inline constexpr char kMsgCannotSelectBitmap[] = "cannot select bitmap.";
