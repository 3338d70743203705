#include "src/songlist/DialogManager.h"

#include "library/vextal_juce/CZJEText.h"
#include "src/CustomAlertWindow.h"
#include "src/JuceDialogPresenter.h"
#include "src/SemiModalAlertWindow.h"
#include "src/TempDialogWindow.h"
#include "src/ThreadWithCustomProgressWindow.h"
#include "src/jucer_components/EmbeddedImagePreviewComponent.h"
#include "src/songlist/AddSongAction.h"
#include "tests/common/file/RiffTestFiles.h"
#include "tests/src/ModalDriver.h"
#include "tests/src/ScopedInterface.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Vextal::DialogManager;
using Icon = juce::MessageBoxIconType;
using uitest::ModalDriver;

const juce::KeyPress kEscape(juce::KeyPress::escapeKey);
const juce::KeyPress kReturn(juce::KeyPress::returnKey);
const juce::KeyPress kBackspace(juce::KeyPress::backspaceKey);

using CZJEText::Text;

// Waits for a modal alert, saves its picture as name and checks it is drawn,
// then presses key in it.
ModalDriver::Step SnapshotAlert(const juce::String& name)
{
    return [name]
    {
        auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
        if (alert == nullptr || !alert->isShowing())
            return false;
        const juce::Image picture = uitest::Snapshot(*alert);
        EXPECT_TRUE(uitest::IsDrawn(picture)) << name;
        uitest::SavePng(picture, name);
        return true;
    };
}

ModalDriver::Step PressInAlert(const juce::KeyPress& key)
{
    return [key]
    {
        auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
        if (alert == nullptr)
            return false;
        uitest::PressKey(*alert, key);
        return true;
    };
}

// Checks that no button of the modal box is one of the framework's shortcut
// buttons for a key of box. Such a button asks the keyboard map whether its
// key is held; a Japanese letter has no key in it, so a stray bit answered,
// and when it read "held" the button swallowed every key press: the box
// never answered Return.
ModalDriver::Step ExpectNoShortcutButtons(const Vextal::DialogBox& box)
{
    return [box]
    {
        auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
        if (alert == nullptr)
            return false;
        for (auto* child : alert->getChildren())
        {
            auto* button = dynamic_cast<juce::Button*>(child);
            if (button == nullptr)
                continue;
            for (const auto& answer : box.buttons)
            {
                for (const auto& key : {answer.key1, answer.key2})
                    EXPECT_FALSE(key.isValid() && button->isRegisteredForShortcut(key))
                        << button->getButtonText() << ": " << key.getTextDescription();
            }
        }
        return true;
    };
}

// The framework's file browser in the modal chooser, once it shows.
juce::FileBrowserComponent* ModalBrowser()
{
    auto* box = uitest::ModalOfType<juce::FileChooserDialogBox>();
    return box != nullptr && box->isShowing() ? uitest::FindComponent<juce::FileBrowserComponent>(box)
                                              : nullptr;
}

// Clicks the chooser's action button (Open, Save).
bool ClickAction()
{
    auto* browser = ModalBrowser();
    auto* button = uitest::FindButton(uitest::ModalOfType<juce::FileChooserDialogBox>(),
                                      browser != nullptr ? browser->getActionVerb() : juce::String());
    if (button == nullptr)
        return false;
    button->triggerClick();
    return true;
}

// Marks no line may start with.
const juce::String kClosingMarks =
    juce::String::fromUTF8("、。，．：；？！」』）】〕〉》ーぁぃぅぇぉっゃゅょァィゥェォッャュョ),.:;!?");

// A long Japanese text: no spaces, and many closing marks a line could start
// with.
const juce::String kLongJapanese = juce::String::fromUTF8("次の曲の出力ファイルは置き換えられません。"
                                                          "同じ名前のフォルダ、名前付きパイプ、"
                                                          "またはデバイスがすでにあります"
                                                          "（「夜明けのスキャット」、「キャッチボール」）。"
                                                          "書き込めるようになると、"
                                                          "それまでの設定もすべて保存されます。");

// Song titles in brackets, with long vowel marks and small kana: most
// characters here must not start a line.
const juce::String kSongTitles = juce::String::fromUTF8("「キャッチボール」、「ショーケース」、"
                                                        "「チョコレート」、「ジャーニー」、"
                                                        "「ミュージック」、「パーティー」、");

// A folder with no spaces in its path, one of its names longer than a line.
const juce::String kLongPath =
    "/media/user/External_Drive_2024/Archive_of_Recordings_2019-2024/Live_Sessions_at_the_Concert_Hall/"
    "Settings_Backups_Kept_In_A_Folder_Whose_Name_Is_Far_Longer_Than_Any_Line_Of_A_Message_Box_Could_Hold_"
    "Without_Breaking_It_Somewhere_In_The_Middle/Vextal";

