/*
 * Checks DialogManager's box builders, its scripted presenter, its choosers and its remembered
 * folders without opening a window. The fixture makes a scratch folder and points XDG_CONFIG_HOME
 * at a folder inside it before it creates the resource and preferences singletons, so stored
 * settings stay in scratch space. The `dialogs` member queues answers (results, keys, chosen
 * files, cancels), which the static DialogManager calls use up in order. It also records every
 * box, dialog and chooser shown, so each test can read them back. Tests that need remembered
 * places create the DialogManager singleton themselves and destroy it before the fixture does,
 * since releasing the manager is what stores the places.
 */
#include "src/songlist/DialogManager.h"

#include "src/songlist/CVXPreferences.h"
#include "src/songlist/ScriptedDialogPresenter.h"
#include "src/songlist/VXUtil.h"
#include "tests/common/file/RiffTestFiles.h"
#include "tests/src/ScopedInterface.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Vextal::ChooserMode;
using Vextal::DialogAnswer;
using Vextal::DialogBox;
using Vextal::DialogManager;
using Icon = juce::MessageBoxIconType;

// The fixed keys a box binds whatever its button texts are: Escape for Cancel, Return for OK or
// Yes, Backspace for No.
const juce::KeyPress kEscapeKey(juce::KeyPress::escapeKey);
const juce::KeyPress kReturnKey(juce::KeyPress::returnKey);
const juce::KeyPress kBackspaceKey(juce::KeyPress::backspaceKey);

// A letter press with no modifiers keeps the character's case, so Letter('O') from "OK" still has
// to match a button whose letter is stored as 'o'.
juce::KeyPress Letter(char c)
{
    return juce::KeyPress(c, 0, 0);
}

// The letter key of each button, left to right ('-' for none).
std::string LettersOf(const DialogBox& box)
{
    std::string letters;
    for (const auto& button : box.buttons)
        letters += button.key2.isValid() ? static_cast<char>(button.key2.getKeyCode()) : '-';
    return letters;
}

// The results of each button, left to right.
std::vector<int> ResultsOf(const DialogBox& box)
{
    std::vector<int> results;
    for (const auto& button : box.buttons)
        results.push_back(button.result);
    return results;
}

// Returns -1 when no button takes the key, so "no button" stays distinct from Cancel's result 0.
int ResultForKey(const DialogBox& box, const juce::KeyPress& key)
{
    const auto* button = box.buttonForKey(key);
    return button != nullptr ? button->result : -1;
}

// A scratch folder, a preferences store on a file in it, and the
// interface's texts.
class DialogManagerTest : public testing::Test
{
protected:
    // Members are built in declaration order: the GUI, the scratch folder, root from its path,
    // then the environment variable. All of these exist before the body creates the preferences
    // singleton, which therefore reads from the scratch config folder.
    DialogManagerTest()
        : root(folder.Path().string()),
          config("XDG_CONFIG_HOME", root.getChildFile("config").getFullPathName())
    {
        CZJESingleton<CVXResourceManager>::CreateInstance();
        CZfcSingleton<CVXPreferences>::CreateInstance();
    }
    // Clears any songlist source a test installed, because it is static and would outlive this
    // fixture. Then it destroys the singletons in the reverse order of their creation.
    ~DialogManagerTest() override
    {
        DialogManager::setCurrentSonglistFileSource(nullptr);
        CZfcSingleton<CVXPreferences>::DestroyInstance();
        CZJESingleton<CVXResourceManager>::DestroyInstance();
    }

    // juce::File::create also makes missing parent folders, so "music/a.wav" works in an empty
    // root.
    juce::File MakeFile(const juce::String& relativePath)
    {
        const juce::File file = root.getChildFile(relativePath);
        file.create();
        return file;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    rifftest::TempFolder folder;
    juce::File root;
    uitest::ScopedEnvironment config;
    // The scripted presenter the static calls go through while the fixture lives; its queue is
    // filled through operator->.
    Vextal::ScopedScriptedDialogs dialogs;
};
} // namespace

