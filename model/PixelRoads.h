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
