/*
 * Builds and runs the application's dialogs: message boxes with keyboard answers, choosers for
 * opening songlists, audio files, folders and pictures, and the songlist save chooser. Every
 * dialog goes through one process-wide presenter. That presenter is installed explicitly, or built
 * on first use from a window presenter factory, or else is one that cancels everything. The
 * instance keeps the last chosen place for each chooser category, reading them from the
 * preferences when built and writing them back when destroyed. Static helpers reach the instance
 * under the singleton's lock. When opening songlists, the current songlist file from an installed
 * source takes precedence as the start folder.
 */
#include "src/songlist/DialogManager.h"

#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEText.h"
#include "src/songlist/CVXPreferences.h"
#include "src/songlist/VXUtil.h"

namespace Vextal
{
namespace
{
const char* const kSonglistFilter = "*.vxsl";
const char* const kSonglistExtension = "vxsl";

// Function-local statics are built on first use, so the setters work even when called during
// another file's static initialization.
std::unique_ptr<DialogPresenter>& Presenter()
{
    static std::unique_ptr<DialogPresenter> presenter;
    return presenter;
}

std::function<std::unique_ptr<DialogPresenter>()>& WindowPresenterFactory()
{
    static std::function<std::unique_ptr<DialogPresenter>()> factory;
    return factory;
}

// Where no windows can be shown (no interface installed its presenter):
// every box is cancelled and every chooser chooses nothing.
class UnansweredDialogPresenter : public DialogPresenter
{
public:
    DialogAnswer runBox(const DialogBox&) override { return {}; }
    bool runChooser(const DialogChooser&, juce::Array<juce::File>&) override { return false; }
    int runDialog(const juce::String&, juce::Component&, juce::Component*) override { return 0; }
};

std::function<juce::File()>& CurrentSonglistFileSource()
{
    static std::function<juce::File()> source;
    return source;
}

// Without an installed source there is no current songlist: the open chooser then uses the
// remembered place, and the save chooser starts with no file.
juce::File CurrentSonglistFile()
{
    const auto& source = CurrentSonglistFileSource();
    return source != nullptr ? source() : juce::File();
}

using CZJEText::Text;

juce::String OrText(const juce::String& text, const char* key)
{
    // An empty caller text selects the localized default; for example, an empty okText gives the
    // text of "Button_Ok".
    return text.isNotEmpty() ? text : Text(key);
}

// The key of the first letter of text in lower case; none for an empty text.
juce::KeyPress LetterKeyOf(const juce::String& text)
{
    if (text.isEmpty())
        return {};
    // Only the first character counts, with no modifier, so a button whose text starts with "S"
    // answers to the s key.
    return juce::KeyPress(static_cast<int>(juce::CharacterFunctions::toLowerCase(text[0])), 0, 0);
}

DialogBox BoxOf(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                const juce::String& detail)
{
    DialogBox box;
    box.icon = icon;
    box.title = title;
    box.message = message;
    box.detail = detail;
    return box;
}

CZadPreferences* Preferences()
{
    return CVXPreferences::GetInstance();
}
} // namespace

const char* const DialogManager::kInitialPathKey = "FileChooser_InitialPath";

// Scans once and substitutes as it goes, so a "%1" or "%2" inside an argument is never expanded
// again. A "%" followed by anything else is copied as is. Example: "%1 in %2" with "a.vxsl" and
// "Music" gives "a.vxsl in Music".
juce::String DialogManager::withArguments(const juce::String& text, const juce::String& first,
                                          const juce::String& second)
{
    juce::String result;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        // Peeks without advancing; at the end of the text it reads the terminator, which matches
        // neither digit.
        const juce::juce_wchar next = *p;
        if (c == '%' && (next == '1' || next == '2'))
        {
            result << (next == '1' ? first : second);
            // Skips the digit so it is not copied after the argument.
            ++p;
            continue;
        }
        result << juce::String::charToString(c);
    }
    return result;
}

juce::String DialogManager::preferenceKey(int category)
{
    // Example: category 2 gives "FileChooser_InitialPath_2".
    return juce::String(kInitialPathKey) + "_" + juce::String(category);
}

