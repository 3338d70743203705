/*
 * Connects the application's command system to the song host. getAllCommands lists the fixed
 * command ids and three numbered families: recent songlists, peak hold times and clip hold times.
 * getCommandInfo takes a fresh HostState snapshot to fill in names, default keys, categories and
 * active state, and any blocker may then deactivate a command. perform hands fixed ids to
 * performCommand and family ids to performFamily. Edits are pushed onto CommandManager's undo
 * list, where each new transaction forms one undo step. The transport functions act on a given
 * host or, through the parameterless wrappers, on the host singleton.
 */
#include "src/ActionManager.h"

#include "common/dsp/CAudioFilePlayer.h"
#include "library/util/CCheckUtil.h"
#include "library/util/linux/CLinuxUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "library/vextal_juce/CZJESparseSet.h"
#include "library/vextal_juce/CZJEText.h"
#include "library/vextal_juce/linux/CZJEResourceFolder.h"
#include "src/AddSongThreadWithProgressWindow.h"
#include "src/CVXAboutWindow.h"
#include "src/linux/DesktopOpener.h"
#include "src/songlist/Action/ChangePictureAction.h"
#include "src/songlist/Action/ChannelLinkAction.h"
#include "src/songlist/Action/CombineSongAction.h"
#include "src/songlist/Action/DivideSongAction.h"
#include "src/songlist/Action/RemoveSongAction.h"
#include "src/songlist/Action/SelectionRetriever.h"
#include "src/songlist/AddSongAction.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/SonglistFile.h"

#include <numeric>
#include <vector>

namespace Vextal
{
namespace
{
using Info = juce::ApplicationCommandInfo;

constexpr int kCommand = juce::ModifierKeys::commandModifier;
constexpr int kShift = juce::ModifierKeys::shiftModifier;
constexpr int kOption = juce::ModifierKeys::altModifier;

using CZJEText::Text;

// Empty until setDocumentOpener installs one; openDocument then falls back to the desktop opener.
DocumentOpener& installedOpener()
{
    static DocumentOpener opener;
    return opener;
}

void warnCannotOpenUsersGuide(const juce::String& cause)
{
    DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon, Text("Common_ErrorDialogTitle"),
                                  Text("Other_CannotOpenUsersGuide") + "\n\n" + cause);
}

// May be null; each parameterless transport wrapper then does nothing.
CVXHost* hostInstance()
{
    return CZJESingleton<CVXHost>::GetInstance();
}

// Transport commands act only in host mode 0 and while no play-from or
// play-to preview runs.
bool transportFree(const CVXHost& host)
{
    return host.GetMode() == 0 && host.GetFromToPlayStatus() == 0;
}

bool isPlaying(const CVXHost& host)
{
    return host.GetPlayerStatus() == CVXHost::kStatusPlaying;
}

// Steps the position by tenths only while paused or stopped; while playing, the fine and coarse
// skip keys do nothing.
void stepWhileNotPlaying(CVXHost& host, double tenths)
{
    if (transportFree(host) && !isPlaying(host))
        host.SkipByWheel(tenths, false);
}

// The unselected songs among count songs.
juce::SparseSet<int> complementOf(const juce::SparseSet<int>& selection, int count)
{
    // With count 5 and selection {1, 2}, the result is {0, 3, 4}; an empty selection yields every
    // song.
    juce::SparseSet<int> rest;
    rest.addRange({0, count});
    for (int r = 0; r < selection.getNumRanges(); ++r)
        rest.removeRange(selection.getRange(r));
    return rest;
}
} // namespace

// ---------------------------------------------------------------------------
// The host's state as the commands see it

struct ActionManager::HostState
{
    // The defaults stand for a host with no songs, so with no host every host-dependent command
    // reads as inactive.
    bool empty = true;      // E
    bool selected = false;  // S
    bool normal = false;    // N
    bool paused = false;    // P
    bool stoppable = false; // T
    bool atLast = false;    // L
    bool atFirst = false;   // F
    bool hasSonglistFile = false;
    bool lastSonglistExists = false;
    bool canUndo = false;
    bool canRedo = false;
    bool canDivide = false;
    bool canCombine = false;
    bool canLink = false;
    int playerStatus = CVXHost::kStatusStopped;
    int peakHoldMs = 0;
    int clipHoldMs = 0;
};