// The look of the interface, keeping what it drew of the last alert box: the
// area its text went in, the size of that text, and the first glyph of each
// line in the message font.
class AlertRecordingLook : public CVXLookAndFeel
{
public:
    explicit AlertRecordingLook(const juce::String& language)
        : CVXLookAndFeel(Text("Common_Language"), juce::StringArray(language))
    {
    }

    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& area,
                      juce::TextLayout& layout) override
    {
        textArea = getAlertTextArea(alert, area);
        textSize = {layout.getWidth(), layout.getHeight()};
        lineStarts.clear();
        const juce::Font font = getAlertWindowMessageFont();
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            const auto& runs = layout.getLine(i).runs;
            if (!runs.isEmpty() && runs[0]->font == font && !runs[0]->glyphs.isEmpty())
                lineStarts.add(runs[0]->glyphs.getReference(0).glyphCode);
        }
        CVXLookAndFeel::drawAlertBox(g, alert, area, layout);
    }

    juce::Rectangle<int> textArea;
    juce::Point<float> textSize;
    juce::Array<int> lineStarts;
};

// The drawn alert lies on a 1280 x 1024 screen, its text inside it, above the
// buttons and blocks below the text, and no line of its message starts with a
// closing mark.
void ExpectTextInside(juce::AlertWindow& alert, AlertRecordingLook& look)
{
    EXPECT_TRUE(juce::Rectangle<int>(1280, 1024).contains(alert.getScreenBounds()))
        << alert.getScreenBounds().toString();
    EXPECT_LE(look.textSize.x, static_cast<float>(look.textArea.getWidth()));
    EXPECT_LE(look.textArea.getRight(), alert.getWidth());
    const float textBottom = static_cast<float>(look.textArea.getY()) + look.textSize.y;
    for (auto* child : alert.getChildren())
    {
        // The framework's label over the text is for screen readers.
        if (child->isVisible() && dynamic_cast<juce::Label*>(child) == nullptr)
        {
            EXPECT_LE(textBottom, static_cast<float>(child->getY()));
        }
    }
    juce::Array<int> closing;
    juce::Array<float> offsets;
    look.getAlertWindowMessageFont().getGlyphPositions(kClosingMarks, closing, offsets);
    for (const int glyph : look.lineStarts)
        EXPECT_FALSE(closing.contains(glyph)) << "a line starts with glyph " << glyph;
}

// The text a detail block shows: its own without the line break that ends it.
juce::String BlockText(const juce::TextEditor& block)
{
    const juce::String text = block.getText();
    return text.endsWithChar('\n') ? text.dropLastCharacters(1) : text;
}

// The number of pixels component draws more opaque than not.
int InkOf(juce::Component& component)
{
    const juce::Image image = component.createComponentSnapshot(component.getLocalBounds());
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt(x, y).getAlpha() > 0x80 ? 1 : 0;
    return ink;
}

// A detail block shows all its lines without a scroll bar, each inside the
// block and none starting with a closing mark, the last one whole with its
// descenders: the block draws as much as an editor with room below its text.
void ExpectBlockShowsWhole(juce::TextEditor& block)
{
    std::function<void(juce::Component&)> noScrollBars = [&](juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            EXPECT_FALSE(dynamic_cast<juce::ScrollBar*>(child) != nullptr && child->isVisible());
            noScrollBars(*child);
        }
    };
    noScrollBars(block);
    const int textWidth = block.getWidth() - block.getBorder().getLeftAndRight() - block.getLeftIndent();
    for (const auto& line : juce::StringArray::fromLines(BlockText(block)))
    {
        EXPECT_LE(block.getFont().getStringWidthFloat(line.trimEnd()), static_cast<float>(textWidth)) << line;
        EXPECT_FALSE(line.isNotEmpty() && kClosingMarks.containsChar(line[0])) << line;
    }
    juce::TextEditor roomy;
    for (const int id : {juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId,
                         juce::TextEditor::outlineColourId, juce::TextEditor::shadowColourId})
        roomy.setColour(id, block.findColour(id));
    roomy.setMultiLine(true, true);
    roomy.setFont(block.getFont());
    roomy.setSize(block.getWidth(), block.getHeight() + 4 * juce::roundToInt(block.getFont().getHeight()));
    roomy.setText(BlockText(block) + "\n\n", false);
    EXPECT_EQ(InkOf(block), InkOf(roomy));
}

// A worker whose progress window shows status from its first drawing on,
// until the worker is asked to exit.
class StatusWorker : public ThreadWithCustomProgressWindow
{
public:
    explicit StatusWorker(const juce::String& status)
        : ThreadWithCustomProgressWindow(Text("Songlist_AddAudioFiles"), true, false, 5000, {})
    {
        setStatusMessage(status);
    }
    ~StatusWorker() override { stopThread(-1); }

private:
    void run() override
    {
        while (!threadShouldExit())
            wait(5);
    }
    void createCustomComponents(juce::Array<juce::Component*>&) override {}
    void updateCustomComponents() override {}
};

class DialogManagerWindows : public testing::TestWithParam<const char*>
{
protected:
    DialogManagerWindows() : ui(GetParam())
    {
        DialogManager::setPresenter(std::make_unique<Vextal::JuceDialogPresenter>(false));
    }
    ~DialogManagerWindows() override { DialogManager::setPresenter(nullptr); }

