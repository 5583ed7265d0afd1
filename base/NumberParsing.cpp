/*
 * Both widths go through one template, so they accept the same forms and differ only in range. A
 * refused text gives nullopt and overwrites `reason`; success leaves `reason` untouched.
 */
#include "base/NumberParsing.h"

#include <charconv>
#include <limits>

namespace quenfrel::base {

namespace {

std::string NotANumber(std::string_view text) {
    std::string reason(1, '"');
    reason.append(text);
    reason.append("\" is not a whole number");
    return reason;
}

template <typename Int>
std::optional<Int> ParseWhole(std::string_view text, std::string& reason) {
    // from_chars takes a minus sign but no plus sign.
    std::string_view digits = text;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    // Without the second test "+-5" would pass as -5, since from_chars takes the minus left after
    // the plus.
    if (digits.empty() || (plus && digits.front() == '-')) {
        reason = NotANumber(text);
        return std::nullopt;
    }
    Int value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comes before the check for leftovers, so "40000x" read as 16 bits is reported as out of
    // range.
    if (error == std::errc::result_out_of_range) {
        reason.assign(text);
        reason.append(" is out of range (");
        reason.append(std::to_string(std::numeric_limits<Int>::min()));
        reason.append(" to ");
        reason.append(std::to_string(std::numeric_limits<Int>::max()));
        reason.append(")");
        return std::nullopt;
    }
    // from_chars stops at the x of "12x" without an error; only `end` shows the leftover.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        reason = NotANumber(text);
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text, std::string& reason) {
    return ParseWhole<std::int32_t>(text, reason);
}

std::optional<std::int16_t> ParseInt16(std::string_view text, std::string& reason) {
    return ParseWhole<std::int16_t>(text, reason);
}

}  // namespace quenfrel::base
