/*
 * Lays out the main window's panels and runs its menu commands, a song-number type-ahead, and the
 * progress windows and dialogs of export, disc-burn and disc-erase sessions. Typed digits build a
 * number in m_songNumber; its label-change callback looks up the song name, and Return plays that
 * song while both labels fade out. Each command's enabled state comes from the host's bits, the
 * ExportManager's current session class, and any open sheet or modal. Sheets are created lazily
 * through openSheet, which keeps one instance of each. As an ExportManager listener it swaps the
 * progress window, closes sheets and reports results, errors and warnings, pausing a running
 * session while a cancel question is shown.
 */
#include "src/jucer_components/MainComponent.h"

#include "common/disc/DeviceChangeBroadcaster.h"
#include "library/vextal_juce/CZJEText.h"
#include "library/zfc/CZfcSheet.h"
#include "src/CVXLookAndFeel.h"
#include "src/InternalProcessProgressWindow.h"
#include "src/Output/DiscBurnProgressWindow.h"
#include "src/Output/DiscEraseProgressWindow.h"
#include "src/Output/ExportProgressWindow.h"
#include "src/Resource/CVXResourceManager.h"
#include "src/Resource/VXImageTable.h"
#include "src/SemiModalAlertWindow.h"
#include "src/ShortcutKeyEditor.h"
#include "src/jucer_components/BackGroundComponent.h"
#include "src/jucer_components/CVXLayerList.h"
#include "src/jucer_components/ComponentDresser.h"
#include "src/jucer_components/DiscBurnSheet.h"
#include "src/jucer_components/DiscOpenSheet.h"
#include "src/jucer_components/ExportAndBurnCD.h"
#include "src/jucer_components/ExportSheet.h"
#include "src/jucer_components/InfoEditorSheet.h"
#include "src/jucer_components/LevelMeter.h"
#include "src/jucer_components/PreferencesSheet.h"
#include "src/jucer_components/SongPropertyViewer.h"
#include "src/jucer_components/TransportComponent.h"
#include "src/songlist/CVXAudioDeviceManager.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/Output/DiscBurnSession.h"
#include "src/songlist/Output/ExportManager.h"

