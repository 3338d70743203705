/*
 * Keeps the one open audio output device over the platform's device types. Construction scans
 * ALSA, JACK when it can be created, and the null type into one list of unique names, each tied to
 * its type and that type's own device name. Open closes the current device and opens one by name;
 * when that fails it falls back to the previous settings, then the platform default, then the null
 * device. Preferences store the device, rate, buffer size and output pair: ReadPreferences reopens
 * from them and WritePreferences saves them. A watchdog timer, armed when a device starts,
 * restarts a device that stops playing while marked running. m_deviceLock guards device state, and
 * m_processorLock guards the processor against the audio callback.
 */
#include "src/songlist/CVXAudioDeviceManager.h"

#include "library/util/linux/CEnvironment.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXPreferences.h"
#include "src/songlist/linux/CJackAudioIODeviceType.h"
#include "src/songlist/linux/CNullAudioIODeviceType.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace
{
// SetExcludedDeviceTextSource and MakeDefaultSetup both take this lock.
std::mutex& ExcludedTextSourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty until a source is set; MakeDefaultSetup then reads the resource text instead.
std::function<juce::String()>& ExcludedTextSource()
{
    static std::function<juce::String()> source;
    return source;
}

constexpr double kDefaultSampleRate = 44100.0;
// The buffer size of the settings fallen back on when no device was open.
constexpr int kFallbackBufferSize = 2048;

bool IsPowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, so it is zero only for a single bit: 512 & 511 is 0,
    // but 384 & 383 is 256.
    return n > 0 && (n & (n - 1)) == 0;
}

// The buffer size asked for when none is stored: larger at higher rates, so a
// block lasts about as long at every rate.
int DefaultBufferSizeForRate(double rate)
{
    // For example, 44100 gives 1024, 96000 gives 2048 and 192000 gives 4096.
    if (rate >= 176400.0)
        return 4096;
    if (rate >= 88200.0)
        return 2048;
    return 1024;
}

// The smallest offered size at least wanted; the largest when every offered
// size is smaller.
int ChooseOfferedBufferSize(int wanted, const juce::Array<int>& offered)
{
    // above stays 0 until some size reaches wanted. With wanted 1000 and offered {256, 512, 1024,
    // 2048} the result is 1024; with wanted 8192 it is 2048. An empty list gives 0, and the caller
    // checks for emptiness first.
    int above = 0;
    int largest = 0;
    for (const int size : offered)
    {
        if (size >= wanted && (above == 0 || size < above))
            above = size;
        largest = std::max(largest, size);
    }
    return above != 0 ? above : largest;
}

// The buffer size that keeps a block's duration roughly constant across a rate
// change: the rates fall into three bands (up to 96 kHz with 48 kHz and below
// as the base, 88.2 to 96 kHz, 176.4 kHz and above), and each band up doubles
// the size, each band down halves it.
int ScaleBufferSizeForRate(double currentRate, double newRate, int size)
{
    // For example, going from 44100 to 96000 with 1024 gives 2048, and going from 192000 to 48000
    // with 4096 gives 1024. Halving truncates, so an odd size loses its remainder.
    if (currentRate < 88200.0)
    {
        if (newRate <= 48000.0)
            return size;
        if (newRate <= 96000.0)
            return size * 2;
        return size * 4;
    }
    if (currentRate < 176400.0)
    {
        if (newRate < 88200.0)
            return size / 2;
        if (newRate <= 96000.0)
            return size;
        return size * 2;
    }
    if (newRate >= 176400.0)
        return size;
    if (newRate >= 88200.0)
        return size / 2;
    return size / 4;
}

