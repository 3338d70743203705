#include "src/songlist/Output/DiscDrivePoller.h"

#include "tests/support/CheckReports.h"
#include "tests/support/SimulatedBurner.h"
#include "tests/support/StuckWatchdog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using Vextal::DiscDrivePoller;
using Observation = DiscDrivePoller::Observation;

namespace
{
Observation Seen(const char* text, int discType)
{
    Observation seen;
    seen.stateText = text;
    seen.discType = discType;
    return seen;
}

// A watcher over a burner whose looks are let through one at a time by the
// test and answer from a script (its last entry once it has run out); the
// looks run on the burner's drive worker, and what the watcher hands over is
// collected on the message thread.
class DiscDrivePollerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_burner.emplace(
            juce::File(m_folder.Path().string()).getChildFile("images"),
            std::vector<burntest::Drive>{burntest::Drive::CdWriter("W", burntest::Medium::None())});
        m_poller = std::make_unique<DiscDrivePoller>(
            [this] { return m_burner->proxy->GetInstance(); }, [this](CAudioDiscBurnBase&) { return look(); },
            [this](const Observation& seen) { m_handedOver.push_back(seen); }, 1);
    }
    void TearDown() override
    {
        openGate();
        m_poller->stop();
        m_burner.reset();
    }

    Observation look()
    {
        const int n = m_entered++;
        std::unique_lock<std::mutex> lock(m_lock);
        m_gate.wait(lock, [this] { return m_allowed > 0; });
        --m_allowed;
        ++m_left;
        return m_script[std::min(static_cast<size_t>(n), m_script.size() - 1)];
    }
    void allowOneLook()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            ++m_allowed;
        }
        m_gate.notify_all();
    }
    void openGate()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_allowed = 1 << 30;
        }
        m_gate.notify_all();
    }
    // Lets one look through and waits until the watcher has handed over
    // whatever that look found: it asks for its next look only then.
    void runOneLook()
    {
        const int next = m_entered.load() + 1;
        allowOneLook();
        ASSERT_TRUE(uitest::PumpUntil([&] { return m_entered.load() >= next; }, 60000));
    }
    // Waits until the drive worker has run everything asked of it before and
    // its answers have been handled.
    void drainDriveWorker()
    {
        bool done = false;
        m_burner->proxy->GetInstance()->DoLater(nullptr, [&done] { done = true; });
        ASSERT_TRUE(uitest::PumpUntil([&] { return done; }, 60000));
    }

    // The message thread the answers are handed to.
    juce::ScopedJuceInitialiser_GUI m_gui;
    vxtest::TempFolder m_folder;
    std::optional<burntest::SimulatedBurner> m_burner;
    std::vector<Observation> m_script;
    std::vector<Observation> m_handedOver;
    std::atomic<int> m_entered{0};
    std::atomic<int> m_left{0};
    std::mutex m_lock;
    std::condition_variable m_gate;
    int m_allowed = 0;
    std::unique_ptr<DiscDrivePoller> m_poller;
};

// Only a look that differs from the last one is handed over (the first look
// always is, also after a restart), on the message thread; nothing arrives
// after stop.
TEST_F(DiscDrivePollerTest, HandsOverWhatChanged)
{
    const Observation blank = Seen("CD-R (blank)", kDiscTypeCDR);
    Observation slower = blank;
    slower.writeSpeedsKbps = {1764};
    const Observation none = Seen("No disc", kDiscTypeNone);
    m_script = {blank, blank, slower, slower, none, none};
    const std::vector<std::vector<Observation>> expected = {
        {blank}, {blank}, {blank, slower}, {blank, slower}, {blank, slower, none}, {blank, slower, none}};

    EXPECT_FALSE(m_poller->isPolling());
    m_poller->start();
    EXPECT_TRUE(m_poller->isPolling());
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_entered.load() == 1; }));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        runOneLook();
        EXPECT_EQ(m_handedOver, expected[i]);
    }

    openGate();
    m_poller->stop();
    EXPECT_FALSE(m_poller->isPolling());
    const size_t handedOver = m_handedOver.size();
    drainDriveWorker();
    EXPECT_EQ(m_handedOver.size(), handedOver);

    // A restarted watcher hands over its first look, though nothing changed.
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_allowed = 0;
    }
    m_handedOver.clear();
    const int entered = m_entered.load();
    m_poller->start();
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_entered.load() == entered + 1; }));
    runOneLook();
    EXPECT_EQ(m_handedOver, std::vector<Observation>{none});
}

// Stopping never waits for a look, which may be held on the drive for as
// long as the drive takes: stop returns while the look is out, and what that
// look finds (once it ends, its answer posted before the watcher has taken
// it) is never handed over.
TEST_F(DiscDrivePollerTest, StopReturnsWhileALookIsOutAndDropsItsAnswer)
{
    m_script = {Seen("CD-R (blank)", kDiscTypeCDR)};
    m_poller->start();
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_entered.load() == 1; }));
    {
        vxtest::StuckWatchdog watchdog("stop waited for the look", [this] { openGate(); });
        m_poller->stop();
    }
    EXPECT_FALSE(m_poller->isPolling());
    allowOneLook();
    // The look's answer is handled before the drive worker's next one.
    drainDriveWorker();
    EXPECT_EQ(m_left.load(), 1);
    EXPECT_TRUE(m_handedOver.empty());
}

// Starting and stopping belong to the message thread: a call from another
// thread is reported.
TEST_F(DiscDrivePollerTest, StartAndStopAreReportedOffTheMessageThread)
{
    const TestSupport::ScopedCheckReports reports;
    std::thread([this] { m_poller->start(); }).join();
    EXPECT_EQ(reports.Count(), 1);
    std::thread([this] { m_poller->stop(); }).join();
    EXPECT_EQ(reports.Count(), 2);
    m_poller->start();
    m_poller->stop();
    EXPECT_EQ(reports.Count(), 2);
}
} // namespace
