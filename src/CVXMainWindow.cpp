/*
 * Builds the application's single main window: it installs the shared look as the default, creates
 * the command manager, the action manager and the main component, and links them into one chain of
 * command targets that starts at the content. It restores a stored height within limits, keeps the
 * width fixed, and saves both sizes on destruction, where it tears things down in the reverse
 * order. It listens to the host for songlist name and player status changes, and to the desktop
 * for focus changes, which it turns into emulated key releases for the cue keys. It also handles
 * the Window menu commands and dropped files. Without a host, there is no command manager, content
 * or preferences, and every host-dependent step is skipped.
 */
#include "src/CVXMainWindow.h"

#include "library/vextal_juce/CZJEResource.h"
#include "library/zad/CZadPreferences.h"
#include "src/ActionManager.h"
#include "src/AddSongThreadWithProgressWindow.h"
#include "src/CVXLookAndFeel.h"
#include "src/MenuBarManager.h"
#include "src/jucer_components/MainComponent.h"
#include "src/songlist/AddSongAction.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/SonglistFile.h"

namespace
{
const juce::Colour kBackground(0xFF302E32);
// The space an input method types in place of a normal Space, which keyPressed treats as Space.
constexpr juce::juce_wchar kIdeographicSpace = 0x3000;

CZadPreferences* preferencesOf(const CVXHost* host)
{
    return host != nullptr ? host->GetPreferences() : nullptr;
}

// The tallest work area among the monitors.
int tallestWorkArea(int fallback)
{
    // The framework's display list can be empty; then the fallback is used.
    int tallest = 0;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        tallest = juce::jmax(tallest, display.userArea.getHeight());
    return tallest > 0 ? tallest : fallback;
}
} // namespace

CVXMainWindow::CVXMainWindow(CVXHost* host)
    : NativeDocumentWindow(titleFor({}) + " ", kBackground, juce::DocumentWindow::allButtons), m_host(host)
{
    setResizable(true, true);
    setUsingNativeTitleBar(true);
    setWantsKeyboardFocus(false);
    // Installed before the content is built, so its components take this look from the start.
    if (auto* lookAndFeel = CZJESingleton<CVXLookAndFeel>::GetInstance())
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel);

    Vextal::CommandManager* commands = m_host != nullptr ? Vextal::CommandManager::CreateInstance() : nullptr;
    m_actions = std::make_unique<Vextal::ActionManager>(m_host, this);
    auto content = m_host != nullptr ? std::make_unique<Vextal::MainComponent>(*m_host) : nullptr;
    m_content = content.get();
    if (m_content != nullptr)
        m_actions->addBlocker(m_content);

    if (commands != nullptr)
    {
        // Registers every target's commands, then makes the content the first target; from there
        // the chain goes to this window and then, through getNextCommandTarget, to the action
        // manager.
        commands->registerAllCommandsForTarget(m_actions.get());
        commands->registerAllCommandsForTarget(this);
        commands->registerAllCommandsForTarget(m_content);
        commands->registerAllCommandsForTarget(juce::JUCEApplication::getInstance());
        commands->setFirstCommandTarget(m_content);
        addKeyListener(commands->getKeyMappings());
    }
    m_menuBar = std::make_unique<Vextal::MenuBarManager>(this, m_host);
    setMenuBar(m_menuBar.get());
    if (content != nullptr)
        setContentOwned(content.release(), true);
    else
        setContentNonOwned(nullptr, false);

    const int width = getWidth();
    const int height = getHeight();
    // The width is fixed at its current value; the height may run from its current value up to the
    // tallest work area.
    setResizeLimits(width, height, width, tallestWorkArea(height));
    int storedHeight = height;
    if (CZadPreferences* preferences = preferencesOf(m_host))
        storedHeight = preferences->ReadInteger(kHeightKey, height);
    // The stored height is clamped to those limits, e.g. 2000 with a 1050 work area gives 1050.
    if (const auto* constrainer = getConstrainer())
        storedHeight =
            juce::jlimit(constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), storedHeight);
    centreWithSize(width, storedHeight, 0);
    resized();

    juce::Desktop::getInstance().addFocusChangeListener(this);
    if (m_host != nullptr)
    {
        // Registered under the host's lock, as the destructor's removal is.
        const juce::ScopedLock sl(m_host->ObtainCriticalSection());
        m_host->AddListener(this);
    }
    setVisible(true);
    toFront(true);
    if (commands != nullptr)
        commands->commandStatusChanged();
}