// A whole rate is written without decimals ("44100"); any other in the
// shortest text that reads back as the same number.
juce::String RateToText(double rate)
{
    // The 1e15 bound keeps the cast inside int64 and exact. 44100.0 becomes "44100", while 44100.5
    // goes through to_chars' shortest round-trip form.
    if (std::isfinite(rate) && rate == std::floor(rate) && std::fabs(rate) < 1.0e15)
        return juce::String(static_cast<juce::int64>(rate));
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), rate);
    // When to_chars fails, the rate is stored as the default text.
    if (result.ec != std::errc())
        return juce::String(static_cast<juce::int64>(kDefaultSampleRate));
    return juce::String(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The rate a stored text names; 44100 for an empty text or one that is not a
// positive number.
double TextToRate(const juce::String& text)
{
    // from_chars skips no whitespace, so the text is trimmed first. The whole text must be
    // consumed: "48000x", "-1", "0", "inf" and "nan" all fall back to 44100.
    const std::string s = text.trim().toStdString();
    if (s.empty())
        return kDefaultSampleRate;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value) ||
        value <= 0.0)
        return kDefaultSampleRate;
    return value;
}
} // namespace

//==============================================================================
void CVXAudioDeviceManager::SetExcludedDeviceTextSource(std::function<juce::String()> source)
{
    // MakeDefaultSetup copies the source under this lock and calls it outside the lock, so a slow
    // source never holds the mutex.
    const std::lock_guard<std::mutex> lock(ExcludedTextSourceMutex());
    ExcludedTextSource() = std::move(source);
}

juce::StringArray CVXAudioDeviceManager::DefaultExcludedDeviceNames()
{
    // Names are matched exactly against each device type's device names in BuildDeviceList.
    return {
        "Discard all samples (playback) or generate zero samples (capture)",
        "JACK Audio Connection Kit",
        "Rate Converter Plugin Using Libav/FFmpeg Library",
        "Rate Converter Plugin Using Samplerate Library",
        "Rate Converter Plugin Using Speex Resampler",
        "Plugin using Speex DSP (resample, agc, denoise, echo, dereverb)",
        "Plugin for channel upmix (4,6,8)",
        "Plugin for channel downmix (stereo) with a simple spacialization",
        "Open Sound System",
    };
}

juce::StringArray CVXAudioDeviceManager::SplitDeviceNameLines(const juce::String& text)
{
    juce::StringArray lines;
    // Splitting is on "\n" only; a trailing "\r" is then dropped, so CRLF text gives the same
    // names. "a\r\n\r\nb" gives "a" and "b". Lines of only spaces are kept.
    lines.addTokens(text, "\n", "");
    for (juce::String& line : lines)
        if (line.endsWithChar('\r'))
            line = line.dropLastCharacters(1);
    lines.removeEmptyStrings(false);
    return lines;
}