ActionManager::HostState ActionManager::takeHostState() const
{
    HostState s;
    if (m_host == nullptr)
        return s;
    bool playingOrNoCurrent = false;
    // Fills the flags through out-pointers; playingOrNoCurrent is read but not kept in the state.
    m_host->GetBits(&s.empty, &s.selected, &s.normal, &s.paused, &playingOrNoCurrent, &s.stoppable, &s.atLast,
                    &s.atFirst);
    s.hasSonglistFile = m_host->GetSonglistFile() != juce::File();
    s.lastSonglistExists = m_host->GetLastSonglistFile().existsAsFile();
    if (const CommandManager* commands = CommandManager::GetInstance())
    {
        s.canUndo = commands->canUndo();
        s.canRedo = commands->canRedo();
    }
    s.canDivide = m_host->canDivide();
    s.canCombine = m_host->CanCombine();
    s.canLink = m_host->CanLink();
    s.playerStatus = m_host->GetPlayerStatus();
    s.peakHoldMs = m_host->GetPeakHoldLevelMs();
    s.clipHoldMs = m_host->GetPeakHoldClipMs();
    return s;
}

// ---------------------------------------------------------------------------

ActionManager::ActionManager(CVXHost* host, juce::Component* parent) : m_host(host), m_parent(parent) {}

ActionManager::~ActionManager() = default;

juce::ApplicationCommandTarget* ActionManager::getNextCommandTarget()
{
    return nullptr;
}

void ActionManager::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // Fixed ids are contiguous from kNew to kLastCommand; each family follows as its own
    // contiguous block of ids.
    for (int id = kNew; id <= kLastCommand; ++id)
        commands.add(id);
    for (int i = 0; i < kNumRecent; ++i)
        commands.add(kFirstRecent + i);
    for (int i = 0; i < kNumHoldTimes; ++i)
        commands.add(kFirstPeakHold + i);
    for (int i = 0; i < kNumHoldTimes; ++i)
        commands.add(kFirstClipHold + i);
}

void ActionManager::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    VX_ASSERT_MESSAGE_THREAD();
    // Taken on every query, so the activity reflects the host as it is when the menu or key
    // mapping asks.
    const HostState state = takeHostState();
    if (commandID >= kNew && commandID <= kLastCommand)
        fillCommandInfo(commandID, state, result);
    else
        fillFamilyInfo(commandID, state, result);
    // Every command's description is its short name.
    result.description = result.shortName;
    for (ActionBlocker* blocker : m_blockers)
        if (blocker->shouldBlockCommand(commandID))
            result.setActive(false);
}

