/*
 * Turns rows of 0x00BBGGRR colours into RGB555 codes with a mask of the opaque pixels, and counts
 * or redraws black and white pixels in place. Both jobs ask one process-wide setting which
 * instruction set to use; it starts at the widest the processor supports and can be lowered. When
 * counting, each vector loop hands its leftover pixels to the next narrower one, down to the
 * scalar loop. When converting, the AVX-512 loop finishes the row itself, and the other roads go
 * through ConvertRow.
 */
#include "model/PixelRows.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "model/BandDrawing.h"
#include "model/BandSteps.h"
#include "model/Colour.h"

#include "model/PixelRoads.h"

// The mask's bytes are its words' bytes in order, low first.
static_assert(std::endian::native == std::endian::little);

namespace quenfrel {

namespace {

// Black and white are judged by the RGB555 code, not the full colour, and are counted whether or
// not they are redrawn. The vector versions must agree with this loop, since it also finishes
// their rows; a count of 0 gives zero counts.
BandCounts CountOneByOne(std::uint32_t* pixels, std::size_t count, bool keepBlack, bool keepWhite,
                         std::uint32_t visibleBlack, std::uint32_t visibleWhite) {
    BandCounts counts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t rgb555 = ColourToRgb555(pixels[i]);
        if (rgb555 == kTransparentBlack) {
            ++counts.black;
            if (keepBlack) pixels[i] = visibleBlack;
        } else if (rgb555 == kTransparentWhite) {
            ++counts.white;
            if (keepWhite) pixels[i] = visibleWhite;
        }
    }
    return counts;
}

#ifdef QUENFREL_X86

// Four pixels' codes in 32-bit lanes: red from bits 3..7 to 10..14, green from
// 11..15 to 5..9, blue from 19..23 to 0..4.
inline __m128i Codes4(__m128i colours) {
    // For 0x00FF8040 the red 0x40 becomes 0x2000, the green 0x80 becomes 0x0200 and the blue 0xFF
    // becomes 0x001F, together 0x221F. The low three bits of each component are dropped, so nearly
    // black colours such as 0x00070707 get code 0 as well.
    const __m128i red = _mm_and_si128(_mm_slli_epi32(colours, 7), _mm_set1_epi32(0x7C00));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(colours, 6), _mm_set1_epi32(0x03E0));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(colours, 19), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// The lanes' sum of four 32-bit counts.
inline std::size_t SumLanes(__m128i counts) {
    // The aligned store needs a 16-byte boundary. The first lane is widened before the additions,
    // so they are done in size_t.
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
    return std::size_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

// Each lane counts its pixels in 32 bits: at most this many steps go into it.
constexpr std::size_t kStepsPerCount = std::size_t{1} << 30;

// A lane of a comparison is -1 where it holds, so subtracting it counts.
BandCounts CountSse2(std::uint32_t* pixels, std::size_t count, bool keepBlack, bool keepWhite,
                     std::uint32_t visibleBlack, std::uint32_t visibleWhite) {
    BandCounts counts;
    const __m128i white = _mm_set1_epi32(kTransparentWhite);
    const __m128i drawnBlack = _mm_set1_epi32(static_cast<int>(visibleBlack));
    const __m128i drawnWhite = _mm_set1_epi32(static_cast<int>(visibleWhite));
    // With neither colour kept nothing is stored, and the pixels are only read.
    const bool draws = keepBlack || keepWhite;
    std::size_t i = 0;
    while (i + 4 <= count) {
        // Rounds down to whole steps of four and stops before a lane's count could overflow; the
        // outer loop then starts fresh counts. With 10 pixels, end is 8 and two are left for the
        // tail.
        const std::size_t end = i + std::min(count - i, 4 * kStepsPerCount) / 4 * 4;
        __m128i blacks = _mm_setzero_si128();
        __m128i whites = _mm_setzero_si128();
        for (; i < end; i += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
            const __m128i colours = _mm_loadu_si128(at);
            const __m128i codes = Codes4(colours);
            const __m128i isBlack = _mm_cmpeq_epi32(codes, _mm_setzero_si128());
            const __m128i isWhite = _mm_cmpeq_epi32(codes, white);
            blacks = _mm_sub_epi32(blacks, isBlack);
            whites = _mm_sub_epi32(whites, isWhite);
            if (draws) {
                // Each replacement takes the drawn colour where the mask is set and the old pixel
                // elsewhere. Both masks come from the codes as loaded, so a pixel just redrawn is
                // not tested again, and no pixel can be in both.
                __m128i drawn = colours;
                if (keepBlack)
                    drawn = _mm_or_si128(_mm_andnot_si128(isBlack, drawn),
                                         _mm_and_si128(isBlack, drawnBlack));
                if (keepWhite)
                    drawn = _mm_or_si128(_mm_andnot_si128(isWhite, drawn),
                                         _mm_and_si128(isWhite, drawnWhite));
                _mm_storeu_si128(at, drawn);
            }
        }
        counts.black += SumLanes(blacks);
        counts.white += SumLanes(whites);
    }
    const BandCounts tail =
        CountOneByOne(pixels + i, count - i, keepBlack, keepWhite, visibleBlack, visibleWhite);
    counts.black += tail.black;
    counts.white += tail.white;
    return counts;
}

// Eight pixels' codes in 32-bit lanes by two multiply-adds: the components'
// top five bits shifted down into the low bits of their bytes, then red * 32 +
// green in the low 16 bits and blue in the high, then (red * 32 + green) * 32 +
// blue.
__attribute__((target("avx2"))) inline __m256i Codes8(__m256i colours) {
    // Shifting whole lanes lets the low bits of one byte slide into the top of the byte below; the
    // 0x1F masks remove them.
    const __m256i fives =
        _mm256_and_si256(_mm256_srli_epi32(colours, 3), _mm256_set1_epi32(0x001F1F1F));
    // The multipliers are 32, 1, 1 and 0 from the lowest byte up. 0x00FF8040 has fives 8, 16 and
    // 31, so the low half becomes 8 * 32 + 16 = 272, and the next step gives 272 * 32 + 31 =
    // 0x221F, as Codes4 does. The largest first sum is 1023, far from the saturation of the 16-bit
    // add.
    const __m256i redGreen = _mm256_maddubs_epi16(fives, _mm256_set1_epi32(0x00010120));
    return _mm256_madd_epi16(redGreen, _mm256_set1_epi32(0x00010020));
}

// Works as CountSse2 does, eight pixels a step. A row of 15 takes one step here, one step of four
// in CountSse2 and three single pixels.
__attribute__((target("avx2"))) BandCounts CountAvx2(std::uint32_t* pixels, std::size_t count,
                                                     bool keepBlack, bool keepWhite,
                                                     std::uint32_t visibleBlack,
                                                     std::uint32_t visibleWhite) {
    BandCounts counts;
    const __m256i white = _mm256_set1_epi32(kTransparentWhite);
    const __m256i drawnBlack = _mm256_set1_epi32(static_cast<int>(visibleBlack));
    const __m256i drawnWhite = _mm256_set1_epi32(static_cast<int>(visibleWhite));
    const bool draws = keepBlack || keepWhite;
    std::size_t i = 0;
    while (i + 8 <= count) {
        const std::size_t end = i + std::min(count - i, 8 * kStepsPerCount) / 8 * 8;
        __m256i blacks = _mm256_setzero_si256();
        __m256i whites = _mm256_setzero_si256();
        for (; i < end; i += 8) {
            __m256i* at = reinterpret_cast<__m256i*>(pixels + i);
            const __m256i colours = _mm256_loadu_si256(at);
            const __m256i codes = Codes8(colours);
            const __m256i isBlack = _mm256_cmpeq_epi32(codes, _mm256_setzero_si256());
            const __m256i isWhite = _mm256_cmpeq_epi32(codes, white);
            blacks = _mm256_sub_epi32(blacks, isBlack);
            whites = _mm256_sub_epi32(whites, isWhite);
            if (draws) {
                __m256i drawn = colours;
                // The blend chooses byte by byte from each mask byte's top bit; a comparison lane
                // is all ones or all zeros, so whole pixels are replaced.
                if (keepBlack) drawn = _mm256_blendv_epi8(drawn, drawnBlack, isBlack);
                if (keepWhite) drawn = _mm256_blendv_epi8(drawn, drawnWhite, isWhite);
                _mm256_storeu_si256(at, drawn);
            }
        }
        // The two halves are added in 32 bits before the sum is widened. Each lane holds at most
        // 2^30, so a pair reaches at most 2^31 and still fits when read as unsigned.
        counts.black += SumLanes(
            _mm_add_epi32(_mm256_castsi256_si128(blacks), _mm256_extracti128_si256(blacks, 1)));
        counts.white += SumLanes(
            _mm_add_epi32(_mm256_castsi256_si128(whites), _mm256_extracti128_si256(whites, 1)));
    }
    const BandCounts tail =
        CountSse2(pixels + i, count - i, keepBlack, keepWhite, visibleBlack, visibleWhite);
    counts.black += tail.black;
    counts.white += tail.white;
    return counts;
}

#ifdef QUENFREL_AVX512

// The same arithmetic as Codes8 on sixteen pixels. Each code lies in the low 16 bits of its lane,
// which is what the kLowHalves selection gathers.
QUENFREL_AVX512_CODE inline __m512i Codes16(__m512i colours) {
    const __m512i fives =
        _mm512_and_si512(_mm512_srli_epi32(colours, 3), _mm512_set1_epi32(0x001F1F1F));
    const __m512i redGreen = _mm512_maddubs_epi16(fives, _mm512_set1_epi32(0x00010120));
    return _mm512_madd_epi16(redGreen, _mm512_set1_epi32(0x00010020));
}

// 32 pixels a step, the last step loading and storing only the row's; the
// marks come straight from the comparisons.
template <typename Bands>
QUENFREL_AVX512_CODE void ConvertAvx512(const std::uint32_t* colours, std::size_t count,
                                        std::uint16_t* rgb555, std::uint64_t* mask, Bands& bands) {
    const __m512i lowHalves = _mm512_loadu_si512(kLowHalves);
    const __m512i white = _mm512_set1_epi16(static_cast<short>(kTransparentWhite));
    const __m512i drawnBlack = _mm512_set1_epi16(kVisibleBlackCode);
    const __m512i drawnWhite = _mm512_set1_epi16(kVisibleWhiteCode);
    std::uint64_t pending = 0;  // the mask of the word's first 32 columns
    for (std::size_t i = 0; i < count; i += 32) {
        const std::size_t left = count - i;
        // Whole steps load and store plainly, which measured a quarter faster
        // than through the mask; the last step only the row's pixels.
        const bool whole = left >= 32;
        // On a partial step `left` is 1..31, so the shift stays within the mask's width. With 20
        // pixels left the mask is 0xFFFFF: 16 bits go to the low load and 4 to the high one. The
        // masked loads don't touch memory past the row and fill those lanes with zero.
        const __mmask32 inRow = whole ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
        const __m512i low =
            Codes16(whole ? _mm512_loadu_si512(colours + i)
                          : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(inRow), colours + i));
        const __m512i high =
            Codes16(whole ? _mm512_loadu_si512(colours + i + 16)
                          : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(inRow >> 16),
                                                     colours + i + 16));
        __m512i codes = _mm512_permutex2var_epi16(low, lowHalves, high);
        // Comparing under inRow matters on the last step: the zero-filled lanes past the row would
        // otherwise count as black.
        const __mmask32 isBlack =
            _mm512_mask_cmpeq_epi16_mask(inRow, codes, _mm512_setzero_si512());
        const __mmask32 isWhite = _mm512_mask_cmpeq_epi16_mask(inRow, codes, white);
        std::uint32_t transparent = isBlack | isWhite;
        // Count() receives both sets of marks and its answer replaces the transparent ones. The
        // marks were taken before the codes are changed below, so a redrawn code isn't judged
        // again.
        if constexpr (Bands::kCounts) {
            transparent = bands.Count(isBlack, isWhite);
            if (bands.rule.keepBlack) codes = _mm512_mask_mov_epi16(codes, isBlack, drawnBlack);
            if (bands.rule.keepWhite) codes = _mm512_mask_mov_epi16(codes, isWhite, drawnWhite);
        }
        if (whole) {
            _mm512_storeu_si512(rgb555 + i, codes);
        } else {
            _mm512_mask_storeu_epi16(rgb555 + i, inRow, codes);
        }
        // The mask goes out a whole word at a time: the scan reads it by
        // words straight after, and a word made of two smaller stores can't
        // be forwarded to that read, which then waits for the stores to land.
        const std::uint64_t opaque = inRow & ~transparent;
        // Even steps hold columns 0..31 of a mask word and wait in `pending`; odd steps add
        // columns 32..63 and store the word. The step at i = 96 completes word 1. Columns past the
        // row stay clear, because `opaque` is limited to inRow.
        if ((i & 32) == 0) {
            pending = opaque;
        } else {
            mask[i / 64] = pending | opaque << 32;
        }
    }
    // A row that ends in the first half of a word has no odd step to store it. 70 pixels leave
    // word 1 pending, and it is written here; 64 or 100 pixels have already stored their last
    // word.
    if ((count - 1) % 64 < 32) mask[(count - 1) / 64] = pending;
}