DialogManager::DialogManager()
{
    // One slot per category is added even when nothing is stored or there are no preferences, so
    // m_places holds kNumCategories entries for the index lookups that follow.
    for (int category = 0; category < kNumCategories; ++category)
    {
        auto* preferences = Preferences();
        const auto stored = preferences != nullptr
                                ? preferences->ReadString(preferenceKey(category).toRawUTF8())
                                : std::nullopt;
        m_places.add(stored.value_or(juce::String()));
    }
}

DialogManager::~DialogManager()
{
    auto* preferences = Preferences();
    if (preferences == nullptr)
        return;
    for (int category = 0; category < kNumCategories; ++category)
        preferences->WriteString(preferenceKey(category).toRawUTF8(), m_places[category]);
    // Writes every category first and flushes once at the end.
    preferences->Synchronize();
}

juce::String DialogManager::getRememberedPlace(int category) const
{
    return m_places[category];
}

bool DialogManager::isCategory(int category)
{
    return category >= 0 && category < kNumCategories;
}

void DialogManager::remember(int category, const juce::String& place)
{
    // Reads sm_pInstance under sm_mCritical; with no instance the place is not kept.
    const juce::ScopedLock sl(sm_mCritical);
    if (sm_pInstance != nullptr)
        sm_pInstance->m_places.set(category, place);
}

juce::String DialogManager::rememberedPlace(int category)
{
    const juce::ScopedLock sl(sm_mCritical);
    // With no instance there is no remembered place, so the chooser starts without a folder unless
    // a songlist is current.
    return sm_pInstance != nullptr ? sm_pInstance->m_places[category] : juce::String();
}

void DialogManager::setPresenter(std::unique_ptr<DialogPresenter> presenter)
{
    Presenter() = std::move(presenter);
}

std::unique_ptr<DialogPresenter> DialogManager::takePresenter()
{
    // Leaves no presenter behind, so the next getPresenter builds one anew.
    return std::move(Presenter());
}

DialogPresenter& DialogManager::getPresenter()
{
    auto& presenter = Presenter();
    if (presenter == nullptr)
    {
        const auto& windows = WindowPresenterFactory();
        // The presenter is built once and kept, so a factory installed after this call has no
        // effect until the presenter is taken or replaced.
        presenter = windows ? windows() : std::make_unique<UnansweredDialogPresenter>();
    }
    return *presenter;
}

void DialogManager::setWindowPresenterFactory(std::function<std::unique_ptr<DialogPresenter>()> factory)
{
    WindowPresenterFactory() = std::move(factory);
}

void DialogManager::setCurrentSonglistFileSource(std::function<juce::File()> source)
{
    CurrentSonglistFileSource() = std::move(source);
}

DialogBox DialogManager::makeMessageBox(juce::MessageBoxIconType icon, const juce::String& title,
                                        const juce::String& message, const juce::String& buttonText,
                                        const juce::String& detail)
{
    DialogBox box = BoxOf(icon, title, message, detail);
    // The single button has result 0 and answers to both Escape and Return.
    box.buttons.push_back({OrText(buttonText, "Button_Ok"), 0, juce::KeyPress(juce::KeyPress::escapeKey),
                           juce::KeyPress(juce::KeyPress::returnKey)});
    return box;
}

DialogBox DialogManager::makeOkCancelBox(juce::MessageBoxIconType icon, const juce::String& title,
                                         const juce::String& message, const juce::String& okText,
                                         const juce::String& cancelText, const juce::String& detail)
{
    const juce::String ok = OrText(okText, "Button_Ok");
    const juce::String cancel = OrText(cancelText, "Button_Cancel");
    const juce::KeyPress okLetter = LetterKeyOf(ok);
    juce::KeyPress cancelLetter = LetterKeyOf(cancel);
    // A letter both buttons share would be ambiguous, so Cancel loses it and keeps only Escape;
    // for example, "Save" and "Stop" both start with s.
    if (cancelLetter == okLetter)
        cancelLetter = {};
    DialogBox box = BoxOf(icon, title, message, detail);
    // Result 0 is cancel and 1 is ok, which showOkCancelBox turns into false and true.
    box.buttons.push_back({cancel, 0, juce::KeyPress(juce::KeyPress::escapeKey), cancelLetter});
    box.buttons.push_back({ok, 1, juce::KeyPress(juce::KeyPress::returnKey), okLetter});
    return box;
}