    juce::String Name(const juce::String& what) const { return "Dialog_" + what + "_" + GetParam(); }

    juce::ScopedJuceInitialiser_GUI gui;
    uitest::ScopedInterface ui;
};
} // namespace

// The boxes as windows, answered with the real keys: Escape Cancel, Return OK
// or Yes, Backspace No, and the letters.
TEST_P(DialogManagerWindows, BoxesAnswerToTheirKeys)
{
    {
        const juce::String title = Text("Common_ConfirmationDialogTitle");
        const juce::String message = Text("Songlist_SaveBeforeOpening");
        const juce::String yes = Text("Button_Save"), no = Text("Button_DontSave"),
                           cancel = Text("Button_Cancel");
        ModalDriver driver({SnapshotAlert(Name("YesNoCancel")),
                            ExpectNoShortcutButtons(DialogManager::makeYesNoCancelBox(
                                Icon::QuestionIcon, title, message, yes, no, cancel, {})),
                            PressInAlert(kBackspace)});
        EXPECT_EQ(DialogManager::showYesNoCancelBox(Icon::QuestionIcon, title, message, yes, no, cancel), 2);
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    }
    struct Case
    {
        juce::KeyPress key;
        int result;
    };
    for (const auto& c : {Case{kEscape, 0}, Case{kReturn, 1}, Case{juce::KeyPress('y', 0, 0), 1},
                          Case{juce::KeyPress('n', 0, 0), 2}, Case{juce::KeyPress('c', 0, 0), 0}})
    {
        SCOPED_TRACE(c.key.getTextDescription());
        ModalDriver driver({PressInAlert(c.key)});
        EXPECT_EQ(
            DialogManager::showYesNoCancelBox(Icon::QuestionIcon, "Title", "Message", "Yes", "No", "Cancel"),
            c.result);
        EXPECT_TRUE(driver.succeeded());
    }
    for (const auto& c : {Case{kEscape, 0}, Case{kReturn, 1}, Case{juce::KeyPress('r', 0, 0), 1}})
    {
        SCOPED_TRACE(c.key.getTextDescription());
        ModalDriver driver({PressInAlert(c.key)});
        EXPECT_EQ(DialogManager::showOkCancelBox(Icon::WarningIcon, "Title", "Message", "Replace", "Cancel")
                      ? 1
                      : 0,
                  c.result);
        EXPECT_TRUE(driver.succeeded());
    }
    {
        // Both texts begin with "R": only Replace answers to it.
        ModalDriver driver({PressInAlert(juce::KeyPress('r', 0, 0))});
        EXPECT_TRUE(
            DialogManager::showOkCancelBox(Icon::WarningIcon, "Title", "Message", "Replace", "Return"));
        EXPECT_TRUE(driver.succeeded());
    }
}

// The question before a burn whose titles don't fit in CD-Text, as the main
// window asks it: both answers show on the box, and Escape cancels the burn.
TEST_P(DialogManagerWindows, TheQuestionWhetherToBurnWithoutCdText)
{
    const juce::String burn = Text("Button_BurnWithoutCdText"), cancel = Text("Button_Cancel");
    bool bothShown = false;
    ModalDriver driver({SnapshotAlert(Name("BurnWithoutCdText")),
                        [&]
                        {
                            auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                            juce::Button* ok = uitest::FindButton(alert, burn);
                            juce::Button* no = uitest::FindButton(alert, cancel);
                            bothShown = ok != nullptr && no != nullptr && ok->isShowing() && no->isShowing();
                            return true;
                        },
                        PressInAlert(kEscape)});
    EXPECT_FALSE(DialogManager::showOkCancelBox(Icon::WarningIcon, Text("Common_WarningDialogTitle"),
                                                Text("DiscBurn_BurnWithoutCdText"), burn, cancel));
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    EXPECT_TRUE(bothShown);
}

