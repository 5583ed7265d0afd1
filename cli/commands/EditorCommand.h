// `quenfrel editor`: tells where the editor page is (the page that edits
// animations and their centers in a browser), and opens it when asked.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/options/CommandSyntax.h"

namespace quenfrel::cli {

int RunEditor(std::span<const std::string> args, std::ostream& out, std::ostream& err);
const options::CommandSyntax& EditorSyntax();

inline constexpr char kEditorSummary[] = "tell where the editor page is, or open it in a browser";

// Where the page may be for a program at `executable`, in the order looked at:
// beside it (the Windows download), in ../share/quenfrel/ (an install), and
// where this build made it.
std::vector<std::filesystem::path> EditorPagePlaces(const std::filesystem::path& executable);

}  // namespace quenfrel::cli
