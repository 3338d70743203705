// Paths that give no song are kept with the reason, and told to the user
// once after the add.

#include "src/songlist/AddSongAction.h"
#include "src/songlist/AddSongWorker.h"
#include "src/songlist/DroppedFileList.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/TrackReader.h"

#include "library/util/CFileUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "tests/common/disc/CdTestImages.h"
#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/FfmpegFixtures.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace hosttest;
using Reason = Vextal::AddSongWorker::FailReason;
namespace fs = std::filesystem;

namespace Vextal
{
// The reasons by name, so that a failure shows them.
inline void PrintTo(AddSongWorker::FailReason reason, std::ostream* out)
{
    switch (reason)
    {
    case AddSongWorker::FailReason::kCannotOpen:
        *out << "cannot open";
        return;
    case AddSongWorker::FailReason::kNotAudio:
        *out << "not audio";
        return;
    case AddSongWorker::FailReason::kFormatNotRead:
        *out << "format not read";
        return;
    case AddSongWorker::FailReason::kNotSonglist:
        *out << "not a songlist";
        return;
    case AddSongWorker::FailReason::kNameNotReadable:
        *out << "name not readable";
        return;
    case AddSongWorker::FailReason::kFolderNameNotReadable:
        *out << "folder name not readable";
        return;
    case AddSongWorker::FailReason::kPathTooLong:
        *out << "path too long";
        return;
    case AddSongWorker::FailReason::kImageDataMissing:
        *out << "image data missing";
        return;
    case AddSongWorker::FailReason::kImageDataNotRegularFile:
        *out << "image data not a regular file";
        return;
    case AddSongWorker::FailReason::kImageDataNotReadable:
        *out << "image data not readable";
        return;
    case AddSongWorker::FailReason::kImageInSeveralFiles:
        *out << "image in several files";
        return;
    }
}
} // namespace Vextal

