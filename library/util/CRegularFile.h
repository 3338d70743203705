#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opens and reads files that come from outside the application (songs,
// pictures, songlists, settings, disc images) so that only regular files of
// real file systems are ever read: every reader of such files opens, checks
// and sizes them here.
//
// A path may name a FIFO, a device or a link to one. Opening a FIFO that has
// no writer blocks in open() for good, and a device such as /dev/zero or
// /dev/urandom reports a size of 0 yet never ends. The kernel's own files
// (procfs, sysfs and the other pseudo file systems) say they are regular
// files, of size 0 or of a page, and hold anything: /proc/kmsg blocks a read
// until the kernel logs something, /proc/self/pagemap runs on for hundreds
// of gigabytes. OpenForReading therefore opens without blocking, looks at
// what it opened (fstat and fstatfs, so a link that is swapped afterwards
// changes nothing) and refuses anything that is not a regular file of a file
// system that stores files. ReadAll counts the bytes it actually read
// against its limit, never the size the file system reports.
//
// Paths are UTF-8. Threads. Keeps no state: safe from any thread.
class CRegularFile
{
public:
    CRegularFile() = delete;

    // A descriptor open for reading (blocking, close-on-exec) on the regular
    // file at path, links followed; -1 when the file cannot be opened or is
    // anything else (a folder, FIFO, socket, device or a file of a pseudo
    // file system), with errno set (EINVAL for a file of the wrong kind). The
    // caller closes it.
    static int OpenForReading(const char* path);
    static int OpenForReading(const std::string& path) { return OpenForReading(path.c_str()); }

    // The size of the regular file open as fd; -1, with errno set, when fd
    // is open on anything OpenForReading refuses.
    static int64_t SizeOf(int fd);
    // The size of the regular file at path, links followed; -1 when there is
    // none or it is of a kind OpenForReading refuses. Never blocks.
    static int64_t SizeAt(const char* path);
    static int64_t SizeAt(const std::string& path) { return SizeAt(path.c_str()); }

    // Whether path names a regular file that OpenForReading accepts, links
    // followed. Never blocks.
    static bool IsRegular(const char* path) { return SizeAt(path) >= 0; }
    static bool IsRegular(const std::string& path) { return IsRegular(path.c_str()); }

    // Reads the regular file at path whole into out. False, with out empty,
    // when the file cannot be opened, is not a regular file, a read fails, or
    // it holds more than maxBytes bytes (errno EFBIG): a file that says it
    // is larger is refused unread, and at most maxBytes + 1 bytes are read
    // of one that says it is smaller and grows.
    static bool ReadAll(const char* path, size_t maxBytes, std::string& out);
    static bool ReadAll(const std::string& path, size_t maxBytes, std::string& out)
    {
        return ReadAll(path.c_str(), maxBytes, out);
    }
};
