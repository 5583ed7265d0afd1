#include "model/StoredRows.h"

#include <bit>
#include <cstring>

#include "model/BandDrawing.h"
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

// Where each source's pixels are and how far a step reads. A step at pixel i
// of `count` may be taken while `Fits` says its loads stay within the pixels.
struct Bgr24Source {
    const std::uint8_t* bytes;
    std::uint16_t One(std::size_t i) const { return CodeOfBgr(bytes + 3 * i); }
    // A word load at a pixel reads one byte of the next.
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 9 <= count; }
    // A 16-byte load at each fourth pixel reads four bytes past the fourth.
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 18 <= count; }
};

struct Bgrx32Source {
    const std::uint8_t* bytes;
    std::uint16_t One(std::size_t i) const { return CodeOfBgr(bytes + 4 * i); }
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 8 <= count; }
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 16 <= count; }
};

struct CodeSource {
    const std::uint16_t* codes;
    std::uint16_t One(std::size_t i) const { return codes[i]; }
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 8 <= count; }
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 16 <= count; }
};

// One pixel at a time from `i`, a multiple of 8: the reference for the wider
// roads, and their tail. The mask's bytes are written whole.
template <typename Source>
void TakeOneByOne(const Source& source, std::size_t i, std::size_t count, std::uint16_t* rgb555,
                  std::uint8_t* mask, BandDrawing& bands) {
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

// Eight codes in 16-bit lanes.
inline __m128i Codes8(const Bgr24Source& source, std::size_t i) {
    const std::uint8_t* at = source.bytes + 3 * i;
    const auto four = [](const std::uint8_t* p) {
        return CodesOfWords(
            _mm_setr_epi32(static_cast<int>(LoadWord(p)), static_cast<int>(LoadWord(p + 3)),
                           static_cast<int>(LoadWord(p + 6)), static_cast<int>(LoadWord(p + 9))));
    };
    return _mm_packs_epi32(four(at), four(at + 12));  // at most 0x7FFF: no saturation
}

inline __m128i Codes8(const Bgrx32Source& source, std::size_t i) {
    const auto* at = reinterpret_cast<const __m128i*>(source.bytes + 4 * i);
    return _mm_packs_epi32(CodesOfWords(_mm_loadu_si128(at)),
                           CodesOfWords(_mm_loadu_si128(at + 1)));
}

inline __m128i Codes8(const CodeSource& source, std::size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.codes + i));
}

// Steps of eight from `i`, a multiple of 8, while they fit; gives where they stopped.
template <typename Source>
std::size_t TakeSse2(const Source& source, std::size_t i, std::size_t count, std::uint16_t* rgb555,
                     std::uint8_t* mask, BandDrawing& counted) {
    BandDrawing bands = counted;  // kept in registers, not written through the mask's bytes
    const __m128i white = _mm_set1_epi16(static_cast<short>(kTransparentWhite));
    // A kept band's codes move one step, black up to 0x0001 and white down to 0x7FFE.
    const __m128i blackStep = _mm_set1_epi16(bands.rule.keepBlack ? 1 : 0);
    const __m128i whiteStep = _mm_set1_epi16(bands.rule.keepWhite ? 1 : 0);
    for (; Source::FitsSse2(i, count); i += 8) {
        __m128i codes = Codes8(source, i);
        const __m128i isBlack = _mm_cmpeq_epi16(codes, _mm_setzero_si128());
        const __m128i isWhite = _mm_cmpeq_epi16(codes, white);
        const unsigned transparent = bands.Count(Marks8(isBlack), Marks8(isWhite));
        codes = _mm_or_si128(codes, _mm_and_si128(isBlack, blackStep));
        codes = _mm_xor_si128(codes, _mm_and_si128(isWhite, whiteStep));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb555 + i), codes);
        mask[i / 8] = static_cast<std::uint8_t>(~transparent);
    }
    counted = bands;
    return i;
}

#define QUENFREL_AVX2 __attribute__((target("avx2,popcnt")))

QUENFREL_AVX2 inline __m256i CodesOfWords(__m256i words) {
    const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(words, 3), _mm256_set1_epi32(0x001F));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(words, 6), _mm256_set1_epi32(0x03E0));
    const __m256i red = _mm256_and_si256(_mm256_srli_epi32(words, 9), _mm256_set1_epi32(0x7C00));
    return _mm256_or_si256(_mm256_or_si256(blue, green), red);
}

// Eight stored pixels of 3 bytes from `at` as words, their fourth byte not read:
// four in each half, from 16-byte loads 12 bytes apart.
QUENFREL_AVX2 inline __m256i Bgr24Words(const std::uint8_t* at) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(bytes, spread);
}

QUENFREL_AVX2 inline __m256i Codes16(const Bgr24Source& source, std::size_t i) {
    const std::uint8_t* at = source.bytes + 3 * i;
    return Pack16(CodesOfWords(Bgr24Words(at)), CodesOfWords(Bgr24Words(at + 24)));
}

QUENFREL_AVX2 inline __m256i Codes16(const Bgrx32Source& source, std::size_t i) {
    const auto* at = reinterpret_cast<const __m256i*>(source.bytes + 4 * i);
    return Pack16(CodesOfWords(_mm256_loadu_si256(at)), CodesOfWords(_mm256_loadu_si256(at + 1)));
}

QUENFREL_AVX2 inline __m256i Codes16(const CodeSource& source, std::size_t i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source.codes + i));
}

template <typename Source>
QUENFREL_AVX2 std::size_t TakeAvx2(const Source& source, std::size_t count, std::uint16_t* rgb555,
                                   std::uint8_t* mask, BandDrawing& counted) {
    BandDrawing bands = counted;
    const __m256i white = _mm256_set1_epi16(static_cast<short>(kTransparentWhite));
    const __m256i blackStep = _mm256_set1_epi16(bands.rule.keepBlack ? 1 : 0);
    const __m256i whiteStep = _mm256_set1_epi16(bands.rule.keepWhite ? 1 : 0);
    std::size_t i = 0;
    for (; Source::FitsAvx2(i, count); i += 16) {
        __m256i codes = Codes16(source, i);
        const __m256i isBlack = _mm256_cmpeq_epi16(codes, _mm256_setzero_si256());
        const __m256i isWhite = _mm256_cmpeq_epi16(codes, white);
        const unsigned transparent = bands.Count(Marks16(isBlack), Marks16(isWhite));
        codes = _mm256_or_si256(codes, _mm256_and_si256(isBlack, blackStep));
        codes = _mm256_xor_si256(codes, _mm256_and_si256(isWhite, whiteStep));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb555 + i), codes);
        const auto opaque = static_cast<std::uint16_t>(~transparent);
        std::memcpy(mask + i / 8, &opaque, sizeof opaque);
    }
    counted = bands;
    return i;
}

#endif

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
    if (count == 0) return bands.counts;
    // The mask is written a byte at a time, the pixels' first: the bytes past
    // them are the last word's.
    opaque[MaskWords(count) - 1] = 0;
    auto* const mask = reinterpret_cast<std::uint8_t*>(opaque);
    std::size_t i = 0;
#ifdef QUENFREL_X86
    // A wider road than these takes the widest of them.
    const PixelRoad road = ActivePixelRoad();
    if (road >= PixelRoad::kAvx2) i = TakeAvx2(source, count, rgb555, mask, bands);
    if (road >= PixelRoad::kSse2) i = TakeSse2(source, i, count, rgb555, mask, bands);
#endif
    TakeOneByOne(source, i, count, rgb555, mask, bands);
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
