#pragma once

// The instruction-set level that every vector kernel of the program runs at:
// the plain forms (Scalar), SSE2 (which every x86-64 processor has), AVX2
// with FMA, or AVX-512 (F and BW). The level is chosen once per process,
// from what the processor and the operating system support, and a setting
// for tests may lower it, never raise it: the environment variable
// VEXTAL_SIMD_LEVEL names the highest level to use ("scalar", "sse2", "avx2"
// or "avx512"). Every kernel chooses its form by this level, or by a level
// its caller passes that Limit has kept within it, so no path reaches an
// instruction the level does not have, and the tests can run every form the
// machine has by running at each level.
//
// Threads. Get is made once, thread-safely, at its first call; the rest keep
// no state. Safe from any thread.
enum class SimdLevel : int
{
    Scalar = 0,
    SSE2 = 1,
    AVX2 = 2,
    AVX512 = 3,
};

class CSimdLevel
{
public:
    CSimdLevel() = delete;

    // The level of this process: the processor's, lowered to the level
    // VEXTAL_SIMD_LEVEL names where that is lower. A value that names no
    // level is ignored with a warning on the standard error.
    static SimdLevel Get();
    // The highest level the processor and the operating system support.
    static SimdLevel GetProcessorLevel();
    // The lower of `wanted` and the process's level.
    static SimdLevel Limit(SimdLevel wanted) { return wanted < Get() ? wanted : Get(); }
    // The level a process chooses on a processor of level `processor` when
    // VEXTAL_SIMD_LEVEL holds `setting` (null when unset): the lower of the
    // two, the processor's where the setting is empty or names no level.
    static SimdLevel Choose(SimdLevel processor, const char* setting);

    // "scalar", "sse2", "avx2" or "avx512".
    static const char* GetName(SimdLevel level);
    // The level a name stands for (as GetName gives it, in any case); false,
    // and `level` unchanged, for any other text or null.
    static bool FindLevel(const char* name, SimdLevel* level);
    // The variable that lowers the level.
    static constexpr const char* kEnvironmentVariable = "VEXTAL_SIMD_LEVEL";
};
