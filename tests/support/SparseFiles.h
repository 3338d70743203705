#pragma once

// Files that read as gigabytes of zeros yet take no disk space, as a
// preallocated or partly downloaded file leaves them, and (IoCounters.h) the
// count of the bytes this process has read, which shows that code given such
// a file read only a part of it.

#include "tests/support/IoCounters.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vxtest
{
constexpr int64_t kGiB = int64_t{1} << 30;

// Lengthens the file at path by count zero bytes (a hole: no disk space);
// the file is made empty first when it does not exist. False on failure.
inline bool AppendZeros(const std::filesystem::path& path, int64_t count)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        std::ofstream(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, ec);
    return !ec && ::truncate(path.c_str(), static_cast<off_t>(size) + count) == 0;
}
} // namespace vxtest
