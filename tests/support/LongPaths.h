#pragma once

// Paths as long as the system allows, made in a test's scratch folder: deep
// folders whose names run to the longest a file system takes, so that the
// full path of a file comes to an exact number of bytes.

#include <climits>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace vxtest
{
// The longest path the system opens, in bytes without its terminator, and
// the longest name of one folder or file.
constexpr size_t kMaxPathBytes = PATH_MAX - 1;
constexpr size_t kMaxNameBytes = NAME_MAX;

// A file name of exactly nameBytes bytes (at least the extension's): a run
// of letters, then the extension (".wav").
inline std::string NameOfBytes(size_t nameBytes, const std::string& extension)
{
    const size_t stem = nameBytes > extension.size() ? nameBytes - extension.size() : 0;
    return std::string(stem, 'n') + extension;
}

// Makes folders under base so that base / folders / name is exactly
// totalBytes bytes long, and returns that path (the file itself is not
// made). The folders' names are of `letter` repeated, each at most
// kMaxNameBytes bytes, all of one length or one byte apart. Empty when the
// length cannot be reached (base and name take more, or leave a single
// byte, which no folder fits) or a folder cannot be made.
inline std::filesystem::path MakeDeepPath(const std::filesystem::path& base, size_t totalBytes,
                                          const std::string& name, char letter = 'd')
{
    const size_t fixed = base.string().size() + 1 + name.size();
    if (totalBytes < fixed || totalBytes == fixed + 1)
        return {};
    // Each folder takes its name and one "/".
    const size_t room = totalBytes - fixed;
    const size_t folders = (room + kMaxNameBytes) / (kMaxNameBytes + 1);
    std::filesystem::path folder = base;
    for (size_t i = 0; i < folders; ++i)
    {
        const size_t share = room / folders + (i < room % folders ? 1 : 0);
        folder /= std::string(share - 1, letter);
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return {};
    return folder / name;
}

// The folder of MakeDeepPath's path for a file of nameBytes bytes: a
// folder in which a file of that name has a path of exactly totalBytes.
inline std::filesystem::path MakeDeepFolder(const std::filesystem::path& base, size_t totalBytes,
                                            size_t nameBytes, char letter = 'd')
{
    const std::filesystem::path file = MakeDeepPath(base, totalBytes, std::string(nameBytes, 'x'), letter);
    return file.empty() ? file : file.parent_path();
}
} // namespace vxtest
