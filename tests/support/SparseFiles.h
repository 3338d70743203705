#pragma once

// Files that read as gigabytes of zeros yet take no disk space, as a
// preallocated or partly downloaded file leaves them, and the count of the
// bytes this process has read, which shows that code given such a file read
// only a part of it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

// The bytes the read calls of this process (all its threads) have returned
// so far; -1 when the kernel does not count them.
inline int64_t ProcessBytesRead()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}
} // namespace vxtest
