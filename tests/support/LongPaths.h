#pragma once

// Paths as long as the system allows, made in a test's scratch folder: deep
// folders whose names run to the longest a file system takes, so that the
// full path of a file comes to an exact number of bytes.

#include "library/util/CFileUtil.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace vxtest
{
// The longest path the system opens, in bytes without its terminator, and
// the longest name of one folder or file.
constexpr size_t kMaxPathBytes = CFileUtil::kMaxPathBytes;
constexpr size_t kMaxNameBytes = CFileUtil::kMaxNameBytes;

// A file name of nameBytes bytes: a run of letters, then the extension
// (".wav"); at least one letter, so 0 asks for the shortest name.
inline std::string NameOfBytes(size_t nameBytes, const std::string& extension)
{
    const size_t stem = std::max<size_t>(nameBytes > extension.size() ? nameBytes - extension.size() : 0, 1);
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

// The lengths of full paths a file is tried at: on both sides of the 1,024
// bytes that used to be a limit, well past it, and the longest the system
// allows with the shortest file name and with the longest.
struct PathLength
{
    size_t pathBytes;
    // The file name's bytes, its extension included; 0 for the shortest.
    size_t nameBytes;
};

inline std::vector<PathLength> PathLengthsToTry()
{
    return {{900, 12},  {1100, 12},         {2100, 40},
            {2900, 12}, {kMaxPathBytes, 0}, {kMaxPathBytes, kMaxNameBytes}};
}

inline std::ostream& operator<<(std::ostream& out, const PathLength& length)
{
    return out << "a path of " << length.pathBytes << " bytes, a name of " << length.nameBytes;
}

// Makes the folders of a file with that extension at that length of path
// under base (which must exist, and must differ for each file); the file's
// path, or empty when it cannot be made.
inline std::filesystem::path MakeDeepPath(const std::filesystem::path& base, const PathLength& length,
                                          const std::string& extension, char letter = 'd')
{
    return MakeDeepPath(base, length.pathBytes, NameOfBytes(length.nameBytes, extension), letter);
}
} // namespace vxtest
