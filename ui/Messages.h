// The window's own texts.
#pragma once

inline constexpr char kMsgCannotCreateDataFile[] = "ERROR: cannot create data file.";
inline constexpr char kMsgNotImplemented[] = "Not implemented yet!";