CVXMainWindow::~CVXMainWindow()
{
    // GetInstance rather than CreateInstance: the constructor made a command manager only when
    // there was a host.
    Vextal::CommandManager* commands = m_host != nullptr ? Vextal::CommandManager::GetInstance() : nullptr;
    if (commands != nullptr)
        commands->setFirstCommandTarget(nullptr);
    if (m_host != nullptr)
    {
        const juce::ScopedLock sl(m_host->ObtainCriticalSection());
        m_host->RemoveListener(this);
    }
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // The size is saved before the content and the menu bar go.
    if (CZadPreferences* preferences = preferencesOf(m_host))
    {
        preferences->WriteInteger(kWidthKey, getWidth());
        preferences->WriteInteger(kHeightKey, getHeight());
    }
    if (m_content != nullptr)
        m_actions->removeBlocker(m_content);
    clearContentComponent();
    m_content = nullptr;
    setMenuBar(nullptr);
    // The key listener is removed before the command manager that owns the mappings is destroyed.
    if (commands != nullptr)
        removeKeyListener(commands->getKeyMappings());
    m_menuBar.reset();
    if (commands != nullptr)
        Vextal::CommandManager::DestroyInstance();
    // The action manager goes last, since the blocker removal and the command manager above may
    // still refer to it.
    m_actions.reset();
}

juce::String CVXMainWindow::titleFor(const juce::String& songlistName)
{
    // An empty name gives kUntitled, followed by " - " and kApplicationTitle.
    return (songlistName.isEmpty() ? juce::String(kUntitled) : songlistName) + " - " + kApplicationTitle;
}

void CVXMainWindow::showSonglistName(const juce::String& name)
{
    setNameAndModified(titleFor(name), m_host != nullptr && m_host->isVXSLChanged());
    // The Window menu's item takes its name from the title, so command status must be refreshed.
    if (juce::ApplicationCommandManager* commands = getCommandManager())
        commands->commandStatusChanged();
}

void CVXMainWindow::songlistNameChanged(CVXHost*, const juce::String& name)
{
    showSonglistName(name);
}

void CVXMainWindow::OnVXHostPlayerStatusChanged(CVXHost*, int)
{
    // Skip and Rewind want key-up calls only while the player does not
    // pause: registered again, their flags follow the status.
    juce::ApplicationCommandManager* commands = getCommandManager();
    if (commands != nullptr && m_actions != nullptr)
        m_actions->reregisterCueCommands(*commands);
}

void CVXMainWindow::closeButtonPressed()
{
    // The close button asks the application to quit rather than closing only this window.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

bool CVXMainWindow::keyPressed(const juce::KeyPress& key)
{
    // The ideographic space of an input method plays and pauses like Space.
    if (key.getTextCharacter() == kIdeographicSpace && m_host != nullptr && m_host->GetMode() == 0)
    {
        if (juce::ApplicationCommandManager* commands = getCommandManager())
            commands->invokeDirectly(kPlayPauseCommand, false);
        return true;
    }
    return false;
}

juce::ApplicationCommandManager* CVXMainWindow::getCommandManager()
{
    // Null without a host, since then no command manager was created.
    return m_host != nullptr ? Vextal::CommandManager::GetInstance() : nullptr;
}

void CVXMainWindow::menuOpening()
{
    if (m_actions != nullptr)
    {
        // Any held cue key is released before the menu takes the input.
        m_actions->resetKeyStatus();
        m_actions->emulateKeyUp();
    }
}

void CVXMainWindow::globalFocusChanged(juce::Component*)
{
    // The Left and Right states seen at the last change, shared by every
    // call: a cue key held while the focus moved away is let go.
    static bool leftWasDown = false;
    static bool rightWasDown = false;
    const bool leftDown = juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::leftKey);
    const bool rightDown = juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::rightKey);
    const bool buttonDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    // While this window stays active and no mouse button is down, the states are only recorded.
    if (!buttonDown && isActiveWindow())
    {
        leftWasDown = leftDown;
        rightWasDown = rightDown;
        return;
    }
    if (m_actions != nullptr)
    {
        // The key status is reset only when a cue key was down at the last change, but a key
        // release is emulated on every other focus change.
        if (leftWasDown || rightWasDown)
            m_actions->resetKeyStatus();
        m_actions->emulateKeyUp();
    }
    leftWasDown = leftDown;
    rightWasDown = rightDown;
}