namespace
{
using Failures = std::map<std::string, Reason>;

// What a file of a test folder is.
enum class EFile
{
    kSong,
    kText,
    kFifo,
    kBrokenLink,
    // A RIFF/WAVE header and a data chunk, no "fmt " chunk.
    kWavWithoutFmt,
    // A FORM/AIFF header and an SSND chunk, no COMM chunk.
    kAiffWithoutComm,
    // A whole WAV file of 8-bit samples, which are not read.
    kEightBitWav,
    // A WAV file at 192 kHz, which is read but not added.
    kHighRate,
    // A cue sheet a ripper writes beside the files it made.
    kRipperSheet,
    // A BIN/CUE disc image of two tracks: the sheet and its ".bin".
    kDiscImage,
    // The cue sheet of a disc image whose ".bin" is missing.
    kDiscImageWithoutBin
};

class AddSongFailureTest : public SonglistHostTest
{
protected:
    juce::String Path(const std::string& name) const { return juce::String((m_folder / name).string()); }
    void Text(const std::string& name, const char* text) const
    {
        fs::create_directories((m_folder / name).parent_path());
        juce::File(Path(name)).replaceWithText(text);
    }
    void Bytes(const std::string& name, std::initializer_list<const char*> parts) const
    {
        juce::MemoryBlock bytes;
        for (const char* part : parts)
            bytes.append(part, 4);
        fs::create_directories((m_folder / name).parent_path());
        ASSERT_TRUE(juce::File(Path(name)).replaceWithData(bytes.getData(), bytes.getSize()));
    }
    void Make(const std::string& name, EFile kind)
    {
        fs::create_directories((m_folder / name).parent_path());
        switch (kind)
        {
        case EFile::kSong:
            WriteSong(name, 441);
            break;
        case EFile::kText:
            Text(name, "not audio");
            break;
        case EFile::kFifo:
            ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, m_folder / name));
            break;
        case EFile::kBrokenLink:
            fs::create_symlink(m_folder / "nowhere", m_folder / name);
            break;
        case EFile::kWavWithoutFmt:
            Bytes(name, {"RIFF", "\x10\0\0\0", "WAVE", "data", "\x04\0\0\0", "\0\0\0\0"});
            break;
        case EFile::kAiffWithoutComm:
            Bytes(name,
                  {"FORM", "\0\0\0\x18", "AIFF", "SSND", "\0\0\0\x0c", "\0\0\0\0", "\0\0\0\0", "\0\0\0\0"});
            break;
        case EFile::kEightBitWav:
            // fmt: PCM, 2 channels, 44100 Hz, 88200 bytes a second, frames
            // of 2 bytes, 8 bits.
            Bytes(name, {"RIFF", "\x28\0\0\0", "WAVE", "fmt ", "\x10\0\0\0", "\x01\0\x02\0", "\x44\xac\0\0",
                         "\x88\x58\x01\0", "\x02\0\x08\0", "data", "\x04\0\0\0", "\0\0\0\0"});
            break;
        case EFile::kHighRate:
            ASSERT_TRUE(songlisttest::WriteRampFile(m_folder / name, "wav", 441, 192000, 2, 1));
            break;
        case EFile::kRipperSheet:
            Text(name,
                 "REM GENRE Rock\r\nPERFORMER \"Band\"\r\nFILE \"01 One.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                 "    INDEX 01 00:00:00\r\nFILE \"02 Two.flac\" WAVE\r\n  TRACK 02 AUDIO\r\n"
                 "    INDEX 01 00:00:00\r\nFILE \"03 Three.mp3\" MP3\r\n  TRACK 03 AUDIO\r\n"
                 "    INDEX 01 00:00:00\r\n");
            break;
        case EFile::kDiscImage:
        {
            cdtest::Image image;
            image.tracks = {cdtest::Track("AUDIO", 0), cdtest::Track("AUDIO", 75)};
            image.sectors = 150;
            const fs::path sheet = m_folder / name;
            ASSERT_EQ(cdtest::WriteImage(sheet.parent_path(), sheet.stem().string(), image), sheet);
            break;
        }
        case EFile::kDiscImageWithoutBin:
            Text(name, "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
            break;
        }
    }
    // A valid song moved to a name given as bytes (the writers take names
    // of text).
    void SongAtBytes(const std::string& name)
    {
        fs::create_directories((m_folder / name).parent_path());
        const fs::path written = WriteSong("written.wav", 441);
        fs::rename(written, m_folder / name);
    }
    // A name of this folder as the add shows it (UTF-8 text).
    juce::String Shown(const std::string& name) const
    {
        const std::string path = (m_folder / name).string();
        return juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    }
    // The failed paths of the run, each once.
    Failures FailedOf(const Vextal::AddSongWorker& worker) const
    {
        Failures failed;
        for (const auto& path : worker.getFailedPaths())
            EXPECT_TRUE(failed.emplace(path.path.toStdString(), path.reason).second)
                << "listed twice: " << path.path;
        return failed;
    }
};

class NoFeedback : public Vextal::AddSongWorker::Feedback
{
public:
    bool shouldStop() override { return false; }
    void setProgress(double) override {}
    void setStatusMessage(const juce::String&) override {}
};

// A reader that gives one song of a name, whatever its file holds.
class SongOfNameReader : public Vextal::TrackReader
{
public:
    explicit SongOfNameReader(juce::String name) : m_name(std::move(name)) {}
    bool isReady() const override { return !m_done; }
    std::unique_ptr<Vextal::TrackInfo> next() override
    {
        m_done = true;
        auto song = std::make_unique<Vextal::TrackInfo>();
        song->setText(Vextal::TrackInfo::kSongName, m_name, false);
        return song;
    }
    double getCurrentProgress() const override { return 1.0; }

private:
    juce::String m_name;
    bool m_done = false;
};
} // namespace

