/*
 * Fixes the process's level once: MeasureProcessorLevel probes the processor through the
 * compiler's CPU builtins, ChooseLevel reads the environment variable and warns about an unknown
 * name, and Choose keeps the lower of the two. Get and GetProcessorLevel cache their results in
 * function-local statics, so the probe and the warning run at most once.
 */
#include "library/util/CSimdLevel.h"

#include "library/util/linux/CEnvironment.h"

#include <cstdio>
#include <optional>
#include <strings.h>

namespace
{
// Ordered lowest first; FindLevel walks it to match names.
constexpr SimdLevel kLevels[] = {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2, SimdLevel::AVX512};

SimdLevel MeasureProcessorLevel()
{
    // The checks of AVX and AVX-512 also ask the operating system whether it
    // saves their registers (XGETBV).
    __builtin_cpu_init();
    // Without both AVX2 and FMA the result is SSE2, never Scalar; Scalar comes only from the
    // setting.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return SimdLevel::SSE2;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw"))
        return SimdLevel::AVX2;
    return SimdLevel::AVX512;
}

SimdLevel ChooseLevel()
{
    // A value that is not UTF-8 counts as unset, as every variable's does.
    const std::optional<juce::String> text = CEnvironment::Text(CSimdLevel::kEnvironmentVariable);
    const char* setting = text ? text->toRawUTF8() : nullptr;
    SimdLevel named;
    if (setting != nullptr && !CSimdLevel::FindLevel(setting, &named))
        std::fprintf(stderr, "%s=%s names no instruction-set level (scalar, sse2, avx2, avx512); ignored\n",
                     CSimdLevel::kEnvironmentVariable, setting);
    return CSimdLevel::Choose(CSimdLevel::GetProcessorLevel(), setting);
}
} // namespace

SimdLevel CSimdLevel::Get()
{
    // A function-local static is initialized once even when threads race to the first call.
    static const SimdLevel level = ChooseLevel();
    return level;
}

SimdLevel CSimdLevel::Choose(SimdLevel processor, const char* setting)
{
    SimdLevel wanted = processor;
    if (!FindLevel(setting, &wanted))
        return processor;
    // Example: processor AVX2 with "avx512" gives AVX2, with "SSE2" gives SSE2; an empty or
    // unknown setting leaves the processor's level.
    return wanted < processor ? wanted : processor;
}

SimdLevel CSimdLevel::GetProcessorLevel()
{
    static const SimdLevel level = MeasureProcessorLevel();
    return level;
}

const char* CSimdLevel::GetName(SimdLevel level)
{
    switch (level)
    {
    case SimdLevel::Scalar:
        return "scalar";
    case SimdLevel::SSE2:
        return "sse2";
    case SimdLevel::AVX2:
        return "avx2";
    case SimdLevel::AVX512:
        return "avx512";
    }
    return "scalar";
}

bool CSimdLevel::FindLevel(const char* name, SimdLevel* level)
{
    if (name == nullptr)
        return false;
    for (SimdLevel candidate : kLevels)
        if (strcasecmp(name, GetName(candidate)) == 0)
        {
            *level = candidate;
            return true;
        }
    return false;
}