namespace Vextal
{
namespace
{
constexpr int kStripImage = 52;  // "BackGround_cont"
constexpr int kBottomImage = 53; // "BackGround_bottom"

// Top-left of the song-list panel; resized stretches its height down to kSongListBottomMargin
// above the bottom edge.
constexpr int kSongListX = 43;
constexpr int kSongListY = 99;
constexpr int kSongListBottomMargin = 12;
// Also the font height of the song number, so the label is one line tall.
constexpr int kNumberLabelHeight = 80;
constexpr int kNameLabelHeight = 40;
// ARGB: partly transparent white text over a mostly opaque black backing.
constexpr juce::uint32 kLabelTextColour = 0xA0FFFFFF;
constexpr juce::uint32 kLabelBackColour = 0xD0000000;
constexpr int kLabelFadeInMs = 200;
constexpr int kLabelFadeOutMs = 500;
// The property the export and disc-burn sheets set when cancelled.
constexpr const char* kCancelledProperty = "isCancelled";

using CZJEText::Text;

// Can be null; each caller checks before using it.
juce::ApplicationCommandManager* commandManager()
{
    return CommandManager::GetInstance();
}

// Gives kNoSession when there is no manager, so callers can compare the result without a null
// check.
int currentSessionClass()
{
    ExportManager* manager = ExportManager::GetInstance();
    return manager != nullptr ? manager->getCurrentSessionClass() : ExportManager::kNoSession;
}

// Null unless a manager exists and is busy, so the pause, resume and cancel paths act only on a
// running session.
ExportSession* currentSession()
{
    ExportManager* manager = ExportManager::GetInstance();
    return manager != nullptr && manager->isBusy() ? manager->getCurrentSession() : nullptr;
}

bool isExportManagerBusy()
{
    ExportManager* manager = ExportManager::GetInstance();
    return manager != nullptr && manager->isBusy();
}
} // namespace

// Builds the children, places each at fixed bounds, sets up the two type-ahead labels, and
// registers as an ExportManager listener last.
MainComponent::MainComponent(CVXHost& host) : m_host(host)
{
    m_backgroundStrip = CVXResourceManager::Get(kStripImage);
    m_backgroundBottom = CVXResourceManager::Get(kBottomImage);

    juce::ApplicationCommandManager* commands = commandManager();
    m_background = std::make_unique<BackGroundComponent>();
    m_exportAndBurn = std::make_unique<ExportAndBurnCD>(commands);
    m_levelMeter = std::make_unique<LevelMeter>(m_host, commands);
    m_transport = std::make_unique<TransportComponent>(m_host, commands);
    // Without a CommandManager there is no song-list panel, and every later use of it checks for
    // null.
    if (CommandManager* undoCommands = CommandManager::GetInstance())
        m_songListPanel = std::make_unique<CVXLayerList>(&m_host, *undoCommands);

    addAndMakeVisible(*m_background);
    m_background->setTopLeftPosition(0, 0);
    if (m_songListPanel != nullptr)
    {
        addAndMakeVisible(*m_songListPanel);
        m_songListPanel->setTopLeftPosition(kSongListX, kSongListY);
    }
    addAndMakeVisible(*m_exportAndBurn);
    m_exportAndBurn->setBounds(604, 337, 80, 44);
    addAndMakeVisible(*m_levelMeter);
    m_levelMeter->setBounds(590, 108, 110, 220);
    addAndMakeVisible(*m_transport);
    m_transport->setBounds(0, 0, kWidth, 94);

    const juce::Colour textColour(kLabelTextColour);
    const juce::Colour backColour(kLabelBackColour);
    m_songNumber.setJustificationType(juce::Justification::centred);
    // Uses the look's ASCII font when the look is a CVXLookAndFeel, otherwise a plain font of the
    // same 80 px height.
    if (auto* lookAndFeel = dynamic_cast<CVXLookAndFeel*>(&getLookAndFeel()))
        m_songNumber.setFont(lookAndFeel->getAsciiFont(static_cast<float>(kNumberLabelHeight)));
    else
        m_songNumber.setFont(juce::Font(static_cast<float>(kNumberLabelHeight)));
    m_songNumber.setColour(juce::Label::textColourId, textColour);
    m_songNumber.setColour(juce::Label::backgroundColourId, backColour);
    // Only the number label sends text changes here; both labels report visibility changes to
    // componentVisibilityChanged.
    m_songNumber.addListener(this);
    m_songNumber.addComponentListener(this);
    m_songName.setJustificationType(juce::Justification::centred);
    m_songName.setFont(juce::Font(32.0f));
    m_songName.setColour(juce::Label::textColourId, textColour);
    m_songName.setColour(juce::Label::backgroundColourId, backColour);
    // The name label lets mouse clicks pass through to whatever lies beneath it.
    m_songName.setInterceptsMouseClicks(false, false);
    m_songName.addComponentListener(this);
    // Added hidden; placeLabels fades them in once a number has been typed.
    addChildComponent(m_songNumber);
    addChildComponent(m_songName);
    // Keyboard focus is needed for keyPressed to receive the type-ahead keys.
    setWantsKeyboardFocus(true);
    setSize(kWidth, kHeight);

    m_internalProgress = std::make_unique<InternalProcessProgressWindow>(m_host);
    if (ExportManager* manager = ExportManager::GetInstance())
    {
        // Registering happens under the manager's critical section, and so does removal in the
        // destructor.
        const juce::ScopedLock sl(manager->ObtainCriticalSection());
        manager->AddListener(this);
    }
}

MainComponent::~MainComponent()
{
    // Unregistering comes first, so no session callback reaches this component while its members
    // are being destroyed; the sheets and progress windows are then released in a fixed order.
    if (ExportManager* manager = ExportManager::GetInstance())
    {
        const juce::ScopedLock sl(manager->ObtainCriticalSection());
        manager->RemoveListener(this);
    }
    m_songNumber.removeListener(this);
    m_songNumber.removeComponentListener(this);
    m_songName.removeComponentListener(this);
    m_preferencesSheet.reset();
    m_exportSheet.reset();
    m_discBurnSheet.reset();
    m_discOpenSheet.reset();
    m_infoEditorSheet.reset();
    m_outputProgress.reset();
    m_internalProgress.reset();
}

// ---------------------------------------------------------------------------
// Layout

void MainComponent::paint(juce::Graphics& g)
{
    // Draws the strip at every pixel row, so its top rows repeat down the whole height; the bottom
    // image is then drawn over the last rows.
    if (m_backgroundStrip.isValid())
        for (int y = 0; y < getHeight(); ++y)
            g.drawImageAt(m_backgroundStrip, 0, y);
    if (m_backgroundBottom.isValid())
        g.drawImageAt(m_backgroundBottom, 0, getHeight() - m_backgroundBottom.getHeight());
}

void MainComponent::resized()
{
    // Width unchanged; for example, a height of 600 gives 600 - 99 - 12 = 489, and jmax keeps the
    // result at 0 for very short windows.
    if (m_songListPanel != nullptr)
        m_songListPanel->setSize(m_songListPanel->getWidth(),
                                 juce::jmax(0, getHeight() - kSongListY - kSongListBottomMargin));
    placeLabels();
}

void MainComponent::placeLabels()
{
    // The labels are shown only while a number is typed; a label that is already visible is not
    // faded in again.
    if (m_songNumber.getText().isNotEmpty())
    {
        for (juce::Label* label : {&m_songNumber, &m_songName})
            if (!label->isVisible())
                ComponentDresser::fadeIn(label, kLabelFadeInMs, 0, 0, 1.0f);
    }
    else
    {
        m_songNumber.setVisible(false);
        m_songName.setVisible(false);
    }
    // Centred vertically: with a height of 600 the number spans y 260 to 340 and the name spans
    // 340 to 380.
    m_songNumber.setBounds(0, (getHeight() - kNumberLabelHeight) / 2, getWidth(), kNumberLabelHeight);
    m_songName.setBounds(0, m_songNumber.getBottom(), getWidth(), kNameLabelHeight);
}

// ---------------------------------------------------------------------------
// The song-number type-ahead

bool MainComponent::isModalElsewhere() const
{
    // True only when a modal component exists that would not pass events to this component.
    juce::Component* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && !modal->canModalEventBeSentToComponent(this);
}

int MainComponent::typedNumber() const
{
    // Empty or non-numeric text gives 0, so an empty number points at index -1.
    return m_songNumber.getText().getIntValue();
}

void MainComponent::setTypedNumber(const juce::String& number)
{
    m_songNumber.setText(number, juce::sendNotificationSync);
}

void MainComponent::takeFocus()
{
    // Focus is grabbed only while the component is showing on screen.
    if (isShowing())
        grabKeyboardFocus();
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    // While another component is modal, keys are left for it.
    if (isModalElsewhere())
        return false;
    // Up and Down always go to the song list, in any host mode.
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
        return m_songListPanel != nullptr && m_songListPanel->keyPressed(key);
    // The type-ahead works only in host mode 0.
    if (m_host.GetMode() != 0)
        return false;

    const juce::juce_wchar c = key.getTextCharacter();
    const bool empty = m_songNumber.getText().isEmpty();
    const int count = m_host.GetNumSongs();
    if (c >= '0' && c <= '9')
    {
        takeFocus();
        // A leading zero is refused and the key is passed on unhandled.
        if (empty && c == '0')
            return false;
        // The digit is taken only when the number it makes is a song's.
        const juce::String appended = m_songNumber.getText() + juce::String::charToString(c);
        if (appended.getIntValue() <= count)
            setTypedNumber(appended);
        return true;
    }
    if ((c == '+' || c == '-') && !empty)
    {
        takeFocus();
        // Steps the number and clamps it to 1 to count: "5" with '+' becomes "6", "12" with '+'
        // stays "12" when there are 12 songs, and "1" with '-' stays "1". Returns false, so the
        // key is still passed on.
        const int index = juce::jlimit(0, juce::jmax(0, count - 1), typedNumber() - 1 + (c == '+' ? 1 : -1));
        setTypedNumber(juce::String(index + 1));
        return false;
    }
    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        if (empty)
            return false;
        // Removes one digit; clearing the last digit hides the labels through labelTextChanged.
        setTypedNumber(m_songNumber.getText().dropLastCharacters(1));
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        if (empty)
            return false;
        // Escape clears a typed number, and is passed on when nothing is typed.
        setTypedNumber({});
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        if (empty)
            return m_songListPanel != nullptr && m_songListPanel->keyPressed(key);
        // Clamps the typed number to an existing index, for example "9" with 5 songs becomes index
        // 4, shown as "5".
        const int index = juce::jlimit(0, juce::jmax(0, count - 1), typedNumber() - 1);
        const TrackInfo* song = m_host.GetSong(index);
        // The text is set before the labels are made visible; otherwise componentVisibilityChanged
        // would hide them again because the number is empty.
        m_songNumber.setText(juce::String(index + 1), juce::dontSendNotification);
        m_songName.setText(song != nullptr ? song->getText(0) : juce::String(), juce::dontSendNotification);
        m_songNumber.setVisible(true);
        m_songName.setVisible(true);
        auto& animator = juce::Desktop::getInstance().getAnimator();
        animator.fadeOut(&m_songNumber, kLabelFadeOutMs);
        animator.fadeOut(&m_songName, kLabelFadeOutMs);
        // Cleared after the fades have started, and without a notice, so labelTextChanged does not
        // run and the next digit starts a new number.
        m_songNumber.setText({}, juce::dontSendNotification);
        if (song != nullptr)
        {
            // The song is played only if the host returned one for the index.
            m_host.SetCurPlayTrack(index, true, true);
            m_host.SetPlayerStatus(CVXHost::kStatusPlaying);
        }
        return true;
    }
    return false;
}

