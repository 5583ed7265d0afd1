/*
 * Finds the known name closest to a mistyped one and words it as a hint to append to an error.
 * DidYouMean asks NearestName, which strips the leading dashes, measures each candidate with
 * EditDistance and keeps the closest that passes the limit. The hint is empty when none passes, so
 * callers can append it unconditionally.
 */
#include "cli/options/NearestName.h"

#include <algorithm>
#include <vector>

namespace quenfrel::cli::options {

namespace {

// Leading dashes are alike in every option: "-x" is not near "-o".
std::string_view WithoutDashes(std::string_view name) {
    while (!name.empty() && name.front() == '-') name.remove_prefix(1);
    return name;
}

}  // namespace

std::size_t EditDistance(std::string_view from, std::string_view to) {
    // Three rows of the table: the one before the previous serves the swaps.
    std::vector<std::size_t> before(to.size() + 1), previous(to.size() + 1), row(to.size() + 1);
    // Turning an empty prefix into the first j letters takes j additions.
    for (std::size_t j = 0; j <= to.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t change = from[i - 1] == to[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + change});
            // Swapped neighbours cost one edit, not two changes: for "ab" and "ba", before[0] + 1
            // gives 1.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // Rotates the rows: the finished one becomes previous, the old previous becomes before,
        // and the oldest is reused as row, to be overwritten in full.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[to.size()];
}

std::optional<std::string_view> NearestName(std::string_view typed,
                                            std::span<const std::string_view> known) {
    std::optional<std::string_view> nearest;
    std::size_t nearestDistance = 0;
    const std::string_view letters = WithoutDashes(typed);
    for (std::string_view name : known) {
        const std::string_view theirs = WithoutDashes(name);
        const std::size_t distance = EditDistance(letters, theirs);
        const std::size_t longer = std::max(letters.size(), theirs.size());
        // "biuld" is one swap from "build" and 3 * 1 <= 5, so it passes; "ab" and "ac" also differ
        // by one, but 3 > 2 rules them out.
        if (distance == 0 || distance > 3 || 3 * distance > longer) continue;
        if (!nearest || distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::string DidYouMean(std::string_view typed, std::span<const std::string_view> known) {
    const std::optional<std::string_view> nearest = NearestName(typed, known);
    if (!nearest) return {};
    return std::string(" (did you mean \"").append(*nearest).append("\"?)");
}

}  // namespace quenfrel::cli::options
