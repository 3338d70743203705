#include "src/CVXApp.h"

#include "common/file/CAudioDecodeTempFileManager.h"
#include "common/file/VextalFileUtil.h"
#include "library/util/CCheckUtil.h"
#include "library/util/CFileUtil.h"
#include "library/util/CTextUtil.h"
#include "library/util/ImeUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "library/zad/CZadPreferences.h"
#include "library/zfc/CZfcSingleton.h"
#include "src/AddSongThreadWithProgressWindow.h"
#include "src/CVXLookAndFeel.h"
#include "src/CVXMainWindow.h"
#include "src/JuceDialogPresenter.h"
#include "src/Resource/CVXResourceManager.h"
#include "src/jucer_components/LabelWithInlineEditor.h"
#include "src/songlist/AddSongAction.h"
#include "src/songlist/CVXAudioDeviceManager.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CVXPreferences.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/Output/DiscBurnSession.h"
#include "src/songlist/Output/ExportManager.h"
#include "src/songlist/Output/ExportParameter/CommonExportParameter.h"
#include "src/songlist/SonglistFile.h"
#include "src/songlist/linux/SingleInstanceLinux.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
// The application command "Quit Safely".
constexpr int kQuitSafelyCommand = 34;

Vextal::SingleInstance*& HeldInstance()
{
    static Vextal::SingleInstance* instance = nullptr;
    return instance;
}

// Ends the process at once, while a cancelled add is still reading, without
// the destructors that would free what that reading uses: everything has been
// written; the single-instance lock and socket go as at a normal end, and
// what the standard streams hold is flushed.
[[noreturn]] void EndAroundBlockedReading(int status)
{
    if (Vextal::SingleInstance* instance = HeldInstance())
        instance->close();
    std::fflush(nullptr);
    ::_exit(status);
}

juce::String Cleaned(const juce::String& token)
{
    if (token.length() >= 2 && token.startsWithChar('"') && token.endsWithChar('"'))
        return token.substring(1, token.length() - 1);
    return token;
}

// Drops what a launch gives that names nothing: a first token starting with
// "-psn" (a session number some desktops pass) and empty tokens.
void DropEmptyTokens(juce::StringArray& tokens)
{
    if (!tokens.isEmpty() && tokens[0].startsWith("-psn"))
        tokens.remove(0);
    tokens.removeEmptyStrings(false);
}

// Why the working folder cannot be named, from getcwd's error.
juce::String WhyNoWorkingFolder(int error)
{
    if (error == ENOENT)
        return "it has been deleted";
    if (error == ERANGE || error == ENAMETOOLONG)
        return "its path is longer than " + juce::String(CFileUtil::kMaxPathBytes) + " bytes";
    return juce::String(std::strerror(error));
}

// Names the relative paths of a launch that could not be resolved.
void TellUnresolved(const juce::StringArray& unresolved, const juce::String& folderFault)
{
    const juce::String why = folderFault.isNotEmpty() ? folderFault : juce::String("the launch gave none");
    for (const juce::String& path : unresolved)
        std::fprintf(
            stderr, "Vextal: cannot take %s: it is relative to a working folder that cannot be named (%s).\n",
            path.quoted().toRawUTF8(), why.toRawUTF8());
}

// The temporary folder of the stored export settings first, then every
// temporary folder they remember (earlier runs may have left decode files in
// any of them).
juce::Array<juce::File> TemporaryFolders(const Vextal::CommonExportParameter& settings)
{
    juce::Array<juce::File> folders;
    juce::StringArray paths(settings.getParameterText(Vextal::CommonExportParameter::kTempDirectory));
    paths.addArray(settings.tempDirectoryHistory);
    for (const juce::String& path : paths)
        if (juce::File::isAbsolutePath(path))
            folders.addIfNotAlreadyThere(juce::File(path));
    return folders;
}
} // namespace

CVXApp::CVXApp() = default;
CVXApp::~CVXApp() = default;

const juce::String CVXApp::getApplicationName()
{
    return "Vextal";
}

const juce::String CVXApp::getApplicationVersion()
{
    return "1.0.0.0";
}

bool CVXApp::moreThanOneInstanceAllowed()
{
    // The single instance is ours (see the class comment).
    return true;
}

