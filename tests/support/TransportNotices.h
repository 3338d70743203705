#pragma once

#include "common/dsp/CAudioFileTransport.h"

#include <atomic>

namespace vxtest
{
// Counts what a player tells its listeners: that it stopped (at the song's
// end, or told to) and that it met a read error. Any thread.
class TransportNotices : public CAudioFileTransportListener
{
public:
    void OnAudioFileTransportStopped(CAudioFileTransport*) override { ++stopped; }
    void OnAudioFileTransportErrorOccured(CAudioFileTransport*) override { ++errors; }

    std::atomic<int> stopped{0};
    std::atomic<int> errors{0};
};
} // namespace vxtest