// Each path given that gives no song is listed once, with why, whatever its
// name: one that cannot be opened (missing, a FIFO, a broken link), one no
// reader takes for audio (a text, a text named as an MP3, a WAV or AIFF file
// damaged so that it has no format chunk, a cue sheet that is no disc
// image's), a disc image's cue sheet whose data file is missing, audio in a
// format that is not read
// (8-bit samples, a rate above 96 kHz, Apple Lossless, a FLAC file), a
// songlist that gives nothing. The songs that could be read are added.
TEST_F(AddSongFailureTest, TheWorkerKeepsEachFailedPathWithItsReason)
{
    const struct
    {
        const char* name;
        std::optional<EFile> kind;
        Reason reason;
    } cases[] = {
        {"missing.wav", std::nullopt, Reason::kCannotOpen},
        {"pipe.wav", EFile::kFifo, Reason::kCannotOpen},
        {"gone.txt", EFile::kBrokenLink, Reason::kCannotOpen},
        {"notes.txt", EFile::kText, Reason::kNotAudio},
        {".DS_Store", EFile::kText, Reason::kNotAudio},
        {"fake.mp3", EFile::kText, Reason::kNotAudio},
        {"no fmt.wav", EFile::kWavWithoutFmt, Reason::kNotAudio},
        {"no COMM.aif", EFile::kAiffWithoutComm, Reason::kNotAudio},
        {"eight.wav", EFile::kEightBitWav, Reason::kFormatNotRead},
        {"fast.wav", EFile::kHighRate, Reason::kFormatNotRead},
        {"alone.flac", EFile::kText, Reason::kFormatNotRead},
        {"ripped.cue", EFile::kRipperSheet, Reason::kNotAudio},
        {"image.cue", EFile::kDiscImageWithoutBin, Reason::kImageDataMissing},
    };
    Failures expected;
    juce::StringArray paths = {Path("good.wav")};
    WriteSong("good.wav", 441);
    for (const auto& c : cases)
    {
        if (c.kind.has_value())
            Make(c.name, *c.kind);
        expected[Path(c.name).toStdString()] = c.reason;
        paths.add(Path(c.name));
    }
    Text("bad.vxsl", "<nope/>");
    expected[Path("bad.vxsl").toStdString()] = Reason::kNotSonglist;
    paths.add(Path("bad.vxsl"));
    const fs::path source = m_folder / "source.wav";
    ASSERT_TRUE(songlisttest::WriteRampFile(source, "wav", 4410, 44100, 2, 1));
    if (vxtest::RunFfmpeg("-i '" + source.string() + "' -c:a alac '" + (m_folder / "lossless.m4a").string() +
                          "'"))
    {
        expected[Path("lossless.m4a").toStdString()] = Reason::kFormatNotRead;
        paths.add(Path("lossless.m4a"));
    }

    Vextal::AddSongWorker worker(paths);
    NoFeedback feedback;
    worker.run(feedback);

    EXPECT_EQ(worker.takeFinishedSongs().size(), 1u) << "good.wav";
    EXPECT_EQ(FailedOf(worker), expected);
    for (const auto& failed : worker.getFailedPaths())
        EXPECT_TRUE(failed.folder.isEmpty()) << failed.path << " was given itself";
}

