/*
 * Implements the songlist undo stack on top of the framework's UndoManager. Edits go in through
 * stackActionInUndoList. Two identity stacks, m_done and m_undone, track which transaction the
 * history stands on, so isModified can compare it with the saved identity. An undo or redo moves
 * one identity between the stacks, or forgets the history when the framework has emptied its own.
 * Each successful change publishes the modified flag to the host and pushes back a one-shot timer.
 * When the timer fires, the backup is written through the injected callback or, without one,
 * through the host's background backup.
 */
#include "src/songlist/CommandManager.h"

#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXHost.h"

#include <cmath>

namespace
{
// The transaction name follows " : " only when one is given, so with nothing to undo the menu
// shows the bare localized item rather than the item followed by a dangling separator.
juce::String MenuText(const char* key, const juce::String& transaction)
{
    juce::String text = CZJEResource::GetText(key);
    if (transaction.isNotEmpty())
        text << " : " << transaction;
    return text;
}

// A refused undo or redo is signalled with the default look and feel's alert sound.
void Beep()
{
    juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();
}
} // namespace

namespace Vextal
{
namespace
{
// The host finds the songlist's undo stack in the application's instance.
const bool g_undoHistoryInstalled = []
{
    // The lambda looks the instance up at each call, not once during static initialization.
    CVXHost::SetUndoHistorySource([]() -> CVXHostUndoHistory* { return CommandManager::GetInstance(); });
    return true;
}();
} // namespace

// Without a backup callback, timerCallback falls back to the host's background backup.
CommandManager::CommandManager() : CommandManager(CVXHost::GetInstance(), {}) {}

CommandManager::CommandManager(CVXHost& host, std::function<void()> writeBackup)
    : CommandManager(&host, std::move(writeBackup))
{
}

CommandManager::CommandManager(CVXHost* host, std::function<void()> writeBackup)
    : juce::UndoManager(kMaxUnits, kMinTransactions), m_host(host), m_writeBackup(std::move(writeBackup))
{
    VX_ASSERT_MESSAGE_THREAD();
    // At least one backup path must exist, or timerCallback would have nothing to call.
    VX_CHECK(m_host != nullptr || m_writeBackup);
}

CommandManager::~CommandManager()
{
    // A backup still pending is dropped, not written, when the manager goes away.
    stopTimer();
}

void CommandManager::forgetHistoryAsSaved()
{
    // Clearing first turns the current identity into the base state, and clearNumTransactions then
    // records that same state as saved, so the songlist reads as unmodified afterwards.
    clearUndoHistory();
    clearNumTransactions();
}

juce::String CommandManager::transactionName(const char* actionKey, const char* targetKey)
{
    const juce::String text = CZJEResource::GetText(actionKey);
    // Without a target key the action text is used unchanged.
    return targetKey != nullptr ? text.replace("%1", CZJEResource::GetText(targetKey)) : text;
}

bool CommandManager::stackActionInUndoList(juce::UndoableAction* action, bool newTransaction,
                                           const juce::String& name)
{
    // Ownership is taken at once, so the action is deleted on every path, including a null check
    // that fails.
    return stackActionInUndoList(std::unique_ptr<juce::UndoableAction>(action), newTransaction, name);
}

bool CommandManager::stackActionInUndoList(std::unique_ptr<juce::UndoableAction> action, bool newTransaction,
                                           const juce::String& name)
{
    VX_ASSERT_MESSAGE_THREAD();
    if (!VX_CHECK(action != nullptr))
        return false;
    // No backup while the action runs: it may run a modal loop.
    const bool backupPending = isTimerRunning();
    stopTimer();
    if (newTransaction)
    {
        beginNewTransaction(name);
        // A fresh transaction restarts the count, so the first action in it claims a new identity
        // below.
        m_actionsInTransaction = 0;
    }
    else if (name.isNotEmpty())
    {
        setCurrentTransactionName(name);
    }
    // The framework deletes an action whose perform fails.
    if (!juce::UndoManager::perform(action.release()))
    {
        if (backupPending)
            ArmBackupTimer();
        return false;
    }
    // Only the first successful action of a transaction pushes an identity, and later actions
    // share it. Example: with m_nextState 5, the first action pushes 5 and the next pushes
    // nothing, so one undo of that transaction pops 5.
    if (++m_actionsInTransaction == 1)
        m_done.push_back(m_nextState++);
    // A new edit discards the redo branch, so undone identities never become current again.
    m_undone.clear();
    PublishModified();
    ScheduleBackup();
    return true;
}

bool CommandManager::undo()
{
    return Step(true);
}

bool CommandManager::redo()
{
    return Step(false);
}

bool CommandManager::Step(bool back)
{
    VX_ASSERT_MESSAGE_THREAD();
    if (!(back ? juce::UndoManager::undo() : juce::UndoManager::redo()))
    {
        Beep();
        return false;
    }
    // The framework begins a new transaction after every undo or redo.
    m_actionsInTransaction = 0;
    // An undo moves the newest done identity onto the undone stack, and a redo moves it back.
    std::vector<uint64_t>& from = back ? m_done : m_undone;
    std::vector<uint64_t>& to = back ? m_undone : m_done;
    // After a failing step the framework has emptied its history.
    const bool kept = back ? canRedo() : canUndo();
    // Example: with done {3,4} and the history kept, an undo leaves done {3} and undone {4}. The
    // current state becomes 3, so if 3 was saved, the songlist reads as unmodified.
    if (kept && VX_CHECK(!from.empty()))
    {
        to.push_back(from.back());
        from.pop_back();
    }
    else
    {
        // The state gets an identity of its own, one that no earlier saved state can equal.
        ForgetHistory();
    }
    PublishModified();
    ScheduleBackup();
    return true;
}

void CommandManager::ForgetHistory()
{
    m_done.clear();
    m_undone.clear();
    // The new identity is larger than every earlier one, so isModified stays true until
    // clearNumTransactions records it.
    m_baseState = m_nextState++;
}

juce::String CommandManager::getUndoDescription() const
{
    return MenuText("Menu_Item_Undo", canUndo() ? juce::UndoManager::getUndoDescription() : juce::String());
}

juce::String CommandManager::getRedoDescription() const
{
    return MenuText("Menu_Item_Redo", canRedo() ? juce::UndoManager::getRedoDescription() : juce::String());
}

void CommandManager::clearNumTransactions()
{
    VX_ASSERT_MESSAGE_THREAD();
    // The current identity becomes the saved one, and later edits push new identities that differ
    // from it.
    m_savedState = CurrentState();
    PublishModified();
}

void CommandManager::clearUndoHistory()
{
    VX_ASSERT_MESSAGE_THREAD();
    // The identity is read before the stacks are emptied and becomes the base, so clearing the
    // history alone leaves isModified unchanged.
    const uint64_t state = CurrentState();
    juce::UndoManager::clearUndoHistory();
    m_actionsInTransaction = 0;
    m_done.clear();
    m_undone.clear();
    m_baseState = state;
}

bool CommandManager::isModified() const
{
    return CurrentState() != m_savedState;
}

uint64_t CommandManager::CurrentState() const
{
    // With no done transactions the state is the base one: the start, or whatever the last clear
    // or forget left.
    return m_done.empty() ? m_baseState : m_done.back();
}

void CommandManager::PublishModified()
{
    // There is no host to tell when the manager was built around a backup callback alone.
    if (m_host != nullptr)
        m_host->setVXSLChanged(isModified());
}

void CommandManager::ScheduleBackup()
{
    // Each call pushes the due time further out, so a burst of edits yields one backup
    // kBackupDelayMs after the last of them.
    m_backupDue = juce::Time::getMillisecondCounterHiRes() + kBackupDelayMs;
    ArmBackupTimer();
}

void CommandManager::ArmBackupTimer()
{
    const double remaining = m_backupDue - juce::Time::getMillisecondCounterHiRes();
    // Rounds up and never asks for less than 1 ms. Example: 0.2 ms remaining gives 1, and a due
    // time already past also gives 1.
    startTimer(juce::jmax(1, static_cast<int>(std::ceil(remaining))));
}

void CommandManager::timerCallback()
{
    // An early tick re-arms the timer for what is left instead of writing early.
    if (juce::Time::getMillisecondCounterHiRes() < m_backupDue)
    {
        ArmBackupTimer();
        return;
    }
    // One shot: the timer stops before the backup, so it only fires again once another edit
    // schedules one.
    stopTimer();
    if (m_writeBackup)
        m_writeBackup();
    else if (m_host != nullptr)
        m_host->BackupProjectInBackground();
}
} // namespace Vextal