// The question before a burn whose texts CD-Text writes with stand-ins, as
// the main window asks it: the texts listed below the message, Burn and
// Cancel, Escape cancelling. A text copied from a Mac (カ and U+3099 for ガ)
// draws in the list as the same text typed does, with no gap between the
// kana and its sound mark.
TEST_P(DialogManagerWindows, TheQuestionOfCdTextStandInsDrawsItsTextsComposed)
{
    const auto line = [](const char* typed, const char* written)
    {
        return DialogManager::withArguments(Text("DiscBurn_CdTextStandIn"), juce::CharPointer_UTF8(typed),
                                            juce::CharPointer_UTF8(written));
    };
    const juce::String emoji =
        line("\xe6\x9c\x9d\xe3\x81\xae\xe6\xad\x8c \xe2\x9d\xa4\xef\xb8\x8f Caf\xc3\xa9",
             "\xe6\x9c\x9d\xe3\x81\xae\xe6\xad\x8c ? Cafe");
    const juce::String fromMac = line("\xe3\x82\xab\xe3\x82\x99\xe3\x83\xa9\xe3\x82\xb9 \xe2\x9d\xa4",
                                      "\xe3\x82\xac\xe3\x83\xa9\xe3\x82\xb9 ?");
    const juce::String typed =
        line("\xe3\x82\xac\xe3\x83\xa9\xe3\x82\xb9 \xe2\x9d\xa4", "\xe3\x82\xac\xe3\x83\xa9\xe3\x82\xb9 ?");
    const juce::String burn = Text("Button_Burn"), cancel = Text("Button_Cancel");
    std::vector<juce::Image> pictures;
    for (const juce::String& second : {fromMac, typed})
    {
        bool bothShown = false;
        ModalDriver driver({SnapshotAlert(Name(second == fromMac ? "CdTextStandIns" : "CdTextStandInsTyped")),
                            [&]
                            {
                                auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                                juce::Button* ok = uitest::FindButton(alert, burn);
                                juce::Button* no = uitest::FindButton(alert, cancel);
                                bothShown =
                                    ok != nullptr && no != nullptr && ok->isShowing() && no->isShowing();
                                pictures.push_back(uitest::Snapshot(*alert));
                                return true;
                            },
                            PressInAlert(kEscape)});
        EXPECT_FALSE(DialogManager::showOkCancelBox(Icon::WarningIcon, Text("Common_WarningDialogTitle"),
                                                    Text("DiscBurn_CdTextStandIns"), burn, cancel,
                                                    emoji + "\n" + second));
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
        EXPECT_TRUE(bothShown);
    }
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(uitest::SamePixels(pictures[0], pictures[1]));
}

// A detail shows as its own read-only block below the message, and the box is
// at least as wide as for message and detail together.
TEST_P(DialogManagerWindows, AMessageBoxShowsItsDetailAsASeparateBlock)
{
    const juce::String message = Text("Songlist_ReadAudioData");
    const juce::String detail =
        "/home/user/Music/Live at the Hall/01 Opening.wav\n/home/user/Music/02 Night.aiff";
    int width = 0;
    bool hasBlock = false;
    ModalDriver driver({SnapshotAlert(Name("MessageBoxWithDetail")),
                        [&]
                        {
                            auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                            width = alert->getWidth();
                            auto* block = uitest::FindComponent<juce::TextEditor>(alert);
                            hasBlock = block != nullptr && block->isReadOnly() && BlockText(*block) == detail;
                            return true;
                        },
                        PressInAlert(kReturn)});
    DialogManager::showMessageBox(Icon::InfoIcon, Text("Common_ApplicationName"), message, {}, detail);
    EXPECT_TRUE(driver.succeeded());
    EXPECT_TRUE(hasBlock);
    Vextal::CustomAlertWindow joined("t", message + "\n\n" + detail, Icon::InfoIcon);
    EXPECT_GE(width, joined.getWidth());

    ModalDriver escape({SnapshotAlert(Name("MessageBox")), PressInAlert(kEscape)});
    DialogManager::showMessageBox(Icon::WarningIcon, Text("Common_WarningDialogTitle"), message);
    EXPECT_TRUE(escape.succeeded());
}

// The warning before a burn that names the songs shorter than 4 seconds is
// as tall as its text: the list of names counts once, so the box leaves no
// more than a few empty lines between the list and its buttons. The box was
// sized for the message and the names together, and then for the names again.
TEST_P(DialogManagerWindows, AWarningWithAListOfSongsFitsItsText)
{
    juce::StringArray names;
    for (int i = 1; i <= 12; ++i)
        names.add("Short song " + juce::String(i));
    int emptyBelowTheList = -1;
    int line = 0;
    ModalDriver driver({SnapshotAlert(Name("ShortSongsWarning")),
                        [&]
                        {
                            auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                            auto* list = uitest::FindComponent<juce::TextEditor>(alert);
                            auto* button = uitest::FindComponent<juce::TextButton>(alert);
                            if (list == nullptr || button == nullptr)
                                return false;
                            EXPECT_EQ(BlockText(*list), names.joinIntoString("\n"));
                            emptyBelowTheList = button->getY() - list->getBottom();
                            line = juce::roundToInt(list->getFont().getHeight());
                            return true;
                        },
                        PressInAlert(kEscape)});
    EXPECT_FALSE(DialogManager::showOkCancelBox(Icon::WarningIcon, Text("Common_WarningDialogTitle"),
                                                Text("DiscBurn_SilenceAppended"), Text("Button_Continue"),
                                                Text("Button_Stop"), names.joinIntoString("\n")));
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    EXPECT_GE(emptyBelowTheList, 0);
    EXPECT_LE(emptyBelowTheList, 3 * line);
}