// Buttons left to right Cancel, (No), OK or Yes; letter clashes resolved in
// favour of OK and Yes, then No; letters compared without regard to case.
TEST(DialogManagerBoxes, ButtonLetterClashTable)
{
    // With two buttons, OK keeps its letter on a clash and Cancel loses it. "Overwrite"/"omit"
    // gives "-o" and "Save"/"Skip" gives "-s".
    struct OkCancelCase
    {
        const char* ok;
        const char* cancel;
        const char* letters; // Cancel, OK
    };
    for (const auto& c : {OkCancelCase{"OK", "Cancel", "co"}, OkCancelCase{"Overwrite", "omit", "-o"},
                          OkCancelCase{"Save", "Skip", "-s"}, OkCancelCase{"Replace", "Cancel", "cr"}})
    {
        SCOPED_TRACE(testing::Message() << c.ok << " / " << c.cancel);
        const DialogBox box = DialogManager::makeOkCancelBox(Icon::NoIcon, "t", "m", c.ok, c.cancel, {});
        EXPECT_EQ(LettersOf(box), c.letters);
        // Cancel sits on the left with result 0, OK on the right with result 1.
        EXPECT_EQ(ResultsOf(box), (std::vector<int>{0, 1}));
        // The first character of the OK text, in its own case, always answers OK.
        EXPECT_EQ(ResultForKey(box, Letter(c.ok[0])), 1);
    }

    // With three buttons, Yes beats No and No beats Cancel. "Yes"/"Keep"/"keep going" clash on k,
    // so No keeps it: "-ky". "Yes"/"yield"/"Cancel" clash on y, so No loses it: "c-y". All three
    // texts starting with S or R leave only Yes lettered.
    struct YesNoCancelCase
    {
        const char* yes;
        const char* no;
        const char* cancel;
        const char* letters; // Cancel, No, Yes
    };
    for (const auto& c :
         {YesNoCancelCase{"Yes", "No", "Cancel", "cny"}, YesNoCancelCase{"Save", "Skip", "Stop", "--s"},
          YesNoCancelCase{"Save", "Don't Save", "Cancel", "cds"},
          YesNoCancelCase{"Yes", "Keep", "keep going", "-ky"},
          YesNoCancelCase{"Yes", "yield", "Cancel", "c-y"},
          YesNoCancelCase{"Replace", "Rename", "Return", "--r"}})
    {
        SCOPED_TRACE(testing::Message() << c.yes << " / " << c.no << " / " << c.cancel);
        const DialogBox box =
            DialogManager::makeYesNoCancelBox(Icon::NoIcon, "t", "m", c.yes, c.no, c.cancel, {});
        EXPECT_EQ(LettersOf(box), c.letters);
        // Left to right the buttons are Cancel, No and Yes, but the results are 0, 2 and 1. Yes
        // keeps result 1, as OK does.
        EXPECT_EQ(ResultsOf(box), (std::vector<int>{0, 2, 1}));
        // The fixed keys answer whatever the letters: Escape Cancel,
        // Backspace No, Return Yes.
        EXPECT_EQ(ResultForKey(box, kEscapeKey), 0);
        EXPECT_EQ(ResultForKey(box, kBackspaceKey), 2);
        EXPECT_EQ(ResultForKey(box, kReturnKey), 1);
        EXPECT_EQ(ResultForKey(box, Letter(c.yes[0])), 1);
    }
}

// A message box has one button that both Escape and Return press, without a
// letter; empty button texts become the localized defaults.
TEST_F(DialogManagerTest, EmptyButtonTextsAreLocalizedAndTheMessageBoxAnswersEscapeAndReturn)
{
    // The single button has no letter, so 'o' finds nothing (-1) even though Escape and Return
    // both give its result 0.
    const DialogBox message = DialogManager::makeMessageBox(Icon::InfoIcon, "t", "m", {}, {});
    ASSERT_EQ(message.buttons.size(), 1u);
    EXPECT_EQ(message.buttons[0].text, CZJEResource::GetText("Button_Ok"));
    EXPECT_EQ(ResultForKey(message, kEscapeKey), 0);
    EXPECT_EQ(ResultForKey(message, kReturnKey), 0);
    EXPECT_EQ(ResultForKey(message, Letter('o')), -1);

    // Empty texts fall back to the localized Cancel, No and Yes, and for OK/Cancel the right-hand
    // button gets the localized OK.
    const DialogBox ync = DialogManager::makeYesNoCancelBox(Icon::QuestionIcon, "t", "m", {}, {}, {}, {});
    EXPECT_EQ(ync.buttons[0].text, CZJEResource::GetText("Button_Cancel"));
    EXPECT_EQ(ync.buttons[1].text, CZJEResource::GetText("Button_No"));
    EXPECT_EQ(ync.buttons[2].text, CZJEResource::GetText("Button_Yes"));
    EXPECT_EQ(DialogManager::makeOkCancelBox(Icon::NoIcon, "t", "m", {}, {}, {}).buttons[1].text,
              CZJEResource::GetText("Button_Ok"));
}

