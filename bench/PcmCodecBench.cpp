// Throughput of PCM stream decoding and encoding, stereo, against memcpy of
// the same number of stream bytes: to and from left-justified integers, and
// straight to and from float samples. Every case runs at each
// instruction-set level of the machine (CSimdLevel: the processor's and
// those below it, or from the one VEXTAL_SIMD_LEVEL names down), in this
// process, since the codec takes its form as an argument; the level's name
// leads the case's ("avx2/decode/int/16/lsb"). memcpy, which does not
// depend on the level, runs again beside each level's cases, so that every
// ratio compares rates measured close together. After the run a table per
// level gives each case's throughput as a fraction of memcpy's, and whether
// every path keeps at least half of memcpy's rate at that level. A goal line
// that is not met, or that finds a path without a rate (a run that failed or
// was left out), makes the program exit with 1.

#include "bench/BenchSupport.h"
#include "library/util/CPcmUtil.h"
#include "library/util/CSimdLevel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kFrames = 8192;
constexpr uint16_t kChannels = 2;

struct Buffers
{
    explicit Buffers(unsigned bits)
        : stream(size_t{kFrames} * kChannels * (bits / 8)), copy(stream.size()),
          ints(kChannels, std::vector<int32_t>(kFrames)), floats(kChannels, std::vector<float>(kFrames))
    {
        std::mt19937 rng(1);
        for (auto& b : stream)
            b = static_cast<unsigned char>(rng());
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (int c = 0; c < kChannels; ++c)
        {
            for (uint32_t i = 0; i < kFrames; ++i)
            {
                ints[c][i] = static_cast<int32_t>(rng());
                floats[c][i] = dist(rng);
            }
            intPtrs[c] = ints[c].data();
            floatPtrs[c] = floats[c].data();
        }
    }
    std::vector<unsigned char> stream, copy;
    std::vector<std::vector<int32_t>> ints;
    std::vector<std::vector<float>> floats;
    int32_t* intPtrs[kChannels];
    float* floatPtrs[kChannels];
};

enum class Kind
{
    DecodeInt,
    EncodeInt,
    DecodeFloat,
    EncodeFloat
};

void Codec(benchmark::State& state, SimdLevel level, Kind kind, unsigned bits, bool msb)
{
    Buffers b(bits);
    const uint16_t w = static_cast<uint16_t>(bits);
    for (auto _ : state)
    {
        switch (kind)
        {
        case Kind::DecodeInt:
            CPcmUtil::DecodeStream(level, msb, b.stream.data(), b.intPtrs, kFrames, kChannels, w, 0);
            break;
        case Kind::EncodeInt:
            CPcmUtil::EncodeStream(level, msb, b.intPtrs, b.stream.data(), kFrames, kChannels, w, 0);
            break;
        case Kind::DecodeFloat:
            CPcmUtil::DecodeStream(level, msb, b.stream.data(), b.floatPtrs, kFrames, kChannels, w, 0);
            break;
        case Kind::EncodeFloat:
            CPcmUtil::EncodeStream(level, msb, b.floatPtrs, b.stream.data(), kFrames, kChannels, w, 0);
            break;
        }
        benchmark::DoNotOptimize(b.stream.data());
        benchmark::DoNotOptimize(b.ints[0].data());
        benchmark::DoNotOptimize(b.floats[0].data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.stream.size()));
}

void Memcpy(benchmark::State& state, unsigned bits)
{
    Buffers b(bits);
    for (auto _ : state)
    {
        std::memcpy(b.copy.data(), b.stream.data(), b.stream.size());
        benchmark::DoNotOptimize(b.copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.stream.size()));
}

// A case's name at a level: the level's name first, so that a filter can
// choose a level.
std::string AtLevel(SimdLevel level, const std::string& name)
{
    return std::string(CSimdLevel::GetName(level)) + "/" + name;
}

std::string MemcpyName(SimdLevel level, unsigned bits)
{
    return AtLevel(level, "memcpy/" + std::to_string(bits));
}

struct Case
{
    std::string name;
    std::string baseline;
};

// The cases of one level, each beside the memcpy of its width.
std::vector<Case> RegisterLevel(SimdLevel level)
{
    std::vector<Case> cases;
    const std::pair<Kind, const char*> kinds[] = {{Kind::DecodeInt, "decode/int"},
                                                  {Kind::EncodeInt, "encode/int"},
                                                  {Kind::DecodeFloat, "decode/float"},
                                                  {Kind::EncodeFloat, "encode/float"}};
    for (unsigned bits : {16u, 24u, 32u})
    {
        const std::string baseline = MemcpyName(level, bits);
        benchmark::RegisterBenchmark(baseline.c_str(), Memcpy, bits);
        for (const auto& kind : kinds)
        {
            for (bool msb : {false, true})
            {
                const std::string name = AtLevel(level, std::string(kind.second) + "/" +
                                                            std::to_string(bits) + (msb ? "/msb" : "/lsb"));
                benchmark::RegisterBenchmark(name.c_str(), Codec, level, kind.first, bits, msb);
                cases.push_back({name, baseline});
            }
        }
    }
    return cases;
}

// Prints whether every path of a level runs at least at half of memcpy's
// rate of the same stream bytes, naming the paths that do not and those
// that have no rate; nothing for a level none of whose cases ran (the
// command line's filter left it out). Returns whether the line failed.
bool PrintGoal(const benchsupport::CollectingReporter& reporter, SimdLevel level,
               const std::vector<Case>& cases)
{
    constexpr double kGoal = 0.5;
    bool ran = false;
    std::string missed, untimed;
    for (const Case& c : cases)
    {
        ran = ran || reporter.Ran(c.name) || reporter.Ran(c.baseline);
        const double ours = reporter.Rate(c.name);
        const double base = reporter.Rate(c.baseline);
        if (ours <= 0.0 || base <= 0.0)
            untimed += " " + c.name;
        else if (ours / base < kGoal)
            missed += " " + c.name;
    }
    if (!ran)
        return false;
    const benchsupport::GoalLine goal = benchsupport::JudgeGoal(level, missed, untimed);
    std::printf("Goal at %s, every path at %.1f of memcpy or more: %s\n", CSimdLevel::GetName(level), kGoal,
                goal.verdict.c_str());
    return goal.failed;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<SimdLevel, std::vector<Case>>> levels;
    for (SimdLevel level : benchsupport::LevelsOfThisMachine())
        levels.emplace_back(level, RegisterLevel(level));
    benchsupport::CollectingReporter reporter;
    if (!benchsupport::RunBenchmarks(&argc, argv, reporter))
        return 1;

    bool failed = false;
    for (const auto& [level, cases] : levels)
    {
        std::vector<benchsupport::RatioRow> rows;
        for (const Case& c : cases)
            rows.push_back({c.name, c.baseline});
        std::printf("\n%u stereo frames per call, instruction-set level %s\n", kFrames,
                    CSimdLevel::GetName(level));
        benchsupport::PrintRatioTable(reporter, rows, 29, 3);
        failed = PrintGoal(reporter, level, cases) || failed;
    }
    return failed ? 1 : 0;
}