// Long messages, Japanese ones with no spaces and English ones with a long
// path, wrap inside their boxes, which fit the screen: every line inside the
// box, none starting with a closing mark. A Japanese line used to run off a
// box as wide as seven tenths of the screen, cut at its right edge, and the
// one line naming a refused file wrapped in a block sized for one line, which
// then scrolled.
TEST_P(DialogManagerWindows, LongMessagesWrapInsideBoxesThatFitTheScreen)
{
    struct Case
    {
        const char* name;
        Icon icon;
        juce::String message;
        juce::String detail;
    };
    const Case cases[] = {
        {"CannotReplace", Icon::WarningIcon, Text("Export_CannotReplace"),
         juce::String::fromUTF8("夜明けのスキャット") + "\nEvening Song"},
        {"CannotWriteSettings",
         Icon::WarningIcon,
         DialogManager::withArguments(Text("Other_CannotWriteSettings"), "/home/user/.config/Vextal",
                                      Text("Other_CauseReadOnly")),
         {}},
        {"LongPath",
         Icon::InfoIcon,
         DialogManager::withArguments(Text("Other_CannotWriteBackup"), kLongPath, Text("Other_CauseNoSpace")),
         {}},
        {"LongJapanese", Icon::NoIcon, kLongJapanese + kSongTitles + kSongTitles + kSongTitles, {}},
        {"SingleRefusedFile", Icon::WarningIcon, Text("Songlist_CannotAdd"),
         Vextal::AddSongAction::describeFailures(
             {{juce::String::fromUTF8("/home/user/Music/夜明けのスキャット（ライブ録音）・第二部.wav"),
               Vextal::AddSongWorker::FailReason::kNotAudio}})},
    };
    AlertRecordingLook look(GetParam());
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModalDriver driver({SnapshotAlert(Name("Wrapped" + juce::String(c.name))),
                            [&]
                            {
                                auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                                ExpectTextInside(*alert, look);
                                auto* block = uitest::FindComponent<juce::TextEditor>(alert);
                                EXPECT_EQ(block != nullptr, c.detail.isNotEmpty());
                                if (block != nullptr)
                                {
                                    ExpectBlockShowsWhole(*block);
                                    // Lines narrower than the widest block stay whole.
                                    EXPECT_EQ(BlockText(*block), c.detail);
                                }
                                return true;
                            },
                            PressInAlert(kReturn)});
        DialogManager::showBox(DialogManager::makeMessageBox(c.icon, Text("Common_WarningDialogTitle"),
                                                             c.message, {}, c.detail));
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    }
    juce::LookAndFeel::setDefaultLookAndFeel(&ui.look());
}

// The warning after an add lists every refused file with why, in a block
// that scrolls inside a box that fits the screen, however many there are:
// the six of a folder (a damaged WAV file, a FIFO, two texts named as MP3
// files in two subfolders, a name that is not UTF-8, a broken link) show
// whole, and of a thousand (some with names longer than a line, which wrap)
// each is in the block, whose scroll bar the mouse wheel moves down to the
// last line. Below a message as long as a box holds, the block is shortened
// so that it stays above the buttons. The box used to name five and count
// the others.
TEST_P(DialogManagerWindows, TheRefusalBoxListsEveryRefusedFile)
{
    using Reason = Vextal::AddSongWorker::FailReason;
    const auto lineOf = [](const juce::String& name, const char* cause)
    { return DialogManager::withArguments(Text("Songlist_CannotAddLine"), name, Text(cause)); };
    std::vector<Vextal::AddSongWorker::FailedPath> six = {
        {juce::String::fromUTF8("/m/dir/caf\xEF\xBF\xBD.wav"), Reason::kNameNotReadable, "/m/dir"},
        {"/m/dir/CD1/bonus.mp3", Reason::kNotAudio, "/m/dir"},
        {"/m/dir/CD2/bonus.mp3", Reason::kNotAudio, "/m/dir"},
        {"/m/dir/damaged.wav", Reason::kNotAudio, "/m/dir"},
        {"/m/dir/pipe.wav", Reason::kCannotOpen, "/m/dir"},
        {"/m/dir/song.wav", Reason::kCannotOpen, "/m/dir"}};
    const juce::StringArray sixLines = {
        lineOf("caf?.wav", "Songlist_NameNotReadable"),   lineOf("CD1/bonus.mp3", "Songlist_NotAudioFile"),
        lineOf("CD2/bonus.mp3", "Songlist_NotAudioFile"), lineOf("damaged.wav", "Songlist_NotAudioFile"),
        lineOf("pipe.wav", "Songlist_CannotOpenFile"),    lineOf("song.wav", "Songlist_CannotOpenFile")};
    std::vector<Vextal::AddSongWorker::FailedPath> thousand;
    juce::StringArray thousandLines;
    for (int i = 0; i < 1000; ++i)
    {
        const juce::String name =
            juce::String(i).paddedLeft('0', 4) +
            (i % 100 == 7 ? " " + juce::String::repeatedString("Live at the Concert Hall ", 8) : " Track") +
            ".flac";
        thousand.push_back({"/home/user/Music/Library/" + name, Reason::kFormatNotRead, "/home/user/Music"});
        thousandLines.add(lineOf(name, "Songlist_FormatNotRead"));
    }
    struct Case
    {
        const char* name;
        juce::String message;
        const std::vector<Vextal::AddSongWorker::FailedPath>& failed;
        const juce::StringArray& lines;
    };
    const Case cases[] = {
        {"Refusals6", Text("Songlist_CannotAdd"), six, sixLines},
        {"Refusals1000", Text("Songlist_CannotAdd"), thousand, thousandLines},
        {"Refusals1000LongMessage", juce::String::repeatedString(kLongJapanese, 12), thousand, thousandLines},
    };
    AlertRecordingLook look(GetParam());
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool scrolls = c.lines.size() > 6;
        juce::TextEditor* block = nullptr;
        ModalDriver driver(
            {SnapshotAlert(Name(c.name)),
             [&]
             {
                 auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                 ExpectTextInside(*alert, look);
                 block = uitest::FindComponent<juce::TextEditor>(alert);
                 if (block == nullptr)
                     return true;
                 // Every line, broken at most where it is too long.
                 EXPECT_EQ(BlockText(*block).removeCharacters("\n"), c.lines.joinIntoString(""));
                 for (auto* button : alert->getChildren())
                 {
                     if (dynamic_cast<juce::Button*>(button) != nullptr)
                     {
                         EXPECT_LE(block->getBottom(), button->getY());
                     }
                 }
                 if (!scrolls)
                     ExpectBlockShowsWhole(*block);
                 return true;
             },
             [&]
             {
                 // The wheel, a turn of a few notches a step, until the block
                 // shows its end.
                 auto* view = block != nullptr ? uitest::FindComponent<juce::Viewport>(block) : nullptr;
                 if (!scrolls || view == nullptr)
                     return true;
                 EXPECT_TRUE(view->getVerticalScrollBar().isVisible());
                 const juce::MouseEvent wheel(juce::Desktop::getInstance().getMainMouseSource(),
                                              block->getLocalBounds().getCentre().toFloat(), {}, 0.0f, 0.0f,
                                              0.0f, 0.0f, 0.0f, block, block, juce::Time::getCurrentTime(),
                                              {}, juce::Time::getCurrentTime(), 0, false);
                 block->mouseWheelMove(wheel, {0.0f, -4.0f, false, false, false});
                 return view->getViewPositionY() + view->getViewHeight() >=
                        view->getViewedComponent()->getHeight();
             },
             [&]
             {
                 if (!scrolls || block == nullptr)
                     return true;
                 const int length = block->getTotalNumChars();
                 const auto last = block->getTextBounds({length - 2, length - 1}).getBounds();
                 EXPECT_TRUE(block->getLocalBounds().contains(last)) << last.toString();
                 uitest::SavePng(uitest::Snapshot(*uitest::ModalOfType<Vextal::CustomAlertWindow>()),
                                 Name(juce::String(c.name) + "End"));
                 return true;
             },
             PressInAlert(kReturn)});
        DialogManager::showMessageBox(Icon::WarningIcon, Text("Common_WarningDialogTitle"), c.message, {},
                                      Vextal::AddSongAction::describeFailures(c.failed));
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
        EXPECT_NE(block, nullptr);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(&ui.look());
}

