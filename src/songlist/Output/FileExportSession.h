#pragma once

#include "src/songlist/Output/ExportParameter/FileExportParameter.h"
#include "src/songlist/Output/OutputExportSessionBase.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Vextal
{
// Writes the target songs of the songlist as audio files into one output
// folder. The export sheet builds it from the common and file export
// parameters and hands it to the export manager:
//
//     auto session = std::make_unique<Vextal::FileExportSession>(common, file);
//     std::unique_ptr<Vextal::ExportSession> s = std::move(session);
//     Vextal::ExportManager::GetInstance()->start(s);
//
// start() runs, on the message thread, every check that can refuse the
// export before a file is touched: the destination, the target songs, the
// file names (made safe from the song names; two songs that would write one
// file are an error), the paths of the files (one longer than the system
// allows, 4,095 bytes, is an error with that cause: no file is written
// under a shorter or other name), files that exist already (a warning: going on
// replaces them), that the songlist itself uses or names taken by what is no
// file (a folder, a FIFO, a link to a device: errors), the free space
// and the 4 GB limit of the format. Its thread "File Export Session" then
// runs the normalization pass, starts the converter thread that writes the
// files (each into a temporary file put in place only when complete, so a
// cancelled or failed song leaves no partial file and replaces nothing),
// reports progress every 200 ms and ends the session with the songs that
// failed: those that could not be read apart from those that could not be
// written, the latter with the output folder and the cause of the failure
// (see writeErrorOfFolder). A cancel ends it aborted without an error.
//
// Threads. start() and the checks run on the message thread; run() on the
// session's thread; the converter renders on its own. Locks. See
// OutputExportSessionBase. The session's thread is joined before the session
// is deleted (waitForWorkToEnd, and the destructor).
class FileExportSession : public OutputExportSessionBase, public juce::Thread
{
public:
    static constexpr const char* kSessionNameKey = ExportSessionNames::kFileExport;
    static constexpr char kErrorDestinationNotFoundKey[] = "Export_DestinationNotFound";
    static constexpr char kWarningFileNotFoundKey[] = "Export_FileNotFound";
    static constexpr char kErrorNoSongToExportKey[] = "Export_NoSongToExport";
    static constexpr char kErrorAlreadyExistsInSonglistKey[] = "Export_AlreadyExistsInSonglist";
    static constexpr char kWarningAlreadyExistsKey[] = "Export_AlreadyExists";
    static constexpr char kErrorDiskFullKey[] = "Export_DiskFull";
    static constexpr char kWarningOver4GBKey[] = "Export_Over4GB";
    static constexpr char kErrorPCMOver4GBKey[] = "Export_PCMOver4GB";
    // Arguments: the output folder and the cause (WriteFailureReporter::causeOf).
    static constexpr char kErrorCannotOpenOutputFileKey[] = "Export_CannotOpenOutputFile";
    // Output names taken by a folder, a FIFO or a device, which no export
    // replaces.
    static constexpr char kErrorCannotReplaceKey[] = "Export_CannotReplace";
    // Songs whose audio could not be read while the files were written: the
    // run stopped at them, and the songs written before them stay.
    static constexpr char kErrorCannotReadSongsWhileWritingKey[] = "Export_CannotReadSongsWhileWriting";
    static constexpr char kErrorFileNameCollisionKey[] = "Export_FileNameCollision";

    // The space kept free beside the estimated size of the files.
    static constexpr int64_t kFreeSpaceMargin = 10000000;
    // The largest file a PCM format (and the converter's estimate) may reach.
    static constexpr int64_t kMaxPcmFileBytes = int64_t{1} << 32;
    // How often the thread reports the converter's progress.
    static constexpr int kProgressIntervalMs = 200;

    // Copies both parameter sets. host and commands: see
    // OutputExportSessionBase.
    FileExportSession(const CommonExportParameter& common, const FileExportParameter& file,
                      CVXHost* host = nullptr, CommandManager* commands = nullptr);
    // Cancels a thread still running and joins it.
    ~FileExportSession() override;

    const char* getSessionNameKey() override { return kSessionNameKey; }
    // Message thread: the checks, the converter, exportAboutToStart, the
    // thread. False when a check fails (its notice has been sent) or the
    // converter cannot be made.
    bool start() override;
    uint32_t getOutputSampleRate() override { return fileParameter.getSampleRate(); }
    void waitForWorkToEnd() override;
    void run() override;

    // The free bytes of the volume of a folder (statvfs); -1 when unknown.
    static int64_t freeBytesOfVolume(const juce::File& folder);

protected:
    // The output folder exists.
    bool checkDestination();
    // The safe file names of the songs: no two songs write one file.
    bool checkFileNames();
    // Every output file's path fits the system's limits
    // (CFileUtil::FitsSystemLimits); otherwise kErrorCannotOpenOutputFileKey
    // with the songs, the folder and the cause ENAMETOOLONG.
    bool checkPathLengths();
    // No output file replaces a file of the songlist or what is not a
    // regular file; existing output files only when the user agrees.
    bool checkOverwrite();
    // Enough free space, and no file over 4 GB where the format cannot hold
    // it.
    bool checkSizeToWrite();
    // The free bytes of the output folder's volume. Tests give their own.
    virtual int64_t freeBytesAt(const juce::File& folder) const { return freeBytesOfVolume(folder); }
    // Why a new file in the output folder cannot be written (an errno), found
    // after a write failed: the folder gone or not a folder, a file that
    // cannot be made there (read-only, no permission, quota), or less free
    // space than the margin; 0 when none of these shows. The file it tries
    // is named in the folder itself (through a descriptor of the folder), so
    // a folder whose path leaves no room for its name is still probed.
    int writeErrorOfFolder() const;

    FileExportParameter fileParameter;

private:
    juce::File OutputFolder() const;
    juce::String Extension() const;
    // The names of a target song's files.
    juce::StringArray FileNamesOf(int songIndex) const;
    CVXConverterThread::ParameterSet ConverterParameters() const;
    // The arguments of kErrorCannotOpenOutputFileKey.
    juce::StringArray WriteFailureArguments() const;
    // Converts and reports the failed songs: those whose audio could not be
    // read (kErrorCannotReadSongsWhileWritingKey), then those whose output
    // could not be written. True when every song was converted, false when
    // the run was cancelled or a song failed.
    bool ConvertSongs();
};
} // namespace Vextal