void ActionManager::fillCommandInfo(int id, const HostState& s, juce::ApplicationCommandInfo& result) const
{
    struct Row
    {
        const char* name;
        const char* category;
    };
    // Indexed by id - 1: the rows must stay in command-id order, one per id from kNew up to
    // kLastCommand. A null name marks a command whose name is built below.
    static const Row rows[kLastCommand] = {
        {"Menu_Item_New", "Menu_Name_File"},
        {"Menu_Item_Open", "Menu_Name_File"},
        {"Menu_Item_OpenAutoSaved", "Menu_Name_File"},
        {"Menu_Item_Save", "Menu_Name_File"},
        {"Menu_Item_SaveAs", "Menu_Name_File"},
        {"Menu_Item_Add", "Menu_Name_File"},
        {"Menu_Item_OpenFolder", "Menu_Name_File"},
        {"Menu_Item_RemoveSongs", "Menu_Name_File"},
        {"Menu_Item_CropSongs", "Menu_Name_File"},
        {nullptr, "Menu_Name_Edit"},
        {nullptr, "Menu_Name_Edit"},
        {"Menu_Item_Divide", "Menu_Name_Edit"},
        {"Menu_Item_Combine", "Menu_Name_Edit"},
        {"Menu_Item_ChannelLink", "Menu_Name_Edit"},
        {"Menu_Item_SelectPicture", "Menu_Name_Edit"},
        {"Menu_Item_RemovePicture", "Menu_Name_Edit"},
        {nullptr, "Menu_Name_Controls"},
        {"Menu_Item_Stop", "Menu_Name_Controls"},
        {"Menu_Item_PlayFrom", "Menu_Name_Controls"},
        {"Menu_Item_PlayTo", "Menu_Name_Controls"},
        {"Menu_Item_NextSong", "Menu_Name_Controls"},
        {"Menu_Item_PreviousSong", "Menu_Name_Controls"},
        {"Menu_Item_Skip", "Menu_Name_Controls"},
        {"Menu_Item_Rewind", "Menu_Name_Controls"},
        {"Menu_Item_Skip1ms", "Menu_Name_Controls"},
        {"Menu_Item_Rewind1ms", "Menu_Name_Controls"},
        {"Menu_Item_Skip1s", "Menu_Name_Controls"},
        {"Menu_Item_Rewind1s", "Menu_Name_Controls"},
        {"Menu_Item_UsersGuide", "Menu_Name_Help"},
        {"Menu_Item_About", "Menu_Name_Help"},
    };
    const Row& row = rows[id - 1];
    juce::String name = row.name != nullptr ? Text(row.name) : juce::String();
    const CommandManager* commands = CommandManager::GetInstance();
    // The undo and redo items are named after the step they would undo or redo, when the manager
    // exists.
    if (id == kUndo)
        name = commands != nullptr ? commands->getUndoDescription() : Text("Menu_Item_Undo");
    else if (id == kRedo)
        name = commands != nullptr ? commands->getRedoDescription() : Text("Menu_Item_Redo");
    else if (id == kPlayPause)
        name = Text("Menu_Item_Play") + "/" + Text("Menu_Item_Pause");

    // Skip and Rewind cue while a key is held, except while paused, when each
    // press steps.
    int flags = 0;
    if (id == kPlayPause || ((id == kSkip || id == kRewind) && !s.paused))
        flags = Info::wantsKeyUpDownCallbacks;
    // Name and short name are the same localized text; category is the menu the item belongs to.
    result.setInfo(name, name, Text(row.category), flags);

    const auto key = [&result](int keyCode, int modifiers = 0)
    { result.addDefaultKeypress(keyCode, juce::ModifierKeys(modifiers)); };
    const bool n = s.normal;
    // Unless a case below sets it, a command is active exactly when the host reports the normal
    // state.
    bool active = n;
    switch (id)
    {
    case kNew:
        key('n', kCommand);
        // New is offered when there is something to discard: a songlist file or any song.
        active = n && (s.hasSonglistFile || !s.empty);
        break;
    case kOpen:
        key('o', kCommand | kShift);
        break;
    case kOpenAutoSaved:
        key('r', kCommand);
        active = n && s.lastSonglistExists;
        break;
    case kSave:
        key('s', kCommand);
        // Save and Save As ignore the normal state; having songs is enough.
        active = !s.empty;
        break;
    case kSaveAs:
        key('s', kCommand | kShift);
        active = !s.empty;
        break;
    case kAdd:
        key('o', kCommand);
        break;
    case kOpenFolder:
        key('o', kOption);
        break;
    case kRemoveSongs:
        key(juce::KeyPress::deleteKey);
        key(juce::KeyPress::backspaceKey);
        active = s.selected && n;
        break;
    case kCropSongs:
        active = s.selected && n;
        break;
    case kUndo:
        key('z', kCommand);
        active = s.canUndo && n;
        break;
    case kRedo:
        key('z', kCommand | kShift);
        active = s.canRedo && n;
        break;
    case kDivide:
        key('d', kCommand);
        // Divide, Combine and Channel Link rely only on the host's own checks, not on the normal
        // state.
        active = s.canDivide;
        break;
    case kCombine:
        key('j', kCommand);
        active = s.canCombine;
        break;
    case kChannelLink:
        key('l', kCommand);
        active = s.canLink;
        break;
    case kSelectPicture:
    case kRemovePicture:
        active = n && !s.empty;
        break;
    case kPlayPause:
        key(juce::KeyPress::spaceKey);
        active = n && !s.empty;
        break;
    case kStop:
        active = s.stoppable && n;
        break;
    case kPlayFrom:
        key('f');
        active = s.paused && n;
        break;
    case kPlayTo:
        key('t');
        active = s.paused && n;
        break;
    case kNextSong:
        key(juce::KeyPress::rightKey, kCommand);
        active = n && !s.empty && !s.atLast;
        break;
    case kPreviousSong:
        key(juce::KeyPress::leftKey, kCommand);
        active = n && !s.empty && !s.atFirst;
        break;
    case kSkip:
        key(juce::KeyPress::rightKey);
        break;
    case kRewind:
        key(juce::KeyPress::leftKey);
        break;
    case kSkip1ms:
        key(juce::KeyPress::rightKey, kShift);
        break;
    case kRewind1ms:
        key(juce::KeyPress::leftKey, kShift);
        break;
    case kSkip1s:
        key(juce::KeyPress::rightKey, kOption);
        break;
    case kRewind1s:
        key(juce::KeyPress::leftKey, kOption);
        break;
    case kUsersGuide:
    case kAbout:
        // Help items do not depend on the host at all.
        active = true;
        break;
    default:
        break;
    }
    result.setActive(active);
}

