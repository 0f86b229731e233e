#pragma once
// Without a target flag, std::fma and std::nearbyint are library calls.
// REX_FMA_CLONES builds a function twice, for processors with fused
// multiply-add (where both are single instructions) and for any other, and
// the loader picks one. Both give the same results: the fused multiply-add
// and the rounding are exact operations either way. Only for code built
// with -ffp-contract=off (the game's own code), so that the FMA clone fuses
// nothing that the other does not.
// Not under the thread sanitizer, nor in the sanitized build's shared
// libraries (the build defines REX_NO_FMA_CLONES there): the loader runs a
// clone's resolver before the sanitizer's runtime is up, and the
// instrumented resolver crashes.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define REX_NO_FMA_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define REX_NO_FMA_CLONES 1
#endif
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(REX_NO_FMA_CLONES)
#define REX_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define REX_FMA_CLONES
#endif

// For a helper that an FMA clone must take in whole (a call out of the
// clone would run the helper's plain build).
#if defined(__GNUC__) || defined(__clang__)
#define REX_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define REX_ALWAYS_INLINE inline
#endif
