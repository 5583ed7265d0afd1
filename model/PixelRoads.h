// What the wide roads of model/PixelRows.h are built with, for the files that
// take them: x86 intrinsics where the compiler targets x86-64, and AVX-512
// (F, BW, VL, VBMI2) compiled in beside them wherever it is not Windows, whose
// compilers here can't keep 64-byte stack slots aligned.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
// GCC 12 takes the intrinsics' deliberately undefined vectors for uninitialised
// ones once they are inlined; the warnings point inside this header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <cstdint>
#define QUENFREL_X86 1

namespace quenfrel {
// The eight marks of a comparison of 16-bit lanes, one bit a lane.
inline unsigned Marks8(__m128i lanes) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, lanes))) & 0xFF;
}

// The sixteen marks of a comparison of 16-bit lanes, one bit a lane.
__attribute__((target("avx2"))) inline unsigned Marks16(__m256i lanes) {
    // Each half packs its eight marks twice: bytes 0..7 and 16..23 are the lanes'.
    const auto marks =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(lanes, lanes)));
    return (marks & 0xFF) | (marks >> 8 & 0xFF00);
}

// Sixteen codes in 16-bit lanes, in order, from two vectors of eight in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Pack16(__m256i low, __m256i high) {
    // The pack works within each 128-bit half: the quarters put back in order.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
}
}  // namespace quenfrel

#if !defined(_WIN32)
#define QUENFREL_AVX512 1
#define QUENFREL_AVX512_CODE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2")))

namespace quenfrel {
// Word i of two vectors of 32-bit lanes taken as one: the low halves in order,
// for _mm512_permutex2var_epi16.
alignas(64) inline constexpr std::uint16_t kLowHalves[32] = {
    0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
    32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
}  // namespace quenfrel
#endif
#endif