#endif

PixelRoad WidestRoad() {
    __builtin_cpu_init();
#ifdef QUENFREL_AVX512
    // The AVX-512 code is compiled for all four of these extensions together, so a processor
    // lacking one of them must take a narrower road.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2"))
        return PixelRoad::kAvx512;
#endif
    // SSE2 needs no test, as every x86-64 processor has it.
    return __builtin_cpu_supports("avx2") ? PixelRoad::kAvx2 : PixelRoad::kSse2;
}

#else

PixelRoad WidestRoad() {
    return PixelRoad::kOneByOne;
}

#endif

// The setting is made on first use, which the language keeps to one thread, and is atomic so that
// rows can be converted while another thread changes it.
std::atomic<PixelRoad>& Chosen() {
    static std::atomic<PixelRoad> chosen{WidestRoad()};
    return chosen;
}

}  // namespace

PixelRoad ActivePixelRoad() {
    // Relaxed order is enough: the value stands alone, and no other data is published with it.
    return Chosen().load(std::memory_order_relaxed);
}

void ChoosePixelRoad(PixelRoad road) {
    const PixelRoad widest = WidestRoad();
    // A request above what the processor supports is lowered to the widest road it has, since
    // running the wider code would hit an illegal instruction. The comparison needs PixelRoad's
    // values to run from narrow to wide.
    Chosen().store(road < widest ? road : widest, std::memory_order_relaxed);
}