void ActionManager::fillFamilyInfo(int id, const HostState& s, juce::ApplicationCommandInfo& result) const
{
    if (id >= kFirstRecent && id < kFirstRecent + kNumRecent)
    {
        // " : %2d" pads the number: the first recent entry reads "... :  1", the tenth "... : 10".
        const juce::String name =
            Text("Menu_Item_OpenRecent") + juce::String::formatted(" : %2d", id - kFirstRecent + 1);
        // Family items are hidden from the key editor, so none gets a keypress.
        result.setInfo(name, name, Text("Menu_Name_File"), Info::hiddenFromKeyEditor);
        result.setActive(s.normal);
        return;
    }
    const bool peak = id >= kFirstPeakHold && id < kFirstPeakHold + kNumHoldTimes;
    const bool clip = id >= kFirstClipHold && id < kFirstClipHold + kNumHoldTimes;
    // Ids outside every family leave result as the caller passed it.
    if (!peak && !clip)
        return;
    // The same hold-time table serves both families; the offset into it picks the entry.
    const int hold = kHoldTimeMilliseconds[id - (peak ? kFirstPeakHold : kFirstClipHold)];
    const juce::String name = holdTimeText(hold);
    result.setInfo(name, name, Text("Menu_Name_View"), Info::hiddenFromKeyEditor);
    result.setActive(true);
    // Ticks the item whose time equals the host's current hold setting, giving one tick per family
    // at most.
    result.setTicked(hold == (peak ? s.peakHoldMs : s.clipHoldMs));
}

juce::String ActionManager::holdTimeText(int milliseconds)
{
    // A negative hold time means hold forever and is shown as the infinity symbol.
    if (milliseconds < 0)
        return Text("Symbol_Infinity");
    // 1500 ms gives " 1.5 " followed by the unit; the width 4 right-aligns times below 10 s.
    return juce::String::formatted("%4.1f ", milliseconds * 0.001) + Text("Unit_Second");
}

// ---------------------------------------------------------------------------
// Performing the commands

bool ActionManager::perform(const InvocationInfo& info)
{
    VX_ASSERT_MESSAGE_THREAD();
    // The same id ranges as getCommandInfo decide which handler runs.
    if (info.commandID >= kNew && info.commandID <= kLastCommand)
        return performCommand(info);
    return performFamily(info.commandID);
}

