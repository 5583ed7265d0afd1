// Whole numbers typed on the command line: decimal, an optional sign, nothing
// else around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenfrel::base {

// The number, or nothing with `reason` telling why the text isn't one.
std::optional<std::int32_t> ParseInt32(std::string_view text, std::string& reason);
std::optional<std::int16_t> ParseInt16(std::string_view text, std::string& reason);

}  // namespace quenfrel::base
