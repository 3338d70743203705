// Runs a fuzz target as an ordinary program, built with the project's own
// compiler and sanitizers: every input named on the command line, and every
// file in a folder named there (a seed corpus), goes once through the
// target's LLVMFuzzerTestOneInput, folder by folder in name order. A check
// of the target that fails stops the program as it stops the fuzzer (it
// traps); the input at fault is named before it runs. A folder that holds no
// input, or an input that cannot be read, fails the run, so that a corpus
// that was not made is never taken for a clean replay. An input that has
// not returned after two minutes (a check that never ends) stops the
// program, named, before CTest's limit would end it without a word.

#include "library/util/CRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
// Far above any seed; the fuzzer's own inputs are smaller still.
constexpr size_t kMaxInputBytes = 64 * 1024 * 1024;
// Far above any input's time, on a loaded machine too, and below CTest's
// limit of the replay.
constexpr unsigned kMaxInputSeconds = 120;

// What the alarm writes, naming the input that runs.
char g_overrun[4200];

void OnAlarm(int)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, g_overrun, std::strlen(g_overrun));
    ::_exit(1);
}

// The files of a folder in name order, or the one file named; empty when
// there are none.
std::vector<std::filesystem::path> InputsAt(const std::filesystem::path& place)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(place, ec))
        return {place};
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(place, ec))
        if (entry.is_regular_file(ec))
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Feeds one input to the target from a block of exactly its size, as the
// fuzzer does, so that a read past its end is seen by AddressSanitizer.
bool Replay(const std::filesystem::path& path)
{
    std::string bytes;
    if (!CRegularFile::ReadAll(path.string(), kMaxInputBytes, bytes))
    {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fprintf(stderr, "Running %s (%zu bytes)\n", path.c_str(), bytes.size());
    const std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
    std::memcpy(input.get(), bytes.data(), bytes.size());
    std::snprintf(g_overrun, sizeof(g_overrun), "%s has not returned within %u s\n", path.c_str(),
                  kMaxInputSeconds);
    ::alarm(kMaxInputSeconds);
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    ::alarm(0);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <input or folder of inputs>...\n", argv[0]);
        return 2;
    }
    std::signal(SIGALRM, OnAlarm);
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::vector<std::filesystem::path> inputs = InputsAt(argv[i]);
        if (inputs.empty())
        {
            std::fprintf(stderr, "no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const std::filesystem::path& input : inputs)
        {
            if (!Replay(input))
                return 1;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", replayed);
    return 0;
}
