#include "picture/Adler32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenfrel::picture {

namespace {

#if defined(__SSE2__)
constexpr std::uint64_t kModulus = 65521;
// 16-byte steps between reductions: the sums of the running first sum in a
// lane stay far below 2^32 (at most 347 * 348 / 2 * 2040).
constexpr std::size_t kStepsPerBlock = 5552 / 16;

std::uint64_t SumOfLanes(__m128i v) {
    const __m128i pairs = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i all = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(all));
}
#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* bytes, std::size_t count) {
#if defined(__SSE2__)
    std::uint64_t first = adler & 0xFFFFu, second = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    // Within 16 bytes, the first byte is counted 16 times in the second sum, the last once.
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (count >= 16) {
        const std::size_t steps = std::min(count / 16, kStepsPerBlock);
        __m128i bytesSum = zero;     // the block's bytes so far
        __m128i earlierSums = zero;  // bytesSum before each step, summed
        __m128i weighted = zero;     // each step's bytes by their weights
        for (std::size_t step = 0; step < steps; ++step, bytes += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            earlierSums = _mm_add_epi32(earlierSums, bytesSum);
            bytesSum = _mm_add_epi32(bytesSum, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(
                weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh)));
        }
        const std::uint64_t length = 16 * steps;
        second = (second + length * first + 16 * SumOfLanes(earlierSums) + SumOfLanes(weighted)) %
                 kModulus;
        first = (first + SumOfLanes(bytesSum)) % kModulus;
        count -= length;
    }
    adler = static_cast<std::uint32_t>(second << 16 | first);
#endif
    // The rest, or everything without SSE2.
    return count == 0 ? adler : static_cast<std::uint32_t>(adler32_z(adler, bytes, count));
}

}  // namespace quenfrel::picture