bool ActionManager::performCommand(const InvocationInfo& info)
{
    const int id = info.commandID;
    // The help commands run even without a host.
    if (id == kUsersGuide)
    {
        Help();
        return true;
    }
    if (id == kAbout)
    {
        CVXAboutWindow::show(m_parent.getComponent());
        return true;
    }
    if (m_host == nullptr)
        return false;
    CVXHost& host = *m_host;
    CommandManager* commands = CommandManager::GetInstance();
    // Only a key press reports key up and down separately; menu and other invocations arrive once.
    const bool byKey = info.invocationMethod == InvocationInfo::fromKeyPress;
    switch (id)
    {
    case kNew:
        performNew();
        return true;
    case kOpen:
        host.OpenProject(juce::File(), true);
        return true;
    case kOpenAutoSaved:
        host.OpenLastProject();
        return true;
    case kSave:
        host.SaveProject(false);
        return true;
    case kSaveAs:
        host.SaveProject(true);
        return true;
    case kAdd:
        return performAdd();
    case kOpenFolder:
        return performOpenFolder();
    case kRemoveSongs:
        return push(std::make_unique<RemoveSongAction>(host, host.GetSelection()), true,
                    CommandManager::transactionName("Action_RemoveSongs"));
    case kCropSongs:
        return performCropSongs();
    case kUndo:
        return commands != nullptr && commands->undo();
    case kRedo:
        return commands != nullptr && commands->redo();
    case kDivide:
        return push(std::make_unique<DivideSongAction>(host, host.GetCurPlayTrack(host.GetMode()),
                                                       host.GetPlayer()->GetCurTimeSecond()),
                    true, CommandManager::transactionName("Action_Divide"));
    case kCombine:
        return performCombine();
    case kChannelLink:
        return performChannelLink();
    case kSelectPicture:
        return performChangePicture();
    case kRemovePicture:
        return performRemovePicture();
    case kPlayPause:
        // With key up and down callbacks, only the press toggles; the release arrives as a second
        // call and is ignored.
        if (!byKey || info.isKeyDown)
            PlayPause(host);
        return true;
    case kStop:
        Stop(host);
        return true;
    case kPlayFrom:
        FromPlay(host);
        return true;
    case kPlayTo:
        ToPlay(host);
        return true;
    case kNextSong:
        Next(host);
        return true;
    case kPreviousSong:
        Back(host);
        return true;
    case kSkip:
    case kRewind:
        // A key release, or any invocation that is not a key-down, returns to normal speed; a
        // key-down starts the cue or step.
        if (!info.isKeyDown)
            SpeedNormal(host);
        else if (id == kSkip)
            Skip(host);
        else
            Rwd(host);
        // Remembered so emulateKeyUp can end a cue whose release never arrives.
        m_cueKeyDown = info.isKeyDown;
        return true;
    case kSkip1ms:
        ShortSkip(host);
        return true;
    case kRewind1ms:
        ShortRwd(host);
        return true;
    case kSkip1s:
        LongSkip(host);
        return true;
    case kRewind1s:
        LongRwd(host);
        return true;
    default:
        // Ids without a handler are reported as handled.
        return true;
    }
}

bool ActionManager::performFamily(int id)
{
    if (m_host == nullptr)
        return false;
    if (id >= kFirstRecent && id < kFirstRecent + kNumRecent)
    {
        const juce::StringArray& recent = m_host->GetRecentSonglists();
        const int i = id - kFirstRecent;
        // An index beyond the current recent list, which can shrink after the menu was built,
        // fails rather than opening.
        return i < recent.size() && m_host->OpenProject(juce::File(recent[i]), true);
    }
    if (id >= kFirstPeakHold && id < kFirstPeakHold + kNumHoldTimes)
    {
        m_host->SetPeakHoldLevelMs(kHoldTimeMilliseconds[id - kFirstPeakHold]);
        return true;
    }
    if (id >= kFirstClipHold && id < kFirstClipHold + kNumHoldTimes)
    {
        m_host->SetPeakHoldClipMs(kHoldTimeMilliseconds[id - kFirstClipHold]);
        return true;
    }
    return false;
}

bool ActionManager::push(std::unique_ptr<juce::UndoableAction> action, bool newTransaction,
                         const juce::String& name)
{
    CommandManager* commands = CommandManager::GetInstance();
    // Without a command manager no edit is made, and the caller sees false.
    if (commands == nullptr)
        return false;
    // newTransaction false adds the action to the open transaction, so several pushes undo as one
    // step.
    return commands->stackActionInUndoList(std::move(action), newTransaction, name);
}

void ActionManager::reregisterCueCommands(juce::ApplicationCommandManager& commands)
{
    // Their key up and down flag follows the paused state, so they are registered again with
    // freshly computed info when that changes.
    for (int id : {kSkip, kRewind})
    {
        commands.removeCommand(id);
        juce::ApplicationCommandInfo info(id);
        getCommandInfo(id, info);
        commands.registerCommand(info);
    }
}

void ActionManager::addBlocker(ActionBlocker* blocker)
{
    // Null and repeated blockers are ignored; removeBlocker drops every copy.
    if (blocker != nullptr)
        m_blockers.addIfNotAlreadyThere(blocker);
}