namespace {

// The source of a row's codes (model/BandSteps.h): decoded colours.
struct ColourSource {
    // Borrowed from the caller's row, which must outlive the source.
    const std::uint32_t* colours;
    std::uint16_t One(std::size_t i) const { return ColourToRgb555(colours[i]); }
    // A step loads eight pixels, or sixteen for AVX2, so it may start only where that many remain:
    // in a row of 20 the last SSE2 start is 12 and the last AVX2 start is 4.
    static constexpr bool FitsSse2(std::size_t i, std::size_t count) { return i + 8 <= count; }
    static constexpr bool FitsAvx2(std::size_t i, std::size_t count) { return i + 16 <= count; }
#ifdef QUENFREL_X86
    __m128i Sse2(std::size_t i) const {
        const auto* at = reinterpret_cast<const __m128i*>(colours + i);
        // At most 0x7FFF: no saturation.
        return _mm_packs_epi32(Codes4(_mm_loadu_si128(at)), Codes4(_mm_loadu_si128(at + 1)));
    }
    QUENFREL_AVX2_CODE __m256i Avx2(std::size_t i) const {
        const auto* at = reinterpret_cast<const __m256i*>(colours + i);
        return Pack16(Codes8(_mm256_loadu_si256(at)), Codes8(_mm256_loadu_si256(at + 1)));
    }
#endif
};

template <typename Bands>
void Convert(std::span<const std::uint32_t> colours, std::uint16_t* rgb555, std::uint64_t* opaque,
             Bands& bands) {
#ifdef QUENFREL_AVX512
    // The road is read anew for each row, so a change takes effect from the next row on.
    if (ActivePixelRoad() == PixelRoad::kAvx512 && !colours.empty()) {
        ConvertAvx512(colours.data(), colours.size(), rgb555, opaque, bands);
        return;
    }
#endif
    ConvertRow(ColourSource{colours.data()}, colours.size(), rgb555, opaque, bands);
}

}  // namespace

