// The trait of the x86-64 kernels, at two grid points (SSE4.2) or four
// (AVX2) a time, one in each 64-bit lane, its 32-bit values in the low
// half, which is what the signed multiply reads. The 32-bit operations act
// on both halves, of which only the low one is used; values are packed only
// to be stored. A unit defines LC_X86_WIDTH and includes this header alone;
// the intrinsics of the width (_mm_ or _mm256_) are chosen here.
#pragma once

#if defined(__x86_64__)

#include "geometry/table_kernels.hpp"

#include <immintrin.h>

#include <utility>

// Only the code from here on is built for the instruction set: what the
// includes above bring is built as the rest of the library, so that the
// linker cannot pick a copy of it that needs the set. Clang ignores GCC's
// target pragma; its attribute pragma marks the same functions.
#if LC_X86_WIDTH == 4
#define LC_X86(name) _mm256_##name
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#else
#define LC_X86(name) _mm_##name
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.2")
#endif
#endif

namespace lc {
namespace {

struct X86Ops {
    static constexpr uint32_t width = LC_X86_WIDTH;
    using I32 = decltype(LC_X86(set1_epi32)(0));
    using I64 = I32;
    using Count = __m128i;

#if LC_X86_WIDTH == 4
    // The low halves, in the low 32-bit lanes.
    static __m128i pack(I32 v) {
        return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
    }
    // The two lanes of 128 bits or'ed together.
    static __m128i fold(I32 v) { return _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)); }
#else
    static __m128i pack(I32 v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)); }
    static __m128i fold(I32 v) { return v; }
#endif
    static I32 load(const int32_t *v) {
        __m128i packed = _mm_setzero_si128();
        std::memcpy(&packed, v, width * sizeof *v);
        return LC_X86(cvtepu32_epi64)(packed);
    }
    static void store(int32_t *v, I32 a) {
        const __m128i packed = pack(a);
        std::memcpy(v, &packed, width * sizeof *v);
    }
    static I32 splat32(int32_t v) { return LC_X86(set1_epi32)(v); }
    static I64 splat64(uint64_t v) { return LC_X86(set1_epi64x)(static_cast<long long>(v)); }
    static Count count(unsigned n) { return _mm_cvtsi32_si128(static_cast<int>(n)); }
    static I64 mul(I32 a, I32 b) { return LC_X86(mul_epi32)(a, b); }
    static I64 add64(I64 a, I64 b) { return LC_X86(add_epi64)(a, b); }
    static I64 sub64(I64 a, I64 b) { return LC_X86(sub_epi64)(a, b); }
    static I64 shift_left(I64 a, Count n) { return LC_X86(sll_epi64)(a, n); }
    static I64 shift_right(I64 a, Count n) { return LC_X86(srl_epi64)(a, n); }
    static I64 greater64(I64 a, I64 b) { return LC_X86(cmpgt_epi64)(a, b); }
    static I32 narrow(I64 a) { return a; }
    static I64 widen(I32 a) { return LC_X86(cvtepi32_epi64)(pack(a)); }
    static I32 add32(I32 a, I32 b) { return LC_X86(add_epi32)(a, b); }
    static I32 greater32(I32 a, I32 b) { return LC_X86(cmpgt_epi32)(a, b); }
    static I32 equal32(I32 a, I32 b) { return LC_X86(cmpeq_epi32)(a, b); }
    static I32 select(I32 mask, I32 a, I32 b) { return LC_X86(blendv_epi8)(b, a, mask); }
    static I32 abs32(I32 a) { return LC_X86(abs_epi32)(a); }
    static I32 and32(I32 a, I32 b) { return a & b; }
    static I32 or32(I32 a, I32 b) { return a | b; }
    static I32 xor32(I32 a, I32 b) { return a ^ b; }
    static I32 pair_words(I32 low, I32 high) { return LC_X86(blend_epi16)(low, LC_X86(slli_epi32)(high, 16), 0xaa); }
    static I64 root_estimate(I32 s, double scale) {
        const auto root = LC_X86(sqrt_pd)(LC_X86(mul_pd)(LC_X86(cvtepi32_pd)(pack(s)), LC_X86(set1_pd)(scale)));
        return LC_X86(cvtepu32_epi64)(LC_X86(cvtpd_epi32)(root));
    }
    template <int lane> static int32_t low_half(I32 v) { return LC_X86(extract_epi32)(v, 2 * lane); }
    // Each lane's low half taken out on its own, which is as short as
    // packing them first.
    static void store_cells(uint16_t *cells, I32 words) {
        const auto store_cell = [](uint16_t *cell, int32_t both) { std::memcpy(cell, &both, sizeof both); };
        const auto store_lanes = [&]<int... lane>(std::integer_sequence<int, lane...>) {
            (store_cell(cells + lane * words_per_cell, low_half<lane>(words)), ...);
        };
        store_lanes(std::make_integer_sequence<int, width>());
    }
    static uint32_t any(I32 bits) {
        const __m128i two = fold(bits);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(two, _mm_srli_si128(two, 8))));
    }
};

} // namespace
} // namespace lc

#include "geometry/table_kernel_passes.hpp"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#undef LC_X86

#endif
