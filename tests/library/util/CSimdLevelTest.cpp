#include "library/util/CSimdLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The setting lowers the processor's level and never raises it; what names
// no level leaves the processor's.
TEST(CSimdLevel, TheSettingLowersTheProcessorsLevelOnly)
{
    struct Row
    {
        SimdLevel processor;
        const char* setting;
        SimdLevel chosen;
    };
    const Row rows[] = {
        {SimdLevel::AVX512, nullptr, SimdLevel::AVX512},  {SimdLevel::AVX512, "", SimdLevel::AVX512},
        {SimdLevel::AVX512, "scalar", SimdLevel::Scalar}, {SimdLevel::AVX512, "sse2", SimdLevel::SSE2},
        {SimdLevel::AVX512, "AVX2", SimdLevel::AVX2},     {SimdLevel::AVX512, "avx512", SimdLevel::AVX512},
        {SimdLevel::AVX2, "avx512", SimdLevel::AVX2},     {SimdLevel::SSE2, "avx2", SimdLevel::SSE2},
        {SimdLevel::AVX2, "sse", SimdLevel::AVX2},        {SimdLevel::AVX2, "avx2 ", SimdLevel::AVX2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << CSimdLevel::GetName(row.processor) << " with \""
                                        << (row.setting != nullptr ? row.setting : "(unset)") << "\"");
        EXPECT_EQ(CSimdLevel::Choose(row.processor, row.setting), row.chosen);
    }
}

// The process runs at the level the setting of this run names (the test
// programs run at every level, and a misspelt setting would run them all at
// the processor's), and never above the processor's.
TEST(CSimdLevel, TheProcessRunsAtTheLevelItWasGiven)
{
    EXPECT_LE(CSimdLevel::Get(), CSimdLevel::GetProcessorLevel());
    EXPECT_GE(CSimdLevel::GetProcessorLevel(), SimdLevel::SSE2);
    const char* setting = std::getenv(CSimdLevel::kEnvironmentVariable);
    if (setting == nullptr)
    {
        EXPECT_EQ(CSimdLevel::Get(), CSimdLevel::GetProcessorLevel());
        return;
    }
    SimdLevel named = SimdLevel::Scalar;
    ASSERT_TRUE(CSimdLevel::FindLevel(setting, &named)) << setting;
    EXPECT_EQ(CSimdLevel::Get(),
              named < CSimdLevel::GetProcessorLevel() ? named : CSimdLevel::GetProcessorLevel());
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::AVX2, SimdLevel::AVX512})
        EXPECT_EQ(CSimdLevel::Limit(level), level < CSimdLevel::Get() ? level : CSimdLevel::Get());
}
} // namespace