// Of the files found in an added folder, only those a user takes for songs
// (by their names in any letter case) are told when they give none, FIFOs
// and broken links among them: the audio files the application reads, and
// the common ones it does not (FLAC, Ogg, Opus and the like), as a format
// that cannot be read. A cue sheet is told only when it is a disc image's
// that gives no track; a disc image's gives its tracks, and a sheet that
// lists the folder's own files (a ripper's) or is no sheet is passed over.
// The rest of the folder is passed over without a word: pictures of every
// kind, the rip's log and playlist, texts, what other systems leave
// ("Thumbs.db", "desktop.ini"), FIFOs and broken links of such names, and
// hidden files and folders, songs among them (".DS_Store", the "._" twin a
// Mac writes beside each file, the ".AppleDouble" folder a share leaves).
TEST_F(AddSongFailureTest, AnAddedFolderTellsOnlyWhatIsTakenForASong)
{
    const struct
    {
        const char* name;
        EFile kind;
        std::optional<Reason> told;
    } cases[] = {
        {"in.wav", EFile::kSong, std::nullopt},
        {"sub/Deep.AIFF", EFile::kText, Reason::kNotAudio},
        {"fake.mp3", EFile::kText, Reason::kNotAudio},
        {"SHOUT.M4A", EFile::kText, Reason::kNotAudio},
        {"01 Song.flac", EFile::kText, Reason::kFormatNotRead},
        {"02 Song.OGG", EFile::kText, Reason::kFormatNotRead},
        {"sub/03 Song.opus", EFile::kText, Reason::kFormatNotRead},
        {"song.oga", EFile::kText, Reason::kFormatNotRead},
        {"song.ape", EFile::kText, Reason::kFormatNotRead},
        {"song.wv", EFile::kText, Reason::kFormatNotRead},
        {"song.aifc", EFile::kText, Reason::kFormatNotRead},
        {"song.caf", EFile::kText, Reason::kFormatNotRead},
        {"song.dsf", EFile::kText, Reason::kFormatNotRead},
        {"book.m4b", EFile::kText, Reason::kFormatNotRead},
        {"old.au", EFile::kText, Reason::kFormatNotRead},
        {"Album.cue", EFile::kRipperSheet, std::nullopt},
        {"Disc.cue", EFile::kDiscImage, std::nullopt},
        {"sub/Image.CUE", EFile::kDiscImageWithoutBin, Reason::kImageDataMissing},
        {"notes.cue", EFile::kText, std::nullopt},
        {"pipe.cue", EFile::kFifo, std::nullopt},
        {"no fmt.wav", EFile::kWavWithoutFmt, Reason::kNotAudio},
        {"no COMM.aiff", EFile::kAiffWithoutComm, Reason::kNotAudio},
        {"fast.wav", EFile::kHighRate, Reason::kFormatNotRead},
        {"eight.wav", EFile::kEightBitWav, Reason::kFormatNotRead},
        {"pipe.wav", EFile::kFifo, Reason::kCannotOpen},
        {"gone.mp3", EFile::kBrokenLink, Reason::kCannotOpen},
        {"sub/gone.wma", EFile::kBrokenLink, Reason::kCannotOpen},
        {"cover.jpg", EFile::kText, std::nullopt},
        {"back.png", EFile::kText, std::nullopt},
        {"scan.gif", EFile::kText, std::nullopt},
        {"scan.bmp", EFile::kText, std::nullopt},
        {"art.webp", EFile::kText, std::nullopt},
        {"booklet.tif", EFile::kText, std::nullopt},
        {"rip.log", EFile::kText, std::nullopt},
        {"album.m3u", EFile::kText, std::nullopt},
        {"album.nfo", EFile::kText, std::nullopt},
        {"notes.txt", EFile::kText, std::nullopt},
        {".hidden", EFile::kText, std::nullopt},
        {".hidden.wav", EFile::kSong, std::nullopt},
        {".AppleDouble/in.wav", EFile::kText, std::nullopt},
        {"sub/.hidden/in.wav", EFile::kSong, std::nullopt},
        {".DS_Store", EFile::kText, std::nullopt},
        {"Thumbs.db", EFile::kText, std::nullopt},
        {"desktop.ini", EFile::kText, std::nullopt},
        {"._fake.mp3", EFile::kText, std::nullopt},
        {"sub/._Deep.AIFF", EFile::kText, std::nullopt},
        {"pipe.txt", EFile::kFifo, std::nullopt},
        {"gone.jpg", EFile::kBrokenLink, std::nullopt},
    };
    Failures expected;
    for (const auto& c : cases)
    {
        Make(std::string("dir/") + c.name, c.kind);
        if (c.told.has_value())
            expected[Path(std::string("dir/") + c.name).toStdString()] = *c.told;
    }

    Vextal::AddSongWorker worker(juce::StringArray(Path("dir")));
    NoFeedback feedback;
    worker.run(feedback);

    EXPECT_EQ(worker.takeFinishedSongs().size(), 3u) << "in.wav and the two tracks of Disc.cue";
    EXPECT_EQ(FailedOf(worker), expected);
    for (const auto& failed : worker.getFailedPaths())
        EXPECT_EQ(failed.folder, Path("dir")) << failed.path;
}