// A progress window's message (the burn's error, a song's name, a worker's
// status) wraps as a box's does, in the semi-modal windows and in the modal
// window over a worker thread.
TEST_P(DialogManagerWindows, AProgressWindowsMessageWrapsAsABoxsDoes)
{
    AlertRecordingLook look(GetParam());
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    {
        SemiModalAlertWindow window(Text("Common_ApplicationName"), {}, Icon::NoIcon);
        double progress = 0.5;
        window.addProgressBarComponent(progress);
        window.setMessage(kLongJapanese);
        const juce::Image picture = uitest::Snapshot(window);
        EXPECT_TRUE(uitest::IsDrawn(picture));
        uitest::SavePng(picture, Name("WrappedProgressMessage"));
        ExpectTextInside(window, look);
    }
    {
        StatusWorker worker(kLongJapanese);
        ModalDriver driver({[&]
                            {
                                auto* alert = uitest::ModalOfType<juce::AlertWindow>();
                                if (alert == nullptr || !alert->isShowing())
                                    return false;
                                const juce::Image picture = uitest::Snapshot(*alert);
                                EXPECT_TRUE(uitest::IsDrawn(picture));
                                uitest::SavePng(picture, Name("WrappedWorkerStatus"));
                                ExpectTextInside(*alert, look);
                                worker.signalThreadShouldExit();
                                return true;
                            }});
        worker.runThread();
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    }
    juce::LookAndFeel::setDefaultLookAndFeel(&ui.look());
}