void MainComponent::labelTextChanged(juce::Label* label)
{
    if (label != &m_songNumber)
        return;
    // The number is 1-based; when GetSong gives null, the name is empty.
    const TrackInfo* song = m_host.GetSong(typedNumber() - 1);
    m_songName.setText(song != nullptr ? song->getText(0) : juce::String(), juce::dontSendNotification);
    placeLabels();
}

void MainComponent::componentVisibilityChanged(juce::Component& component)
{
    // Keeps both labels hidden whenever they become visible while no number is typed.
    if ((&component == &m_songNumber || &component == &m_songName) && component.isVisible() &&
        m_songNumber.getText().isEmpty())
        component.setVisible(false);
}

void MainComponent::focusLost(FocusChangeType)
{
    // Leaving focus drops a half-typed number, which also hides the labels.
    if (m_songNumber.getText().isNotEmpty())
        setTypedNumber({});
}

// ---------------------------------------------------------------------------
// Commands

bool MainComponent::shouldBlockCommand(int commandID)
{
    // The user's guide and quitting are never blocked.
    if (commandID == kUsersGuideCommand || commandID == kQuitSafely)
        return false;
    // Any open sheet blocks every other command.
    if (CZfcSheet::sm_iNumSheetsOpened > 0)
        return true;
    // Burning again is blocked while the burn progress window is asking its question.
    if (commandID == kBurnDisc && isAskingToBurnAgain())
        return true;
    return isModalElsewhere();
}

