/*
 * Wraps the framework's JACK device type so that its scan runs only after a direct libjack probe
 * finds a server. libjack is opened with dlopen, four functions are resolved by dlsym, and the
 * result is kept in a function-local static. ServerRuns silences libjack's output, opens a client
 * that may not start a server, and closes it again. scanForDevices stores that answer in
 * m_scanned; until it is true, the device queries and createDevice answer empty, -1 or null.
 * createDevice sends libjack's messages back to standard error, and change notices of the wrapped
 * type are passed on to this type's listeners.
 */
#include "src/songlist/linux/CJackAudioIODeviceType.h"

#include <jack/jack.h>

#include <dlfcn.h>

#include <cstdio>

namespace
{
// The libjack functions the probe calls, loaded from the library the
// framework loads too (the same handle: the library is loaded once).
struct LibJack
{
    void* handle = nullptr;
    jack_client_t* (*clientOpen)(const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*clientClose)(jack_client_t*) = nullptr;
    void (*setErrorFunction)(void (*)(const char*)) = nullptr;
    void (*setInfoFunction)(void (*)(const char*)) = nullptr;
};

// Resolves one symbol into a function pointer of the field's own type; false when the symbol is
// absent.
template <typename Function>
bool Load(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

LibJack LoadLibJack()
{
    LibJack jack;
    // Tries the versioned name first, then the unversioned one; the check inside keeps the first
    // handle that opens.
    for (const char* name : {"libjack.so.0", "libjack.so"})
        if (jack.handle == nullptr)
            jack.handle = ::dlopen(name, RTLD_LAZY);
    if (jack.handle == nullptr)
        return {};
    // && stops at the first missing symbol, and an incomplete set returns an empty LibJack, so
    // Library reports null rather than handing out a partly filled table.
    const bool complete = Load(jack.handle, "jack_client_open", jack.clientOpen) &&
                          Load(jack.handle, "jack_client_close", jack.clientClose) &&
                          Load(jack.handle, "jack_set_error_function", jack.setErrorFunction) &&
                          Load(jack.handle, "jack_set_info_function", jack.setInfoFunction);
    return complete ? jack : LibJack{};
}

// libjack, or null when it is missing; loaded once and kept, as the
// framework keeps it.
const LibJack* Library()
{
    // Initialised once under the language's rule for function statics, so a failed load stays
    // failed for the rest of the run.
    static const LibJack jack = LoadLibJack();
    return jack.handle != nullptr ? &jack : nullptr;
}

void Silent(const char*) {}

void ToStandardError(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}

// Where libjack's error and information messages go from now on.
void RouteMessages(const LibJack& jack, void (*to)(const char*))
{
    jack.setErrorFunction(to);
    jack.setInfoFunction(to);
}
} // namespace

std::unique_ptr<CJackAudioIODeviceType> CJackAudioIODeviceType::Create()
{
    // Ownership is taken at once; null when the framework offers no JACK type.
    std::unique_ptr<juce::AudioIODeviceType> jack(juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return nullptr;
    return std::make_unique<CJackAudioIODeviceType>(std::move(jack));
}

// The wrapped type's name is reused, so the device manager lists this type under the framework's
// JACK name.
CJackAudioIODeviceType::CJackAudioIODeviceType(std::unique_ptr<juce::AudioIODeviceType> jack)
    : juce::AudioIODeviceType(jack->getTypeName()), m_jack(std::move(jack))
{
    m_jack->addListener(this);
}

CJackAudioIODeviceType::~CJackAudioIODeviceType()
{
    m_jack->removeListener(this);
}

bool CJackAudioIODeviceType::ServerRuns()
{
    const LibJack* jack = Library();
    if (jack == nullptr)
        return false;
    // Silencing must come before the open, because the connection failure is printed during
    // jack_client_open.
    RouteMessages(*jack, Silent);
    jack_status_t status{};
    // With JackNoStartServer an absent server yields null instead of a spawned one; status is
    // filled but not inspected.
    jack_client_t* client = jack->clientOpen("Vextal", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    jack->clientClose(client);
    return true;
}

void CJackAudioIODeviceType::scanForDevices()
{
    // Every scan probes again, so a server started or stopped after launch is seen at the next
    // scan.
    m_scanned = ServerRuns();
    if (m_scanned)
        m_jack->scanForDevices();
}

juce::StringArray CJackAudioIODeviceType::getDeviceNames(bool wantInputNames) const
{
    return m_scanned ? m_jack->getDeviceNames(wantInputNames) : juce::StringArray();
}

int CJackAudioIODeviceType::getDefaultDeviceIndex(bool forInput) const
{
    return m_scanned ? m_jack->getDefaultDeviceIndex(forInput) : -1;
}

int CJackAudioIODeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    return m_scanned ? m_jack->getIndexOfDevice(device, asInput) : -1;
}

bool CJackAudioIODeviceType::hasSeparateInputsAndOutputs() const
{
    return m_jack->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* CJackAudioIODeviceType::createDevice(const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    if (!m_scanned)
        return nullptr;
    // Once routed here, messages stay on standard error until the next ServerRuns silences them
    // again.
    if (const LibJack* jack = Library())
        RouteMessages(*jack, ToStandardError);
    return m_jack->createDevice(outputDeviceName, inputDeviceName);
}

void CJackAudioIODeviceType::audioDeviceListChanged()
{
    // Reached through the listener registered in the constructor; forwards the wrapped type's
    // device-list changes to this type's own listeners.
    callDeviceChangeListeners();
}