// A box's check box shows below the message, whole, as it starts; the answer
// carries the tick the user left (clicked here with the mouse), and the
// button chosen.
TEST_P(DialogManagerWindows, ABoxsCheckBoxComesBackWithTheAnswer)
{
    struct Case
    {
        const char* name;
        Vextal::DialogBox box;
        juce::KeyPress key;
        Vextal::DialogAnswer expected;
    };
    Case cases[] = {
        {"EraseConfirmation",
         DialogManager::makeOkCancelBox(Icon::QuestionIcon, Text("DiscErase_Title"),
                                        Text("DiscErase_Confirmation"), Text("Button_Erase"), {}, {}),
         kReturn,
         {1, false}},
        {"PreGapWarning",
         DialogManager::makeMessageBox(Icon::WarningIcon, Text("Common_WarningDialogTitle"),
                                       Text("DiscBurn_AudioCdGapSettingsMayFail"), {}, {}),
         kEscape,
         {0, true}},
    };
    cases[0].box.checkBox = Vextal::DialogCheckBox{Text("DiscErase_Quick"), true};
    cases[1].box.checkBox =
        Vextal::DialogCheckBox{Text("DiscBurn_AudioCdGapSettingsMayFail_CheckBox"), false};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool shownAsAsked = false;
        juce::ToggleButton* check = nullptr;
        ModalDriver driver(
            {SnapshotAlert(Name(c.name)),
             [&]
             {
                 auto* alert = uitest::ModalOfType<Vextal::CustomAlertWindow>();
                 check = uitest::FindComponent<juce::ToggleButton>(alert);
                 if (check == nullptr)
                     return false;
                 // Its text once, on the button (the box writes a custom
                 // component's name above it).
                 shownAsAsked = check->getButtonText() == c.box.checkBox->text &&
                                check->getName().isEmpty() &&
                                check->getToggleState() == c.box.checkBox->ticked &&
                                alert->getLocalBounds().contains(check->getBoundsInParent());
                 uitest::ClickAt(*alert, alert->getLocalPoint(check, check->getLocalBounds().getCentre()));
                 return true;
             },
             [&] { return check->getToggleState() != c.box.checkBox->ticked; }, PressInAlert(c.key)});
        const Vextal::DialogAnswer answer = DialogManager::showBox(c.box);
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
        EXPECT_TRUE(shownAsAsked);
        EXPECT_EQ(answer.result, c.expected.result);
        EXPECT_EQ(answer.ticked, c.expected.ticked);
    }
}

// The save chooser is the framework's file browser here; a name typed without
// the extension comes back with it, and an existing songlist brings up the
// replace question.
TEST_P(DialogManagerWindows, TheSaveChooserAndTheReplaceQuestion)
{
    rifftest::TempFolder folder;
    const juce::File root(folder.Path().string());
    ASSERT_TRUE(root.getChildFile("evening.vxsl").create());
    DialogManager::setCurrentSonglistFileSource([&] { return root.getChildFile("current.vxsl"); });
    ModalDriver driver({[&]
                        {
                            auto* browser = ModalBrowser();
                            if (browser == nullptr)
                                return false;
                            browser->setFileName("evening");
                            return true;
                        },
                        [&]
                        {
                            auto* box = uitest::ModalOfType<juce::FileChooserDialogBox>();
                            const juce::Image picture = uitest::Snapshot(*box);
                            EXPECT_TRUE(uitest::IsDrawn(picture));
                            uitest::SavePng(picture, Name("SaveChooser"));
                            return true;
                        },
                        ClickAction, SnapshotAlert(Name("ReplaceQuestion")), PressInAlert(kReturn)});
    juce::String path;
    EXPECT_TRUE(DialogManager::browseToSave(path, false));
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    EXPECT_EQ(path, root.getChildFile("evening.vxsl").getFullPathName());
    DialogManager::setCurrentSonglistFileSource(nullptr);
}

