#include "common/disc/CDiscBurnImp.h"
#include "common/disc/linux/CDiscBurnImpLinux.h"
#include "common/disc/linux/CDiscBurnImpSimulated.h"
#include "library/util/linux/CEnvironment.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace
{
// What the simulated drive holds when it starts: VEXTAL_SIMULATED_DISC set
// to "audio-cd-rw" loads a rewritable disc with audio on it; unset, or any
// other value, a blank CD-R.
CDiscBurnImpSimulated::Loaded LoadedDisc()
{
    const std::optional<juce::String> disc = CEnvironment::Text("VEXTAL_SIMULATED_DISC");
    return disc == juce::String("audio-cd-rw") ? CDiscBurnImpSimulated::Loaded::kAudioCdRw
                                               : CDiscBurnImpSimulated::Loaded::kBlankCdR;
}
} // namespace

std::unique_ptr<CDiscBurnImp> CreateDiscBurnImp()
{
    const std::optional<juce::String> folder = CEnvironment::Text("VEXTAL_SIMULATED_DRIVE");
    if (!folder)
        return std::make_unique<CDiscBurnImpLinux>();
    const juce::File images(*folder);
    images.createDirectory();
    return CDiscBurnImpSimulated::CreateDefault(images.getFullPathName().toWideCharPointer(), LoadedDisc());
}
