#pragma once

// The kernel's count of the bytes read and written (/proc/.../io), which
// shows how much of a file code read, or on which thread it wrote.

#include <cstdint>
#include <fstream>
#include <string>

namespace vxtest
{
// The counter `key` ("rchar:", "wchar:") of an io file of /proc; -1 when the
// kernel does not count.
inline int64_t ProcIoCounter(const char* file, const std::string& key)
{
    std::ifstream in(file);
    std::string name;
    int64_t value = 0;
    while (in >> name >> value)
        if (name == key)
            return value;
    return -1;
}

// The bytes the read calls of this process (all its threads) have returned
// so far; -1 when the kernel does not count them.
inline int64_t ProcessBytesRead()
{
    return ProcIoCounter("/proc/self/io", "rchar:");
}

// The bytes the calling thread has handed to write calls so far; -1 when the
// kernel does not count them.
inline int64_t ThreadBytesWritten()
{
    return ProcIoCounter("/proc/thread-self/io", "wchar:");
}
} // namespace vxtest
