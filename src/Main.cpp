// The entry point: one running application per user. A launch while another
// runs hands its arguments to that one and ends, with 0 when it could hand
// over every argument (it names those it could not on the standard error);
// the first runs the application (CVXApp) while it holds the
// single-instance lock. When the first cannot take hand-overs, each launch
// says so and runs on its own.

#include "src/CVXApp.h"
#include "src/songlist/linux/SingleInstanceLinux.h"

#include <climits>
#include <cstdio>

#include <unistd.h>

namespace
{
// How long a launch waits for a running instance that is still starting.
constexpr int kHandOverTimeOutMs = 10000;

juce::JUCEApplicationBase* CreateApplication()
{
    return new CVXApp();
}

// Names the arguments the hand-over left out; true when there were none.
bool TellLeftOut(const Vextal::SingleInstance& instance)
{
    for (const auto& leftOut : instance.getLeftOut())
        std::fprintf(stderr, "Vextal: cannot hand over %s to the running instance: %s.\n",
                     leftOut.argument.quoted().toRawUTF8(), leftOut.reason.toRawUTF8());
    return instance.getLeftOut().empty();
}

juce::String WorkingDirectory()
{
    char path[PATH_MAX];
    return ::getcwd(path, sizeof(path)) != nullptr ? juce::String::fromUTF8(path) : juce::String();
}
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    const juce::File folder = Vextal::SingleInstance::defaultFolder();
    Vextal::SingleInstance instance(folder);
    if (folder == juce::File())
        std::fprintf(stderr, "Vextal: no private runtime folder; later launches will not be handed over.\n");
    else
    {
        switch (instance.start(arguments, WorkingDirectory(), kHandOverTimeOutMs))
        {
        case Vextal::SingleInstance::Result::kHandedOver:
            return TellLeftOut(instance) ? 0 : 1;
        case Vextal::SingleInstance::Result::kRefused:
            std::fprintf(stderr, "Vextal: the running instance refused this launch's files (%s).\n",
                         instance.getRefusal().toRawUTF8());
            return 1;
        case Vextal::SingleInstance::Result::kFailed:
            std::fprintf(stderr, "Vextal: another instance is running but does not answer.\n");
            return 1;
        case Vextal::SingleInstance::Result::kOnItsOwn:
            std::fprintf(stderr,
                         "Vextal: the running instance takes no hand-overs; this launch opens its own "
                         "window.\n");
            break;
        case Vextal::SingleInstance::Result::kFirstInstance:
            if (!instance.isListening())
                std::fprintf(stderr, "Vextal: %s; later launches open their own windows.\n",
                             instance.getListenError().toRawUTF8());
            break;
        }
    }
    CVXApp::setSingleInstance(&instance);
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    const int result = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    CVXApp::setSingleInstance(nullptr);
    return result;
}
