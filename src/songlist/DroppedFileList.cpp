#include "src/songlist/DroppedFileList.h"

#include "library/util/CFileUtil.h"
#include "library/util/CTextUtil.h"

#include <algorithm>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vextal
{
namespace
{
// A folder is opened without following it into a FIFO that took its place.
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// A folder by what it is rather than by its path, so that a symbolic link
// back into the walk is seen.
struct FolderIdentity
{
    dev_t device;
    ino_t inode;

    bool operator==(const FolderIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// An entry of a folder; whether it is a folder is asked with links
// followed (a broken link is not).
struct FolderEntry
{
    std::string name;
    bool isFolder;
};

bool IsReadableName(const std::string& name)
{
    return CTextUtil::IsValidUTF8(name.data(), name.size());
}

std::string ChildPathOf(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

juce::String TextOfPath(const std::string& path)
{
    return juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
}

// A path whose bytes may not be UTF-8, each ill-formed part as U+FFFD.
juce::String ShowablePathOf(const std::string& path)
{
    return TextOfPath(CTextUtil::ReplaceInvalidUTF8(path.data(), path.size()));
}

// The entries of an open folder but "." and ".." and hidden ones (a name
// that begins with ".").
std::vector<FolderEntry> VisibleEntriesOf(DIR* folder)
{
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st = {};
        const bool isFolder = ::fstatat(::dirfd(folder), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({entry->d_name, isFolder});
    }
    return entries;
}

// One walk of a folder tree into a list of files.
class FolderWalk
{
public:
    FolderWalk(std::vector<FoundFile>& found, const std::function<bool()>& shouldStop)
        : m_found(found), m_shouldStop(shouldStop)
    {
    }

    // Lists the files of the folder open as fd (taken over, closed here) at
    // path, and those of its subfolders.
    void walk(int fd, const std::string& path)
    {
        struct stat st = {};
        if (::fstat(fd, &st) != 0 || isOnWalk({st.st_dev, st.st_ino}))
        {
            ::close(fd);
            return;
        }
        DIR* folder = ::fdopendir(fd);
        if (folder == nullptr)
        {
            ::close(fd);
            return;
        }
        m_onWalk.push_back({st.st_dev, st.st_ino});
        const std::vector<FolderEntry> entries = VisibleEntriesOf(folder);
        // Subfolders are opened by their paths where those are short
        // enough, so that a deep tree does not hold a descriptor per level.
        if (!needsFolderToOpen(path, entries))
        {
            ::closedir(folder);
            folder = nullptr;
        }
        for (const FolderEntry& entry : entries)
        {
            if (stopped())
                break;
            const std::string child = ChildPathOf(path, entry.name);
            if (!entry.isFolder)
                add(child, entry.name);
            else if (const int childFd = openFolder(folder, entry.name, child); childFd >= 0)
                walkFolder(childFd, child, entry.name);
        }
        if (folder != nullptr)
            ::closedir(folder);
        m_onWalk.pop_back();
    }

private:
    bool isOnWalk(const FolderIdentity& folder) const
    {
        return std::find(m_onWalk.begin(), m_onWalk.end(), folder) != m_onWalk.end();
    }
    bool stopped()
    {
        m_stopped = m_stopped || (m_shouldStop && m_shouldStop());
        return m_stopped;
    }
    static bool needsFolderToOpen(const std::string& path, const std::vector<FolderEntry>& entries)
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&path](const FolderEntry& entry) {
                               return entry.isFolder &&
                                      ChildPathOf(path, entry.name).size() > CFileUtil::kMaxPathBytes;
                           });
    }
    // A subfolder, from its folder when that is still open, else by its
    // path.
    static int openFolder(DIR* folder, const std::string& name, const std::string& path)
    {
        return folder != nullptr ? ::openat(::dirfd(folder), name.c_str(), kFolderOpenFlags)
                                 : ::open(path.c_str(), kFolderOpenFlags);
    }
    // A subfolder open as fd; the first one on the way down whose name
    // cannot be read is listed, and the files within it are kept with it.
    void walkFolder(int fd, const std::string& path, const std::string& name)
    {
        if (m_unreadableFolder.has_value() || IsReadableName(name))
        {
            walk(fd, path);
            return;
        }
        m_found.push_back({ShowablePathOf(path), FoundFile::Kind::kFolderNameNotReadable});
        m_unreadableFolder = m_found.size() - 1;
        walk(fd, path);
        m_unreadableFolder.reset();
    }
    void add(const std::string& path, const std::string& name)
    {
        if (m_unreadableFolder.has_value())
            m_found[*m_unreadableFolder].within.add(ShowablePathOf(path));
        else if (!IsReadableName(name))
            m_found.push_back({ShowablePathOf(path), FoundFile::Kind::kNameNotReadable});
        else
            m_found.push_back({TextOfPath(path), path.size() > CFileUtil::kMaxPathBytes
                                                     ? FoundFile::Kind::kPathTooLong
                                                     : FoundFile::Kind::kFile});
    }

    std::vector<FoundFile>& m_found;
    const std::function<bool()>& m_shouldStop;
    std::vector<FolderIdentity> m_onWalk;
    // The index in m_found of the folder whose name cannot be read that the
    // walk is in, if any.
    std::optional<size_t> m_unreadableFolder;
    bool m_stopped = false;
};

bool PathComesBefore(const juce::String& a, const juce::String& b)
{
    const int order = a.compareIgnoreCase(b);
    return order != 0 ? order < 0 : a.compare(b) < 0;
}

bool ComesBefore(const FoundFile& a, const FoundFile& b)
{
    return PathComesBefore(a.path, b.path);
}
} // namespace

void getFileListFromDroppedFile(const juce::String& path, std::vector<FoundFile>& files,
                                const std::function<bool()>& shouldStop)
{
    files.clear();
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).isDirectory())
    {
        files.push_back({path, FoundFile::Kind::kFile});
        return;
    }
    const std::string root = juce::File(path).getFullPathName().toStdString();
    const int fd = ::open(root.c_str(), kFolderOpenFlags);
    if (fd < 0)
        return;
    // The root is text already, and so readable.
    FolderWalk(files, shouldStop).walk(fd, root);
    std::sort(files.begin(), files.end(), ComesBefore);
    for (FoundFile& file : files)
        std::sort(file.within.begin(), file.within.end(), PathComesBefore);
}
} // namespace Vextal
