/*
 * Shows a preferences tab where the audio driver type, device, output pair, sample rate and buffer
 * size are picked from combo boxes, each change going to CVXAudioDeviceManager. After every
 * change, and on each device-manager notice, refresh rebuilds the boxes from the manager's state
 * rather than from what was clicked, so they show what the manager actually accepted. initialize
 * and ok call WritePreferences, and cancel calls ReadPreferences. Most boxes use item id index +
 * 1. The device box instead offsets its ids so that index -1 selects the "--" item.
 */
#include "src/jucer_components/AudioPreferenceTab.h"

#include "common/dsp/CAudioFilePlayer.h"
#include "library/vextal_juce/CZJEText.h"
#include "src/CVXLookAndFeel.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/VXUtil.h"

#include <cmath>

namespace Vextal
{
namespace
{
constexpr float kAudioCaptionFontHeight = 15.0f;
// The device box's item of "no device"; devices follow from kFirstDeviceId.
constexpr int kNoDeviceId = 1;
// The same sum maps the manager's index -1 (no device) onto kNoDeviceId, so refresh needs no
// special case for it.
constexpr int kFirstDeviceId = 2;

using CZJEText::Text;

// Gives a caption its localized text and plain black style. The look-and-feel font is applied
// last, so it overrides the plain font whenever the singleton exists.
void SetupAudioCaption(juce::Label& label, const char* key)
{
    label.setText(Text(key), juce::dontSendNotification);
    label.setFont(juce::Font(kAudioCaptionFontHeight, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    if (const CVXLookAndFeel* look = CZJESingleton<CVXLookAndFeel>::GetInstance())
        look->applyLocalUIFontToLabel(label);
}

juce::String BufferSizeText(int size)
{
    // For example, 512 gives "512 " followed by the localized samples word.
    return juce::String(size) + " " + Text("Pref_Samples");
}
} // namespace

AudioPreferenceTab::AudioPreferenceTab(CVXAudioDeviceManager& devices, CVXHost& host)
    : m_devices(devices), m_host(host), m_look(&m_driverType, CVXLookAndFeel::kFontLocalUI)
{
    SetupAudioCaption(m_driverTypeCaption, "Pref_DriverType");
    SetupAudioCaption(m_deviceCaption, "Pref_DriverName");
    SetupAudioCaption(m_channelsCaption, "Pref_Channels");
    SetupAudioCaption(m_sampleRateCaption, "Pref_SampleRate");
    SetupAudioCaption(m_bufferSizeCaption, "Pref_BufferSize");
    SetupAudioCaption(m_latency, "Pref_Latency");
    // The latency label shares the caption style but sits flush right.
    m_latency.setJustificationType(juce::Justification::centredRight);
    m_controlPanel.setButtonText(Text("Pref_ControlPanel"));
    m_controlPanel.addListener(this);

    for (juce::ComboBox* box : {&m_driverType, &m_device, &m_outputPair, &m_sampleRate, &m_bufferSize})
    {
        box->setEditableText(false);
        box->setJustificationType(juce::Justification::centredLeft);
        box->setTextWhenNothingSelected({});
        box->setTextWhenNoChoicesAvailable(TRANS("(no choices)"));
        // Every box draws through m_look; the destructor detaches it again.
        box->setLookAndFeel(&m_look);
        box->addListener(this);
    }
    const juce::StringArray types = m_devices.GetDriverTypeNames();
    // JUCE combo ids must be non-zero, so id i + 1 stands for driver type i, and comboBoxChanged
    // subtracts the 1 back.
    for (int i = 0; i < types.size(); ++i)
        m_driverType.addItem(types[i], i + 1);

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &m_driverTypeCaption, &m_driverType, &m_deviceCaption, &m_controlPanel, &m_device,
             &m_channelsCaption, &m_outputPair, &m_sampleRateCaption, &m_sampleRate, &m_bufferSizeCaption,
             &m_bufferSize, &m_latency})
        addAndMakeVisible(c);

