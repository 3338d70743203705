#pragma once

#include "library/util/CSimdLevel.h"

#include <vector>

// The instruction-set levels a test may run kernels at: every level up to
// the process's (CSimdLevel::Get), the plain one first. The test programs
// run again at each lower level (VEXTAL_SIMD_LEVEL, see tests/CMakeLists.txt),
// so the top of this list is each level in turn.
namespace simdtest
{
inline std::vector<SimdLevel> LevelsUpToTheProcess()
{
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2, SimdLevel::AVX512})
        if (level <= CSimdLevel::Get())
            levels.push_back(level);
    return levels;
}
} // namespace simdtest
