/*
 * Tests CBinaryFile64 as a RIFF chunk searcher, a bounded seeker, a long-path opener and a writer
 * that replaces its target on Close(). Each test writes its input bytes into a
 * rifftest::TempFolder and opens a CBinaryFile64, reading when the constructor flag is false and
 * writing when it is true. It then checks return values, Tell() and the folder's entries. Chunk
 * searches start after the 12-byte header, and a search that finds nothing leaves the position
 * where it began. Writer tests check that the old target stays intact until a successful Close().
 */
#include "common/file/CBinaryFile64.h"

#include "tests/common/file/RiffTestFiles.h"
#include "tests/support/IoCounters.h"
#include "tests/support/LongPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using rifftest::Bytes;
using rifftest::Chunk;
using rifftest::Text;

namespace
{
// A file of a 12-byte RIFF header and the given chunks.
Bytes RiffFile(std::initializer_list<Bytes> chunks)
{
    return rifftest::Riff(chunks, "TEST");
}
} // namespace

TEST(CBinaryFile64, ChunkSearchSkipsPadsStepsOverEmptyChunksAndClampsSizes)
{
    rifftest::TempFolder folder;
    // An 8-byte header ("want" and its size) plus the 4-byte "body" makes 12, the length
    // FindChunk8 returns for most cases below: the length counts the header.
    const Bytes target = Chunk("want", Text("body"));
    // A body of 65 bytes: its size begins with a printable byte, "A".
    Bytes longBody = Text("body");
    // 8 + 65 = 73, the expected length; an odd body, so a padded file holds one more byte that the
    // length leaves out.
    longBody.resize(65, 'x');
    const Bytes longTarget = Chunk("want", longBody);
    struct Case
    {
        const char* name;
        Bytes file;
        // -1 searches to the end of the file; otherwise a header must start before 12 + range:
        // "othr" takes 8 + 2 = 10 bytes, so the target at 22 lies inside a range of 11 (ends at
        // 23) but not of 10 (ends at 22).
        int64_t range;
        int64_t expectedPos; // -1: not found
        uint32_t expectedLength;
    };
    // Positions traced: "odd " with "abc" takes 8 + 3 + 1 pad = 12 bytes, so the target is at 24,
    // or 23 without the pad; an empty chunk takes 8, giving 20; a clamped size returns only the 12
    // bytes in the file.
    const Case cases[] = {
        {"first chunk", RiffFile({target}), -1, 12, 12},
        {"behind a padded odd chunk", RiffFile({Chunk("odd ", Text("abc")), target}), -1, 24, 12},
        {"behind an unpadded odd chunk", RiffFile({Chunk("odd ", Text("abc"), false), target}), -1, 23, 12},
        {"behind an empty chunk", RiffFile({Chunk("empt", {}), target}), -1, 20, 12},
        {"size beginning with a letter, behind a padded odd chunk",
         RiffFile({Chunk("odd ", Text("abc")), longTarget}), -1, 24, 73},
        {"size beginning with a letter, behind an unpadded odd chunk",
         RiffFile({Chunk("odd ", Text("abc"), false), longTarget}), -1, 23, 73},
        {"size past the end is clamped", RiffFile({Chunk("want", Text("body"), true, 0x7FFFFFF0)}), -1, 12,
         12},
        {"size of 4 GiB is clamped", RiffFile({Chunk("want", Text("body"), true, 0xFFFFFFFF)}), -1, 12, 12},
        {"missing", RiffFile({Chunk("othr", Text("xy"))}), -1, -1, 0},
        {"header starts inside the range", RiffFile({Chunk("othr", Text("xy")), target}), 11, 22, 12},
        {"header starts at the range's end", RiffFile({Chunk("othr", Text("xy")), target}), 10, -1, 0},
        {"behind a chunk past the end", RiffFile({Chunk("big ", Text("xy"), true, 1000), target}), -1, -1, 0},
        // What cannot be a chunk header ends the search: zeros or junk follow
        // the last chunk.
        {"behind zeros", RiffFile({Bytes(64, 0), target}), -1, -1, 0},
        {"behind an identifier that is not text", RiffFile({Chunk("\x01\xFFid", Text("xy")), target}), -1, -1,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder / "chunks.bin";
        // Each case overwrites the same file, so no case sees another's bytes.
        rifftest::WriteBytes(path, c.file);
        CBinaryFile64 f(false);
        ASSERT_NE(f.Open(rifftest::Wide(path).c_str()), -1);
        f.Seek(12, SEEK_SET);
        EXPECT_EQ(f.FindChunk8("want", c.range), c.expectedLength);
        if (c.expectedPos < 0)
        {
            // A miss must restore the start position, not leave it at the last header read.
            EXPECT_EQ(f.Tell(), 12);
            continue;
        }
        EXPECT_EQ(f.Tell(), c.expectedPos);
        // The position is on the identifier; its body follows the header.
        f.Jump(8);
        char body[4] = {};
        EXPECT_EQ(f.Read(body, 4), 4);
        EXPECT_EQ(std::string(body, 4), "body");
    }
}

TEST(CBinaryFile64, TypedChunkSearch)
{
    rifftest::TempFolder folder;
    const auto path = folder / "typed.bin";
    Bytes info = Text("INFO");
    info.push_back('x');
    rifftest::WriteBytes(path, RiffFile({Chunk("LIST", Text("adtlzz")), Chunk("LIST", {}),
                                         Chunk("LIST", Text("IN")), Chunk("LIST", info)}));
    CBinaryFile64 f(false);
    ASSERT_NE(f.Open(rifftest::Wide(path).c_str()), -1);
    f.Seek(12, SEEK_SET);
    // The first three LIST chunks are passed over: 14 bytes typed "adtl", 8 with no body, 10 with
    // a body too short for a 4-byte type; so 12 + 14 + 8 + 10 = 44, and 13 is 8 + the 5-byte body,
    // without its pad byte.
    EXPECT_EQ(f.FindChunk8WithType("LIST", "INFO", -1), 13u);
    EXPECT_EQ(f.Tell(), 12 + 14 + 8 + 10);
    f.Seek(12, SEEK_SET);
    EXPECT_EQ(f.FindChunk8WithType("LIST", "adtl", -1), 14u);
    // A typed search that matches the first chunk stays at the start, 12.
    EXPECT_EQ(f.Tell(), 12);
    f.Seek(12, SEEK_SET);
    EXPECT_EQ(f.FindChunk8WithType("LIST", "exif", -1), 0u);
    EXPECT_EQ(f.Tell(), 12);
}

// A search reads little whatever follows the chunks: megabytes of zeros or
// junk end it at once, and a million tiny chunks after a bounded number of
// headers (a walk over them, 8 bytes a step, took seconds to minutes).
TEST(CBinaryFile64, ChunkSearchReadsLittleOfWhatFollowsTheChunks)
{
    rifftest::TempFolder folder;
    const auto path = folder / "tail.bin";
    for (const rifftest::Tail tail : rifftest::AllTails())
    {
        SCOPED_TRACE(rifftest::TailName(tail));
        rifftest::WriteBytes(path, RiffFile({Chunk("LIST", Text("adtl"))}));
        ASSERT_TRUE(rifftest::AppendTail(path, tail));
        CBinaryFile64 f(false);
        ASSERT_NE(f.Open(rifftest::Wide(path).c_str()), -1);
        // Reads are counted for the whole process, so only the difference across the two searches
        // is compared against 1 MiB.
        const int64_t before = vxtest::ProcessBytesRead();
        f.Seek(12, SEEK_SET);
        EXPECT_EQ(f.FindChunk8("want", -1), 0u);
        // A failed search restores the start, so the typed search below begins at 12 without a new
        // Seek.
        EXPECT_EQ(f.Tell(), 12);
        EXPECT_EQ(f.FindChunk8WithType("LIST", "INFO", -1), 0u);
        EXPECT_EQ(f.Tell(), 12);
        EXPECT_LT(vxtest::ProcessBytesRead() - before, 1 << 20);
    }
}

TEST(CBinaryFile64, JumpStaysInsideTheFileAndOpenFailuresClearThePath)
{
    rifftest::TempFolder folder;
    const auto path = folder / "jump.bin";
    rifftest::WriteBytes(path, Bytes(100, 7));
    CBinaryFile64 f(false);
    ASSERT_NE(f.Open(rifftest::Wide(path).c_str()), -1);
    f.Seek(10, SEEK_SET);
    // Jump returns the new position, clamped to 0 below and to the file's size of 100 above.
    EXPECT_EQ(f.Jump(-100), 0);
    f.Seek(90, SEEK_SET);
    EXPECT_EQ(f.Jump(1000), 100);
    EXPECT_EQ(f.Close(), 0);

    // A missing file and a folder both fail to open for reading, and a failed Open leaves
    // GetFileName() empty.
    for (const auto& bad : {folder / "missing.bin", folder.Path()})
    {
        CBinaryFile64 r(false);
        EXPECT_EQ(r.Open(rifftest::Wide(bad).c_str()), -1);
        EXPECT_STREQ(r.GetFileName(), L"");
    }
    CBinaryFile64 w(true);
    EXPECT_EQ(w.Open(rifftest::Wide(folder / "no-such-folder" / "x.bin").c_str()), -1);
    EXPECT_STREQ(w.GetFileName(), L"");
}

// A path is opened whole, for reading and writing, up to 4,095 bytes:
// never the shorter path of its first 1,025 characters, nor the path
// without its trailing spaces, both of which name other files here. One
// byte more is refused as too long.
TEST(CBinaryFile64, PathsAreOpenedWholeNeverCut)
{
    rifftest::TempFolder folder;
    const std::filesystem::path deep = vxtest::MakeDeepFolder(folder.Path(), 1025, 4);
    ASSERT_FALSE(deep.empty());
    const std::filesystem::path cut = deep / "abcd";
    // cut is exactly 1,025 bytes long and is a prefix of whole, so an opener that cut the path at
    // 1,025 characters would write into cut.
    ASSERT_EQ(cut.string().size(), 1025u);
    const std::filesystem::path whole = deep / "abcdefgh";
    rifftest::WriteBytes(cut, Text("cut"));
    rifftest::WriteBytes(deep / "take", Text("trimmed"));
    // "take" and "take " differ only in the trailing space, so reading "spaced" proves the space
    // was kept.
    rifftest::WriteBytes(deep / "take ", Text("spaced"));

    {
        CBinaryFile64 w(true);
        ASSERT_NE(w.Open(rifftest::Wide(whole).c_str()), -1);
        EXPECT_EQ(w.GetFileName(), rifftest::Wide(whole));
        EXPECT_EQ(w.Write("whole", 5), 5);
        EXPECT_EQ(w.Close(), 0);
    }
    // Writing whole left cut untouched.
    EXPECT_EQ(rifftest::ReadBytes(cut), Text("cut"));
    const struct
    {
        std::filesystem::path path;
        const char* contents;
    } reads[] = {{whole, "whole"}, {deep / "take ", "spaced"}};
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.path.filename().string());
        CBinaryFile64 f(false);
        ASSERT_NE(f.Open(rifftest::Wide(r.path).c_str()), -1);
        EXPECT_EQ(f.GetFileName(), rifftest::Wide(r.path));
        char got[16] = {};
        EXPECT_EQ(f.Read(got, sizeof(got) - 1), static_cast<int>(std::strlen(r.contents)));
        EXPECT_STREQ(got, r.contents);
    }

    const std::filesystem::path limit = vxtest::MakeDeepPath(folder.Path(), vxtest::kMaxPathBytes, "last");
    rifftest::WriteBytes(limit, Text("last"));
    for (const bool writing : {false, true})
    {
        CBinaryFile64 f(writing);
        EXPECT_NE(f.Open(rifftest::Wide(limit).c_str()), -1);
        // Discard closes the handle so the same object can be reopened with the overlong path.
        f.Discard();
        errno = 0;
        EXPECT_EQ(f.Open((rifftest::Wide(limit) + L"s").c_str()), -1);
        // One byte past kMaxPathBytes must fail with ENAMETOOLONG.
        EXPECT_EQ(errno, ENAMETOOLONG);
        EXPECT_STREQ(f.GetFileName(), L"");
    }
    // Neither the refused opens nor the discarded writer left a file beside "last".
    EXPECT_EQ(rifftest::FolderEntries(limit.parent_path()), std::vector<std::string>{"last"});
}