juce::ApplicationCommandTarget* MainComponent::getNextCommandTarget()
{
    // Commands this component does not handle go to the first ApplicationCommandTarget among its
    // parents.
    return findFirstTargetParentComponent();
}

void MainComponent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // Every ID from kOpenDisc to kSongProperty inclusive; getCommandInfo returns early, leaving
    // the info unset, for any ID without a case.
    for (int id = kOpenDisc; id <= kSongProperty; ++id)
        commands.add(id);
}

void MainComponent::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    bool empty = true, selected = false, normalMode = true;
    // Only empty, selected and normalMode are requested; the other five outputs are passed as
    // null.
    m_host.GetBits(&empty, &selected, &normalMode, nullptr, nullptr, nullptr, nullptr, nullptr);
    const int session = currentSessionClass();
    const char* nameKey = nullptr;
    const char* categoryKey = "Menu_Name_Edit";
    bool disabled = false;
    const auto command = juce::ModifierKeys::commandModifier;
    auto addKey = [&result](int keyCode, int modifiers) { result.addDefaultKeypress(keyCode, modifiers); };

    switch (commandID)
    {
    case kOpenDisc:
        nameKey = "Menu_Item_OpenDisc";
        categoryKey = "Menu_Name_File";
        disabled = !normalMode;
        addKey('o', command | juce::ModifierKeys::altModifier);
        break;
    case kExport:
        categoryKey = "Menu_Name_File";
        // During a file export the item turns into Cancel and stays enabled; otherwise it is
        // disabled when there are no songs or a disc burn is running.
        nameKey = session == ExportManager::kFileExport ? "Menu_Item_ExportCancel" : "Menu_Item_Export";
        disabled = session != ExportManager::kFileExport && (empty || session == ExportManager::kDiscBurn);
        addKey('e', command | juce::ModifierKeys::shiftModifier);
        break;
    case kBurnDisc:
        categoryKey = "Menu_Name_File";
        // Mirrors kExport: Cancel during a burn, disabled with no songs or while a file export
        // runs.
        nameKey = session == ExportManager::kDiscBurn ? "Menu_Item_BurnDiscCancel" : "Menu_Item_BurnDisc";
        disabled = session != ExportManager::kDiscBurn && (empty || session == ExportManager::kFileExport);
        addKey('b', command | juce::ModifierKeys::shiftModifier);
        break;
    case kQuitSafely:
        categoryKey = "Menu_Name_File";
        break;
    case kSelectAll:
        nameKey = "Menu_Item_SelectAll";
        disabled = empty || !normalMode;
        addKey('a', command);
        break;
    case kInvertSelection:
        nameKey = "Menu_Item_InvertSongSelection";
        disabled = empty || !normalMode;
        break;
    case kEditSongName:
        nameKey = "Menu_Item_EditSongName";
        disabled = empty || !normalMode;
        addKey(juce::KeyPress::returnKey, command);
        addKey(juce::KeyPress::F2Key, 0);
        break;
    case kEditSongInformation:
        nameKey = "Menu_Item_BatchEditMetaData";
        disabled = empty || !normalMode;
        addKey('i', command | juce::ModifierKeys::shiftModifier);
        break;
    case kPreferences:
        nameKey = "Menu_Item_Preferences";
        disabled = !normalMode;
        addKey(',', command);
        break;
    case kEditShortcutKeys:
        nameKey = "Menu_Item_EditShortcutKeys";
        break;
    case kSongProperty:
        nameKey = "Menu_Item_Property";
        categoryKey = "Menu_Name_View";
        disabled = !selected;
        break;
    default:
        return;
    }
    const juce::String name = nameKey != nullptr ? Text(nameKey) : juce::String("Quit Safely");
    result.setInfo(name, name, Text(categoryKey), 0);
    // The command is enabled only if its own state allows it and shouldBlockCommand does not block
    // it.
    result.setActive(!disabled && !shouldBlockCommand(commandID));
}

