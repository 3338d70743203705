/*
 * Simulates output-only audio devices. CNullAudioIODeviceType lists the devices described by
 * DeviceSpec entries and creates CNullAudioIODevice objects, all sharing one Control that holds
 * per-device error texts and a capture file path under its mutex. open applies an injected error
 * or picks a rate and buffer size from the spec, then sizes the output and capture buffers. start
 * installs the callback and, unless the pump is manual, starts a Clock thread that calls
 * RenderBlock once per block period; Pump calls RenderBlock directly. RenderBlock appends the
 * callback's output to the capture until it is full, and close writes the capture as a WAV file
 * when a path is set.
 */
#include "src/songlist/linux/CNullAudioIODeviceType.h"

#include "library/util/CCheckUtil.h"
#include "library/util/CThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <limits>

namespace
{
// Scheduling priority asked for the clock thread; without the privilege for
// real-time scheduling it keeps the default policy.
constexpr int kClockPriority = 8;
} // namespace

//==============================================================================
void CNullAudioIODeviceType::Control::SetOpenError(const juce::String& deviceName, const juce::String& error)
{
    // An empty error removes the entry rather than storing one, so the device then opens normally.
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (error.isEmpty())
        m_openErrors.erase(deviceName);
    else
        m_openErrors[deviceName] = error;
}

juce::String CNullAudioIODeviceType::Control::GetOpenError(const juce::String& deviceName) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_openErrors.find(deviceName);
    // No entry gives an empty string, which open treats as success.
    return it == m_openErrors.end() ? juce::String() : it->second;
}

void CNullAudioIODeviceType::Control::SetCreateError(const juce::String& deviceName,
                                                     const juce::String& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (error.isEmpty())
        m_createErrors.erase(deviceName);
    else
        m_createErrors[deviceName] = error;
}

juce::String CNullAudioIODeviceType::Control::GetCreateError(const juce::String& deviceName) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_createErrors.find(deviceName);
    // Read only in createDevice, so a change affects devices created afterwards, not existing
    // ones.
    return it == m_createErrors.end() ? juce::String() : it->second;
}

//==============================================================================
CNullAudioIODeviceType::DeviceSpec CNullAudioIODeviceType::DefaultDeviceSpec()
{
    DeviceSpec spec;
    spec.name = kDeviceName;
    spec.numOutputChannels = 4;
    spec.sampleRates = {44100.0, 48000.0, 88200.0, 96000.0};
    spec.bufferSizes = {32, 64, 128, 256, 480, 512, 960, 1024, 2048, 4096, 8192};
    spec.defaultBufferSize = 512;
    return spec;
}

// Delegates to the list constructor with the single default device.
CNullAudioIODeviceType::CNullAudioIODeviceType() : CNullAudioIODeviceType({DefaultDeviceSpec()}) {}

// Every device this type creates shares m_control, so a setting made on it reaches existing and
// later devices alike.
CNullAudioIODeviceType::CNullAudioIODeviceType(std::vector<DeviceSpec> devices, const juce::String& typeName)
    : juce::AudioIODeviceType(typeName), m_devices(std::move(devices)), m_control(std::make_shared<Control>())
{
}

CNullAudioIODeviceType::~CNullAudioIODeviceType() = default;

void CNullAudioIODeviceType::Control::SetCaptureFile(const juce::File& file)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_captureFile = file;
}

juce::File CNullAudioIODeviceType::Control::GetCaptureFile() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_captureFile;
}

juce::StringArray CNullAudioIODeviceType::getDeviceNames(bool wantInputNames) const
{
    // The devices have outputs only, so the list of input names is always empty.
    juce::StringArray names;
    if (!wantInputNames)
        for (const DeviceSpec& spec : m_devices)
            names.add(spec.name);
    return names;
}

int CNullAudioIODeviceType::getDefaultDeviceIndex(bool forInput) const
{
    // The first listed device is the default output; -1 for inputs or when no device is listed.
    return forInput || m_devices.empty() ? -1 : 0;
}

int CNullAudioIODeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    // dynamic_cast rejects devices of other types; the match is by name, so two specs with one
    // name both map to the first index.
    if (asInput || dynamic_cast<CNullAudioIODevice*>(device) == nullptr)
        return -1;
    return getDeviceNames(false).indexOf(device->getName());
}

juce::AudioIODevice* CNullAudioIODeviceType::createDevice(const juce::String& outputDeviceName,
                                                          const juce::String&)
{
    // The input name is ignored. A create error does not refuse the device: it becomes the
    // device's initial last error.
    for (const DeviceSpec& spec : m_devices)
        if (spec.name == outputDeviceName)
            return new CNullAudioIODevice(spec, m_control, getTypeName(),
                                          m_control->GetCreateError(outputDeviceName));
    return nullptr;
}

//==============================================================================
// Calls back once per block at the real rate: each deadline is counted from a
// fixed origin, so waiting never accumulates drift; a block that ends more than
// a period late starts a new origin rather than catching up in a burst.
class CNullAudioIODevice::Clock : public CThread
{
public:
    explicit Clock(CNullAudioIODevice& device) : m_device(device) {}
    ~Clock() override { StopThread(-1); }

protected:
    void Run() override
    {
        // An exception from RunClock is reported through CCheckUtil instead of leaving the thread
        // function.
        try
        {
            m_device.RunClock();
        }
        catch (...)
        {
            CCheckUtil::ReportFailure(__FILE__, __LINE__, "the clock of the null device never throws");
        }
    }

private:
    CNullAudioIODevice& m_device;
};

CNullAudioIODevice::CNullAudioIODevice(const CNullAudioIODeviceType::DeviceSpec& spec,
                                       std::shared_ptr<CNullAudioIODeviceType::Control> control,
                                       const juce::String& typeName, const juce::String& createError)
    : juce::AudioIODevice(spec.name, typeName), m_spec(spec), m_control(std::move(control)),
      m_lastError(createError)
{
}

CNullAudioIODevice::~CNullAudioIODevice()
{
    close();
}

juce::StringArray CNullAudioIODevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < m_spec.numOutputChannels; ++i)
        names.add("Output " + juce::String(i + 1));
    return names;
}

juce::String CNullAudioIODevice::open(const juce::BigInteger&, const juce::BigInteger& outputChannels,
                                      double sampleRate, int bufferSizeSamples)
{
    // Closing first makes a reopen write out and discard the previous session's capture.
    close();

    // The injected open error is checked before rate or size and is kept as the last error.
    m_lastError = m_control->GetOpenError(getName());
    if (m_lastError.isNotEmpty())
        return m_lastError;

    // A rate of zero or less means the first offered rate, or 44100 when the spec lists none; an
    // empty list accepts any rate.
    double rate = sampleRate;
    if (rate <= 0.0)
        rate = m_spec.sampleRates.isEmpty() ? 44100.0 : m_spec.sampleRates.getFirst();
    if (!m_spec.sampleRates.isEmpty() && !m_spec.sampleRates.contains(rate))
    {
        m_lastError = "The sample rate " + juce::String(rate) + " Hz is not supported.";
        return m_lastError;
    }

    // An unoffered size takes the smallest offered size above it, else the largest: with the
    // default list, 300 gives 480 and 10000 gives 8192.
    int size = bufferSizeSamples >= 1 ? bufferSizeSamples : m_spec.defaultBufferSize;
    if (!m_spec.bufferSizes.isEmpty() && !m_spec.bufferSizes.contains(size))
    {
        int above = 0;
        int largest = 0;
        for (const int offered : m_spec.bufferSizes)
        {
            if (offered >= size && (above == 0 || offered < above))
                above = offered;
            largest = juce::jmax(largest, offered);
        }
        size = above != 0 ? above : largest;
    }
    if (size < 1)
        size = 512;

    m_activeOutputs = {};
    m_outputChannels.clear();
    // Only requested channels below numOutputChannels become active; m_outputChannels maps the
    // i-th callback buffer to its device channel.
    for (int ch = 0; ch < m_spec.numOutputChannels; ++ch)
    {
        if (outputChannels[ch])
        {
            m_activeOutputs.setBit(ch);
            m_outputChannels.push_back(ch);
        }
    }

    m_sampleRate = rate;
    m_bufferSize = size;
    // Pointers are gathered once here, so rendering hands them to the callback without allocating.
    m_outputBuffer.setSize(static_cast<int>(m_outputChannels.size()), size);
    m_outputPointers.clear();
    for (int i = 0; i < m_outputBuffer.getNumChannels(); ++i)
        m_outputPointers.push_back(m_outputBuffer.getWritePointer(i));

    {
        // Capture keeps a row for every device channel, so inactive channels stay silent; the
        // render mutex guards it against GetCapture and RenderBlock on other threads.
        const std::lock_guard<std::mutex> lock(m_renderMutex);
        m_capture.setSize(m_spec.numOutputChannels, m_control->GetCaptureCapacity());
        m_capture.clear();
        m_capturedFrames = 0;
    }
    m_blocksDelivered.store(0);
    m_isOpen = true;
    m_control->CountOpen();
    return {};
}

