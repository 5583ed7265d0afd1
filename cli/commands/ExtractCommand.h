// `quenfrel extract`: draws every frame of a ".uop" patch back into PNG pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli {

// `args` are the arguments after "extract". Returns 0 when every picture was
// written, 1 for an invalid patch (nothing is written), 2 for bad usage, a file
// that can't be read or a picture that can't be written.
int RunExtract(std::span<const std::string> args, std::ostream& out, std::ostream& err);

inline constexpr char kExtractSummary[] = "draw the frames of a .uop patch into PNG pictures";

// Its option table and the texts of its --help.
const options::CommandSyntax& ExtractSyntax();

// The names of the pictures: entry and frame numbers count from 1 and are
// padded, so that names sort in patch order; the block number only labels them.
std::string FramePngName(std::size_t entry, std::size_t entries, std::int32_t block,
                         std::size_t frame, std::size_t frames);
// Sheets are numbered only when an animation has more than one.
std::string SheetPngName(std::size_t entry, std::size_t entries, std::int32_t block,
                         std::size_t sheet = 0, std::size_t sheets = 1);
std::string AnimationGifName(std::size_t entry, std::size_t entries, std::int32_t block);

}  // namespace quenfrel::cli