bool MainComponent::perform(const InvocationInfo& info)
{
    switch (info.commandID)
    {
    case kOpenDisc:
        performOpenDisc();
        return true;
    case kExport:
        performExport();
        return true;
    case kBurnDisc:
        performBurnDisc();
        return true;
    case kQuitSafely:
        performQuitSafely();
        return true;
    case kSelectAll:
        if (m_songListPanel != nullptr)
            m_songListPanel->selectAllSongs();
        else
            m_host.SetSelectedSongs(0, m_host.GetNumSongs(), false);
        return true;
    case kInvertSelection:
        performInvertSelection();
        return true;
    case kEditSongName:
        if (m_songListPanel != nullptr)
            m_songListPanel->editSongName();
        return true;
    case kEditSongInformation:
        performEditSongInformation();
        return true;
    case kPreferences:
        performPreferences();
        return true;
    case kEditShortcutKeys:
        ShortcutKeyEditor::showModal(this);
        return true;
    case kSongProperty:
        performSongProperty();
        return true;
    default:
        return false;
    }
}

void MainComponent::performInvertSelection()
{
    // Builds the complement over all songs: with 5 songs and {1, 3} selected, the result is {0, 2,
    // 4}.
    const juce::SparseSet<int> selected = m_host.GetSelection();
    juce::SparseSet<int> inverted;
    for (int i = 0; i < m_host.GetNumSongs(); ++i)
        if (!selected.contains(i))
            inverted.addRange({i, i + 1});
    m_host.SetSelectedSongs(inverted, false);
}

void MainComponent::openSheet(std::unique_ptr<CZfcSheet>& sheet,
                              const std::function<std::unique_ptr<CZfcSheet>()>& make)
{
    // Each sheet is created once, added as a hidden child and reused on later opens; if make
    // returns null, nothing opens.
    if (sheet == nullptr)
    {
        sheet = make();
        if (sheet == nullptr)
            return;
        addChildComponent(*sheet);
    }
    sheet->Open();
}

void MainComponent::performOpenDisc()
{
    CommandManager* commands = CommandManager::GetInstance();
    // Opens only in host mode 0, with no other sheet open and a CommandManager present.
    if (m_host.GetMode() != 0 || CZfcSheet::sm_iNumSheetsOpened > 0 || commands == nullptr)
        return;
    openSheet(m_discOpenSheet,
              [this, commands] {
                  return std::make_unique<DiscOpenSheet>(m_host, *commands,
                                                         DeviceChangeBroadcaster::getInstance());
              });
}

void MainComponent::performEditSongInformation()
{
    CommandManager* commands = CommandManager::GetInstance();
    if (m_host.GetMode() != 0 || CZfcSheet::sm_iNumSheetsOpened > 0 || commands == nullptr)
        return;
    openSheet(m_infoEditorSheet,
              [this, commands] { return std::make_unique<InfoEditorSheet>(m_host, *commands); });
}

void MainComponent::performPreferences()
{
    CVXAudioDeviceManager* devices = CVXAudioDeviceManager::GetInstance();
    if (CZfcSheet::sm_iNumSheetsOpened > 0 || devices == nullptr)
        return;
    // Sets the folder chooser's message before the sheet opens; the same is done for export below.
    if (auto* lookAndFeel = CZJESingleton<CVXLookAndFeel>::GetInstance())
        lookAndFeel->setFilenameComponentDialogMessage(
            Text("Juce_ChooseFolder_Mac").replace("%1", Text("Pref_TempFolder")), true);
    openSheet(m_preferencesSheet,
              [this, devices] { return std::make_unique<PreferencesSheet>(*devices, m_host); });
}