TEST(CBinaryFile64, WriterReplacesTheTargetOnlyWhenClosed)
{
    rifftest::TempFolder folder;
    const auto path = folder / "target.bin";
    rifftest::WriteBytes(path, Text("old contents"));

    {
        CBinaryFile64 w(true);
        ASSERT_NE(w.Open(rifftest::Wide(path).c_str()), -1);
        EXPECT_EQ(w.Write("new", 3), 3);
        EXPECT_EQ(w.WriteDataLittleEndian(0x04030201, 4), 4);
        // Written bytes are not visible at the target while the writer is open.
        EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
        w.Discard();
        EXPECT_FALSE(w.IsFileOpen());
    }
    EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
    // Discard leaves no other entry in the folder.
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), std::vector<std::string>{"target.bin"});

    CBinaryFile64 w(true);
    ASSERT_NE(w.Open(rifftest::Wide(path).c_str()), -1);
    w.Write("new", 3);
    // Big-endian writing of 0x0102 over 2 bytes gives 1 then 2, as checked below.
    w.WriteDataBigEndian(0x0102, 2);
    EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(rifftest::ReadBytes(path), (Bytes{'n', 'e', 'w', 1, 2}));
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), std::vector<std::string>{"target.bin"});
    // Only the permission bits are compared, and after replacement they are 0644.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