// `rgb555` needs room for one code a colour and `opaque` for at least one 64-bit word per 64
// colours begun: 70 colours need two words.
void ConvertToRgb555(std::span<const std::uint32_t> colours, std::uint16_t* rgb555,
                     std::uint64_t* opaque) {
    KeepCodes codes;
    Convert(colours, rgb555, opaque, codes);
}

BandCounts ConvertToRgb555(std::span<const std::uint32_t> colours, std::uint16_t* rgb555,
                           std::uint64_t* opaque, const BandRule& rule) {
    // The counts start empty and Convert() adds to them through the reference, so the result
    // covers this row alone and a caller wanting a picture's totals must sum them.
    BandDrawing bands{rule, {}};
    Convert(colours, rgb555, opaque, bands);
    return bands.counts;
}

BandCounts CountBands(std::span<std::uint32_t> pixels, bool keepBlack, bool keepWhite,
                      std::uint32_t visibleBlack, std::uint32_t visibleWhite) {
#ifdef QUENFREL_X86
    switch (ActivePixelRoad()) {
        // Counting has no 512-bit loop, so this road shares the AVX2 one, which processors with
        // AVX-512 can run too.
        case PixelRoad::kAvx512:
        case PixelRoad::kAvx2:
            return CountAvx2(pixels.data(), pixels.size(), keepBlack, keepWhite, visibleBlack,
                             visibleWhite);
        case PixelRoad::kSse2:
            return CountSse2(pixels.data(), pixels.size(), keepBlack, keepWhite, visibleBlack,
                             visibleWhite);
        default:
            break;
    }
#endif
    // Reached on the scalar road, and always where the x86 code isn't compiled in.
    return CountOneByOne(pixels.data(), pixels.size(), keepBlack, keepWhite, visibleBlack,
                         visibleWhite);
}

}  // namespace quenfrel