// A file whose name is not well-formed UTF-8 (a stray continuation byte, a
// byte that never starts a sequence, a Latin-1 or Windows-1252 letter) is
// never opened under another name: inside an added folder it is told as a
// name that cannot be read, with U+FFFD in place of each ill-formed part
// (shown as "?"), even when it holds a valid song; a picture of such a name
// is passed over like any picture. A path given with U+FFFD under which
// nothing exists is such a name (as the framework gives it); a file whose
// real name holds U+FFFD is read, and so is a hidden file given itself. The
// warning names them with the reason.
TEST_F(AddSongFailureTest, ANameThatIsNotUtf8IsToldAndNeverOpened)
{
    const struct
    {
        std::string made;
        bool song;
        std::optional<std::string> told;
    } cases[] = {
        {"Album/Don\x92t Stop.wav", true, "Album/Don\xEF\xBF\xBDt Stop.wav"},
        {"Album/caf\xE9.wav", true, "Album/caf\xEF\xBF\xBD.wav"},
        {"Album/a\x80"
         "bcdefghijklmnopqrstuvwxyz.wav",
         false,
         "Album/a\xEF\xBF\xBD"
         "bcdefghijklmnopqrstuvwxyz.wav"},
        {"Album/cover\x80.jpg", false, std::nullopt},
        {"Album/real\xEF\xBF\xBD.wav", true, std::nullopt},
        {"Album/ok.wav", true, std::nullopt},
    };
    Failures expected;
    for (const auto& c : cases)
    {
        if (c.song)
            SongAtBytes(c.made);
        else
            std::ofstream(m_folder / c.made) << "x";
        if (c.told.has_value())
            expected[Shown(*c.told).toStdString()] = Reason::kNameNotReadable;
    }
    WriteSong(".hidden.wav", 441);
    const juce::String gone = Shown("gone\xEF\xBF\xBD.wav");
    expected[gone.toStdString()] = Reason::kNameNotReadable;
    expected[Path("missing.wav").toStdString()] = Reason::kCannotOpen;

    Vextal::AddSongWorker worker({Shown("Album"), gone, Path("missing.wav"), Path(".hidden.wav")});
    NoFeedback feedback;
    worker.run(feedback);
    juce::StringArray names;
    for (const auto& song : worker.takeFinishedSongs())
        names.add(song->getText(Vextal::TrackInfo::kSongName));
    EXPECT_EQ(names.joinIntoString(", "), juce::String::fromUTF8(".hidden, ok, real\xEF\xBF\xBD"));
    EXPECT_EQ(FailedOf(worker), expected);

    ASSERT_TRUE(m_commands->stackActionInUndoList(new Vextal::AddSongAction(*m_host, {Shown("Album"), gone}),
                                                  true, "Add"));
    ASSERT_TRUE(uitest::Drain());
    ASSERT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    EXPECT_EQ(m_dialogs->getShownBoxes()[0].detail,
              juce::String("gone?.wav: its name is not readable text; rename the file\n"
                           "a?bcdefghijklmnopqrstuvwxyz.wav: its name is not readable text; rename the file\n"
                           "caf?.wav: its name is not readable text; rename the file\n"
                           "Don?t Stop.wav: its name is not readable text; rename the file"));
}

