// The files Open Patch opens: a ".uop" patch or a ".json" project (a manifest).
#pragma once

#include <string>

// Whether the name says a patch or a project rather than a picture.
bool IsProjectFile(const std::wstring& path);
// Whether the file is read as a patch: its first bytes are a patch's, or its
// name ends in ".uop"; otherwise it is read as a manifest.
bool IsPatchFile(const std::wstring& path);
