#include "model/StoredRows.h"

#include <bit>
#include <cstring>

#include "model/BandDrawing.h"
#include "model/BandSteps.h"
#include "model/Colour.h"
#include "model/PixelRoads.h"

// The mask's bytes are its words' bytes in order, low first; stored words are
// little-endian.
static_assert(std::endian::native == std::endian::little);

namespace quenfrel {

namespace {

// The code of a stored pixel whose blue byte is at `pixel`, green and red after it.
inline std::uint16_t CodeOfBgr(const std::uint8_t* pixel) {
    return static_cast<std::uint16_t>((pixel[2] >> 3) << 10 | (pixel[1] >> 3) << 5 | pixel[0] >> 3);
}

#ifdef QUENFREL_X86

inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Four stored words' codes in 32-bit lanes: blue from bits 3..7 to 0..4,
// green from 11..15 to 5..9, red from 19..23 to 10..14.
inline __m128i CodesOfWords(__m128i words) {
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(words, 3), _mm_set1_epi32(0x001F));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(words, 6), _mm_set1_epi32(0x03E0));
    const __m128i red = _mm_and_si128(_mm_srli_epi32(words, 9), _mm_set1_epi32(0x7C00));
    return _mm_or_si128(_mm_or_si128(blue, green), red);
}

QUENFREL_AVX2_CODE inline __m256i CodesOfWords(__m256i words) {
    const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(words, 3), _mm256_set1_epi32(0x001F));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(words, 6), _mm256_set1_epi32(0x03E0));
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(words, 9), _mm256_set1_epi32(0x7C00));
    return _mm256_or_si256(_mm256_or_si256(blue, green), red);
}

// Eight stored pixels of 3 bytes from `at` as words, their fourth byte not read:
// four in each half, from 16-byte loads 12 bytes apart.
QUENFREL_AVX2_CODE inline __m256i Bgr24Words(const std::uint8_t* at) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(bytes, spread);
}

#endif

// The sources of a row's codes (model/BandSteps.h).
struct Bgr24Source {
    const std::uint8_t* bytes;
    std::uint16_t One(std::size_t i) const { return CodeOfBgr(bytes + 3 * i); }
    // A word load at a pixel reads one byte of the next.
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 9 <= count; }
    // A 16-byte load at each fourth pixel reads four bytes past the fourth.
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 18 <= count; }
#ifdef QUENFREL_X86
    __m128i Sse2(std::size_t i) const {
        const std::uint8_t* at = bytes + 3 * i;
        const auto four = [](const std::uint8_t* p) {
            return CodesOfWords(_mm_setr_epi32(
                static_cast<int>(LoadWord(p)), static_cast<int>(LoadWord(p + 3)),
                static_cast<int>(LoadWord(p + 6)), static_cast<int>(LoadWord(p + 9))));
        };
        return _mm_packs_epi32(four(at), four(at + 12));  // at most 0x7FFF: no saturation
    }
    QUENFREL_AVX2_CODE __m256i Avx2(std::size_t i) const {
        const std::uint8_t* at = bytes + 3 * i;
        return Pack16(CodesOfWords(Bgr24Words(at)), CodesOfWords(Bgr24Words(at + 24)));
    }
#endif
};

struct Bgrx32Source {
    const std::uint8_t* bytes;
    std::uint16_t One(std::size_t i) const { return CodeOfBgr(bytes + 4 * i); }
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 8 <= count; }
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 16 <= count; }
#ifdef QUENFREL_X86
    __m128i Sse2(std::size_t i) const {
        const auto* at = reinterpret_cast<const __m128i*>(bytes + 4 * i);
        return _mm_packs_epi32(CodesOfWords(_mm_loadu_si128(at)),
                               CodesOfWords(_mm_loadu_si128(at + 1)));
    }
    QUENFREL_AVX2_CODE __m256i Avx2(std::size_t i) const {
        const auto* at = reinterpret_cast<const __m256i*>(bytes + 4 * i);
        return Pack16(CodesOfWords(_mm256_loadu_si256(at)),
                      CodesOfWords(_mm256_loadu_si256(at + 1)));
    }
#endif
};

struct CodeSource {
    const std::uint16_t* codes;
    std::uint16_t One(std::size_t i) const { return codes[i]; }
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 8 <= count; }
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 16 <= count; }
#ifdef QUENFREL_X86
    __m128i Sse2(std::size_t i) const {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
    }
    QUENFREL_AVX2_CODE __m256i Avx2(std::size_t i) const {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + i));
    }
#endif
};

// The table, the indexes and the codes never overlap: saying so lets the
// compiler keep the loop's loads ahead of its stores.
void LookUp(const std::uint8_t* __restrict indices, std::size_t count,
            const std::uint16_t* __restrict table, std::uint16_t* __restrict codes) {
    for (std::size_t x = 0; x < count; ++x) codes[x] = table[indices[x]];
}

template <typename Source>
BandCounts Take(const Source& source, std::size_t count, std::uint16_t* rgb555,
                std::uint64_t* opaque, const BandRule& rule) {
    BandDrawing bands{rule, {}};
    ConvertRow(source, count, rgb555, opaque, bands);
    return bands.counts;
}

}  // namespace

BandCounts StoredRowToRgb555(StoredPixels layout, const std::uint8_t* pixels, std::size_t count,
                             std::uint16_t* rgb555, std::uint64_t* opaque, const BandRule& rule) {
    if (layout == StoredPixels::kBgr24)
        return Take(Bgr24Source{pixels}, count, rgb555, opaque, rule);
    return Take(Bgrx32Source{pixels}, count, rgb555, opaque, rule);
}

BandCounts IndexedRowToRgb555(const std::uint8_t* indices, std::size_t count,
                              const IndexCodes& codes, std::uint16_t* rgb555, std::uint64_t* opaque,
                              const BandRule& rule) {
    // The whole row looked up first: by the time its codes are read back for
    // the rule, most of them have left the store buffer.
    LookUp(indices, count, codes.data(), rgb555);
    return Take(CodeSource{rgb555}, count, rgb555, opaque, rule);
}

}  // namespace quenfrel