// A folder in an added folder whose own name is not well-formed UTF-8 is
// told once, by its name with "?" for its stray bytes, with how many songs
// it holds (in its subfolders too, whatever their names; its pictures and
// hidden files not counted) and that the folder is to be renamed: not each
// song in it under its own readable name, which renaming would not mend. A
// folder of such a name that holds no song is passed over, as any folder of
// pictures is; the songs beside them are added. Files given themselves in
// such a folder (as dropped, with U+FFFD for its stray bytes) tell the
// folder once too, with how many were given.
TEST_F(AddSongFailureTest, AFolderWhoseNameIsNotUtf8IsToldOnceWithItsSongs)
{
    const std::string chanson = "Music/Chanson fran\xE7"
                                "aise";
    for (const char* song : {"/01 Matin.wav", "/02 Soir.wav", "/\xC9t\xE9/04.wav", "/.hidden.wav"})
        SongAtBytes(chanson + song);
    for (const std::string& text : {chanson + "/Disque 2/03.flac", chanson + "/cover.jpg",
                                    std::string("Music/Photos \xE9t\xE9/cover.jpg")})
    {
        fs::create_directories((m_folder / text).parent_path());
        std::ofstream(m_folder / text) << "not audio";
    }
    WriteSong("Music/ok.wav", 441);

    Vextal::AddSongWorker worker(juce::StringArray(Path("Music")));
    NoFeedback feedback;
    worker.run(feedback);
    EXPECT_EQ(worker.takeFinishedSongs().size(), 1u) << "ok.wav";
    const auto failed = worker.getFailedPaths();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, Shown("Music/Chanson fran\xEF\xBF\xBD"
                                    "aise"));
    EXPECT_EQ(failed[0].reason, Reason::kFolderNameNotReadable);
    EXPECT_EQ(failed[0].folder, Path("Music"));
    EXPECT_EQ(failed[0].songs, 4);

    ASSERT_TRUE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, juce::StringArray(Path("Music"))), true, "Add"));
    ASSERT_TRUE(uitest::Drain());
    ASSERT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    EXPECT_EQ(m_dialogs->getShownBoxes()[0].detail,
              "Chanson fran?aise: a folder whose name is not readable text, with 4 song(s) in it; "
              "rename the folder");

    const juce::String shown = Shown("Music/Chanson fran\xEF\xBF\xBD"
                                     "aise");
    Vextal::AddSongWorker given({shown + "/01 Matin.wav", shown + "/02 Soir.wav", Path("Music/ok.wav"),
                                 Shown("Music/x\xEF\xBF\xBD.wav")});
    given.run(feedback);
    EXPECT_EQ(given.takeFinishedSongs().size(), 1u) << "ok.wav";
    EXPECT_EQ(Vextal::AddSongAction::describeFailures(given.getFailedPaths()),
              "Chanson fran?aise: a folder whose name is not readable text, with 2 song(s) in it; "
              "rename the folder\n"
              "x?.wav: its name is not readable text; rename the file");
}