void ActionManager::removeBlocker(ActionBlocker* blocker)
{
    m_blockers.removeAllInstancesOf(blocker);
}

void ActionManager::emulateKeyUp()
{
    // Only when a cue key was last seen down, and only in host mode 0.
    if (m_cueKeyDown && m_host != nullptr && m_host->GetMode() == 0)
        SpeedNormal(*m_host);
}

void ActionManager::resetKeyStatus()
{
    juce::Component* parent = m_parent.getComponent();
    if (parent == nullptr)
        return;
    // Asks the system for the modifier keys now down; the key mappings then
    // ask it about each key they think is down.
    juce::ModifierKeys::getCurrentModifiersRealtime();
    // Lets the mappings send key-up callbacks for keys released while the window had no focus.
    if (CommandManager* commands = CommandManager::GetInstance())
        commands->getKeyMappings()->keyStateChanged(false, parent);
}

// ---------------------------------------------------------------------------
// The File and Edit operations

bool ActionManager::performNew()
{
    // Returns true even when nothing was done, so the command counts as handled.
    if (m_host == nullptr || !m_host->isReadyToOpen())
        return true;
    // Indices 0 to count - 1, every song.
    std::vector<int> all(static_cast<size_t>(m_host->GetNumSongs()));
    std::iota(all.begin(), all.end(), 0);
    // Removed in one pass, so that listeners hear of it once; the records go.
    m_host->RemoveTracks(all);
    // The host no longer names a songlist file, and the undo history of the old list is cleared
    // with it.
    m_host->SetVXSLPath(juce::File());
    if (CommandManager* commands = CommandManager::GetInstance())
    {
        commands->clearUndoHistory();
        commands->clearNumTransactions();
    }
    return true;
}

bool ActionManager::performAdd()
{
    juce::StringArray paths;
    // A cancelled dialog is not a failure.
    if (m_host == nullptr || !DialogManager::browseToOpen(paths, DialogManager::kAudioFiles))
        return true;
    // A single songlist file chosen while the list is empty opens as the project instead of being
    // added as audio.
    if (paths.size() == 1 && paths[0].endsWithIgnoreCase(SonglistFile::kExtension) &&
        m_host->GetNumSongs() == 0)
        return m_host->OpenProject(juce::File(paths[0]), true);
    return push(std::make_unique<AddSongAction>(*m_host, paths, AddSongAction::kAppend,
                                                AddSongThreadWithProgressWindow::runWithWindow),
                true, CommandManager::transactionName("Action_AddAudioFiles"));
}

bool ActionManager::performOpenFolder()
{
    juce::StringArray paths;
    if (m_host == nullptr || !DialogManager::browseToOpen(paths, DialogManager::kFolder))
        return true;
    return push(std::make_unique<AddSongAction>(*m_host, paths, AddSongAction::kAppend,
                                                AddSongThreadWithProgressWindow::runWithWindow),
                true, CommandManager::transactionName("Action_OpenFolder"));
}

bool ActionManager::performCropSongs()
{
    if (m_host == nullptr)
        return false;
    const juce::SparseSet<int> unselected = complementOf(m_host->GetSelection(), m_host->GetNumSongs());
    // With every song selected there is nothing to crop: no edit, no undo
    // step and no modified mark.
    if (unselected.isEmpty())
        return true;
    // Starts the transaction that the removal then joins, so the crop undoes as one step with the
    // selection restored. This push's result is not checked.
    push(std::make_unique<SelectionRetriever>(*m_host, false), true,
         CommandManager::transactionName("Menu_Item_CropSongs"));
    return push(std::make_unique<RemoveSongAction>(*m_host, unselected), false, {});
}

bool ActionManager::performCombine()
{
    if (m_host == nullptr || !m_host->CanCombine())
        return false;
    return push(std::make_unique<CombineSongAction>(*m_host, m_host->GetSelection()), true,
                CommandManager::transactionName("Action_Combine"));
}

