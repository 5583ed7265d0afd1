// The window's own texts.
#pragma once

inline constexpr char kMsgCannotCreateDataFile[] = "ERROR: cannot create data file.";
inline constexpr char kMsgNotImplemented[] = "Not implemented yet!";
// Why a frame's bitmap can't be read for encoding.
inline constexpr char kMsgNoDeviceContext[] = "ERROR: cannot retrieve device context for painting.";
inline constexpr char kMsgCannotSelectBitmap[] = "ERROR: cannot select bitmap.";