// A file at any path the system opens reaches its reader, in a folder at a
// long path and deeper; a file whose path is longer than the system opens
// by is told as such, found in the folder or given itself (longer in all,
// or in one name), never as a damaged file nor left out. (The readers stand
// in for those of the application, which have limits of their own.)
TEST_F(AddSongFailureTest, APathLongerThanTheSystemOpensIsToldAsSuch)
{
    // The folder added, at a path of about 2,900 bytes, and one below it
    // where a file's path is within a few bytes of the longest.
    std::string added = m_folder.Path().string();
    while (added.size() < 2900 - 200)
        added += "/" + std::string(199, static_cast<char>('a' + added.size() % 26));
    std::string deep = added;
    while (deep.size() + 1 + 200 + 12 < CFileUtil::kMaxPathBytes)
        deep += "/" + std::string(200, 'm');
    ASSERT_TRUE(fs::create_directories(deep));
    for (const std::string& song : {added + "/top.wav", deep + "/deep.wav"})
        std::ofstream(song) << "x";
    const std::string beyond = deep + "/" + std::string(250, 'z') + ".wav";
    ASSERT_GT(beyond.size(), CFileUtil::kMaxPathBytes);
    const int deepFd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deepFd, 0);
    for (const std::string& name : {std::string(250, 'z') + ".wav", std::string(250, 'z') + ".jpg"})
    {
        const int fd = ::openat(deepFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        ::close(fd);
    }
    ::close(deepFd);
    const juce::String longerGiven = juce::String(beyond) + "/more.wav";
    const juce::String longName = Path(std::string(300, 'n') + ".wav");
    const Failures expected = {{beyond, Reason::kPathTooLong},
                               {longerGiven.toStdString(), Reason::kPathTooLong},
                               {longName.toStdString(), Reason::kPathTooLong}};

    Vextal::AddSongWorker worker({juce::String(added), longerGiven, longName});
    worker.setReaderFactory(
        [](const juce::String& path)
        { return std::make_unique<SongOfNameReader>(juce::File(path).getFileNameWithoutExtension()); });
    NoFeedback feedback;
    worker.run(feedback);

    juce::StringArray names;
    for (const auto& song : worker.takeFinishedSongs())
        names.add(song->getText(Vextal::TrackInfo::kSongName));
    EXPECT_EQ(names.joinIntoString(", "), "deep, top");
    EXPECT_EQ(FailedOf(worker), expected);
}

// An add with paths that gave no song shows one warning after it that names
// every one with the reason, by file name (by its path in the folder where
// two share a name): here an added folder's damaged WAV file, FIFO, two
// texts named as MP3 files in two subfolders, a name that is not UTF-8 and
// a broken link. The songs that could be read are added all the same, and
// undo and redo tell nothing again. An add where every path gave a song
// tells nothing.
TEST_F(AddSongFailureTest, AnAddTellsItsFailedPathsOnce)
{
    WriteSong("good.wav", 441);
    Make("dir/damaged.wav", EFile::kWavWithoutFmt);
    Make("dir/pipe.wav", EFile::kFifo);
    Make("dir/CD1/bonus.mp3", EFile::kText);
    Make("dir/CD2/bonus.mp3", EFile::kText);
    SongAtBytes("dir/caf\xE9.wav");
    Make("dir/song.wav", EFile::kBrokenLink);
    ASSERT_TRUE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, {Path("good.wav"), Path("dir")}), true, "Add"));
    EXPECT_EQ(m_host->GetNumSongs(), 1);
    EXPECT_TRUE(m_dialogs->getShownBoxes().empty()) << "not while the add runs";
    ASSERT_TRUE(uitest::Drain());
    ASSERT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    const Vextal::DialogBox& box = m_dialogs->getShownBoxes()[0];
    EXPECT_EQ(box.message, "The following files could not be added to the songlist.");
    EXPECT_EQ(box.detail, "caf?.wav: its name is not readable text; rename the file\n"
                          "CD1/bonus.mp3: not an audio file that can be read\n"
                          "CD2/bonus.mp3: not an audio file that can be read\n"
                          "damaged.wav: not an audio file that can be read\n"
                          "pipe.wav: cannot be opened\n"
                          "song.wav: cannot be opened");

    ASSERT_TRUE(m_commands->undo());
    ASSERT_TRUE(m_commands->redo());
    ASSERT_TRUE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, juce::StringArray(Path("good.wav"))), true, "Add"));
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    EXPECT_EQ(m_host->GetNumSongs(), 2);
}