    // Registered only after the boxes exist, because every notice calls refresh.
    m_devices.AddListener(this);
    setSize(kWidth, kHeight);
}

AudioPreferenceTab::~AudioPreferenceTab()
{
    m_devices.RemoveListener(this);
    // Detach m_look from each box before the members are destroyed, so that no box is left
    // pointing at it.
    for (juce::ComboBox* box : {&m_driverType, &m_device, &m_outputPair, &m_sampleRate, &m_bufferSize})
        box->setLookAndFeel(nullptr);
}

double AudioPreferenceTab::chooseRate(const juce::Array<double>& offered, double preferred)
{
    // An empty list means there is nothing to choose from, so the preferred rate passes through
    // unchanged.
    if (offered.isEmpty() || offered.contains(preferred))
        return preferred;
    double best = offered.getFirst();
    // Keeps the nearest rate, and the earlier one on a tie. For example, offered {44100, 96000}
    // with preferred 48000 gives 44100, since 3900 < 48000.
    for (const double rate : offered)
        if (std::abs(rate - preferred) < std::abs(best - preferred))
            best = rate;
    return best;
}

juce::String AudioPreferenceTab::latencyText(int bufferSize, double rate)
{
    // For example, 512 samples at 48000 Hz give 10.666… ms, shown as "10.7 ms". A rate of zero or
    // less shows 0.0 rather than dividing by it.
    const double ms = rate > 0.0 ? static_cast<double>(bufferSize) / rate * 1000.0 : 0.0;
    return Text("Pref_Latency") + juce::String::formatted(" : %.1f ms", ms);
}

void AudioPreferenceTab::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void AudioPreferenceTab::resized()
{
    m_driverTypeCaption.setBounds(8, 8, 150, 24);
    m_driverType.setBounds(8, 32, 272, 24);
    m_deviceCaption.setBounds(8, 64, 150, 24);
    m_controlPanel.setBounds(144, 64, 136, 24);
    m_device.setBounds(8, 88, 272, 24);
    m_channelsCaption.setBounds(8, 120, 272, 24);
    m_outputPair.setBounds(8, 144, 272, 24);
    // The rate and buffer captions hold "サンプリング周波数" at their font.
    m_sampleRateCaption.setBounds(8, 184, 148, 24);
    m_sampleRate.setBounds(160, 184, 120, 24);
    m_bufferSizeCaption.setBounds(8, 216, 148, 24);
    m_bufferSize.setBounds(160, 216, 120, 24);
    m_latency.setBounds(8, 248, 272, 16);
}

//==============================================================================
void AudioPreferenceTab::initialize()
{
    // Runs before the first refresh; cancel later undoes edits with ReadPreferences.
    m_devices.WritePreferences();
    refresh(false);
}

void AudioPreferenceTab::ok()
{
    m_devices.WritePreferences();
    // A device that is already running is left as it is. Otherwise it is restarted, and a
    // non-empty result (an error text) stops playback without showing the text.
    if (deviceRuns())
        return;
    if (m_devices.Restart().isNotEmpty())
        stopPlayer();
}

void AudioPreferenceTab::cancel()
{
    // If the restored settings leave no device running, playback is stopped so the host status
    // does not claim it is playing.
    m_devices.ReadPreferences();
    if (!deviceRuns())
        stopPlayer();
}

bool AudioPreferenceTab::deviceRuns() const
{
    return m_devices.GetCurrentDevice() != nullptr && m_devices.IsRunning();
}

void AudioPreferenceTab::stopPlayer()
{
    m_host.SetPlayerStatus(CVXHost::kStatusStopped);
    if (CAudioFilePlayerPcmOutput* player = m_host.GetPlayer())
        player->Stop();
}

void AudioPreferenceTab::reportError(const juce::String& error)
{
    // An empty text means the call succeeded, so no dialog appears.
    if (error.isEmpty())
        return;
    DBG("Audio device: " << error);
    DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon, Text("Common_ErrorDialogTitle"),
                                  Text("Pref_DeviceError"), {}, error);
}

juce::Array<double> AudioPreferenceTab::openDeviceRates() const
{
    // With no open device the list is empty, which leaves the rate box without items.
    if (juce::AudioIODevice* device = m_devices.GetCurrentDevice())
        return device->getAvailableSampleRates();
    return {};
}

//==============================================================================
void AudioPreferenceTab::buttonClicked(juce::Button* button)
{
    if (button == &m_controlPanel)
        m_devices.ShowControlPanel();
}

void AudioPreferenceTab::comboBoxChanged(juce::ComboBox* box)
{
    // Holds id - 1 for every box except the device box, which works out its own index from
    // kFirstDeviceId.
    const int index = box->getSelectedId() - 1;
    if (box == &m_driverType)
    {
        m_devices.SetCurDriverType(index);
    }
    else if (box == &m_device)
    {
        // The "--" item gives -1, and the preferred rate is then passed without asking for device
        // rates.
        const int deviceIndex = box->getSelectedId() - kFirstDeviceId;
        const double rate = deviceIndex < 0
                                ? kPreferredRate
                                : chooseRate(m_devices.GetDeviceSampleRates(deviceIndex), kPreferredRate);
        reportError(m_devices.Open(deviceIndex, rate, 0, 0));
    }
    else if (box == &m_sampleRate)
    {
        const juce::Array<double> rates = openDeviceRates();
        // An index outside the open device's rate list sends 0.0 to ChangeSampleRate.
        const double rate = juce::isPositiveAndBelow(index, rates.size()) ? rates[index] : 0.0;
        reportError(m_devices.ChangeSampleRate(rate));
    }
    else if (box == &m_bufferSize)
    {
        const juce::Array<int> sizes = m_devices.GetCurrentDeviceAvailableBufferSize();
        reportError(
            m_devices.ChangeBufferSize(juce::isPositiveAndBelow(index, sizes.size()) ? sizes[index] : 0));
    }
    else if (box == &m_outputPair)
    {
        reportError(m_devices.ChangeOutputPair(index));
    }
    // Always rebuilds from the manager, even after an error, so the boxes fall back to the values
    // that took effect.
    refresh(false);
}

