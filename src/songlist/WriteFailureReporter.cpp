#include "src/songlist/WriteFailureReporter.h"

#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/DialogManager.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace Vextal
{
namespace
{
constexpr int kNumKinds = 2;

struct ToldState
{
    std::mutex lock;
    // Whether the failure of each kind has been told since its last
    // successful write.
    bool told[kNumKinds] = {false, false};
};

ToldState& State()
{
    static ToldState state;
    return state;
}

const char* MessageKey(WriteFailureReporter::Kind kind)
{
    return kind == WriteFailureReporter::Kind::kBackup ? "Other_CannotWriteBackup"
                                                       : "Other_CannotWriteSettings";
}

void Show(const juce::String& message)
{
    DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon,
                                  CZJEResource::GetText("Common_WarningDialogTitle"), message);
}
} // namespace

void WriteFailureReporter::report(Kind kind, bool written, const juce::File& folder,
                                  const juce::String& cause)
{
    ToldState& state = State();
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        bool& told = state.told[static_cast<int>(kind)];
        const bool tell = !written && !told;
        told = !written;
        if (!tell)
            return;
    }
    // The text is looked up when the box shows, in the language of that
    // moment; the arguments are fixed now.
    juce::MessageManager::callAsync([kind, folder, cause] { Show(messageOf(kind, folder, cause)); });
}

juce::String WriteFailureReporter::causeOf(int error)
{
    // The causes a user can act on, in the interface's language; others by
    // their number, with the system's own (English) text.
    const struct
    {
        int error;
        const char* key;
    } known[] = {{EROFS, "Other_CauseReadOnly"},
                 {ENOSPC, "Other_CauseNoSpace"},
                 {EACCES, "Other_CausePermission"},
                 {EPERM, "Other_CausePermission"},
                 {ENOENT, "Other_CauseNoFolder"},
                 {ENOTDIR, "Other_CauseNoFolder"},
                 {EDQUOT, "Other_CauseQuota"},
                 {EIO, "Other_CauseInputOutput"},
                 {ENAMETOOLONG, "Other_CauseNameTooLong"}};
    if (error == 0)
        return CZJEResource::GetText("Other_CauseUnknown");
    for (const auto& cause : known)
        if (cause.error == error)
            return CZJEResource::GetText(cause.key);
    return DialogManager::withArguments(CZJEResource::GetText("Other_CauseOther"), juce::String(error),
                                        juce::String(std::generic_category().message(error)));
}

juce::String WriteFailureReporter::messageOf(Kind kind, const juce::File& folder, const juce::String& cause)
{
    return DialogManager::withArguments(CZJEResource::GetText(MessageKey(kind)), folder.getFullPathName(),
                                        cause);
}

void WriteFailureReporter::reset()
{
    ToldState& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    for (bool& told : state.told)
        told = false;
}
} // namespace Vextal