TEST(CBinaryFile64, FailedWritesFailTheCloseAndKeepTheTarget)
{
    rifftest::TempFolder folder;
    const auto path = folder / "target.bin";
    rifftest::WriteBytes(path, Text("old contents"));
    {
        CBinaryFile64 w(true);
        ASSERT_NE(w.Open(rifftest::Wide(path).c_str()), -1);
        const Bytes big(100000, 1);
        {
            // Writing is capped at 4,096 bytes only inside this scope, so the 100,000-byte write
            // comes up short.
            rifftest::FileSizeLimit full(4096);
            EXPECT_LT(w.Write(big.data(), static_cast<uint32_t>(big.size())), static_cast<int>(big.size()));
        }
        // The failure stays recorded after the cap is lifted, and it makes Close() return -1
        // without touching the target.
        EXPECT_TRUE(w.WriteFailed());
        EXPECT_EQ(w.Close(), -1);
    }
    EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), std::vector<std::string>{"target.bin"});

    // The target's folder disappears before the file is finished.
    const auto sub = folder / "gone";
    std::filesystem::create_directory(sub);
    CBinaryFile64 w(true);
    ASSERT_NE(w.Open(rifftest::Wide(sub / "x.bin").c_str()), -1);
    w.Write("abc", 3);
    std::filesystem::remove_all(sub);
    // Close() fails when the target's folder is gone and does not create the folder again.
    EXPECT_EQ(w.Close(), -1);
    EXPECT_FALSE(std::filesystem::exists(sub));
}

