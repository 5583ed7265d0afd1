// `quenfrel preview`: writes a page that plays every animation of a ".uop" patch
// on its center, and with --gif one animated GIF per animation.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli {

// `args` are the arguments after "preview". Returns 0 when everything was
// written, 1 for an invalid patch (nothing is written), 2 for bad usage, a file
// that can't be read or one that can't be written.
int RunPreview(std::span<const std::string> args, std::ostream& out, std::ostream& err);

inline constexpr char kPreviewSummary[] = "write a page that plays the animations of a .uop patch";

// Its option table and the texts of its --help.
const options::CommandSyntax& PreviewSyntax();

// The file:// address of an absolute path, its bytes outside the unreserved
// characters percent-encoded as UTF-8.
std::string FileUrl(const std::filesystem::path& absolute);

}  // namespace quenfrel::cli
