// `quenfrel unpack`: opens a ".uop" patch for editing. Every frame becomes a
// 24-bit ".bmp" (white where transparent) and the folder gets a manifest.json
// that `quenfrel build --manifest` takes back: a patch whose palettes are in
// the order their colours are first met (every patch this tool writes) comes
// back byte for byte, any other valid patch pixel for pixel.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli {

// `args` are the arguments after "unpack". Returns 0 when every file was
// written, 1 for an invalid patch (nothing is written), 2 for bad usage, a file
// that can't be read, a folder that is not empty (without --force) or a file
// that can't be written.
int RunUnpack(std::span<const std::string> args, std::ostream& out, std::ostream& err);

inline constexpr char kUnpackSummary[] =
    "open a .uop patch for editing: its frames as .bmp files and a manifest";

// Its option table and the texts of its --help.
const options::CommandSyntax& UnpackSyntax();

}  // namespace quenfrel::cli
