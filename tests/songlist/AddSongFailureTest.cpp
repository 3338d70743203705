// Paths that give no song are kept with the reason, and told to the user
// once after the add.

#include "src/songlist/AddSongAction.h"
#include "src/songlist/AddSongWorker.h"

#include "library/vextal_juce/CZJEResource.h"
#include "tests/songlist/SonglistHostTestSupport.h"
#include "tests/support/FfmpegFixtures.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace hosttest;
using Reason = Vextal::AddSongWorker::FailReason;
namespace fs = std::filesystem;

namespace
{
class AddSongFailureTest : public SonglistHostTest
{
protected:
    juce::String Path(const std::string& name) const { return juce::String((m_folder / name).string()); }
    void Text(const std::string& name, const char* text) const
    {
        fs::create_directories((m_folder / name).parent_path());
        juce::File(Path(name)).replaceWithText(text);
    }
};

class NoFeedback : public Vextal::AddSongWorker::Feedback
{
public:
    bool shouldStop() override { return false; }
    void setProgress(double) override {}
    void setStatusMessage(const juce::String&) override {}
};
} // namespace

// Each path that gives no song is listed once, with why: one that cannot be
// opened (missing, a FIFO), one no reader takes for audio (a text, a text
// named as an MP3), audio in a format that is not read (a rate above 96 kHz,
// Apple Lossless), a songlist that gives nothing; a folder's files are listed
// by their own paths, except its pictures (a cover beside the songs), which
// are passed over. The songs that could be read are added.
TEST_F(AddSongFailureTest, TheWorkerKeepsEachFailedPathWithItsReason)
{
    WriteSong("good.wav", 441);
    ASSERT_TRUE(songlisttest::WriteRampFile(m_folder / "fast.wav", "wav", 441, 192000, 2, 1));
    ASSERT_TRUE(vxtest::MakeSpecialFile(vxtest::ESpecialFile::kFifo, m_folder / "pipe.wav"));
    Text("notes.txt", "not audio");
    Text("fake.mp3", "not audio either");
    Text("bad.vxsl", "<nope/>");
    Text("dir/cover.jpg", "a picture");
    Text("dir/notes.txt", "not audio");
    WriteSong("dir/in.wav", 441);
    ASSERT_TRUE(songlisttest::WriteRampFile(m_folder / "dir" / "fast.wav", "wav", 441, 192000, 2, 1));
    std::map<juce::String, Reason> expected = {
        {Path("missing.wav"), Reason::kCannotOpen},     {Path("pipe.wav"), Reason::kCannotOpen},
        {Path("notes.txt"), Reason::kNotAudio},         {Path("fake.mp3"), Reason::kNotAudio},
        {Path("fast.wav"), Reason::kFormatNotRead},     {Path("bad.vxsl"), Reason::kNotSonglist},
        {Path("dir/fast.wav"), Reason::kFormatNotRead}, {Path("dir/notes.txt"), Reason::kNotAudio},
    };
    const fs::path source = m_folder / "source.wav";
    ASSERT_TRUE(songlisttest::WriteRampFile(source, "wav", 4410, 44100, 2, 1));
    if (vxtest::RunFfmpeg("-i '" + source.string() + "' -c:a alac '" + (m_folder / "lossless.m4a").string() +
                          "'"))
        expected[Path("lossless.m4a")] = Reason::kFormatNotRead;

    juce::StringArray paths = {Path("good.wav"), Path("dir")};
    for (const auto& entry : expected)
        if (!entry.first.contains("/dir/"))
            paths.add(entry.first);
    Vextal::AddSongWorker worker(paths);
    NoFeedback feedback;
    worker.run(feedback);

    EXPECT_EQ(worker.takeFinishedSongs().size(), 2u) << "good.wav and dir/in.wav";
    std::map<juce::String, Reason> failed;
    for (const auto& path : worker.getFailedPaths())
        EXPECT_TRUE(failed.emplace(path.path, path.reason).second) << "listed twice: " << path.path;
    EXPECT_EQ(failed, expected);
    EXPECT_EQ(worker.getNumFailedPaths(), static_cast<int>(expected.size()));
}

// An add with paths that gave no song shows one warning after it, naming
// the first few by file name with the reason and counting the others; the
// songs that could be read are added all the same, and undo and redo tell
// nothing again. An add where every path gave a song tells nothing.
TEST_F(AddSongFailureTest, AnAddTellsItsFailedPathsOnce)
{
    WriteSong("good.wav", 441);
    juce::StringArray paths = {Path("good.wav")};
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
    {
        Text(name, "text");
        paths.add(Path(name));
    }
    paths.add(Path("gone.wav"));
    ASSERT_TRUE(m_commands->stackActionInUndoList(new Vextal::AddSongAction(*m_host, paths), true, "Add"));
    EXPECT_EQ(m_host->GetNumSongs(), 1);
    EXPECT_TRUE(m_dialogs->getShownBoxes().empty()) << "not while the add runs";
    ASSERT_TRUE(uitest::Drain());
    ASSERT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    const Vextal::DialogBox& box = m_dialogs->getShownBoxes()[0];
    EXPECT_EQ(box.message, "The following files could not be added to the songlist.");
    EXPECT_EQ(box.detail, "a.txt: not an audio file that can be read\n"
                          "b.txt: not an audio file that can be read\n"
                          "c.txt: not an audio file that can be read\n"
                          "d.txt: not an audio file that can be read\n"
                          "e.txt: not an audio file that can be read\n"
                          "and 2 more");

    ASSERT_TRUE(m_commands->undo());
    ASSERT_TRUE(m_commands->redo());
    ASSERT_TRUE(m_commands->stackActionInUndoList(
        new Vextal::AddSongAction(*m_host, juce::StringArray(Path("good.wav"))), true, "Add"));
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(m_dialogs->getShownBoxes().size(), 1u);
    EXPECT_EQ(m_host->GetNumSongs(), 2);
}

// The reasons in the detail line, and the line of a single failure.
TEST(AddSongFailureText, EachReasonHasItsText)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const uitest::ScopedLanguage english("en");
    CZJEResource resource;
    const ScopedSingletonInstance<CZJEResource> resources(&resource);
    EXPECT_EQ(Vextal::AddSongAction::describeFailures({{"/x/a.m4a", Reason::kFormatNotRead},
                                                       {"/x/b.wav", Reason::kCannotOpen},
                                                       {"/x/c.vxsl", Reason::kNotSonglist}}),
              "a.m4a: an audio format that cannot be read\n"
              "b.wav: cannot be opened\n"
              "c.vxsl: not a songlist that can be read");
}