void AudioPreferenceTab::OnVXAudioDeviceDriverTypeChanged(CVXAudioDeviceManager*, int)
{
    refresh(true);
}

void AudioPreferenceTab::OnVXAudioDeviceCurDeviceChanged(CVXAudioDeviceManager*, int)
{
    refresh(false);
}

void AudioPreferenceTab::OnVXAudioDeviceAboutToStart(CVXAudioDeviceManager*, double, int)
{
    refresh(false);
}

//==============================================================================
void AudioPreferenceTab::refresh(bool rebuildDeviceList)
{
    // Kept so that a change of driver type can be detected after the type box is updated.
    const int previousType = m_driverType.getSelectedId();
    m_driverType.setSelectedId(m_devices.GetDriverType() + 1, juce::dontSendNotification);
    const int current = m_devices.GetCurDeviceIndex();
    // The device list is rebuilt only when asked, when the driver type changed, or when it has
    // never been filled. Otherwise the items stay and only the selection moves.
    if (rebuildDeviceList || previousType != m_driverType.getSelectedId() || m_device.getNumItems() == 0)
    {
        m_device.clear(juce::dontSendNotification);
        m_device.addItem("--", kNoDeviceId);
        const juce::StringArray names = m_devices.GetDeviceNames();
        for (int i = 0; i < names.size(); ++i)
            m_device.addItem(names[i], i + kFirstDeviceId);
    }
    // An index of -1 gives id 1, the "--" item.
    m_device.setSelectedId(current + kFirstDeviceId, juce::dontSendNotification);
    m_controlPanel.setVisible(m_devices.HasControlPanel());
    refreshParameterItems();
    refreshParameters();
}

void AudioPreferenceTab::refreshParameterItems()
{
    m_sampleRate.clear(juce::dontSendNotification);
    const juce::Array<double> rates = openDeviceRates();
    for (int i = 0; i < rates.size(); ++i)
        m_sampleRate.addItem(convertSampleRateToString(rates[i], true), i + 1);

    m_bufferSize.clear(juce::dontSendNotification);
    const juce::Array<int> sizes = m_devices.GetCurrentDeviceAvailableBufferSize();
    for (int i = 0; i < sizes.size(); ++i)
        m_bufferSize.addItem(BufferSizeText(sizes[i]), i + 1);

    m_outputPair.clear(juce::dontSendNotification);
    const juce::StringArray pairs = m_devices.GetOutputPairNames();
    for (int i = 0; i < pairs.size(); ++i)
        m_outputPair.addItem(pairs[i], i + 1);

    // A negative device index disables the parameter boxes and hides the latency; the buffer box
    // also needs at least one size to pick from.
    const bool chosen = m_devices.GetCurDeviceIndex() >= 0;
    m_sampleRate.setEnabled(chosen);
    m_bufferSize.setEnabled(chosen && !sizes.isEmpty());
    m_outputPair.setEnabled(chosen);
    m_latency.setVisible(chosen);
}

void AudioPreferenceTab::refreshParameters()
{
    if (m_devices.GetCurDeviceIndex() < 0)
    {
        // With no device chosen the boxes show blank text instead of a stale selection.
        for (juce::ComboBox* box : {&m_sampleRate, &m_bufferSize, &m_outputPair})
            box->setText({}, juce::dontSendNotification);
        return;
    }
    juce::AudioIODevice* device = m_devices.GetCurrentDevice();
    // With an index chosen but no device object, the preferred rate and a zero buffer are shown,
    // which makes the latency read 0.0 ms.
    const double rate = device != nullptr ? device->getCurrentSampleRate() : kPreferredRate;
    const int buffer = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    // setText instead of setSelectedId, so the current value shows even when it is not one of the
    // listed items.
    m_sampleRate.setText(convertSampleRateToString(rate, true), juce::dontSendNotification);
    m_bufferSize.setText(BufferSizeText(buffer), juce::dontSendNotification);
    m_latency.setText(latencyText(buffer, rate), juce::dontSendNotification);
    // Output pair ids follow the same index + 1 rule as the other boxes.
    m_outputPair.setSelectedId(m_devices.GetOutputPair() + 1, juce::dontSendNotification);
}
} // namespace Vextal
