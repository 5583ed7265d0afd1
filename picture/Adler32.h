// The Adler-32 checksum that ends a zlib stream, as zlib's adler32() makes it,
// 16 bytes a step with SSE2 where the build has it (zlib's own takes one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenfrel::picture {

inline constexpr std::uint32_t kAdler32Start = 1;

// The checksum of the bytes before these (`adler`) carried over `count` more.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* bytes, std::size_t count);

}  // namespace quenfrel::picture