void CVXApp::setSingleInstance(Vextal::SingleInstance* instance)
{
    HeldInstance() = instance;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void CVXApp::initialise(const juce::String&)
{
    CZJESingleton<CVXResourceManager>::CreateInstance();
    CZadPreferences& preferences = *CZfcSingleton<CVXPreferences>::CreateInstance();
    // Temporary files of settings writers that were killed.
    CZadPreferences::RemoveStaleTemporaries();
    m_previousRunCrashed = checkPreviousRunCrashed(preferences);
    juce::LookAndFeel::setDefaultLookAndFeel(CZJESingleton<CVXLookAndFeel>::CreateInstance());
    Vextal::JuceDialogPresenter::installAsWindowPresenter();
    Vextal::DialogManager::CreateInstance();
    VextalFileUtil::InitializeLibraries();
    CVXAudioDeviceManager::CreateInstance()->ReadPreferences();
    Vextal::ExportManager::CreateInstance();
    m_host = CVXHost::CreateInstance();
    m_host->ReadPreferences();
    Vextal::DialogManager::setCurrentSonglistFileSource([host = m_host] { return host->GetSonglistFile(); });
    // Labels edited in place keep no undo history of their own.
    LabelWithInlineEditor::setUndoDisabled(true);
    m_pMainWindow = std::make_unique<CVXMainWindow>(m_host);
    ImeUtil::setEnabled(m_pMainWindow.get(), false);

    Vextal::CommonExportParameter exportSettings;
    exportSettings.readPreferences();
    const juce::Array<juce::File> temporaryFolders = TemporaryFolders(exportSettings);
    if (!temporaryFolders.isEmpty())
        CAudioDecodeTempFileManager::GetInstance()->SetTempDirectoryPath(
            temporaryFolders[0].getFullPathName().toWideCharPointer());
    if (m_previousRunCrashed)
        recoverAfterCrash(*m_host, temporaryFolders);

    // The framework's arguments are the entry point's, every part that is
    // not UTF-8 shown as U+FFFD (Main.cpp): such a path is added, and the add
    // names it as a file that cannot be read.
    const juce::StringArray tokens = getCommandLineParameterArray();
    handleCommandLine(tokens, currentWorkingFolder(), opensSonglist(tokens));
    if (Vextal::SingleInstance* instance = HeldInstance())
        instance->setReceiver([this] { triggerAsyncUpdate(); });
    triggerAsyncUpdate();
}

void CVXApp::shutdown()
{
    // Before anything stops taking hand-overs: a launch from now on is
    // answered that its files were taken only if they were, and waits for
    // this process to end to open its own window.
    if (Vextal::SingleInstance* instance = HeldInstance())
    {
        instance->stopListening();
        instance->setReceiver(nullptr);
    }
    cancelPendingUpdate();
    stopTimer();
    // Off the screen at once, however long the rest takes.
    m_pMainWindow.reset();
    // An add cancelled while a file was opening may still be reading it; it
    // uses some of the managers released below until its reading returns.
    const bool readingsEnded =
        Vextal::AddSongThreadWithProgressWindow::waitForCancelledWork(kCancelledReadingWaitMs);
    writeAndRelease(readingsEnded);
    if (!readingsEnded)
        EndAroundBlockedReading(getApplicationReturnValue());
}

void CVXApp::writeAndRelease(bool releaseWhatReadingsUse)
{
    Vextal::DialogManager::setCurrentSonglistFileSource(nullptr);
    if (m_host != nullptr)
    {
        m_host->WritePreferences();
        CVXHost::DestroyInstance();
        m_host = nullptr;
    }
    if (releaseWhatReadingsUse)
        CAudioDecodeTempFileManager::DestroyInstance();
    if (CVXPreferences* preferences = CZfcSingleton<CVXPreferences>::GetInstance())
        preferences->WriteInteger(kNormallyQuitKey, 1);
    Vextal::ExportManager::DestroyInstance();
    if (CVXAudioDeviceManager* devices = CVXAudioDeviceManager::GetInstance())
    {
        devices->WritePreferences();
        CVXAudioDeviceManager::DestroyInstance();
    }
    if (releaseWhatReadingsUse)
        VextalFileUtil::UninitializeLibraries();
    Vextal::DialogManager::DestroyInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    CZJESingleton<CVXLookAndFeel>::DestroyInstance();
    if (releaseWhatReadingsUse)
    {
        // The preferences are written as they close.
        CZfcSingleton<CVXPreferences>::DestroyInstance();
        CZJESingleton<CVXResourceManager>::DestroyInstance();
    }
    else if (CVXPreferences* preferences = CZfcSingleton<CVXPreferences>::GetInstance())
    {
        // Kept open for the reading, and written as their closing would.
        preferences->Synchronize();
    }
    juce::Logger::setCurrentLogger(nullptr);
}

void CVXApp::systemRequestedQuit()
{
    Vextal::ExportManager* exports = Vextal::ExportManager::GetInstance();
    if (exports == nullptr || !exports->isBusy())
    {
        quit();
        return;
    }
    if (Vextal::CommandManager* commands = Vextal::CommandManager::GetInstance())
        commands->invokeDirectly(kQuitSafelyCommand, false);
}

// ---------------------------------------------------------------------------
// Crash check

bool CVXApp::checkPreviousRunCrashed(CZadPreferences& preferences)
{
    if (preferences.ReadInteger(kNormallyQuitKey, 1) == 0)
        return true;
    preferences.WriteInteger(kNormallyQuitKey, 0);
    preferences.Synchronize();
    return false;
}

bool CVXApp::recoverAfterCrash(CVXHost& host, const juce::Array<juce::File>& temporaryFolders)
{
    // The decode files of each folder, whatever their counter, and the
    // staging folders of a burn that never ended.
    for (const juce::File& folder : temporaryFolders)
    {
        CAudioDecodeTempFileManager::RemoveLeftoverTempFiles(folder);
        Vextal::DiscBurnSession::deleteTempDirectories(folder.getFullPathName());
    }
    // Nothing to restore, nothing to ask: songs given on the command line
    // are added at once.
    if (!host.HasLastProject())
        return false;
    const bool restore = Vextal::DialogManager::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Vextal", CZJEResource::GetText("Other_RecentlyCrashed"),
        CZJEResource::GetText("Button_Restore"), CZJEResource::GetText("Button_DontRestore"));
    return restore && host.OpenLastProject();
}

