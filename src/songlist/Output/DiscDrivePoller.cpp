/*
 * Has the burner look at its medium on the drive worker, at most one look at a time, and reports
 * each answer that differs from the last to onChange; each start replaces the run token that
 * answers must still find alive.
 */
#include "src/songlist/Output/DiscDrivePoller.h"

#include "common/disc/CAudioDiscBurnBase.h"
#include "library/util/CCheckUtil.h"

namespace Vextal
{
DiscDrivePoller::DiscDrivePoller(Burner burner, Look look, OnChange onChange, int intervalMs)
    : m_burner(std::move(burner)), m_look(std::move(look)), m_onChange(std::move(onChange)),
      m_intervalMs(intervalMs)
{
}

DiscDrivePoller::~DiscDrivePoller()
{
    stop();
}

void DiscDrivePoller::start()
{
    VX_ASSERT_MESSAGE_THREAD();
    if (isTimerRunning())
        return;
    // A fresh token: answers to looks asked for by an earlier run find theirs expired and are
    // dropped.
    m_run = std::make_shared<bool>(true);
    m_bLookOut = false;
    m_bSeen = false;
    startTimer(m_intervalMs);
}

void DiscDrivePoller::stop()
{
    VX_ASSERT_MESSAGE_THREAD();
    stopTimer();
    m_run.reset();
    m_bLookOut = false;
}

void DiscDrivePoller::timerCallback()
{
    CAudioDiscBurnBase* burner = m_burner();
    // A look is still out, so this tick is skipped.
    if (m_bLookOut || burner == nullptr)
        return;
    m_bLookOut = true;
    auto seen = std::make_shared<Observation>();
    // seen is shared by both callbacks, so it outlives this tick.
    burner->DoLater([look = m_look, burner, seen] { *seen = look(*burner); },
                    [this, run = std::weak_ptr<bool>(m_run), seen]
                    {
                        if (!run.expired())
                            answered(*seen);
                    });
}

void DiscDrivePoller::answered(const Observation& seen)
{
    m_bLookOut = false;
    // The first answer of a run is always reported; later ones only when they differ.
    if (m_bSeen && seen == m_seen)
        return;
    m_seen = seen;
    m_bSeen = true;
    m_onChange(seen);
}
} // namespace Vextal
