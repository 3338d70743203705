#include "library/util/CRegularFile.h"

#include "tests/support/OpenWatchdog.h"
#include "tests/support/SparseFiles.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vxtest::ESpecialFile;

namespace
{
void WriteTextFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class CRegularFileTest : public ::testing::Test
{
protected:
    vxtest::TempFolder m_folder{"vxregular"};
};

// Every way in refuses a file that is not a regular file, at once and
// without reading from it: a FIFO without a writer, endless devices behind
// links, the kernel's files of /proc and /sys behind links (they say they
// are regular files; /proc/self/pagemap was read up to the limit), and
// folders. A refused file reads as a missing one.
TEST_F(CRegularFileTest, SpecialFilesAreRefusedAtOnce)
{
    for (const ESpecialFile kind : vxtest::AllSpecialFiles())
    {
        SCOPED_TRACE(vxtest::SpecialFileName(kind));
        const fs::path path = m_folder / "special";
        ASSERT_TRUE(vxtest::MakeSpecialFile(kind, path));
        vxtest::OpenWatchdog watchdog({path.string()});

        EXPECT_FALSE(CRegularFile::IsRegular(path.string()));
        EXPECT_EQ(CRegularFile::SizeAt(path.string()), -1);
        errno = 0;
        EXPECT_EQ(CRegularFile::OpenForReading(path.string()), -1);
        EXPECT_EQ(errno, EINVAL);
        std::string out = "left over";
        EXPECT_FALSE(CRegularFile::ReadAll(path.string(), 1 << 20, out));
        EXPECT_TRUE(out.empty());

        watchdog.Finish();
        fs::remove(path);
    }
}

TEST_F(CRegularFileTest, MissingFilesAndEmptyPathsAreRefused)
{
    const std::string missing = (m_folder / "missing").string();
    std::string out;
    EXPECT_FALSE(CRegularFile::IsRegular(missing));
    EXPECT_EQ(CRegularFile::OpenForReading(missing), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(CRegularFile::ReadAll(missing, 100, out));
    EXPECT_FALSE(CRegularFile::IsRegular(""));
    EXPECT_EQ(CRegularFile::OpenForReading(""), -1);
    EXPECT_EQ(CRegularFile::OpenForReading(nullptr), -1);
}

// A regular file, directly, through a link or through the process's own
// descriptor link of /proc (an in-memory file, as the fuzz targets give
// their input), opens as a blocking descriptor and reads whole.
TEST_F(CRegularFileTest, RegularFilesAndLinksToThemAreRead)
{
    const fs::path file = m_folder / "file.txt";
    const fs::path link = m_folder / "link.txt";
    WriteTextFile(file, "twelve bytes");
    fs::create_symlink(file, link);
    const int memory = ::memfd_create("vxregular", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(::write(memory, "twelve bytes", 12), 12);
    const fs::path memoryLink = "/proc/self/fd/" + std::to_string(memory);
    for (const fs::path& path : {file, link, memoryLink})
    {
        SCOPED_TRACE(path.string());
        EXPECT_TRUE(CRegularFile::IsRegular(path.string()));
        EXPECT_EQ(CRegularFile::SizeAt(path.string()), 12);
        const int fd = CRegularFile::OpenForReading(path.string());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(CRegularFile::SizeOf(fd), 12);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
        std::string out;
        EXPECT_TRUE(CRegularFile::ReadAll(path.string(), 12, out));
        EXPECT_EQ(out, "twelve bytes");
    }
    ::close(memory);
}

// The limit counts the bytes in the file: one byte over it is refused.
TEST_F(CRegularFileTest, ReadAllRefusesAFileOverItsLimit)
{
    const fs::path file = m_folder / "file.txt";
    WriteTextFile(file, std::string(100000, 'x'));
    std::string out;
    EXPECT_TRUE(CRegularFile::ReadAll(file.string(), 100000, out));
    EXPECT_EQ(out.size(), 100000u);
    EXPECT_FALSE(CRegularFile::ReadAll(file.string(), 99999, out));
    EXPECT_TRUE(out.empty());
    WriteTextFile(file, "");
    EXPECT_TRUE(CRegularFile::ReadAll(file.string(), 0, out));
    EXPECT_TRUE(out.empty());
}

// A file that says it holds more than the limit (8 GiB of zeros, as a
// preallocated file leaves them) is refused before anything is read: the
// limit's worth of it was read and dropped.
TEST_F(CRegularFileTest, ReadAllRefusesALargerFileUnread)
{
    const fs::path file = m_folder / "large.vxsl";
    ASSERT_TRUE(vxtest::AppendZeros(file, 8 * vxtest::kGiB));
    const int64_t before = vxtest::ProcessBytesRead();
    std::string out = "left over";
    errno = 0;
    EXPECT_FALSE(CRegularFile::ReadAll(file.string(), 16 << 20, out));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(out.empty());
    EXPECT_LT(vxtest::ProcessBytesRead() - before, 1 << 20);
}
} // namespace