// The static operations go through the installed presenter; the scripted one
// answers by result or by key and records what was shown.
TEST_F(DialogManagerTest, TheScriptedFormAnswersByKeyOrResultAndRecordsTheBoxes)
{
    // The answers are used up in order. Backspace gives No (2) in the first box, 'y' gives Yes (1)
    // in the second, Escape cancels the first OK box (false), and result 1 accepts the second.
    dialogs->pressKeyInNextBox(kBackspaceKey);
    dialogs->pressKeyInNextBox(Letter('y'));
    dialogs->pressKeyInNextBox(kEscapeKey);
    dialogs->answerNextBox(1);
    EXPECT_EQ(DialogManager::showYesNoCancelBox(Icon::QuestionIcon, "Title", "Save?", "Yes", "No", "Cancel"),
              2);
    EXPECT_EQ(DialogManager::showYesNoCancelBox(Icon::QuestionIcon, "Title", "Save?", "Yes", "No", "Cancel"),
              1);
    EXPECT_FALSE(DialogManager::showOkCancelBox(Icon::WarningIcon, "Title", "Go on?"));
    EXPECT_TRUE(DialogManager::showOkCancelBox(Icon::WarningIcon, "Title", "Go on?"));
    // The queue is empty by now, so this box is shown without an answer, which makes
    // getUnansweredCount 1. It is still recorded, so five boxes are listed.
    DialogManager::showMessageBox(Icon::InfoIcon, "Done", "Finished", {}, "Details here");
    EXPECT_EQ(dialogs->getUnansweredCount(), 1);

    ASSERT_EQ(dialogs->getShownBoxes().size(), 5u);
    const DialogBox& last = dialogs->getShownBoxes().back();
    EXPECT_EQ(last.title, "Done");
    EXPECT_EQ(last.message, "Finished");
    EXPECT_EQ(last.detail, "Details here");
    EXPECT_EQ(last.icon, Icon::InfoIcon);

    // The queued 5 answers the first dialog. The call with null content returns 0 and records no
    // title, because only one "Options" appears. Nothing queued is left afterwards.
    juce::Component content;
    dialogs->answerNextDialog(5);
    EXPECT_EQ(DialogManager::showModalDialog("Options", &content, nullptr), 5);
    EXPECT_EQ(DialogManager::showModalDialog("Options", nullptr, nullptr), 0);
    EXPECT_EQ(dialogs->getShownDialogTitles(), juce::StringArray("Options"));
    EXPECT_EQ(dialogs->getPendingCount(), 0u);
}