// The picture chooser shows the selected picture beside the list.
TEST_P(DialogManagerWindows, ThePictureChooserShowsThePreview)
{
    rifftest::TempFolder folder;
    const juce::File root(folder.Path().string());
    const juce::File picture = root.getChildFile("cover.png");
    {
        juce::Image image(juce::Image::RGB, 300, 300, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::darkslateblue);
        g.setColour(juce::Colours::orange);
        g.fillEllipse(40.0f, 40.0f, 220.0f, 220.0f);
        juce::FileOutputStream out(picture);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    ModalDriver driver({[&]
                        {
                            auto* browser = ModalBrowser();
                            if (browser == nullptr)
                                return false;
                            browser->setRoot(root);
                            return true;
                        },
                        [&]
                        {
                            // Selects the picture once the folder's list has loaded.
                            auto* browser = ModalBrowser();
                            if (browser->getNumSelectedFiles() > 0 && browser->getSelectedFile(0) == picture)
                                return true;
                            browser->getDisplayComponent()->setSelectedFile(picture);
                            return false;
                        },
                        [&]
                        {
                            auto* box = uitest::ModalOfType<juce::FileChooserDialogBox>();
                            auto* preview = uitest::FindComponent<EmbeddedImagePreviewComponent>(box);
                            if (preview == nullptr || !preview->getThumbnail().isValid())
                                return false;
                            const juce::Image shot = uitest::Snapshot(*box);
                            EXPECT_TRUE(uitest::IsDrawn(shot));
                            uitest::SavePng(shot, Name("PictureChooser"));
                            return true;
                        },
                        ClickAction});
    juce::String path;
    EXPECT_TRUE(DialogManager::browseToOpen(path, DialogManager::kPictureFile));
    EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
    EXPECT_EQ(path, picture.getFullPathName());
}

// The open choosers of songlists, audio files (several at once) and folders
// return what is selected in them.
TEST_P(DialogManagerWindows, TheOpenChoosersReturnTheSelection)
{
    rifftest::TempFolder folder;
    const juce::File root(folder.Path().string());
    for (const char* name : {"a.wav", "b.wav", "list.vxsl", "notes.txt"})
        ASSERT_TRUE(root.getChildFile(name).create());
    ASSERT_TRUE(root.getChildFile("live").createDirectory());
    struct Case
    {
        int category;
        std::function<bool(juce::FileBrowserComponent&)> select;
        juce::StringArray expected;
    };
    const auto selectSonglist = [&](juce::FileBrowserComponent& browser)
    {
        browser.getDisplayComponent()->setSelectedFile(root.getChildFile("list.vxsl"));
        return browser.getNumSelectedFiles() == 1;
    };
    const auto selectAll = [&](juce::FileBrowserComponent& browser)
    {
        auto* list = dynamic_cast<juce::ListBox*>(browser.getDisplayComponent());
        list->selectRangeOfRows(0, list->getModel()->getNumRows() - 1);
        return browser.getNumSelectedFiles() == 3;
    };
    const auto selectNothing = [](juce::FileBrowserComponent&) { return true; };
    const Case cases[] = {
        {DialogManager::kSonglistFile, selectSonglist, {root.getChildFile("list.vxsl").getFullPathName()}},
        {DialogManager::kAudioFiles,
         selectAll,
         {root.getChildFile("a.wav").getFullPathName(), root.getChildFile("b.wav").getFullPathName(),
          root.getChildFile("list.vxsl").getFullPathName()}},
        {DialogManager::kFolder, selectNothing, {root.getFullPathName()}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.category);
        ModalDriver driver({[&]
                            {
                                auto* browser = ModalBrowser();
                                if (browser == nullptr)
                                    return false;
                                browser->setRoot(root);
                                return true;
                            },
                            [&] { return c.select(*ModalBrowser()); },
                            [&]
                            {
                                auto* box = uitest::ModalOfType<juce::FileChooserDialogBox>();
                                const juce::Image shot = uitest::Snapshot(*box);
                                EXPECT_TRUE(uitest::IsDrawn(shot));
                                uitest::SavePng(shot, Name("OpenChooser" + juce::String(c.category)));
                                return true;
                            },
                            ClickAction});
        juce::StringArray results;
        EXPECT_TRUE(DialogManager::browseToOpen(results, c.category));
        EXPECT_TRUE(driver.succeeded()) << driver.failedStep();
        results.sort(false);
        EXPECT_EQ(results, c.expected);
    }
}

// A component shown in a dialog window ends it with its own result, or with 0
// from the close button (Escape); the component survives the window.
TEST_P(DialogManagerWindows, AModalDialogEndsWithTheContentsResultOrZero)
{
    juce::Component content;
    content.setSize(320, 120);
    juce::TextButton done(Text("Button_Ok"));
    done.setBounds(220, 80, 88, 24);
    done.onClick = [&] { content.findParentComponentOfClass<juce::DialogWindow>()->exitModalState(5); };
    content.addAndMakeVisible(done);
    juce::Label label({}, Text("Songlist_SaveBeforeOpening"));
    label.setBounds(10, 10, 300, 40);
    content.addAndMakeVisible(label);

    ModalDriver finish({[&]
                        {
                            auto* window = uitest::ModalOfType<Vextal::TempDialogWindow>();
                            if (window == nullptr || !window->isShowing())
                                return false;
                            const juce::Image shot = uitest::Snapshot(*window);
                            EXPECT_TRUE(uitest::IsDrawn(shot));
                            uitest::SavePng(shot, Name("ModalDialog"));
                            done.triggerClick();
                            return true;
                        }});
    EXPECT_EQ(DialogManager::showModalDialog(Text("Common_ApplicationName"), &content, nullptr), 5);
    EXPECT_TRUE(finish.succeeded());
    EXPECT_EQ(content.getParentComponent(), nullptr);

    ModalDriver close({[&]
                       {
                           auto* window = uitest::ModalOfType<Vextal::TempDialogWindow>();
                           if (window == nullptr || !window->isShowing())
                               return false;
                           uitest::PressKey(*window, kEscape);
                           return true;
                       }});
    EXPECT_EQ(DialogManager::showModalDialog(Text("Common_ApplicationName"), &content, nullptr), 0);
    EXPECT_TRUE(close.succeeded());
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_EQ(content.getWidth(), 320);
}

// While a box is modal, input reaches only top-level windows outside it.
TEST(CustomAlertWindow, LetsInputReachOnlyTopLevelWindows)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Vextal::CustomAlertWindow alert("t", "m", Icon::NoIcon);
    juce::DocumentWindow window("w", juce::Colours::grey, 0, false);
    juce::Component plain;
    EXPECT_TRUE(alert.canModalEventBeSentToComponent(&window));
    EXPECT_FALSE(alert.canModalEventBeSentToComponent(&plain));
    EXPECT_FALSE(alert.canModalEventBeSentToComponent(nullptr));
    Vextal::TempDialogWindow dialog("d");
    EXPECT_TRUE(dialog.canModalEventBeSentToComponent(&window));
    EXPECT_FALSE(dialog.canModalEventBeSentToComponent(&plain));
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogManagerWindows, testing::ValuesIn(uitest::kInterfaceLanguages));
