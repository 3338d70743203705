#include "src/AddSongThreadWithProgressWindow.h"

#include "library/util/CThread.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/NativeDocumentWindow.h"
#include "src/songlist/TrackInfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace Vextal
{
// The worker's run on a thread of its own, with the stop, progress and status
// it reports kept here: the thread may outlive the window that started it.
class AddSongWorkThread : public CThread, private AddSongWorker::Feedback
{
public:
    explicit AddSongWorkThread(std::shared_ptr<AddSongWorker> worker) : m_worker(std::move(worker)) {}
    ~AddSongWorkThread() override { StopThread(-1); }

    // Starts the worker's thread, or runs the worker here when no thread
    // can be made.
    void start()
    {
        if (!StartThread(0))
            Run();
    }
    // Any thread: the worker stops before its next record.
    void requestStop() { m_stop.store(true, std::memory_order_release); }
    // Waits up to ms (-1: without end) for the worker's end; true once it
    // has ended.
    bool waitForEnd(int ms) { return m_ended.wait(ms); }
    double getProgress() const { return m_progress.load(std::memory_order_relaxed); }
    juce::String getStatus()
    {
        const std::lock_guard<std::mutex> lock(m_statusLock);
        return m_status;
    }

private:
    void Run() override
    {
        m_worker->run(*this);
        m_ended.signal();
    }
    bool shouldStop() override { return m_stop.load(std::memory_order_acquire) || ThreadShouldExit(); }
    void setProgress(double progress) override { m_progress.store(progress, std::memory_order_relaxed); }
    void setStatusMessage(const juce::String& text) override
    {
        const std::lock_guard<std::mutex> lock(m_statusLock);
        m_status = text;
    }

    std::shared_ptr<AddSongWorker> m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_progress{0.0};
    std::mutex m_statusLock;
    juce::String m_status;
    juce::WaitableEvent m_ended{true};
};

namespace
{
constexpr int kCancelTimeOutMs = 1000;
// How often the window's thread passes the worker's progress and status on
// and looks for a cancel.
constexpr int kPassOnMs = 20;

// The main windows (the only document windows) take no input while songs are
// added.
void SetMainWindowsEnabled(bool enabled)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<NativeDocumentWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            window->setEnabled(enabled);
}

// The worker threads that cancels left ending their last reading, kept until
// they have ended; those still running when the program exits are waited
// for (the application ends its process before, see CVXApp).
class CancelledWork
{
public:
    static CancelledWork& get()
    {
        static CancelledWork all;
        return all;
    }

    void keep(std::shared_ptr<AddSongWorkThread> work)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        letEndedGo();
        m_works.push_back(std::move(work));
    }

    // False when a thread is still running after timeoutMs (-1: waits
    // without end); the threads that have ended are joined and let go.
    bool waitForAll(int timeoutMs)
    {
        std::vector<std::shared_ptr<AddSongWorkThread>> works;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            works = m_works;
        }
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        bool ended = true;
        for (const auto& work : works)
        {
            const int spent = static_cast<int>(juce::Time::getMillisecondCounter() - start);
            ended = ended && work->waitForEnd(timeoutMs < 0 ? -1 : std::max(0, timeoutMs - spent));
        }
        const std::lock_guard<std::mutex> lock(m_lock);
        letEndedGo();
        return ended;
    }

private:
    CancelledWork() = default;
    ~CancelledWork() { waitForAll(-1); }

    // Under the lock.
    void letEndedGo()
    {
        m_works.erase(std::remove_if(m_works.begin(), m_works.end(),
                                     [](const std::shared_ptr<AddSongWorkThread>& work)
                                     { return work->waitForEnd(0); }),
                      m_works.end());
    }

    std::mutex m_lock;
    std::vector<std::shared_ptr<AddSongWorkThread>> m_works;
};
} // namespace

AddSongThreadWithProgressWindow::AddSongThreadWithProgressWindow(const juce::StringArray& paths)
    : AddSongThreadWithProgressWindow(std::make_shared<AddSongWorker>(paths))
{
}

AddSongThreadWithProgressWindow::AddSongThreadWithProgressWindow(std::shared_ptr<AddSongWorker> worker)
    : ThreadWithCustomProgressWindow(CZJEResource::GetText("Songlist_AddAudioFiles"), true, true,
                                     kCancelTimeOutMs, CZJEResource::GetText("Button_Cancel")),
      m_worker(std::move(worker)), m_work(std::make_shared<AddSongWorkThread>(m_worker))
{
    // Nameless: the window would write a custom component's name above it.
    m_label.setSize(284, 15);
    m_label.setJustificationType(juce::Justification::centredLeft);
}

AddSongThreadWithProgressWindow::~AddSongThreadWithProgressWindow()
{
    // The window's thread must be gone before the members it uses. It reads
    // nothing itself unless no thread could be made for the worker (see
    // AddSongWorkThread::start), so it ends within a pass of its loop.
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void AddSongThreadWithProgressWindow::runWithWindow(const std::shared_ptr<AddSongWorker>& worker)
{
    SetMainWindowsEnabled(false);
    {
        AddSongThreadWithProgressWindow window(worker);
        window.runThread(juce::Thread::Priority::normal);
    }
    worker->deliverFinishedSongs();
    SetMainWindowsEnabled(true);
}

bool AddSongThreadWithProgressWindow::waitForCancelledWork(int timeoutMs)
{
    return CancelledWork::get().waitForAll(timeoutMs);
}

void AddSongThreadWithProgressWindow::createCustomComponents(juce::Array<juce::Component*>& components)
{
    components.add(&m_label);
}

void AddSongThreadWithProgressWindow::updateCustomComponents()
{
    m_label.setText(m_worker->getCurrentFileName(), juce::dontSendNotification);
    m_worker->deliverFinishedSongs();
}

void AddSongThreadWithProgressWindow::run()
{
    m_work->start();
    for (;;)
    {
        const bool ended = m_work->waitForEnd(kPassOnMs);
        setProgress(m_work->getProgress());
        setStatusMessage(m_work->getStatus());
        if (ended)
            return;
        if (threadShouldExit())
            break;
    }
    // Cancelled: the worker adds nothing more, and its thread ends by itself
    // once its reading returns.
    m_work->requestStop();
    CancelledWork::get().keep(m_work);
}
} // namespace Vextal
