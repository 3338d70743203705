#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAudioDiscBurnBase;

namespace Vextal
{
// The disc-burn sheet's watcher of the burner's open drive: every interval it
// has the burner look at the medium on the burner's drive worker
// (CAudioDiscBurnBase::DoLater) and hands what the look saw to the message
// thread when it changed, so the message thread never waits on the drive
// for it. One look is out at a time; the next is asked for at the first tick
// after the last one has answered.
//
// Stopping never waits: stop ends the ticks and drops the answer of a look
// still out. That look runs to its end on the drive worker, where waiting
// for the drive (behind an eject, another look's grab or a disc being
// loaded) holds up only the burner's later drive work; the burner lets its
// worker end when it goes.
//
// Threads. Message thread (start and stop report a call from elsewhere),
// but for the look, which runs on the burner's drive worker and may run
// after stop (and after the watcher has gone): it reaches nothing but the
// burner it is given. onChange is called on the message thread, never after
// stop has returned.
class DiscDrivePoller : private juce::Timer
{
public:
    // What a look saw of the medium.
    struct Observation
    {
        juce::String stateText;
        int discType = -1;
        std::vector<uint32_t> writeSpeedsKbps;
        // Whether the drive writes CD-Text (false while it is closed).
        bool writesCdText = false;

        bool operator==(const Observation& o) const
        {
            return stateText == o.stateText && discType == o.discType &&
                   writeSpeedsKbps == o.writeSpeedsKbps && writesCdText == o.writesCdText;
        }
    };

    // The burner to watch, asked at every tick; null: no look.
    using Burner = std::function<CAudioDiscBurnBase*()>;
    using Look = std::function<Observation(CAudioDiscBurnBase&)>;
    using OnChange = std::function<void(const Observation&)>;

    DiscDrivePoller(Burner burner, Look look, OnChange onChange, int intervalMs);
    ~DiscDrivePoller() override;

    // Starts watching (the first look after one interval); a running watcher
    // is left as it is.
    void start();
    // Ends the watching and drops the answer of a look still out; returns at
    // once.
    void stop();
    bool isPolling() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    // A look of the current run has answered.
    void answered(const Observation& seen);

    const Burner m_burner;
    const Look m_look;
    const OnChange m_onChange;
    const int m_intervalMs;
    // Replaced by every start and dropped by stop: a look's answer reaches
    // only the run that asked for it.
    std::shared_ptr<bool> m_run;
    bool m_bLookOut = false;
    Observation m_seen;
    bool m_bSeen = false;

    JUCE_DECLARE_NON_COPYABLE(DiscDrivePoller)
};
} // namespace Vextal
