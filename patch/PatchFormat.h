// Fixed values of the ".uop" patch file: a 12-byte header ("UOP", format 4, entry
// count, reserved 0), then per animation a 13-byte entry header (type 6, block
// number, body length, reserved 0) and a body (palette, frame count, frame
// offsets, frame records). All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenfrel::uop {

inline constexpr std::uint8_t kMagic[3] = {0x55, 0x4F, 0x50};  // "UOP"
inline constexpr std::uint8_t kFormatByte = 4;
inline constexpr std::uint8_t kEntryType = 6;
inline constexpr std::size_t kFileHeaderSize = 12;
inline constexpr std::size_t kEntryHeaderSize = 13;
inline constexpr std::size_t kPaletteBytes = 512;
// Body bytes before the frame offsets: the palette and the frame count.
inline constexpr std::size_t kBodyFixedSize = kPaletteBytes + 4;
// A frame record's center, size and terminator.
inline constexpr std::size_t kFrameFixedSize = 12;

// An entry's bytes before its frame records: header, palette, count and offsets.
constexpr std::size_t EntryHeadSize(std::size_t frames) {
    return kEntryHeaderSize + kBodyFixedSize + 4 * frames;
}

}  // namespace quenfrel::uop