void CNullAudioIODevice::close()
{
    stop();
    // Only an open device writes, so closing after a failed open writes nothing.
    if (m_isOpen)
        WriteCaptureFile();
    m_isOpen = false;
}

void CNullAudioIODevice::WriteCaptureFile()
{
    const juce::File file = m_control->GetCaptureFile();
    if (file == juce::File())
        return;
    const juce::AudioBuffer<float> capture = GetCapture();
    // The old file is deleted first, because createOutputStream appends to an existing file.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    if (out == nullptr)
        return;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        out.get(), m_sampleRate, static_cast<unsigned int>(capture.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return;
    // The writer now owns the stream and deletes it; the writer's destruction at scope end
    // completes the file.
    out.release(); // the writer owns the stream from here
    writer->writeFromAudioSampleBuffer(capture, 0, capture.getNumSamples());
}

void CNullAudioIODevice::start(juce::AudioIODeviceCallback* callback)
{
    // Starting a closed device, or with the installed callback again, does nothing.
    if (!m_isOpen || callback == m_callback.load())
        return;
    if (callback == nullptr)
    {
        stop();
        return;
    }

    // Prepared before it is installed, so no block reaches the callback before
    // audioDeviceAboutToStart.
    callback->audioDeviceAboutToStart(this);
    juce::AudioIODeviceCallback* previous = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_renderMutex);
        // Swapped under the render mutex, so a block in progress finishes with the old callback
        // before the new one is used.
        previous = m_callback.exchange(callback);
    }
    // The clock starts only when no callback ran before; replacing a callback keeps the running
    // clock.
    if (previous == nullptr && !m_control->IsManualPump())
        StartClock();
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

void CNullAudioIODevice::stop()
{
    juce::AudioIODeviceCallback* previous = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_renderMutex);
        // After the swap no new block reaches the old callback, and StopClock ends the thread
        // before audioDeviceStopped is called.
        previous = m_callback.exchange(nullptr);
    }
    StopClock();
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool CNullAudioIODevice::isPlaying()
{
    return m_callback.load() != nullptr && !m_stalled.load();
}

// Returns how many blocks rendered: 0 each time no callback is set or the device is stalled.
int CNullAudioIODevice::Pump(int numBlocks)
{
    int delivered = 0;
    for (int i = 0; i < numBlocks; ++i)
        if (RenderBlock())
            ++delivered;
    return delivered;
}

juce::AudioBuffer<float> CNullAudioIODevice::GetCapture() const
{
    const std::lock_guard<std::mutex> lock(m_renderMutex);
    // Copies only the frames filled so far.
    juce::AudioBuffer<float> copy(m_capture.getNumChannels(), m_capturedFrames);
    for (int ch = 0; ch < m_capture.getNumChannels(); ++ch)
        copy.copyFrom(ch, 0, m_capture, ch, 0, m_capturedFrames);
    return copy;
}

