// "Did you mean ...?" for a mistyped command, option or name: the nearest of
// the known names by edit distance, when it is near enough to be the one meant.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenfrel::cli::options {

// The edits (a letter added, dropped, changed, or two neighbours swapped) that
// turn `from` into `to`.
std::size_t EditDistance(std::string_view from, std::string_view to);

// The known name nearest to `typed`, when at most a third of its letters
// (and no more than three) differ; the first of equally near ones.
std::optional<std::string_view> NearestName(std::string_view typed,
                                            std::span<const std::string_view> known);

// " (did you mean \"build\"?)" after a name that isn't known, or nothing.
std::string DidYouMean(std::string_view typed, std::span<const std::string_view> known);

}  // namespace quenfrel::cli::options