void MainComponent::performSongProperty()
{
    // The viewer is a local object, so it exists only for the length of this call.
    SongPropertyViewer viewer(m_host);
    DialogManager::showModalDialog(Text("Menu_Item_Property"), &viewer, this);
}

void MainComponent::OnZfcSheetClosed(CZfcSheet* sheet)
{
    // Only the export and burn sheets add this component as a listener (see performExport and
    // performBurnDisc); when they close, the command manager re-queries every command's state.
    if (sheet != nullptr && (sheet == m_exportSheet.get() || sheet == m_discBurnSheet.get()))
        if (juce::ApplicationCommandManager* commands = commandManager())
            commands->commandStatusChanged();
}

// ---------------------------------------------------------------------------
// Output sessions

juce::Component* MainComponent::getOutputProgressWindow() const
{
    return m_outputProgress != nullptr ? m_outputProgress->getWindow() : nullptr;
}

void MainComponent::deleteOutputProgressWindow()
{
    m_outputProgress.reset();
}

ExportSession* MainComponent::pauseSession()
{
    // The progress window also stops being always on top, so the question box is not covered by
    // it.
    ExportSession* session = currentSession();
    if (session != nullptr)
        session->pause();
    if (juce::Component* window = getOutputProgressWindow())
        window->setAlwaysOnTop(false);
    return session;
}

void MainComponent::resumeSession(ExportSession* paused)
{
    // The session may have ended while the question was showing.
    if (paused != nullptr && paused == currentSession())
        paused->resume();
}

bool MainComponent::isAskingToBurnAgain() const
{
    // Only a disc-burn progress window can ask this question; any other kind of window gives
    // false.
    const auto* burn = dynamic_cast<const DiscBurnProgressWindow*>(m_outputProgress.get());
    return burn != nullptr && burn->isAsking();
}

void MainComponent::askToCancelSession(const char* messageKey)
{
    ExportSession* paused = pauseSession();
    // Answering Stop cancels the session; either answer resumes it if it is still the current one.
    if (DialogManager::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon,
                                       Text("Common_ConfirmationDialogTitle"), Text(messageKey),
                                       Text("Button_Stop"), Text("Button_Continue")))
        if (ExportManager* manager = ExportManager::GetInstance())
            manager->cancel();
    resumeSession(paused);
}

void MainComponent::performExport()
{
    // In host mode 0 with no sheet open, the item opens the export sheet; otherwise it acts as
    // Cancel for a running session.
    if (m_host.GetMode() == 0 && CZfcSheet::sm_iNumSheetsOpened == 0)
    {
        if (auto* lookAndFeel = CZJESingleton<CVXLookAndFeel>::GetInstance())
            lookAndFeel->setFilenameComponentDialogMessage(
                Text("Juce_ChooseFolder_Mac").replace("%1", Text("Export_Destination")), true);
        openSheet(m_exportSheet,
                  [this]
                  {
                      auto sheet = std::make_unique<ExportSheet>(kCancelledProperty);
                      sheet->AddListener(this);
                      return sheet;
                  });
        return;
    }
    if (currentSession() != nullptr)
        askToCancelSession("Export_Cancel");
}

void MainComponent::performBurnDisc()
{
    if (m_host.GetMode() == 0 && CZfcSheet::sm_iNumSheetsOpened == 0)
    {
        ExportManager* manager = ExportManager::GetInstance();
        const ExportManager::BurnDriveAnswer drives =
            manager != nullptr ? manager->canBurnDisc() : ExportManager::kNoBurnDrive;
        // While the drive scan is still running, the sheet cannot open yet.
        if (drives == ExportManager::kDrivesNotKnownYet)
        {
            // The sheet opens when the scan has ended, never by waiting for
            // it here.
            if (!m_bBurnWaitsForDrives)
            {
                // The flag ensures only one callback is registered, however often the command is
                // given during the scan.
                m_bBurnWaitsForDrives = true;
                manager->whenDrivesKnown(
                    [safe = juce::Component::SafePointer<MainComponent>(this)]
                    {
                        // The component may have been deleted before the scan ended.
                        if (safe == nullptr)
                            return;
                        safe->m_bBurnWaitsForDrives = false;
                        // Only while nothing else has begun meanwhile: a late
                        // answer never asks to cancel a session.
                        if (safe->m_host.GetMode() == 0 && CZfcSheet::sm_iNumSheetsOpened == 0)
                            safe->performBurnDisc();
                    });
            }
            return;
        }
        // Any answer other than kBurnDriveFound, including having no manager, shows the
        // drive-not-found error.
        if (drives != ExportManager::kBurnDriveFound)
        {
            DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                          Text("Common_ErrorDialogTitle"), Text("DiscBurn_DriveNotFound"));
            return;
        }
        openSheet(m_discBurnSheet,
                  [this]
                  {
                      auto sheet = std::make_unique<DiscBurnSheet>(kCancelledProperty);
                      sheet->AddListener(this);
                      return sheet;
                  });
        return;
    }
    if (currentSession() != nullptr)
        askToCancelSession("DiscBurn_Cancel");
}

