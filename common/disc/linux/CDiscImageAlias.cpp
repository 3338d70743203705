/*
 * Gives a disc image the names the image driver reads, inside a private folder of its own. Make
 * creates the folder with mkdtemp under BaseFolder. It then writes the sheet copy, links the data
 * file and, when one is given, links the CD-Text file, stopping at the first step that fails. On
 * any failure the half-built alias is destroyed before null is returned. The destructor unlinks
 * the three fixed names and removes the folder, so it also cleans up a partly made alias.
 */
#include "common/disc/linux/CDiscImageAlias.h"

#include "library/util/linux/CEnvironment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kCueName = "image.cue";
constexpr const char* kDataName = "image.bin";

// A folder of the user's that nobody else may enter.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st = {};
    // lstat does not follow a link, so a symbolic link fails the S_ISDIR test. The 077 mask
    // demands that group and others have no permission bits at all.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The absolute path of a file with every link resolved, as a link points
// at it from another folder; empty when there is none.
std::string AbsolutePathOf(const std::string& path)
{
    // With a null buffer realpath allocates the result, which must be released with free. A
    // relative target resolves against the current directory, and the link needs an absolute path
    // because it lives in another folder.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}
} // namespace

std::string CDiscImageAlias::BaseFolder()
{
    const std::optional<juce::File> runtime = CEnvironment::AbsolutePath("XDG_RUNTIME_DIR");
    // The temporary folder is used when the variable is unset or its folder fails the privacy
    // test.
    if (runtime && IsPrivateFolder(runtime->getFullPathName().toStdString()))
        return runtime->getFullPathName().toStdString();
    return CEnvironment::TemporaryFolder().getFullPathName().toStdString();
}

std::unique_ptr<CDiscImageAlias> CDiscImageAlias::Make(const std::string& sheet, const std::string& dataPath,
                                                       const std::string& textFilePath)
{
    std::string pattern = BaseFolder() + "/vextal-image-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
    // rather than the string's own data.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        return nullptr;
    // From here the alias owns the folder: returning null destroys it, which removes whatever was
    // made.
    std::unique_ptr<CDiscImageAlias> alias(new CDiscImageAlias(name.data()));
    const bool made = alias->WriteSheet(sheet) && alias->Link(dataPath, kDataName) &&
                      (textFilePath.empty() || alias->Link(textFilePath, kTextFileName));
    return made ? std::move(alias) : nullptr;
}

CDiscImageAlias::~CDiscImageAlias()
{
    // Unlinking names never created fails harmlessly; errno is restored so a caller of a failed
    // Make still sees the error that caused it.
    const int saved = errno;
    for (const char* name : {kCueName, kDataName, kTextFileName})
        ::unlink((m_folder + "/" + name).c_str());
    ::rmdir(m_folder.c_str());
    errno = saved;
}

std::string CDiscImageAlias::GetCuePath() const
{
    return m_folder + "/" + kCueName;
}

bool CDiscImageAlias::WriteSheet(const std::string& sheet) const
{
    // O_EXCL makes the open fail if a file of that name already exists.
    const int fd = ::open(GetCuePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < sheet.size())
    {
        const ssize_t wrote = ::write(fd, sheet.data() + done, sheet.size() - done);
        // An interrupted write is retried. A zero or failed write ends the loop short, so done
        // stays below the size and the result is false.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    // The descriptor is closed even after a short write.
    return ::close(fd) == 0 && done == sheet.size();
}

bool CDiscImageAlias::Link(const std::string& target, const char* name) const
{
    const std::string absolute = AbsolutePathOf(target);
    return !absolute.empty() && ::symlink(absolute.c_str(), (m_folder + "/" + name).c_str()) == 0;
}