CVXAudioDeviceManager::Setup CVXAudioDeviceManager::MakeDefaultSetup()
{
    Setup setup;
    // Order matters: BuildDeviceList takes the first type that lists any device as the platform
    // type, so ALSA wins whenever it lists one. The null type goes last.
    if (juce::AudioIODeviceType* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        setup.deviceTypes.emplace_back(alsa);
    if (std::unique_ptr<CJackAudioIODeviceType> jack = CJackAudioIODeviceType::Create())
        setup.deviceTypes.push_back(std::move(jack));
    auto nullType = std::make_unique<CNullAudioIODeviceType>();
    // For tests of the whole application on machines without sound hardware:
    // the null output keeps its first minute and writes it to this file.
    if (const std::optional<juce::File> capture = CEnvironment::AbsolutePath(kNullCaptureVariable))
    {
        nullType->GetControl()->SetCaptureCapacity(kNullCaptureSeconds * 48000);
        nullType->GetControl()->SetCaptureFile(*capture);
    }
    setup.deviceTypes.push_back(std::move(nullType));

    // The source is copied under the lock and called after it is released.
    std::function<juce::String()> source;
    {
        const std::lock_guard<std::mutex> lock(ExcludedTextSourceMutex());
        source = ExcludedTextSource();
    }
    const juce::String text = source ? source() : CZJEResource::GetText(kExcludedDeviceKey);
    // Empty text, whether from the source or the resource, gives the built-in list. Otherwise the
    // text replaces that list entirely, one name per line.
    setup.excludedDeviceNames = text.isEmpty() ? DefaultExcludedDeviceNames() : SplitDeviceNameLines(text);
    return setup;
}

CVXAudioDeviceManager::CVXAudioDeviceManager() : CVXAudioDeviceManager(MakeDefaultSetup()) {}

CVXAudioDeviceManager::CVXAudioDeviceManager(Setup setup)
{
    // Null types are skipped. Order is kept, because each DeviceEntry's typeIndex is a position in
    // m_deviceTypes.
    for (std::unique_ptr<juce::AudioIODeviceType>& type : setup.deviceTypes)
        if (type != nullptr)
            m_deviceTypes.push_back(std::move(type));
    BuildDeviceList(setup.excludedDeviceNames);
}

CVXAudioDeviceManager::~CVXAudioDeviceManager()
{
    // The device is stopped and closed before the watchdog stops and any queued stop notice is
    // dropped. The types that created the device are released last.
    Close();
    stopTimer();
    m_stoppedNotice.cancelPendingUpdate();
    m_deviceTypes.clear();
}

void CVXAudioDeviceManager::BuildDeviceList(const juce::StringArray& excluded)
{
    for (size_t t = 0; t < m_deviceTypes.size(); ++t)
    {
        juce::AudioIODeviceType& type = *m_deviceTypes[t];
        const int typeIndex = static_cast<int>(t);
        type.scanForDevices();

        juce::String firstListed;
        for (const juce::String& name : type.getDeviceNames(false))
        {
            // Empty and excluded names are never listed.
            if (name.isEmpty() || excluded.contains(name))
                continue;
            juce::String listed = name;
            // A name already listed by an earlier type gets that type's name in brackets. If that
            // name is taken too, the device is dropped. m_platformDeviceNames[i] always pairs with
            // m_platformDeviceEntries[i].
            if (m_platformDeviceNames.contains(listed))
                listed = name + " (" + type.getTypeName() + ")";
            if (m_platformDeviceNames.contains(listed))
                continue;
            m_platformDeviceNames.add(listed);
            m_platformDeviceEntries.push_back({typeIndex, name});
            if (firstListed.isEmpty())
                firstListed = listed;
        }

        // A type that lists nothing can become neither the platform type nor the source of the
        // null device.
        if (firstListed.isEmpty())
            continue;
        if (m_platformTypeIndex < 0)
            m_platformTypeIndex = typeIndex;
        if (m_nullDeviceName.isEmpty() && type.getTypeName() == CNullAudioIODeviceType::kTypeName)
            m_nullDeviceName = firstListed;
    }
    // When no type lists a device, the first type is still the platform type, so
    // GetDriverTypeNames names one.
    if (m_platformTypeIndex < 0 && !m_deviceTypes.empty())
        m_platformTypeIndex = 0;

    // The platform type's own default device when it is listed, else its first.
    if (m_platformTypeIndex >= 0)
    {
        juce::AudioIODeviceType& type = *m_deviceTypes[static_cast<size_t>(m_platformTypeIndex)];
        // An out-of-range default index makes JUCE's StringArray return an empty string, and then
        // no entry matches.
        const juce::String preferred = type.getDeviceNames(false)[type.getDefaultDeviceIndex(false)];
        for (size_t i = 0; i < m_platformDeviceEntries.size(); ++i)
        {
            const DeviceEntry& entry = m_platformDeviceEntries[i];
            if (entry.typeIndex != m_platformTypeIndex)
                continue;
            // The first entry of the platform type is taken until the preferred one is found. With
            // entries A, B (preferred) and C the default is B; if the preferred device was
            // excluded, it is A. The stored name is the listed one, bracketed suffix included.
            if (m_defaultDeviceName.isEmpty() || entry.typeDeviceName == preferred)
                m_defaultDeviceName = m_platformDeviceNames[static_cast<int>(i)];
            if (entry.typeDeviceName == preferred)
                break;
        }
    }
}

//==============================================================================
juce::String CVXAudioDeviceManager::ReadPreferences()
{
    // Without preferences, the default device opens at 44100, with buffer size 0 (chosen from the
    // rate) on pair 0.
    juce::String name;
    double rate = kDefaultSampleRate;
    int bufferSize = 0;
    int pair = 0;
    if (CVXPreferences* prefs = CZfcSingleton<CVXPreferences>::GetInstance())
    {
        // The stored driver type is read for completeness; there is one type.
        juce::ignoreUnused(prefs->ReadInteger(kDriverTypeKey, 0));
        name = prefs->ReadString(kDeviceKey).value_or(juce::String());
        rate = TextToRate(prefs->ReadString(kSampleRateKey).value_or(juce::String()));
        bufferSize = prefs->ReadInteger(kBufferSizeKey, 0);
        pair = prefs->ReadInteger(kChannelIndexKey, 0);
    }

    const juce::ScopedLock sl(m_deviceLock);
    if (name.isNotEmpty())
    {
        // When the open device already has exactly the stored settings, nothing is reopened and
        // the empty result means success.
        if (m_device != nullptr && m_device->getCurrentBufferSizeSamples() == bufferSize &&
            m_device->getCurrentSampleRate() == rate && m_outputPair == pair && GetCurDeviceName() == name)
            return {};
    }
    else
    {
        name = m_defaultDeviceName;
    }

    // retry lets a failed stored device fall back, so start-up still ends with some device open
    // when one can be.
    const juce::String result = Open(name, rate, pair, bufferSize, true);
    if (result.isEmpty())
        StartDevice();
    return result;
}

void CVXAudioDeviceManager::WritePreferences()
{
    CVXPreferences* prefs = CZfcSingleton<CVXPreferences>::GetInstance();
    if (prefs == nullptr)
        return;

    const juce::ScopedLock sl(m_deviceLock);
    // The driver type is written even on the last-resort device.
    prefs->WriteInteger(kDriverTypeKey, m_driverType);
    // The null device opened in place of every other keeps the stored device:
    // the user's own device is tried again at the next start.
    if (!m_onLastResortDevice)
    {
        // With no device open an empty name is stored, which ReadPreferences turns into the
        // default device.
        prefs->WriteString(kDeviceKey, m_device != nullptr ? GetCurDeviceName() : juce::String());
        prefs->WriteString(kSampleRateKey, RateToText(m_device != nullptr ? m_device->getCurrentSampleRate()
                                                                          : kDefaultSampleRate));
        prefs->WriteInteger(kBufferSizeKey,
                            m_device != nullptr ? m_device->getCurrentBufferSizeSamples() : 0);
        prefs->WriteInteger(kChannelIndexKey, m_outputPair);
    }
    prefs->Synchronize();
}

//==============================================================================
juce::String CVXAudioDeviceManager::Open(const juce::String& name, double rate, int outputPair,
                                         int bufferSize, bool retry)
{
    const juce::ScopedLock sl(m_deviceLock);

    // These are the settings fallen back on when no device was open.
    Settings fallback{m_defaultDeviceName, kDefaultSampleRate, 0, kFallbackBufferSize};
    if (m_device != nullptr)
    {
        // The pair comes from the first active output channel: channel 4 gives pair 2. With no
        // active channel, m_outputPair is used.
        const int firstChannel = m_device->getActiveOutputChannels().findNextSetBit(0);
        fallback.name = GetCurDeviceName();
        fallback.rate = m_device->getCurrentSampleRate();
        fallback.pair = firstChannel >= 0 ? firstChannel / 2 : m_outputPair;
        fallback.bufferSize = m_device->getCurrentBufferSizeSamples();
    }
    // Read before Close, which clears the flag.
    const bool wasLastResort = m_onLastResortDevice;

    Close();

    const Settings requested{name, rate, outputPair, bufferSize};
    const juce::String result = OpenClosed(requested);
    DBG("Audio device \"" << name << "\": " << (result.isEmpty() ? juce::String("opened") : result));
    // The requested device's error is returned even when a fall-back then opens, so the caller
    // learns that its own choice failed.
    if (result.isEmpty() || m_device != nullptr || !retry)
        return result;

    // The previous device with its settings (or the platform's default device
    // when none was open), then the platform's default device, then the null
    // device; settings already tried are skipped.
    const Settings candidates[] = {
        fallback,
        {m_defaultDeviceName, kDefaultSampleRate, 0, kFallbackBufferSize},
        {m_nullDeviceName, kDefaultSampleRate, 0, kFallbackBufferSize},
    };
    // Each candidate equal to one already tried is skipped. With no device open, the previous
    // settings equal the default candidate, so that candidate is tried once.
    std::vector<Settings> tried{requested};
    for (size_t i = 0; i < std::size(candidates) && m_device == nullptr; ++i)
    {
        const Settings& candidate = candidates[i];
        if (candidate.name.isEmpty() || std::find(tried.begin(), tried.end(), candidate) != tried.end())
            continue;
        tried.push_back(candidate);
        const juce::String fallbackResult = OpenClosed(candidate);
        DBG("Audio device \"" << candidate.name << "\" (fall-back): "
                              << (fallbackResult.isEmpty() ? juce::String("opened") : fallbackResult));
        if (m_device != nullptr)
            m_onLastResortDevice = (i == 0 && wasLastResort) || (i == 2 && candidate.name != fallback.name);
    }
    return result;
}

juce::String CVXAudioDeviceManager::Open(int deviceIndex, double rate, int outputPair, int bufferSize)
{
    // A negative index only closes and reports success.
    if (deviceIndex < 0)
    {
        Close();
        return {};
    }
    // An index past the list gives an empty name, which OpenClosed reports as not found before the
    // fall-backs.
    return Open(GetDeviceNames()[deviceIndex], rate, outputPair, bufferSize, true);
}

juce::String CVXAudioDeviceManager::OpenClosed(const Settings& settings)
{
    // Cleared on every attempt; only Open sets it again, for a fall-back.
    m_onLastResortDevice = false;

    const int index = GetDeviceNames().indexOf(settings.name);
    // The list index is also the index into m_platformDeviceEntries. Any driver type but 0 has no
    // entries, so it is reported as not found.
    if (index < 0 || m_driverType != 0 || static_cast<size_t>(index) >= m_platformDeviceEntries.size())
        return kErrorDeviceNotFound;

    const DeviceEntry& entry = m_platformDeviceEntries[static_cast<size_t>(index)];
    juce::AudioIODeviceType& type = *m_deviceTypes[static_cast<size_t>(entry.typeIndex)];
    m_device.reset(type.createDevice(entry.typeDeviceName, {}));
    if (m_device == nullptr)
        return kErrorCannotCreate;
    const juce::String createError = m_device->getLastError();
    if (createError.isNotEmpty())
    {
        m_device.reset();
        Close();
        return createError;
    }

    // Output pair: channels 2 x pair and 2 x pair + 1; a pair the device does
    // not have becomes pair 0.
    const juce::StringArray channelNames = m_device->getOutputChannelNames();
    const int numPairs = channelNames.size() / 2;
    // A negative pair, or one the device lacks, becomes 0. Six outputs give pairs 0 to 2, and five
    // outputs give two pairs, leaving the last channel unused.
    int pair = std::max(settings.pair, 0);
    if (pair >= numPairs)
        pair = 0;
    juce::BigInteger outputs;
    outputs.setBit(2 * pair);
    outputs.setBit(2 * pair + 1);

    // A size below 1 takes the rate's default and is then fitted to the offered sizes. At 48000 a
    // stored 0 asks for 1024; with {256, 2048} offered, 2048 is used.
    int bufferSize = settings.bufferSize >= 1 ? settings.bufferSize : DefaultBufferSizeForRate(settings.rate);
    // The offered sizes are read from the device just created, before it is opened.
    const juce::Array<int> offered = GetCurrentDeviceAvailableBufferSize();
    if (!offered.isEmpty())
        bufferSize = ChooseOfferedBufferSize(bufferSize, offered);

    const juce::String openError = m_device->open({}, outputs, settings.rate, bufferSize);
    if (openError.isNotEmpty())
    {
        m_device.reset();
        return openError;
    }

    // State is updated only once the open has succeeded.
    m_outputPair = pair;
    m_outputPairNames.clearQuick();
    for (int p = 0; p < numPairs; ++p)
        m_outputPairNames.add(channelNames[2 * p] + "/" + channelNames[2 * p + 1]);
    m_deviceIndex = index;
    CallListenersLocked([this](CVXAudioDeviceManagerListener& listener)
                        { listener.OnVXAudioDeviceCurDeviceChanged(this, m_deviceIndex); });
    // The listeners run under the recursive device lock and can close the device; that open then
    // counts as not found.
    if (m_device == nullptr)
        return kErrorDeviceNotFound;
    m_sampleRate = m_device->getCurrentSampleRate();

    // A device that offers no sample rate is closed again.
    if (m_device->getAvailableSampleRates().isEmpty())
    {
        Close();
        return kErrorCannotBeRunning;
    }
    // Starting calls audioDeviceAboutToStart, which marks the device running and arms the
    // watchdog.
    m_device->start(this);
    return {};
}

juce::String CVXAudioDeviceManager::Close()
{
    const juce::ScopedLock sl(m_deviceLock);
    if (m_device == nullptr)
        return {};
    // Stop halts the watchdog and the callbacks before the device closes; listeners are then told
    // index -1.
    Stop();
    m_device->close();
    m_device.reset();
    m_deviceIndex = -1;
    m_sampleRate = 0.0;
    m_onLastResortDevice = false;
    CallListenersLocked([this](CVXAudioDeviceManagerListener& listener)
                        { listener.OnVXAudioDeviceCurDeviceChanged(this, -1); });
    return {};
}

juce::String CVXAudioDeviceManager::Stop()
{
    const juce::ScopedLock sl(m_deviceLock);
    // With m_running false, the watchdog neither restarts the device nor rearms itself.
    stopTimer();
    m_running.store(false);
    if (m_device != nullptr)
        m_device->stop();
    return {};
}

juce::String CVXAudioDeviceManager::Restart()
{
    const juce::ScopedLock sl(m_deviceLock);
    // A device that is playing is left as it is. Otherwise it reopens with its own settings,
    // falling back if needed, and whatever opened is started.
    if (m_device == nullptr)
        return kErrorCannotRestart;
    if (m_device->isPlaying())
        return {};
    const juce::String result = Open(m_deviceIndex, m_device->getCurrentSampleRate(), m_outputPair,
                                     m_device->getCurrentBufferSizeSamples());
    if (result.isEmpty())
        StartDevice();
    return result;
}

void CVXAudioDeviceManager::StartDevice()
{
    const juce::ScopedLock sl(m_deviceLock);
    if (m_device != nullptr)
        m_device->start(this);
}

//==============================================================================
juce::String CVXAudioDeviceManager::ChangeBufferSize(int size)
{
    const juce::ScopedLock sl(m_deviceLock);
    if (m_device == nullptr)
        return kErrorNoDevice;
    // The same size changes nothing. Otherwise the device reopens with its rate and pair kept.
    if (size == m_device->getCurrentBufferSizeSamples())
        return {};
    return Open(m_deviceIndex, m_device->getCurrentSampleRate(), m_outputPair, size);
}

juce::String CVXAudioDeviceManager::ChangeOutputPair(int pair)
{
    const juce::ScopedLock sl(m_deviceLock);
    if (m_device == nullptr)
        return kErrorNoDevice;
    if (pair == m_outputPair)
        return {};
    return Open(m_deviceIndex, m_device->getCurrentSampleRate(), pair,
                m_device->getCurrentBufferSizeSamples());
}

juce::String CVXAudioDeviceManager::ChangeSampleRate(double rate)
{
    const juce::ScopedLock sl(m_deviceLock);
    if (m_device == nullptr)
        return kErrorNoDevice;
    // The buffer is scaled for the new rate: 1024 at 44100 asks for 2048 at 96000, then fits the
    // offered sizes.
    if (rate == m_device->getCurrentSampleRate())
        return {};
    return ChangeRateAndBufferSize(rate, m_device->getCurrentBufferSizeSamples());
}

juce::String CVXAudioDeviceManager::ChangeRateAndBufferSize(double rate, int bufferSize)
{
    if (m_device == nullptr)
        return kErrorNoDevice;
    const double currentRate = m_device->getCurrentSampleRate();
    if (rate == currentRate && bufferSize == m_device->getCurrentBufferSizeSamples())
        return {};
    return Open(m_deviceIndex, rate, m_outputPair, ScaleBufferSizeForRate(currentRate, rate, bufferSize));
}

//==============================================================================
bool CVXAudioDeviceManager::HasControlPanel() const
{
    return m_device != nullptr && m_device->hasControlPanel();
}

void CVXAudioDeviceManager::ShowControlPanel()
{
    if (HasControlPanel())
        m_device->showControlPanel();
}

juce::Array<int> CVXAudioDeviceManager::GetCurrentDeviceAvailableBufferSize() const
{
    juce::Array<int> sizes;
    if (m_device == nullptr)
        return sizes;
    const juce::Array<int> offered = m_device->getAvailableBufferSizes();
    // A device offering exactly one size reports its default size instead. Otherwise only powers
    // of two are kept: {64, 96, 128, 1000} gives {64, 128}.
    if (offered.size() == 1)
    {
        sizes.add(m_device->getDefaultBufferSize());
        return sizes;
    }
    for (const int size : offered)
        if (IsPowerOfTwo(size))
            sizes.add(size);
    return sizes;
}

juce::Array<double> CVXAudioDeviceManager::GetDeviceSampleRates(int deviceIndex)
{
    const juce::ScopedLock sl(m_deviceLock);
    // The open device answers for itself. Any other device is created only to be asked and is
    // released on return. Empty when it cannot be created, reports an error, or the driver type is
    // not 0.
    if (m_device != nullptr && deviceIndex == m_deviceIndex)
        return m_device->getAvailableSampleRates();
    if (m_driverType != 0 || deviceIndex < 0 ||
        static_cast<size_t>(deviceIndex) >= m_platformDeviceEntries.size())
        return {};
    const DeviceEntry& entry = m_platformDeviceEntries[static_cast<size_t>(deviceIndex)];
    const std::unique_ptr<juce::AudioIODevice> device(
        m_deviceTypes[static_cast<size_t>(entry.typeIndex)]->createDevice(entry.typeDeviceName, {}));
    if (device == nullptr || device->getLastError().isNotEmpty())
        return {};
    return device->getAvailableSampleRates();
}

juce::StringArray CVXAudioDeviceManager::GetDriverTypeNames() const
{
    juce::StringArray names;
    if (m_platformTypeIndex >= 0)
        names.add(m_deviceTypes[static_cast<size_t>(m_platformTypeIndex)]->getTypeName());
    return names;
}

const juce::StringArray& CVXAudioDeviceManager::GetDeviceNames() const
{
    // Driver type 1 selects m_asioDeviceNames; any other value selects the platform names.
    return m_driverType == 1 ? m_asioDeviceNames : m_platformDeviceNames;
}

juce::String CVXAudioDeviceManager::GetCurDeviceName() const
{
    // An index out of range gives an empty name.
    return m_device != nullptr ? GetDeviceNames()[m_deviceIndex] : juce::String();
}

//==============================================================================
void CVXAudioDeviceManager::SetProcessor(CVXAudioDeviceManagerProcessor* processor)
{
    const juce::ScopedLock sl(m_processorLock);
    // The audio callback holds this same lock, so the change waits for a running callback and the
    // old processor is not called afterwards.
    m_pProcessor = processor;
}

CVXAudioDeviceManagerProcessor* CVXAudioDeviceManager::GetProcessor() const
{
    const juce::ScopedLock sl(m_processorLock);
    return m_pProcessor;
}

void CVXAudioDeviceManager::audioDeviceIOCallbackWithContext(const float* const* in, int numIn,
                                                             float* const* out, int numOut, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedLock sl(m_processorLock);
    // Nothing is written for a zero block or a missing output array.
    if (numSamples <= 0 || out == nullptr)
        return;

    // The device's buffers hold anything on entry: every output starts silent,
    // so a processor that fills only some of them leaves silence in the rest.
    for (int ch = 0; ch < numOut; ++ch)
        if (out[ch] != nullptr)
            juce::FloatVectorOperations::clear(out[ch], numSamples);

    // The processor plays a stereo pair; a device with fewer outputs stays silent.
    if (m_pProcessor != nullptr && numOut >= 2 && out[0] != nullptr && out[1] != nullptr)
        m_pProcessor->OnVXAudioDeviceIOCallback(in, numIn, out, numOut, numSamples);
}

void CVXAudioDeviceManager::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const juce::ScopedLock sl(m_deviceLock);
    // Each start resets the watchdog's idle count and marks the device running before the
    // listeners hear the rate and buffer size.
    m_idleTicks = 0;
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const int bufferSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    m_running.store(true);
    CallListenersLocked([this, rate, bufferSize](CVXAudioDeviceManagerListener& listener)
                        { listener.OnVXAudioDeviceAboutToStart(this, rate, bufferSize); });
    startTimer(kWatchdogIntervalMs);
}

