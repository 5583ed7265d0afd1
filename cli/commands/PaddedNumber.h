// The numbers in the names of the files the patch commands write, padded so
// that the names sort in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace quenfrel::cli {

// `number` with leading zeros to at least `atLeast` digits, and to as many as
// `largest` has.
inline std::string Padded(std::size_t number, std::size_t atLeast, std::size_t largest) {
    std::string digits = std::to_string(number);
    const std::size_t width = std::max(atLeast, std::to_string(largest).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

}  // namespace quenfrel::cli
