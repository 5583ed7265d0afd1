// The GIF files that `preview --gif` and `extract --gif` write: one per
// animation, named like the animation's pictures (entryNN_blockB.gif).
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>

#include "cli/patchfile/CommonCanvas.h"
#include "patch/PatchReader.h"

namespace quenfrel::cli {

// Writes entry `e` of `entries` into `folder`, telling what it wrote on `out`
// and what it could not on `err` (each line after `prefix`). Returns whether the
// file was written.
bool WriteEntryGif(const PatchEntry& entry, std::size_t e, std::size_t entries,
                   const CommonCanvas& canvas, const std::filesystem::path& folder, int fps,
                   const std::string& prefix, std::ostream& out, std::ostream& err);

}  // namespace quenfrel::cli