void MainComponent::performQuitSafely()
{
    // With no busy session, the application quits at once.
    if (!isExportManagerBusy())
    {
        juce::JUCEApplicationBase::quit();
        return;
    }
    const int kind = currentSessionClass();
    ExportSession* paused = pauseSession();
    const auto warning = juce::MessageBoxIconType::WarningIcon;
    bool yes = false;
    // A disc erase cannot be cancelled: only a message is shown, and yes stays false.
    if (kind == ExportManager::kFileExport)
        yes = DialogManager::showOkCancelBox(warning, Text("Export_Title"), Text("Export_CancelAndShutdown"),
                                             Text("Button_Yes"), Text("Button_No"));
    else if (kind == ExportManager::kDiscBurn)
        yes = DialogManager::showOkCancelBox(warning, Text("DiscBurn_Title"),
                                             Text("DiscBurn_CancelAndShutdown"), Text("Button_Yes"),
                                             Text("Button_No"));
    else if (kind == ExportManager::kDiscErase)
        DialogManager::showMessageBox(warning, Text("DiscErase_Title"), Text("DiscErase_CannotShutdown"));
    // Closes any export or burn sheet that is still modal but hidden.
    tidySheets();
    if (yes)
    {
        // Checked again because the session may have ended while the question was showing; a
        // running one is cancelled and the host quits when the export ends.
        if (isExportManagerBusy())
        {
            ExportManager::GetInstance()->cancel();
            m_host.setQuitOnExportEnd(true);
        }
        else
        {
            juce::JUCEApplicationBase::quit();
        }
    }
    resumeSession(paused);
}

void MainComponent::tidySheets()
{
    // A sheet that is modal but no longer visible would keep blocking input, so its modal state is
    // ended.
    for (CZfcSheet* sheet : {m_exportSheet.get(), m_discBurnSheet.get()})
        if (sheet != nullptr && sheet->isCurrentlyModal() && !sheet->isVisible())
            sheet->exitModalState(0);
}

juce::String MainComponent::songNamesOf(const juce::SparseSet<int>& songs) const
{
    juce::StringArray names;
    for (int r = 0; r < songs.getNumRanges(); ++r)
    {
        const juce::Range<int> range = songs.getRange(r);
        // Walks each half-open range, so [2, 5) gives songs 2, 3 and 4; indexes with no song are
        // skipped.
        for (int i = range.getStart(); i < range.getEnd(); ++i)
            if (const TrackInfo* song = m_host.GetSong(i))
                names.add(song->getText(0));
    }
    return names.joinIntoString("\n");
}

juce::String MainComponent::standInsOf(const juce::StringArray& texts)
{
    juce::StringArray lines;
    // Uses the texts in pairs, one line per pair: {"A", "B", "C"} gives one line from A and B, and
    // the unpaired C is dropped.
    for (int i = 0; i + 1 < texts.size(); i += 2)
        lines.add(DialogManager::withArguments(Text("DiscBurn_CdTextStandIn"), texts[i], texts[i + 1]));
    return lines.joinIntoString("\n");
}

void MainComponent::exportAboutToStart(ExportSession* session)
{
    // Any earlier window is dropped first, so at most one progress window exists at a time.
    deleteOutputProgressWindow();
    switch (currentSessionClass())
    {
    case ExportManager::kFileExport:
        // Only the normalization pass has a window; the songs' progress
        // shows in the player panel.
        if (session != nullptr && session->doesNormalize())
            m_outputProgress = std::make_unique<ExportProgressWindow>();
        break;
    case ExportManager::kDiscBurn:
        m_outputProgress = std::make_unique<DiscBurnProgressWindow>();
        break;
    case ExportManager::kDiscErase:
        m_outputProgress = std::make_unique<DiscEraseProgressWindow>();
        break;
    default:
        break;
    }
    if (m_outputProgress == nullptr)
        return;
    m_outputProgress->show();
    juce::Component* window = m_outputProgress->getWindow();
    // Centres the new window on this component's native window.
    if (window != nullptr && isShowing())
        if (juce::ComponentPeer* peer = getPeer())
        {
            const juce::Rectangle<int> bounds = peer->getBounds();
            window->setCentrePosition(bounds.getX() + bounds.getWidth() / 2,
                                      bounds.getY() + bounds.getHeight() / 2);
        }
}

