/*
 * Runs a worker thread while a modal alert window shows its progress and status. The worker
 * reports through setProgress (an atomic) and setStatusMessage (a string under m_statusLock), and
 * a 100 ms timer on the message thread copies both into the window through showStatus. runThread
 * must be called on the message thread. It builds the window, starts the worker and the timer, and
 * then blocks in the modal loop. The loop ends with 0 when the timer finds the thread finished, or
 * with 1 from the Cancel button; the worker is then signalled and waited for.
 */
#include "src/ThreadWithCustomProgressWindow.h"

#include "library/util/CCheckUtil.h"
#include "src/CustomAlertWindow.h"

ThreadWithCustomProgressWindow::ThreadWithCustomProgressWindow(const juce::String& title, bool hasProgressBar,
                                                               bool hasCancelButton,
                                                               int timeOutMsWhenCancelling,
                                                               const juce::String& cancelButtonText)
    : juce::Thread(title),
      m_alert(std::make_unique<juce::AlertWindow>(title, juce::String(), juce::MessageBoxIconType::NoIcon)),
      m_hasProgressBar(hasProgressBar), m_hasCancelButton(hasCancelButton),
      m_timeOutMs(timeOutMsWhenCancelling), m_cancelButtonText(cancelButtonText)
{
    // Only the Cancel button ends the loop from the keyboard: Escape without
    // it would read as the worker having ended.
    m_alert->setEscapeKeyCancels(false);
}

ThreadWithCustomProgressWindow::~ThreadWithCustomProgressWindow()
{
    // Stop the timer first so that no timerCallback can touch the alert, then join the worker, and
    // only then destroy the window.
    stopTimer();
    stopWorker();
    m_alert.reset();
}

void ThreadWithCustomProgressWindow::setProgress(double progress)
{
    m_progress.store(progress, std::memory_order_relaxed);
}

void ThreadWithCustomProgressWindow::setStatusMessage(const juce::String& text)
{
    const juce::ScopedLock sl(m_statusLock);
    m_status = text;
}

void ThreadWithCustomProgressWindow::buildAlert()
{
    juce::Array<juce::Component*> components;
    // Subclass components go in first, above the progress bar and the Cancel button.
    createCustomComponents(components);
    for (auto* component : components)
        m_alert->addCustomComponent(component);
    if (m_hasProgressBar)
        m_alert->addProgressBarComponent(m_shownProgress);
    if (m_hasCancelButton)
        m_alert->addButton(m_cancelButtonText, 1, juce::KeyPress(juce::KeyPress::escapeKey));
    m_alert->setDropShadowEnabled(true);
}

void ThreadWithCustomProgressWindow::showStatus()
{
    // m_shownProgress is the value the progress bar reads, so the worker's figure is copied here
    // on the message thread.
    m_shownProgress = m_progress.load(std::memory_order_relaxed);
    juce::String status;
    {
        const juce::ScopedLock sl(m_statusLock);
        status = m_status;
    }
    m_alert->setMessage(Vextal::CustomAlertWindow::wrapMessage(*m_alert, status));
    updateCustomComponents();
}

bool ThreadWithCustomProgressWindow::runThread(juce::Thread::Priority priority)
{
    VX_ASSERT_MESSAGE_THREAD();
    buildAlert();
    startThread(priority);
    startTimer(100);
    showStatus();
    // Blocks until timerCallback exits with 0 or Cancel exits with 1.
    const int result = m_alert->runModalLoop();
    stopTimer();
    stopWorker();
    m_alert->setVisible(false);
    // True only when the worker finished by itself, not when the user cancelled.
    return result == 0;
}

void ThreadWithCustomProgressWindow::timerCallback()
{
    if (!isThreadRunning())
    {
        m_alert->exitModalState(0);
        return;
    }
    showStatus();
}

void ThreadWithCustomProgressWindow::stopWorker()
{
    signalThreadShouldExit();
    // Waits up to m_timeOutMs first, then waits without limit, so the thread has always ended on
    // return.
    if (!waitForThreadToExit(m_timeOutMs))
        waitForThreadToExit(-1);
}
