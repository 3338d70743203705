// The entry point: one running application per user. A launch while another
// runs hands its working folder and arguments to that one and ends, with 0
// when the running one said it took them and every argument could be handed
// over (it names those it could not on the standard error, and ends with 1);
// a launch whose files were not taken says why and ends with 1. The first
// runs the application (CVXApp) while it holds the single-instance lock. When
// the first cannot take hand-overs, each launch says so and runs on its own;
// a launch while the first quits waits for it to end and runs the
// application itself.
//
// Arguments are bytes, and need not be UTF-8. The hand-over takes them as
// bytes and leaves out those that are not UTF-8; as text (what the launch
// asks for, the framework's own arguments) each is made a String, which
// shows every part that is not UTF-8 as U+FFFD (the framework's String is
// built mended so, cmake/JuceStringUtf8Patch.cmake).

#include "library/util/linux/CEnvironment.h"
#include "src/CVXApp.h"
#include "src/songlist/linux/SingleInstanceLinux.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// How long a launch waits for a running instance to take its files: one that
// is still starting takes them only once its window is made, one that is
// quitting lets the lock go only once it has written everything, and a
// loaded machine stretches both.
constexpr int kHandOverTimeOutMs = 30000;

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

// This launch: its arguments' bytes, its working folder and what it asks for,
// decided from all its arguments.
Vextal::SingleInstance::Launch LaunchOf(int argc, char* argv[])
{
    Vextal::SingleInstance::Launch launch;
    juce::StringArray tokens;
    for (int i = 1; i < argc; ++i)
    {
        launch.arguments.emplace_back(argv[i]);
        tokens.add(juce::String::fromUTF8(argv[i]));
    }
    const CVXApp::WorkingFolder folder = CVXApp::currentWorkingFolder();
    launch.workingDirectory = folder.path;
    launch.workingDirectoryFault = folder.fault;
    launch.opensSonglist = CVXApp::opensSonglist(tokens);
    return launch;
}

// Hands the launch to a running instance, or takes the lock; the exit code
// when this launch is done, or -1 when it runs the application.
int StartOrHandOver(Vextal::SingleInstance& instance, const Vextal::SingleInstance::Launch& launch)
{
    switch (instance.start(launch, kHandOverTimeOutMs))
    {
    case Vextal::SingleInstance::Result::kHandedOver:
        return TellLeftOut(instance) ? 0 : 1;
    case Vextal::SingleInstance::Result::kRefused:
        std::fprintf(stderr, "Vextal: the running instance refused this launch's files (%s).\n",
                     instance.getRefusal().toRawUTF8());
        return 1;
    case Vextal::SingleInstance::Result::kOtherVersion:
        std::fprintf(stderr,
                     "Vextal: the running window is of another version of Vextal, which cannot take this "
                     "launch's files; quit it, or start the version it runs.\n");
        return 1;
    case Vextal::SingleInstance::Result::kFailed:
        std::fprintf(stderr, "Vextal: %s.\n", instance.getFailure().toRawUTF8());
        return 1;
    case Vextal::SingleInstance::Result::kOnItsOwn:
        std::fprintf(stderr, "Vextal: the running instance takes no hand-overs; this launch opens its own "
                             "window.\n");
        return -1;
    case Vextal::SingleInstance::Result::kFirstInstance:
        if (!instance.isListening())
            std::fprintf(stderr, "Vextal: %s; later launches open their own windows.\n",
                         instance.getListenError().toRawUTF8());
        return -1;
    }
    return -1;
}
} // namespace

int main(int argc, char* argv[])
{
    // Before any thread runs: the framework's folders follow our rule.
    CEnvironment::UnsetRefusedFrameworkValues();
    const juce::File folder = Vextal::SingleInstance::defaultFolder();
    Vextal::SingleInstance instance(folder);
    if (folder == juce::File())
        std::fprintf(stderr, "Vextal: no private runtime folder; later launches will not be handed over.\n");
    else if (const int handedOver = StartOrHandOver(instance, LaunchOf(argc, argv)); handedOver >= 0)
        return handedOver;
    CVXApp::setSingleInstance(&instance);
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    const int result = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    CVXApp::setSingleInstance(nullptr);
    return result;
}