// ---------------------------------------------------------------------------
// Command line

CVXApp::WorkingFolder CVXApp::currentWorkingFolder()
{
    char path[PATH_MAX];
    if (::getcwd(path, sizeof(path)) == nullptr)
        return {{}, WhyNoWorkingFolder(errno)};
    const size_t size = std::strlen(path);
    if (!CTextUtil::IsValidUTF8(path, size))
    {
        const std::string shown = CTextUtil::ReplaceInvalidUTF8(path, size);
        return {{},
                "its path " + juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size())).quoted() +
                    " is not UTF-8"};
    }
    return {juce::String::fromUTF8(path, static_cast<int>(size)), {}};
}

juce::StringArray CVXApp::splitCommandLine(const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens(commandLine, " \t\r\n", "\"");
    DropEmptyTokens(tokens);
    for (juce::String& token : tokens)
        token = Cleaned(token);
    return tokens;
}

bool CVXApp::opensSonglist(juce::StringArray tokens)
{
    DropEmptyTokens(tokens);
    return tokens.size() == 1 && tokens[0].endsWithIgnoreCase(Vextal::SonglistFile::kExtension);
}

CVXApp::CommandLineRequest CVXApp::interpretCommandLine(juce::StringArray tokens,
                                                        const juce::String& workingDirectory,
                                                        bool launchOpensSonglist)
{
    DropEmptyTokens(tokens);
    const bool haveBase = juce::File::isAbsolutePath(workingDirectory);
    const juce::File base(haveBase ? workingDirectory : juce::String("/"));
    CommandLineRequest request;
    juce::StringArray paths;
    for (const juce::String& token : tokens)
    {
        if (haveBase || juce::File::isAbsolutePath(token))
            paths.add(base.getChildFile(token).getFullPathName());
        else
            request.unresolved.add(token);
    }
    if (launchOpensSonglist && tokens.size() == 1 && paths.size() == 1)
        request.songlistToOpen = paths[0];
    else
        request.pathsToAdd = paths;
    return request;
}

void CVXApp::parseCommandLine(const juce::String& commandLine)
{
    const juce::StringArray tokens = splitCommandLine(commandLine);
    handleCommandLine(tokens, currentWorkingFolder(), opensSonglist(tokens));
}

void CVXApp::handleCommandLine(const juce::StringArray& tokens, const WorkingFolder& workingFolder,
                               bool launchOpensSonglist)
{
    const CommandLineRequest request = interpretCommandLine(tokens, workingFolder.path, launchOpensSonglist);
    TellUnresolved(request.unresolved, workingFolder.fault);
    if (request.songlistToOpen.isNotEmpty() && m_host != nullptr)
        m_host->OpenProject(juce::File(request.songlistToOpen), true);
    else if (!request.pathsToAdd.isEmpty() && m_pMainWindow != nullptr)
        m_pMainWindow->addSongs(request.pathsToAdd);
}

void CVXApp::anotherInstanceStarted(const juce::String& commandLine)
{
    parseCommandLine(commandLine);
}

// ---------------------------------------------------------------------------
// Hand-overs of later launches

bool CVXApp::isIdle() const
{
    const Vextal::ExportManager* exports = Vextal::ExportManager::GetInstance();
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 &&
           (exports == nullptr || !exports->isBusy()) && !Vextal::AddSongAction::isRunning();
}

void CVXApp::handleAsyncUpdate()
{
    if (Vextal::SingleInstance* instance = HeldInstance())
        for (auto& handOver : instance->takeHandOvers())
            m_pendingHandOvers.push_back(
                {handOver.workingDirectory, handOver.arguments, handOver.opensSonglist});
    handlePendingHandOvers();
}

void CVXApp::timerCallback()
{
    handlePendingHandOvers();
}

void CVXApp::handlePendingHandOvers()
{
    while (!m_pendingHandOvers.empty())
    {
        if (!isIdle())
        {
            startTimer(kHandOverRetryMs);
            return;
        }
        const PendingHandOver next = m_pendingHandOvers.front();
        m_pendingHandOvers.erase(m_pendingHandOvers.begin());
        handleCommandLine(next.arguments, {next.workingDirectory, {}}, next.opensSonglist);
    }
    stopTimer();
}