// The reasons in the detail's lines, a line for each failed path, and the
// line of a single failure, in both languages.
TEST(AddSongFailureText, EachReasonHasItsText)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        const char* language;
        const char* detail;
        const char* tooLong;
    } cases[] = {
        {"en",
         "a.m4a: an audio format that cannot be read\n"
         "b.wav: cannot be opened\n"
         "c.vxsl: not a songlist that can be read\n"
         "d.wav: not an audio file that can be read\n"
         "caf?.wav: its name is not readable text; rename the file\n"
         "f.wav: its path is longer than the system allows; move it to a shorter path\n"
         "Chanson fran?aise: a folder whose name is not readable text, with 3 song(s) in it; rename the "
         "folder",
         "f.wav: its path is longer than the system allows; move it to a shorter path"},
        {"ja",
         "a.m4a：読み込めない形式のオーディオです\n"
         "b.wav：開けません\n"
         "c.vxsl：読み込めるソングリストではありません\n"
         "d.wav：オーディオとして読み込めません\n"
         "caf?.wav：名前を文字として読み取れません。ファイル名を変更してください\n"
         "f.wav：パスがシステムの上限より長いため開けません。短いパスに移してください\n"
         "Chanson fran?aise：名前を文字として読み取れないフォルダです（3 曲を含みます）。"
         "フォルダ名を変更してください",
         "f.wav：パスがシステムの上限より長いため開けません。短いパスに移してください"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        const uitest::ScopedLanguage language(c.language);
        CZJEResource resource;
        const ScopedSingletonInstance<CZJEResource> resources(&resource);
        EXPECT_EQ(Vextal::AddSongAction::describeFailures(
                      {{"/x/a.m4a", Reason::kFormatNotRead},
                       {"/x/b.wav", Reason::kCannotOpen},
                       {"/x/c.vxsl", Reason::kNotSonglist},
                       {"/x/d.wav", Reason::kNotAudio},
                       {juce::String::fromUTF8("/x/caf\xEF\xBF\xBD.wav"), Reason::kNameNotReadable},
                       {"/x/f.wav", Reason::kPathTooLong},
                       {juce::String::fromUTF8("/x/Chanson fran\xEF\xBF\xBD"
                                               "aise"),
                        Reason::kFolderNameNotReadable,
                        "/x",
                        {},
                        3}}),
                  juce::String(juce::CharPointer_UTF8(c.detail)));
        EXPECT_EQ(Vextal::AddSongAction::describeFailures({{"/x/f.wav", Reason::kPathTooLong}}),
                  juce::String(juce::CharPointer_UTF8(c.tooLong)));
    }
}

// A failed file is named by its file name; where another failed file has the
// same name, by its path from the folder it was found in, and by its full
// path when that is shared too (two folders added) or when it was given
// itself.
TEST(AddSongFailureText, FilesThatShareANameAreNamedByTheirPathsInTheirFolder)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const uitest::ScopedLanguage english("en");
    CZJEResource resource;
    const ScopedSingletonInstance<CZJEResource> resources(&resource);
    const juce::String reason = ": not an audio file that can be read";
    const struct
    {
        const char* name;
        std::vector<Vextal::AddSongWorker::FailedPath> failed;
        juce::StringArray named;
    } cases[] = {
        {"one folder",
         {{"/m/Album/CD1/01.wav", Reason::kNotAudio, "/m/Album"},
          {"/m/Album/CD2/01.wav", Reason::kNotAudio, "/m/Album"},
          {"/m/Album/CD2/02.wav", Reason::kNotAudio, "/m/Album"}},
         {"CD1/01.wav", "CD2/01.wav", "02.wav"}},
        {"a folder and a path given",
         {{"/m/Album/01.wav", Reason::kNotAudio, "/m/Album"}, {"/m/Other/01.wav", Reason::kNotAudio}},
         {"01.wav", "/m/Other/01.wav"}},
        {"two folders",
         {{"/m/A/x.wav", Reason::kNotAudio, "/m/A"}, {"/m/B/x.wav", Reason::kNotAudio, "/m/B"}},
         {"/m/A/x.wav", "/m/B/x.wav"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::StringArray lines;
        for (const juce::String& name : c.named)
            lines.add(name + reason);
        EXPECT_EQ(Vextal::AddSongAction::describeFailures(c.failed), lines.joinIntoString("\n"));
    }
}