DialogBox DialogManager::makeYesNoCancelBox(juce::MessageBoxIconType icon, const juce::String& title,
                                            const juce::String& message, const juce::String& yesText,
                                            const juce::String& noText, const juce::String& cancelText,
                                            const juce::String& detail)
{
    const juce::String yes = OrText(yesText, "Button_Yes");
    const juce::String no = OrText(noText, "Button_No");
    const juce::String cancel = OrText(cancelText, "Button_Cancel");
    const juce::KeyPress yesLetter = LetterKeyOf(yes);
    juce::KeyPress noLetter = LetterKeyOf(no);
    juce::KeyPress cancelLetter = LetterKeyOf(cancel);
    if (noLetter == yesLetter)
        noLetter = {};
    // Yes keeps its letter first, then No, then Cancel: a later button drops any letter an earlier
    // one already has.
    if (cancelLetter == yesLetter || cancelLetter == noLetter)
        cancelLetter = {};
    DialogBox box = BoxOf(icon, title, message, detail);
    // Results are cancel 0, yes 1 and no 2; isReadyToOpen relies on these numbers. Backspace
    // answers No.
    box.buttons.push_back({cancel, 0, juce::KeyPress(juce::KeyPress::escapeKey), cancelLetter});
    box.buttons.push_back({no, 2, juce::KeyPress(juce::KeyPress::backspaceKey), noLetter});
    box.buttons.push_back({yes, 1, juce::KeyPress(juce::KeyPress::returnKey), yesLetter});
    return box;
}

int DialogManager::showModalDialog(const juce::String& title, juce::Component* content,
                                   juce::Component* centreAround)
{
    VX_ASSERT_MESSAGE_THREAD();
    // Without content nothing is shown and 0 is returned.
    if (content == nullptr)
        return 0;
    return getPresenter().runDialog(title, *content, centreAround);
}

void DialogManager::showMessageBox(juce::MessageBoxIconType icon, const juce::String& title,
                                   const juce::String& message, const juce::String& buttonText,
                                   const juce::String& detail)
{
    VX_ASSERT_MESSAGE_THREAD();
    showBox(makeMessageBox(icon, title, message, buttonText, detail));
}

bool DialogManager::showOkCancelBox(juce::MessageBoxIconType icon, const juce::String& title,
                                    const juce::String& message, const juce::String& okText,
                                    const juce::String& cancelText, const juce::String& detail)
{
    VX_ASSERT_MESSAGE_THREAD();
    // Any nonzero result counts as ok.
    return showBox(makeOkCancelBox(icon, title, message, okText, cancelText, detail)).result != 0;
}

int DialogManager::showYesNoCancelBox(juce::MessageBoxIconType icon, const juce::String& title,
                                      const juce::String& message, const juce::String& yesText,
                                      const juce::String& noText, const juce::String& cancelText,
                                      const juce::String& detail)
{
    VX_ASSERT_MESSAGE_THREAD();
    return showBox(makeYesNoCancelBox(icon, title, message, yesText, noText, cancelText, detail)).result;
}

DialogAnswer DialogManager::showBox(const DialogBox& box)
{
    VX_ASSERT_MESSAGE_THREAD();
    return getPresenter().runBox(box);
}

bool DialogManager::makeOpenChooser(int category, DialogChooser& chooser)
{
    switch (category)
    {
    case kSonglistFile:
        chooser = {ChooserMode::openFile, Text("Menu_Item_Open"), kSonglistFilter, {}, false};
        return true;
    case kAudioFiles:
        chooser = {ChooserMode::openFiles, Text("Menu_Item_Add"), getAudioFileWildcard(), {}, false};
        return true;
    case kFolder:
        chooser = {ChooserMode::chooseFolder, Text("Menu_Item_OpenFolder"), {}, {}, false};
        return true;
    case kPictureFile:
        chooser = {
            ChooserMode::openFile, Text("Menu_Item_SelectPicture"), getImageFileWildcard(true), {}, true};
        return true;
    default:
        return false;
    }
}

