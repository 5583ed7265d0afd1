// The uncompressed rows of a ".bmp" file turned straight into RGB555 codes and
// the mask of their opaque pixels, with the band rule taken (see
// model/StoredRows.h): 24-bit pixels, 32-bit pixels in the usual layout, and
// palette indexes of 1, 2, 4 and 8 bits through the codes of the colour table,
// made once. Other layouts (16 bits, bit fields of their own) have none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/PixelRows.h"
#include "model/StoredRows.h"
#include "picture/BmpHeader.h"
#include "picture/ColourTable.h"

namespace quenfrel::picture {

class BmpRowCodes {
public:
    // The conversion of the header's rows, or none for a layout it does not take.
    static std::optional<BmpRowCodes> For(const BmpHeader& header, const ColourTable& palette);

    // Columns first .. first + count - 1 of a stored row as codes into `rgb555`
    // and their mask into `opaque` (bit 0 is column `first`), the band rule
    // taken; returns the pixels of the bands among them.
    BandCounts Convert(const std::uint8_t* row, std::size_t first, std::size_t count,
                       std::uint16_t* rgb555, std::uint64_t* opaque, const BandRule& rule);

    // The pixels among those columns that `rule` draws.
    std::uint64_t CountOpaque(const std::uint8_t* row, std::size_t first, std::size_t count,
                              const BandRule& rule);

private:
    explicit BmpRowCodes(int bits) : bits_(bits) {}

    // The row's palette indexes, a byte each, up to column `end`.
    const std::uint8_t* Indices(const std::uint8_t* row, std::size_t end);

    int bits_;
    IndexCodes codeOf_{};                 // each palette index's code
    std::vector<std::uint8_t> indices_;   // for fewer than 8 bits a pixel
    std::vector<std::uint16_t> counted_;  // the codes CountOpaque looks at
    std::vector<std::uint64_t> countedMask_;
};

}  // namespace quenfrel::picture
