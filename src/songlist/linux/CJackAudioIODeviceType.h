#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The JACK device type as the device manager lists it: the framework's JACK
// type, asked about its devices only when a JACK server runs.
//
// The framework's scan opens a JACK client, and without a server libjack
// writes five lines of failure ("Cannot connect to server socket", ...) on
// the standard error at every start, which a user who started the
// application from a terminal reads as a fault. This type first asks libjack
// itself whether a server answers, with libjack's messages silenced and
// without letting it start a server (JackNoStartServer); only then does the
// framework's type scan. Opening a JACK device (the user chose JACK) lets
// libjack's messages reach the standard error again, where they tell why
// the device failed. Without libjack no devices are listed.
//
// Message thread only, as the framework's device types are.
class CJackAudioIODeviceType : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    // Over the framework's JACK type; null when the framework has none.
    static std::unique_ptr<CJackAudioIODeviceType> Create();
    explicit CJackAudioIODeviceType(std::unique_ptr<juce::AudioIODeviceType> jack);
    ~CJackAudioIODeviceType() override;

    // Whether a JACK server answers a client; asked with libjack's messages
    // silenced, never starting a server. False without libjack.
    static bool ServerRuns();

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;

    const std::unique_ptr<juce::AudioIODeviceType> m_jack;
    // The last scan found a server, and the framework's type has scanned.
    bool m_scanned = false;

    JUCE_DECLARE_NON_COPYABLE(CJackAudioIODeviceType)
};