juce::File DialogManager::startFolderFor(const juce::String& place)
{
    // A relative or empty place gives no start folder.
    if (!juce::File::isAbsolutePath(place))
        return {};
    const juce::File file(place);
    // A remembered file leads to its folder, so "/music/a.vxsl" gives "/music". If neither the
    // place nor its parent is a folder any more, the chooser gets no start folder.
    if (file.isDirectory())
        return file;
    const juce::File parent = file.getParentDirectory();
    return parent.isDirectory() ? parent : juce::File();
}

bool DialogManager::browseToOpen(juce::StringArray& results, int category)
{
    VX_ASSERT_MESSAGE_THREAD();
    DialogChooser chooser;
    if (!makeOpenChooser(category, chooser))
    {
        jassertfalse;
        juce::Logger::writeToLog("DialogManager: no file chooser of category " + juce::String(category));
        results.clear();
        return false;
    }
    juce::String place = rememberedPlace(category);
    // For songlists, the open songlist's path wins over the remembered place, so the chooser
    // starts in that songlist's folder.
    const juce::File songlist = category == kSonglistFile ? CurrentSonglistFile() : juce::File();
    if (songlist != juce::File())
        place = songlist.getFullPathName();
    chooser.start = startFolderFor(place);

    juce::Array<juce::File> chosen;
    if (!getPresenter().runChooser(chooser, chosen) || chosen.isEmpty())
    {
        results.clear();
        return false;
    }
    // Only the first chosen file's path is remembered for the category.
    remember(category, chosen.getFirst().getFullPathName());
    for (const auto& file : chosen)
        results.add(file.getFullPathName());
    return true;
}

bool DialogManager::browseToOpen(juce::String& path, int category)
{
    juce::StringArray results;
    const bool chosen = browseToOpen(results, category);
    // Only the first path is returned when the chooser allows several.
    path = chosen ? results[0] : juce::String();
    return chosen;
}

bool DialogManager::browseToSave(juce::String& path, bool)
{
    VX_ASSERT_MESSAGE_THREAD();
    const DialogChooser chooser{ChooserMode::saveFile, Text("Menu_Item_SaveAs"), kSonglistFilter,
                                CurrentSonglistFile(), false};
    juce::Array<juce::File> chosen;
    if (!getPresenter().runChooser(chooser, chosen) || chosen.isEmpty())
    {
        path.clear();
        return false;
    }
    // The extension is forced to vxsl, replacing any other, so "list.txt" becomes "list.vxsl".
    const juce::File file = chosen.getFirst().withFileExtension(kSonglistExtension);
    path = file.getFullPathName();
    // The place is remembered even when the replace question below is cancelled.
    remember(kSonglistFile, path);
    // The existence check uses the name with the forced extension, so it asks about the file that
    // would actually be written.
    if (!file.exists())
        return true;
    const juce::String message = withArguments(Text("Songlist_AlreadyExists"), file.getFileName(),
                                               file.getParentDirectory().getFileName());
    // Cancelling the replace returns false but leaves path set.
    return showOkCancelBox(juce::MessageBoxIconType::WarningIcon, Text("Common_WarningDialogTitle"), message,
                           Text("Button_Replace"), Text("Button_Cancel"), {});
}

bool DialogButton::answersTo(const juce::KeyPress& key) const
{
    // An invalid key never matches, so a button whose letter was dropped answers only to its named
    // key.
    return (key1.isValid() && key1 == key) || (key2.isValid() && key2 == key);
}

const DialogButton* DialogBox::buttonForKey(const juce::KeyPress& key) const
{
    // The first matching button wins, in the order the box was built.
    for (const auto& button : buttons)
    {
        if (button.answersTo(key))
            return &button;
    }
    return nullptr;
}
} // namespace Vextal