// Only Close() replaces the target, keeping its permission bits: a writer
// destroyed or reopened before it leaves the old file, and so does one killed
// while it writes, with nothing left behind.
TEST(CBinaryFile64, OnlyCloseReplacesTheTarget)
{
    rifftest::TempFolder folder;
    const auto path = folder / "target.bin";
    rifftest::WriteBytes(path, Text("old contents"));
    // The target is set to 0600 so the check at the end shows its bits are kept, not reset to a
    // default.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const std::vector<std::string> onlyTarget = {"target.bin"};
    // 22050 * 4 = 88,200 bytes, written in one call.
    const Bytes half(22050 * 4, 3);

    {
        CBinaryFile64 w(true);
        ASSERT_NE(w.Open(rifftest::Wide(path).c_str()), -1);
        EXPECT_EQ(w.Write(half.data(), static_cast<uint32_t>(half.size())), static_cast<int>(half.size()));
    }
    EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), onlyTarget);

    {
        CBinaryFile64 w(true);
        ASSERT_NE(w.Open(rifftest::Wide(path).c_str()), -1);
        w.Write(half.data(), static_cast<uint32_t>(half.size()));
        // Reopening the same object on another path abandons the write to target.bin; Discard then
        // drops other.bin too.
        ASSERT_NE(w.Open(rifftest::Wide(folder / "other.bin").c_str()), -1);
        w.Discard();
    }
    EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), onlyTarget);

    // KilledAfter runs the lambda, then the process is killed with the writer still open.
    EXPECT_TRUE(rifftest::KilledAfter(
        [&]
        {
            auto* w = new CBinaryFile64(true); // never destroyed: the process is killed
            return w->Open(rifftest::Wide(path).c_str()) != -1 &&
                   w->Write(half.data(), static_cast<uint32_t>(half.size())) == static_cast<int>(half.size());
        }));
    EXPECT_EQ(rifftest::ReadBytes(path), Text("old contents"));
    EXPECT_EQ(rifftest::FolderEntries(folder.Path()), onlyTarget);

    CBinaryFile64 w(true);
    ASSERT_NE(w.Open(rifftest::Wide(path).c_str()), -1);
    w.Write("new", 3);
    // Only this Close() replaces the target: its contents become "new" and its 0600 bits are kept.
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(rifftest::ReadBytes(path), Text("new"));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
}