void CVXAudioDeviceManager::audioDeviceStopped()
{
    // A device may report its stop on a thread of its own (JACK does when its
    // server goes away) while the message thread holds the device lock and
    // waits for that device: the notice is posted to the message thread.
    juce::MessageManager* mm = juce::MessageManager::getInstanceWithoutCreating();
    // With no message manager, or when already on the message thread, the listeners are told at
    // once.
    if (mm != nullptr && !mm->isThisTheMessageThread())
    {
        m_stoppedNotice.triggerAsyncUpdate();
        return;
    }
    NotifyStopped();
}

void CVXAudioDeviceManager::NotifyStopped()
{
    const juce::ScopedLock sl(m_deviceLock);
    CallListenersLocked([this](CVXAudioDeviceManagerListener& listener)
                        { listener.OnVXAudioDeviceStopped(this); });
}

void CVXAudioDeviceManager::timerCallback()
{
    // The timer stops first and rearms only while m_running is set, so after Stop or Close the
    // watchdog ends. After kWatchdogIdleTicks ticks without playing since the last start, the
    // device is restarted.
    stopTimer();
    const juce::ScopedLock sl(m_deviceLock);
    if (m_device != nullptr && m_running.load() && !m_device->isPlaying())
    {
        // Ticks on which the device plays do not reset the count; a start does.
        if (++m_idleTicks >= kWatchdogIdleTicks)
        {
            m_idleTicks = 0;
            // Whatever device the restart leaves open (the same one, or one
            // fallen back on) has started and set m_running; none left clears it.
            Restart();
        }
    }
    // Restart may leave a device running, through its start, or leave none; that decides whether
    // the watchdog continues.
    if (m_running.load())
        startTimer(kWatchdogIntervalMs);
}