void CNullAudioIODevice::ClearCapture()
{
    const std::lock_guard<std::mutex> lock(m_renderMutex);
    m_capture.clear();
    m_capturedFrames = 0;
}

bool CNullAudioIODevice::RenderBlock()
{
    const std::lock_guard<std::mutex> lock(m_renderMutex);
    juce::AudioIODeviceCallback* callback = m_callback.load();
    if (callback == nullptr || m_stalled.load())
        return false;

    const int numSamples = m_bufferSize;
    const int numOutputs = static_cast<int>(m_outputPointers.size());
    // A NaN fill makes any sample the callback leaves unwritten visible in the capture.
    for (float* output : m_outputPointers)
        juce::FloatVectorOperations::fill(output, std::numeric_limits<float>::quiet_NaN(), numSamples);

    const juce::AudioIODeviceCallbackContext context;
    callback->audioDeviceIOCallbackWithContext(nullptr, 0, m_outputPointers.data(), numOutputs, numSamples,
                                               context);

    // A full capture stops growing while blocks still reach the callback: with room for 1000
    // frames, 900 taken and 512 per block, 100 frames are copied.
    const int frames = juce::jmin(numSamples, m_capture.getNumSamples() - m_capturedFrames);
    if (frames > 0)
    {
        for (int i = 0; i < numOutputs; ++i)
            m_capture.copyFrom(m_outputChannels[static_cast<size_t>(i)], m_capturedFrames,
                               m_outputPointers[i], frames);
        m_capturedFrames += frames;
    }
    ++m_blocksDelivered;
    return true;
}

void CNullAudioIODevice::StartClock()
{
    // Any running clock is stopped first, so at most one thread drives RenderBlock.
    StopClock();
    {
        const std::lock_guard<std::mutex> lock(m_clockMutex);
        m_clockStop = false;
    }
    m_clock = std::make_unique<Clock>(*this);
    // When the thread cannot start, the callback stays installed but gets blocks only through
    // Pump.
    if (!m_clock->StartThread(kClockPriority))
        m_clock.reset();
}

void CNullAudioIODevice::StopClock()
{
    if (m_clock == nullptr)
        return;
    {
        // The flag is set under the clock mutex and notified, so the wait in RunClock wakes at
        // once instead of sleeping until its deadline.
        const std::lock_guard<std::mutex> lock(m_clockMutex);
        m_clockStop = true;
    }
    m_clockWake.notify_all();
    m_clock->StopThread(-1);
    m_clock.reset();
}

void CNullAudioIODevice::RunClock()
{
    using SteadyClock = std::chrono::steady_clock;
    // For example, 512 samples at 48000 Hz give a period of about 10.67 ms.
    const std::chrono::duration<double> period(static_cast<double>(m_bufferSize) / m_sampleRate);

    SteadyClock::time_point origin = SteadyClock::now();
    int64_t block = 0;
    std::unique_lock<std::mutex> lock(m_clockMutex);
    while (!m_clockStop)
    {
        ++block;
        const SteadyClock::time_point deadline =
            origin + std::chrono::duration_cast<SteadyClock::duration>(period * static_cast<double>(block));
        // wait_until returns true only when the predicate holds, meaning a stop was requested; a
        // timeout renders the next block.
        if (m_clockWake.wait_until(lock, deadline, [this] { return m_clockStop; }))
            break;

        // The clock mutex is released while rendering, so StopClock can set the flag meanwhile and
        // the two mutexes are never held together here.
        lock.unlock();
        RenderBlock();
        lock.lock();

        const SteadyClock::time_point now = SteadyClock::now();
        // A block finishing 25 ms past a 10.67 ms deadline restarts the count from now, so the
        // next deadline is one period away with no burst.
        if (now - deadline > period)
        {
            origin = now;
            block = 0;
        }
    }
}