// ---------------------------------------------------------------------------
// The Window commands

juce::ApplicationCommandTarget* CVXMainWindow::getNextCommandTarget()
{
    return m_actions.get();
}

void CVXMainWindow::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // Window menu commands handled here; any other command goes on to the action manager.
    commands.addArray({kMinimize, kZoom, kBringAllToFront, kWindowItem});
}

void CVXMainWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const juce::String category = CZJEResource::GetText("Menu_Name_Window");
    auto set = [&](const juce::String& name) { result.setInfo(name, name, category, 0); };
    switch (commandID)
    {
    case kMinimize:
        set(CZJEResource::GetText("Menu_Item_Minimize"));
        // Minimize has Command+M and is active only while the window shows.
        result.addDefaultKeypress('m', juce::ModifierKeys::commandModifier);
        result.setActive(isShowing());
        break;
    case kZoom:
        set(CZJEResource::GetText("Menu_Item_Zoom"));
        break;
    case kBringAllToFront:
        set(CZJEResource::GetText("Menu_Item_BringAllToFront"));
        break;
    case kWindowItem:
        set(getName());
        result.setTicked(isShowing());
        break;
    default:
        break;
    }
}

bool CVXMainWindow::perform(const InvocationInfo& info)
{
    switch (info.commandID)
    {
    case kMinimize:
        minimiseButtonPressed();
        break;
    case kZoom:
        toggleZoom();
        break;
    case kBringAllToFront:
    case kWindowItem:
        bringToFront();
        break;
    default:
        break;
    }
    // Returns true for every id, including ones not handled here.
    return true;
}

void CVXMainWindow::bringToFront()
{
    // Restored from minimised first, so that toFront has a visible window to raise.
    setMinimised(false);
    toFront(true);
}

// ---------------------------------------------------------------------------
// Dropped files

bool CVXMainWindow::isInterestedInFileDrag(const juce::StringArray&)
{
    // Drops are taken only in host mode 0.
    return m_host != nullptr && m_host->GetMode() == 0;
}

void CVXMainWindow::filesDropped(const juce::StringArray& files, int, int)
{
    if (m_host == nullptr || m_host->GetMode() != 0 || files.isEmpty())
        return;
    // A single songlist file dropped on an empty list is opened; otherwise every dropped path,
    // songlist files included, goes to addSongs.
    if (files.size() == 1 && files[0].endsWithIgnoreCase(Vextal::SonglistFile::kExtension) &&
        m_host->GetNumSongs() == 0)
    {
        m_host->OpenProject(juce::File(files[0]), true);
        bringToFront();
    }
    else
    {
        addSongs(files);
    }
}

void CVXMainWindow::addSongs(const juce::StringArray& paths)
{
    if (m_host == nullptr || m_host->GetMode() != 0 || paths.isEmpty())
        return;
    // Added through an undoable action that runs with a progress window, under the
    // "Action_AddAudioFiles" transaction name. Without a command manager nothing is added, but the
    // window is still raised.
    if (Vextal::CommandManager* commands = Vextal::CommandManager::GetInstance())
        commands->stackActionInUndoList(
            std::make_unique<Vextal::AddSongAction>(*m_host, paths, Vextal::AddSongAction::kAppend,
                                                    Vextal::AddSongThreadWithProgressWindow::runWithWindow),
            true, Vextal::CommandManager::transactionName("Action_AddAudioFiles"));
    bringToFront();
}