bool ActionManager::performChannelLink()
{
    if (m_host == nullptr || !m_host->CanLink())
        return false;
    // The selection in ascending order. Pairs are taken two by two, and an odd last song is left
    // out.
    const std::vector<int> selected = CZJESparseSet::valuesOf(m_host->GetSelection());
    push(std::make_unique<SelectionRetriever>(*m_host, false), true,
         CommandManager::transactionName("Action_ChannelLink"));
    // Each link makes two songs one, so the later pairs move up by one per
    // link made.
    juce::SparseSet<int> linked;
    bool allLinked = true;
    int offset = 0;
    // Selected {2, 5, 7, 9}: linking (2, 5) leaves offset -1, so the second pair is taken as (6,
    // 8). linked becomes {2, 6}.
    for (size_t k = 0; k + 1 < selected.size(); k += 2)
    {
        const int first = selected[k] + offset;
        const int second = selected[k + 1] + offset;
        juce::SparseSet<int> pair;
        pair.addRange({first, first + 1});
        pair.addRange({second, second + 1});
        if (push(std::make_unique<ChannelLinkAction>(*m_host, pair), false, {}))
        {
            linked.addRange({first, first + 1});
            --offset;
        }
        else
        {
            // A failed link leaves the offset as it was, since no songs merged.
            allLinked = false;
        }
    }
    // Afterwards only the songs made by successful links are selected.
    m_host->SetSelectedSongs(linked, false);
    return allLinked;
}

bool ActionManager::performChangePicture()
{
    if (m_host == nullptr)
        return false;
    // Taken before the dialog, so the picture goes to the song that was current when the command
    // ran.
    const int song = m_host->GetCurPlayTrack(m_host->GetMode());
    juce::String path;
    if (!DialogManager::browseToOpen(path, DialogManager::kPictureFile))
        return true;
    return push(std::make_unique<ChangePictureAction>(*m_host, song, path), true,
                CommandManager::transactionName("Action_Change", "ChangeTarget_AttachedPicture"));
}

bool ActionManager::performRemovePicture()
{
    if (m_host == nullptr)
        return false;
    return push(std::make_unique<ChangePictureAction>(*m_host, m_host->GetCurPlayTrack(m_host->GetMode()),
                                                      juce::String()),
                true, CommandManager::transactionName("Action_RemovePicture"));
}

// ---------------------------------------------------------------------------
// Transport

void PlayPause(CVXHost& host)
{
    if (!transportFree(host) || host.GetNumSongs() == 0)
        return;
    // Toggles between playing and paused; from stopped this starts playing.
    host.SetPlayerStatus(isPlaying(host) ? CVXHost::kStatusPaused : CVXHost::kStatusPlaying);
}

void Stop(CVXHost& host)
{
    if (!transportFree(host) || host.GetNumSongs() == 0)
        return;
    // The host's status changes before the player itself is stopped.
    host.SetPlayerStatus(CVXHost::kStatusStopped);
    host.GetPlayer()->Stop();
}

void FromPlay(CVXHost& host)
{
    // Only from a paused player; ToPlay below uses the same rule with status 2.
    if (transportFree(host) && host.GetPlayerStatus() == CVXHost::kStatusPaused)
        host.SetFromToPlayStatus(1);
}

void ToPlay(CVXHost& host)
{
    if (transportFree(host) && host.GetPlayerStatus() == CVXHost::kStatusPaused)
        host.SetFromToPlayStatus(2);
}

void Next(CVXHost& host)
{
    if (transportFree(host))
        host.SkipNext(false);
}

void Back(CVXHost& host)
{
    if (!transportFree(host))
        return;
    // Within the first 0.8 s of a song, back goes to the previous song;
    // later (or at the first song) to the start of this one.
    if (host.GetPlayer()->GetCurTimeSecond() < 0.8 && host.SkipBack(false))
        return;
    // Reached after the first 0.8 s, or when SkipBack fails: at 0.5 s with a previous song, that
    // song plays; at 2 s, the current song restarts.
    host.GetPlayer()->SetCurPositionPercent(0.0);
}

void Skip(CVXHost& host)
{
    if (!transportFree(host))
        return;
    // While not playing, each press steps by 0.5. While playing, the player switches to speed
    // status 1 once, and repeats change nothing.
    if (!isPlaying(host))
        host.SkipByWheel(0.5, false);
    else if (host.GetPlayerSpeedStatus() != 1)
        host.SetPlayerSpeedStatus(1);
}