// A box's check box comes back as the script leaves it, or as it started when
// the script does not say (a key, no answer at all); a box without one is
// never ticked.
TEST_F(DialogManagerTest, TheScriptedFormLeavesTheCheckBoxAsTold)
{
    // How the script treats the next box: a result with an explicit tick, a result without a tick,
    // a key press, or nothing queued.
    enum Script
    {
        kResultTicked,
        kResultUnticked,
        kResultAlone,
        kKey,
        kNoAnswer
    };
    const struct
    {
        std::optional<bool> startsTicked; // none: no check box
        Script script;
        DialogAnswer expected;
    } cases[] = {
        {false, kResultTicked, {1, true}},
        {true, kResultUnticked, {1, false}},
        {true, kResultAlone, {1, true}},
        {false, kResultAlone, {1, false}},
        {true, kKey, {1, true}},
        {true, kNoAnswer, {0, true}},
        {std::nullopt, kResultTicked, {1, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "starts " << (c.startsTicked ? int(*c.startsTicked) : -1) << ", script " << c.script);
        DialogBox box =
            DialogManager::makeOkCancelBox(Icon::QuestionIcon, "Erase", "Erase the disc?", "Erase", {}, {});
        // The check box is added to the already built box, because makeOkCancelBox takes none.
        if (c.startsTicked.has_value())
            box.checkBox = Vextal::DialogCheckBox{"Quick", *c.startsTicked};
        if (c.script == kResultTicked || c.script == kResultUnticked)
            dialogs->answerNextBox(1, c.script == kResultTicked);
        else if (c.script == kResultAlone)
            dialogs->answerNextBox(1);
        else if (c.script == kKey)
            dialogs->pressKeyInNextBox(kReturnKey);
        const DialogAnswer answer = DialogManager::showBox(box);
        EXPECT_EQ(answer.result, c.expected.result);
        EXPECT_EQ(answer.ticked, c.expected.ticked);
        ASSERT_FALSE(dialogs->getShownBoxes().empty());
        // The recorded box keeps or lacks its check box exactly as it was shown.
        EXPECT_EQ(dialogs->getShownBoxes().back().checkBox.has_value(), c.startsTicked.has_value());
    }
}

// Each category has its title, filter and mode; only the picture chooser has
// the preview; another category shows nothing and answers false.
TEST_F(DialogManagerTest, EachCategoryHasItsChooser)
{
    struct Case
    {
        int category;
        const char* titleKey;
        juce::String filter;
        ChooserMode mode;
        bool preview;
    };
    // Categories 0 to 3, each with its own title key, filter and mode; only category 3 asks for
    // the picture preview.
    const Case cases[] = {
        {0, "Menu_Item_Open", "*.vxsl", ChooserMode::openFile, false},
        {1, "Menu_Item_Add", Vextal::getAudioFileWildcard(), ChooserMode::openFiles, false},
        {2, "Menu_Item_OpenFolder", "", ChooserMode::chooseFolder, false},
        {3, "Menu_Item_SelectPicture", Vextal::getImageFileWildcard(true), ChooserMode::openFile, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.category);
        // Every chooser is cancelled. The results start as "stale" to prove a cancel empties them
        // instead of leaving them alone.
        dialogs->cancelNextChooser();
        juce::StringArray results{"stale"};
        EXPECT_FALSE(DialogManager::browseToOpen(results, c.category));
        EXPECT_TRUE(results.isEmpty());
        const auto& shown = dialogs->getShownChoosers().back();
        EXPECT_EQ(shown.title, CZJEResource::GetText(c.titleKey));
        EXPECT_EQ(shown.filter, c.filter);
        EXPECT_EQ(shown.mode, c.mode);
        EXPECT_EQ(shown.picturePreview, c.preview);
    }
    EXPECT_TRUE(Vextal::getImageFileWildcard(true).startsWith("*.jpg;*.jpeg;*.png;*.aif;*.aiff;"));
    // The Add Songs chooser offers every audio file the add reads, songlists
    // and disc images (a cue sheet stands for an audio CD).
    const juce::WildcardFileFilter addFilter(Vextal::getAudioFileWildcard(), "*", "songs");
    for (const char* name : {"a.wav", "a.aif", "a.aiff", "a.mp3", "a.m4a", "a.mp4", "a.aac", "a.wma", "a.wmv",
                             "A.WAV", "Track01.cda", "Album.cue", "list.vxsl"})
        EXPECT_TRUE(addFilter.isFileSuitable(juce::File("/music").getChildFile(name))) << name;
    EXPECT_FALSE(addFilter.isFileSuitable(juce::File("/music/Album.bin")));

    // Category 4 opens no chooser at all: the count stays at the four from the loop.
    juce::StringArray results{"stale"};
    EXPECT_FALSE(DialogManager::browseToOpen(results, 4));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(dialogs->getShownChoosers().size(), 4u);
}

// The remembered place of a category is the first chosen item; the next
// chooser starts in its folder, also after a restart (stored when the manager
// is released). A cancelled chooser changes nothing.
TEST_F(DialogManagerTest, RememberedFoldersSurviveARestart)
{
    // Real files are needed because a remembered place is only used while its folder exists; the
    // last step deletes "pictures" to prove that.
    const juce::File a = MakeFile("music/a.wav");
    const juce::File b = MakeFile("music/b.wav");
    const juce::File picture = MakeFile("pictures/cover.png");
    CZJESingleton<DialogManager>::CreateInstance();

    // With nothing remembered yet, the chooser starts at an empty juce::File, which leaves the
    // choice to the platform.
    dialogs->cancelNextChooser();
    juce::StringArray results;
    EXPECT_FALSE(DialogManager::browseToOpen(results, DialogManager::kAudioFiles));
    EXPECT_EQ(dialogs->getShownChoosers().back().start, juce::File());

    // Choosing into a StringArray appends, so "kept" stays in front of a and b. The remembered
    // place becomes a, the first chosen item.
    dialogs->chooseNext({a, b});
    results = {"kept"};
    ASSERT_TRUE(DialogManager::browseToOpen(results, DialogManager::kAudioFiles));
    const juce::StringArray expected{juce::String("kept"), a.getFullPathName(), b.getFullPathName()};
    EXPECT_EQ(results, expected);
    dialogs->chooseNext({picture});
    juce::String path;
    ASSERT_TRUE(DialogManager::browseToOpen(path, DialogManager::kPictureFile));
    EXPECT_EQ(path, picture.getFullPathName());
    // For the folder category the chosen item is the folder itself, and that is what is
    // remembered.
    dialogs->chooseNext({root.getChildFile("music")});
    ASSERT_TRUE(DialogManager::browseToOpen(path, DialogManager::kFolder));

    // Cancelling into a String sets it to "". The audio chooser starts in a's folder, so the
    // picture and folder choices left the audio place alone.
    dialogs->cancelNextChooser();
    EXPECT_FALSE(DialogManager::browseToOpen(path, DialogManager::kAudioFiles));
    EXPECT_EQ(path, "");
    EXPECT_EQ(dialogs->getShownChoosers().back().start, a.getParentDirectory());

    // Restart: the places are written when the manager goes and read anew.
    CZJESingleton<DialogManager>::DestroyInstance();
    // The preferences are recreated so that the places are read back from the file, not from
    // memory.
    CZfcSingleton<CVXPreferences>::DestroyInstance();
    CZfcSingleton<CVXPreferences>::CreateInstance();
    auto* manager = CZJESingleton<DialogManager>::CreateInstance();
    // The stored place is the file a itself, not its folder; the chooser derives the start folder
    // from it in the loop below.
    EXPECT_EQ(manager->getRememberedPlace(DialogManager::kAudioFiles), a.getFullPathName());
    EXPECT_EQ(manager->getRememberedPlace(DialogManager::kFolder),
              root.getChildFile("music").getFullPathName());
    // No songlist was chosen in this test, so its place is empty.
    EXPECT_EQ(manager->getRememberedPlace(DialogManager::kSonglistFile), "");
    for (const auto& [category, start] :
         {std::pair<int, juce::File>{DialogManager::kAudioFiles, a.getParentDirectory()},
          {DialogManager::kPictureFile, picture.getParentDirectory()},
          {DialogManager::kFolder, root.getChildFile("music")}})
    {
        SCOPED_TRACE(category);
        dialogs->cancelNextChooser();
        DialogManager::browseToOpen(path, category);
        EXPECT_EQ(dialogs->getShownChoosers().back().start, start);
    }

    // A place whose folder is gone falls back to the platform's default.
    ASSERT_TRUE(root.getChildFile("pictures").deleteRecursively());
    // "pictures" is gone, so the picture chooser falls back to the empty default start.
    dialogs->cancelNextChooser();
    DialogManager::browseToOpen(path, DialogManager::kPictureFile);
    EXPECT_EQ(dialogs->getShownChoosers().back().start, juce::File());
    // Destroyed here, before the fixture destroys the preferences it writes into.
    CZJESingleton<DialogManager>::DestroyInstance();
}

// The songlist chooser starts in the current songlist's folder, even when
// another folder was remembered.
TEST_F(DialogManagerTest, TheSonglistChooserStartsAtTheCurrentSonglist)
{
    // old.vxsl is chosen first so that the songlist category has a remembered place in another
    // folder.
    const juce::File other = MakeFile("other/old.vxsl");
    const juce::File current = MakeFile("lists/current.vxsl");
    CZJESingleton<DialogManager>::CreateInstance();
    dialogs->chooseNext({other});
    juce::String path;
    ASSERT_TRUE(DialogManager::browseToOpen(path, DialogManager::kSonglistFile));

    // Once a current songlist is known, its folder wins over the remembered one.
    DialogManager::setCurrentSonglistFileSource([&] { return current; });
    dialogs->cancelNextChooser();
    DialogManager::browseToOpen(path, DialogManager::kSonglistFile);
    EXPECT_EQ(dialogs->getShownChoosers().back().start, current.getParentDirectory());
    dialogs->cancelNextChooser();
    // The save chooser starts at the current file itself rather than at its folder.
    EXPECT_FALSE(DialogManager::browseToSave(path, true));
    EXPECT_EQ(dialogs->getShownChoosers().back().start, current);
    EXPECT_EQ(dialogs->getShownChoosers().back().mode, ChooserMode::saveFile);
    EXPECT_EQ(dialogs->getShownChoosers().back().title, CZJEResource::GetText("Menu_Item_SaveAs"));
    CZJESingleton<DialogManager>::DestroyInstance();
}

// Saving adds the songlist extension or puts it in place of another one.
TEST_F(DialogManagerTest, SaveAddsOrReplacesTheExtension)
{
    // Any final extension is replaced: "mix.txt" and "live.2024" both become .vxsl names. A name
    // already ending in .vxsl is kept as it is.
    for (const auto& [typed, saved] : {std::pair<const char*, const char*>{"mix", "mix.vxsl"},
                                       {"mix.txt", "mix.vxsl"},
                                       {"mix.vxsl", "mix.vxsl"},
                                       {"live.2024", "live.vxsl"}})
    {
        SCOPED_TRACE(typed);
        dialogs->chooseNext({root.getChildFile(typed)});
        juce::String path;
        EXPECT_TRUE(DialogManager::browseToSave(path, true));
        EXPECT_EQ(path, root.getChildFile(saved).getFullPathName());
    }
    // None of these files exist, so no replace question was asked.
    EXPECT_TRUE(dialogs->getShownBoxes().empty());
    dialogs->cancelNextChooser();
    // A cancelled save clears the path ("before" becomes "").
    juce::String path = "before";
    EXPECT_FALSE(DialogManager::browseToSave(path, true));
    EXPECT_EQ(path, "");
}

// Saving onto an existing songlist asks whether to replace it, whatever the
// caller's flag: the chooser itself never warns.
TEST_F(DialogManagerTest, SavingOverAnExistingSonglistAlwaysAsks)
{
    // The typed "lists/evening" gets the extension and so names the existing file. That triggers
    // the question under both flag values.
    const juce::File existing = MakeFile("lists/evening.vxsl");
    for (const bool askToReplace : {true, false})
    {
        for (const int answer : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "flag " << askToReplace << " answer " << answer);
            dialogs->chooseNext({root.getChildFile("lists/evening")});
            dialogs->answerNextBox(answer);
            juce::String path;
            // Replace (1) saves and returns true, Cancel (0) returns false. The path is filled
            // with the full name in both cases.
            EXPECT_EQ(DialogManager::browseToSave(path, askToReplace), answer == 1);
            EXPECT_EQ(path, existing.getFullPathName());
            const DialogBox& box = dialogs->getShownBoxes().back();
            EXPECT_EQ(box.icon, Icon::WarningIcon);
            EXPECT_EQ(box.title, CZJEResource::GetText("Common_WarningDialogTitle"));
            EXPECT_TRUE(box.message.contains("evening.vxsl"));
            EXPECT_TRUE(box.message.contains("lists"));
            // The file name and folder are filled into the message, with no placeholder left.
            EXPECT_FALSE(box.message.contains("%1"));
            ASSERT_EQ(box.buttons.size(), 2u);
            EXPECT_EQ(box.buttons[1].text, CZJEResource::GetText("Button_Replace"));
            EXPECT_EQ(box.buttons[0].text, CZJEResource::GetText("Button_Cancel"));
        }
    }
    // One question for each of the four flag and answer pairs, and no others.
    EXPECT_EQ(dialogs->getShownBoxes().size(), 4u);
}