void MainComponent::exportSongProcessAboutToStart(ExportSession*)
{
    const int kind = currentSessionClass();
    // Once songs start processing, the normalization window and the export sheet close; a burn
    // closes its sheet too.
    if (kind == ExportManager::kFileExport)
    {
        deleteOutputProgressWindow();
        if (m_exportSheet != nullptr)
            m_exportSheet->Close();
    }
    else if (kind == ExportManager::kDiscBurn && m_discBurnSheet != nullptr)
    {
        m_discBurnSheet->Close();
    }
    tidySheets();
}

void MainComponent::exportEnded(ExportSession* session, bool aborted)
{
    const int kind = currentSessionClass();
    deleteOutputProgressWindow();
    const bool ok = session->isSucceeded();
    juce::String message;
    // Disc burns and aborted sessions produce no message here.
    if (kind == ExportManager::kFileExport && !aborted)
    {
        // A failed export says what went wrong, never that it has finished.
        if (ok)
            message = Text("Export_Completed");
        else if ((message = session->getLastErrorMessage()).isEmpty())
            message = Text("Export_Failed");
    }
    else if (kind == ExportManager::kDiscErase && !aborted)
    {
        // An aborted erase stopped before erasing, its error already shown.
        message = ok ? Text("DiscErase_Completed") : session->getLastErrorMessage();
    }

    const juce::String title = Text(session->getSessionNameKey());
    // A session that normalized asks whether to apply the gains, adding the result message in
    // front of the question.
    if (!session->hasNormalized())
    {
        if (message.isNotEmpty())
            DialogManager::showMessageBox(ok ? juce::MessageBoxIconType::NoIcon
                                             : juce::MessageBoxIconType::WarningIcon,
                                          title, message);
    }
    else if (DialogManager::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, title,
                                            message + "\n" + Text("Export_ApplyNormalizedGain"),
                                            Text("Button_Apply"), Text("Button_DontApply")))
    {
        session->applyNormalizedGains();
    }
    tidySheets();
}

void MainComponent::exportErrorOccured(ExportSession*, const char* key, const juce::SparseSet<int>& songs,
                                       const juce::StringArray& args)
{
    if (key == nullptr)
        return;
    // juce::StringArray gives an empty string for an index it does not have, so fewer than two
    // arguments still works.
    const juce::String message = DialogManager::withArguments(Text(key), args[0], args[1]);
    DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon, Text("Common_ErrorDialogTitle"),
                                  message, {}, songNamesOf(songs));
}

bool MainComponent::exportShouldIgnoreWarning(ExportSession*, const char* key,
                                              const juce::SparseSet<int>& songs,
                                              const juce::StringArray& args)
{
    // A null key lets the session carry on without asking.
    if (key == nullptr)
        return true;
    const juce::String message = DialogManager::withArguments(Text(key), args[0], args[1]);
    // Most warnings go on or stop; these name what going on does.
    const struct
    {
        const char* key;
        const char* ok;
        const char* cancel;
    } answers[] = {
        {"Export_AlreadyExists", "Button_Replace", "Button_Stop"},
        {DiscBurnSession::kWarningBurnWithoutCdTextKey, "Button_BurnWithoutCdText", "Button_Cancel"},
        {DiscBurnSession::kWarningCdTextStandInsKey, "Button_Burn", "Button_Cancel"}};
    const char* okKey = "Button_Continue";
    const char* cancelKey = "Button_Stop";
    // The keys in the table differ from one another, so at most one entry matches and sets both
    // button keys.
    for (const auto& answer : answers)
        if (juce::String(key) == answer.key)
        {
            okKey = answer.ok;
            cancelKey = answer.cancel;
        }
    const juce::String detail = juce::String(key) == DiscBurnSession::kWarningCdTextStandInsKey
                                    ? standInsOf(args)
                                    : songNamesOf(songs);
    return DialogManager::showOkCancelBox(juce::MessageBoxIconType::WarningIcon,
                                          Text("Common_WarningDialogTitle"), message, Text(okKey),
                                          Text(cancelKey), detail);
}
} // namespace Vextal