void Rwd(CVXHost& host)
{
    if (!transportFree(host))
        return;
    // A forward cue in progress is not turned into a backward one.
    if (!isPlaying(host))
        host.SkipByWheel(-0.5, false);
    else if (host.GetPlayerSpeedStatus() != 1)
        host.SetPlayerSpeedStatus(2);
}

void ShortSkip(CVXHost& host)
{
    stepWhileNotPlaying(host, 0.01);
}

void ShortRwd(CVXHost& host)
{
    stepWhileNotPlaying(host, -0.01);
}

void LongSkip(CVXHost& host)
{
    stepWhileNotPlaying(host, 10.0);
}

void LongRwd(CVXHost& host)
{
    stepWhileNotPlaying(host, -10.0);
}

void SpeedNormal(CVXHost& host)
{
    // A play-from or play-to run keeps its own speed.
    if (host.GetFromToPlayStatus() != 0)
        return;
    // Also reached from key-state callbacks.
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    // When the message thread cannot be locked, for instance because this thread was asked to
    // exit, the speed is left as it is.
    if (!lock.lockWasGained())
        return;
    host.SetPlayerSpeedStatus(0);
}

// Defines a parameterless overload of each transport function that acts on the host singleton, if
// one exists.
#define VX_ON_HOST_INSTANCE(function)                                                                        \
    void function()                                                                                          \
    {                                                                                                        \
        if (CVXHost* host = hostInstance())                                                                  \
            function(*host);                                                                                 \
    }
VX_ON_HOST_INSTANCE(PlayPause)
VX_ON_HOST_INSTANCE(Stop)
VX_ON_HOST_INSTANCE(FromPlay)
VX_ON_HOST_INSTANCE(ToPlay)
VX_ON_HOST_INSTANCE(Next)
VX_ON_HOST_INSTANCE(Back)
VX_ON_HOST_INSTANCE(Skip)
VX_ON_HOST_INSTANCE(Rwd)
VX_ON_HOST_INSTANCE(ShortSkip)
VX_ON_HOST_INSTANCE(ShortRwd)
VX_ON_HOST_INSTANCE(LongSkip)
VX_ON_HOST_INSTANCE(LongRwd)
VX_ON_HOST_INSTANCE(SpeedNormal)
#undef VX_ON_HOST_INSTANCE

// ---------------------------------------------------------------------------
// The user's guide

juce::File usersGuideFile()
{
    juce::StringArray languages;
    CLinuxUtil::GetUserLanguages(languages);
    // Only the most preferred language decides: "ja" first selects the Japanese guide, anything
    // else the English one. Both are looked up directly in the resource root, not a language
    // folder.
    const bool japanese = !languages.isEmpty() && languages[0] == "ja";
    return CZJEResourceFolder::GetDefaultRoot().getChildFile(japanese ? "Users Guide(J).pdf"
                                                                      : "Users Guide.pdf");
}

void setDocumentOpener(DocumentOpener opener)
{
    installedOpener() = std::move(opener);
}

void openDocument(const juce::File& file, std::function<void(const juce::String&)> onEnded)
{
    // An installed opener replaces the desktop one entirely.
    const DocumentOpener& opener = installedOpener();
    if (!opener)
    {
        runDesktopOpener(file, std::move(onEnded));
        return;
    }
    // The installed opener runs at once. Its result text reaches onEnded later through the message
    // queue, and an empty text counts as success.
    const juce::String failure = opener(file);
    if (onEnded)
        juce::MessageManager::callAsync([onEnded = std::move(onEnded), failure] { onEnded(failure); });
}

void Help()
{
    const juce::File guide = usersGuideFile();
    // Checked before opening, so a missing guide gets its own message rather than the opener's
    // failure text.
    if (!guide.existsAsFile())
    {
        // Told from the queue, as the opener's outcome is: the menu closes
        // first.
        juce::MessageManager::callAsync(
            []
            {
                DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                              Text("Common_ErrorDialogTitle"),
                                              Text("Other_UsersGuideNotFound"));
            });
        return;
    }
    // Success is silent; only a non-empty failure text warns the user.
    openDocument(guide,
                 [](const juce::String& failure)
                 {
                     if (failure.isNotEmpty())
                         warnCannotOpenUsersGuide(failure);
                 });
}
} // namespace Vextal
