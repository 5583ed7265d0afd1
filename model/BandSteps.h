// The steps that turn a row of pixels into RGB555 codes and the mask of the
// opaque ones, written once for every kind of row: each step compares its
// codes with transparent black and white, counts the bands, moves the codes a
// kept band draws one step off, and stores the codes and the step's marks.
// Only where the codes come from differs, a Source:
//   std::uint16_t One(std::size_t i): the code of pixel i;
//   __m128i Sse2(std::size_t i), __m256i Avx2(std::size_t i): the codes of the
//     8 or 16 pixels from i, in 16-bit lanes;
//   static bool FitsSse2(i, count), FitsAvx2(i, count): whether the loads of
//     that step stay within the row's `count` pixels.
// The rule is a BandDrawing, or KeepCodes for codes taken as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/BandDrawing.h"
#include "model/Colour.h"
#include "model/PixelRoads.h"
#include "model/PixelRows.h"

namespace quenfrel {

// No band rule: every code as it is, the transparent ones left out of the mask
// and not counted.
struct KeepCodes {
    static constexpr bool kCounts = false;
    static constexpr BandRule rule{};
    static std::uint16_t Draw(std::uint16_t code) { return code; }
};

namespace band_steps {

// One pixel at a time from `i`, a multiple of 8: the reference for the wider
// steps, and their tail. The mask's bytes are written whole.
template <typename Source, typename Bands>
void OneByOne(const Source& source, std::size_t i, std::size_t count, std::uint16_t* rgb555,
              std::uint8_t* mask, Bands& bands) {
    for (std::size_t first = i; first < count; first += 8) {
        const std::size_t end = first + 8 < count ? first + 8 : count;
        unsigned byte = 0;
        for (std::size_t k = first; k < end; ++k) {
            const std::uint16_t code = bands.Draw(source.One(k));
            rgb555[k] = code;
            byte |= (IsTransparent(code) ? 0u : 1u) << (k - first);
        }
        mask[first / 8] = static_cast<std::uint8_t>(byte);
    }
}

#ifdef QUENFREL_X86

// Steps of eight from `i`, a multiple of 8, while they fit; gives where they stopped.
template <typename Source, typename Bands>
std::size_t Sse2(const Source& source, std::size_t i, std::size_t count, std::uint16_t* rgb555,
                 std::uint8_t* mask, Bands& counted) {
    Bands bands = counted;  // kept in registers, not written through the mask's bytes
    const __m128i white = _mm_set1_epi16(static_cast<short>(kTransparentWhite));
    // A kept band's codes move one step, black up to 0x0001 and white down to 0x7FFE.
    const __m128i blackStep = _mm_set1_epi16(bands.rule.keepBlack ? 1 : 0);
    const __m128i whiteStep = _mm_set1_epi16(bands.rule.keepWhite ? 1 : 0);
    for (; Source::FitsSse2(i, count); i += 8) {
        __m128i codes = source.Sse2(i);
        const __m128i isBlack = _mm_cmpeq_epi16(codes, _mm_setzero_si128());
        const __m128i isWhite = _mm_cmpeq_epi16(codes, white);
        unsigned transparent;
        if constexpr (Bands::kCounts) {
            transparent = bands.Count(Marks8(isBlack), Marks8(isWhite));
            codes = _mm_or_si128(codes, _mm_and_si128(isBlack, blackStep));
            codes = _mm_xor_si128(codes, _mm_and_si128(isWhite, whiteStep));
        } else {
            transparent = Marks8(_mm_or_si128(isBlack, isWhite));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb555 + i), codes);
        mask[i / 8] = static_cast<std::uint8_t>(~transparent);
    }
    counted = bands;
    return i;
}

#define QUENFREL_AVX2_CODE __attribute__((target("avx2,popcnt")))

// Steps of sixteen from the row's start while they fit; gives where they stopped.
template <typename Source, typename Bands>
QUENFREL_AVX2_CODE std::size_t Avx2(const Source& source, std::size_t count, std::uint16_t* rgb555,
                                    std::uint8_t* mask, Bands& counted) {
    Bands bands = counted;
    const __m256i white = _mm256_set1_epi16(static_cast<short>(kTransparentWhite));
    const __m256i blackStep = _mm256_set1_epi16(bands.rule.keepBlack ? 1 : 0);
    const __m256i whiteStep = _mm256_set1_epi16(bands.rule.keepWhite ? 1 : 0);
    std::uint64_t word = 0;  // the mask of the word's columns so far
    std::size_t i = 0;
    for (; Source::FitsAvx2(i, count); i += 16) {
        __m256i codes = source.Avx2(i);
        const __m256i isBlack = _mm256_cmpeq_epi16(codes, _mm256_setzero_si256());
        const __m256i isWhite = _mm256_cmpeq_epi16(codes, white);
        unsigned transparent;
        if constexpr (Bands::kCounts) {
            transparent = bands.Count(Marks16(isBlack), Marks16(isWhite));
            codes = _mm256_or_si256(codes, _mm256_and_si256(isBlack, blackStep));
            codes = _mm256_xor_si256(codes, _mm256_and_si256(isWhite, whiteStep));
        } else {
            transparent = Marks16(_mm256_or_si256(isBlack, isWhite));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb555 + i), codes);
        // The mask goes out a word at a time: the scan reads it by words
        // straight after, and a word made of smaller stores can't be forwarded
        // to that read, which then waits for the stores to land.
        word |= std::uint64_t{static_cast<std::uint16_t>(~transparent)} << (i % 64);
        if (i % 64 == 48) {
            std::memcpy(mask + i / 64 * 8, &word, sizeof word);
            word = 0;
        }
    }
    // The last word's columns so far; any steps after write the rest by bytes.
    if (i % 64 != 0) std::memcpy(mask + i / 64 * 8, &word, sizeof word);
    counted = bands;
    return i;
}

#endif

}  // namespace band_steps

// The row's `count` codes into `rgb555` and its mask into `opaque`, on the
// road model/PixelRows.h chose (one wider than these takes the widest of them).
template <typename Source, typename Bands>
void ConvertRow(const Source& source, std::size_t count, std::uint16_t* rgb555,
                std::uint64_t* opaque, Bands& bands) {
    if (count == 0) return;
    // The mask is written a byte at a time, the pixels' first: the bytes past
    // them are the last word's.
    opaque[MaskWords(count) - 1] = 0;
    auto* const mask = reinterpret_cast<std::uint8_t*>(opaque);
    std::size_t i = 0;
#ifdef QUENFREL_X86
    const PixelRoad road = ActivePixelRoad();
    if (road >= PixelRoad::kAvx2) i = band_steps::Avx2(source, count, rgb555, mask, bands);
    if (road >= PixelRoad::kSse2) i = band_steps::Sse2(source, i, count, rgb555, mask, bands);
#endif
    band_steps::OneByOne(source, i, count, rgb555, mask, bands);
}

}  // namespace quenfrel
