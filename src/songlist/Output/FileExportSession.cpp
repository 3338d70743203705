/*
 * Implements the file export session: on the message thread start() runs a chain of checks, each
 * of which sends its own notice and stops the chain when it fails, then builds the converter from
 * the file and common parameters and starts the session's thread. The checks share the output
 * folder, taken from the OutputPath text only when that is absolute, and the names of each target
 * song's files, derived from the song name, its channel count, the format's extension and the
 * channel mode. run() does the normalization pass and then the conversion, polling the converter's
 * progress, and always ends the session and drops the converter. The cause of a write failure is
 * found afterwards by probing the folder itself.
 */
#include "src/songlist/Output/FileExportSession.h"

#include "common/dsp/CAudioFileConverterBase.h"
#include "common/file/CPlaylistSong.h"
#include "common/file/VextalFileUtil.h"
#include "library/util/CCheckUtil.h"
#include "library/util/CFileUtil.h"
#include "library/util/CRegularFile.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/SafeFileName.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/VXUtil.h"
#include "src/songlist/WriteFailureReporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Vextal
{
namespace
{
// Formats from this value up (DSDIFF, DSF, WSD) can hold files over 4 GB.
constexpr int kFirstFormatOver4GB = 10;

// The files the songs of the songlist read: by path, and by device and
// inode for those that exist (the same file through a link).
class SonglistFiles
{
public:
    // The sets are built once per check from every song of the host; a file that stat cannot read
    // is kept by its path only.
    explicit SonglistFiles(const CVXHost& host)
    {
        for (int s = 0; s < host.GetNumSongs(); ++s)
        {
            const TrackInfo* song = host.GetSong(s);
            if (song == nullptr)
                continue;
            juce::Array<CPlaylistFile*> files;
            song->getAllFiles(files);
            for (const CPlaylistFile* f : files)
            {
                const juce::String path(f->GetFilePath());
                m_paths.insert(path);
                // stat follows links, so a symbolic link or a hard link to a songlist file yields
                // the same device and inode and is matched even when the path text differs.
                if (const auto id = IdOf(path))
                    m_ids.insert(*id);
            }
        }
    }

    // The path text is tried first and needs no system call; a candidate that does not exist yet
    // cannot match by identity, since IdOf gives nothing for it.
    bool Contains(const juce::File& file) const
    {
        if (m_paths.count(file.getFullPathName()) != 0)
            return true;
        const auto id = IdOf(file.getFullPathName());
        return id && m_ids.count(*id) != 0;
    }

private:
    using FileId = std::pair<dev_t, ino_t>;

    // nullopt when stat fails (a missing file, no permission), so such a path counts only by its
    // text.
    static std::optional<FileId> IdOf(const juce::String& path)
    {
        struct stat info = {};
        if (::stat(path.toRawUTF8(), &info) != 0)
            return std::nullopt;
        return FileId{info.st_dev, info.st_ino};
    }

    std::set<juce::String> m_paths;
    std::set<FileId> m_ids;
};
// Why a new file cannot be made in the folder (an errno): a file of a name
// that is free is made there and removed; 0 when it could be made.
int ProbeFileError(const juce::File& folder)
{
    // O_DIRECTORY makes the open fail with ENOTDIR when the path is no folder, and that errno
    // becomes the cause.
    const int folderFd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno;
    // Starting at EEXIST enters the loop; a name held by another file moves on to the next of 100
    // names, and success or any other error ends it. If all 100 names exist, EEXIST is returned.
    int error = EEXIST;
    for (int n = 0; n < 100 && error == EEXIST; ++n)
    {
        const juce::String name = ".vextal-write-check" + juce::String(n) + ".tmp";
        // O_EXCL never opens an existing file, so the probe cannot overwrite one; openat resolves
        // the short name against the folder's descriptor, whatever the length of the folder's
        // path.
        const int fd = ::openat(folderFd, name.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        error = fd < 0 ? errno : 0;
        if (fd >= 0)
        {
            ::close(fd);
            ::unlinkat(folderFd, name.toRawUTF8(), 0);
        }
    }
    ::close(folderFd);
    return error;
}
} // namespace

// fileParameter is held by value, so later edits in the export sheet do not reach a running
// session.
FileExportSession::FileExportSession(const CommonExportParameter& common, const FileExportParameter& file,
                                     CVXHost* host, CommandManager* commands)
    : OutputExportSessionBase(common, host, commands), juce::Thread("File Export Session"),
      fileParameter(file)
{
}

FileExportSession::~FileExportSession()
{
    // Cancelling first makes the normalization pass and the converter stop, so the join below does
    // not wait for a whole export.
    if (isThreadRunning())
        cancel();
    waitForWorkToEnd();
}

void FileExportSession::waitForWorkToEnd()
{
    // Also abandons a wait of the thread for the message-manager lock,
    // which the message thread, waiting here, could not give.
    signalThreadShouldExit();
    // -1 waits with no timeout; run() has called notifyEnd and deleteConverter before the thread
    // exits.
    waitForThreadToExit(-1);
}

int64_t FileExportSession::freeBytesOfVolume(const juce::File& folder)
{
    struct statvfs info = {};
    if (::statvfs(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1,000,000
    // blocks of 4,096 bytes give 4,096,000,000 bytes.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// ---------------------------------------------------------------------------
// Start and checks

bool FileExportSession::start()
{
    VX_ASSERT_MESSAGE_THREAD();
    // checkTargetSongs fills targetSongs, which every later check reads, so it must come first;
    // the order also means the user sees at most one error, and a warning the user accepts lets
    // the chain go on.
    if (!checkDestination() || !checkTargetSongs(kWarningFileNotFoundKey, kErrorNoSongToExportKey) ||
        !checkFileNames() || !checkPathLengths() || !checkOverwrite() || !checkSizeToWrite())
        return false;
    // The converter is made here, on the message thread, so a converter that cannot be made
    // refuses the export before the thread starts; the cause is then probed from the folder.
    if (!makeConverter(ConverterParameters()))
    {
        notifyError(kErrorCannotOpenOutputFileKey, targetSongs, WriteFailureArguments());
        return false;
    }
    notifyStart();
    startThread();
    return true;
}

juce::File FileExportSession::OutputFolder() const
{
    const juce::String path = fileParameter.getParameterText(FileExportParameter::kOutputPath);
    // A relative or empty text gives a default File, which is no directory, so checkDestination
    // refuses it.
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

juce::String FileExportSession::Extension() const
{
    return juce::String(
        VextalFileUtil::FormatUniqueIDToFileExtension(fileParameter.getFormatUniqueID().toRawUTF8()).c_str());
}

juce::StringArray FileExportSession::FileNamesOf(int songIndex) const
{
    const TrackInfo* song = host()->GetSong(songIndex);
    if (song == nullptr)
        return {};
    // One song can yield several names (see the file count in checkSizeToWrite), and each of them
    // is checked.
    return exportFileNamesOf(song->getText(TrackInfo::kSongName), song->getNumChannels(), Extension(),
                             fileParameter.getParameterValue(FileExportParameter::kType));
}

bool FileExportSession::checkDestination()
{
    if (OutputFolder().isDirectory())
        return true;
    notifyError(kErrorDestinationNotFoundKey, {}, {});
    return false;
}

bool FileExportSession::checkFileNames()
{
    std::vector<juce::StringArray> names;
    for (int i = 0; i < targetSongs.size(); ++i)
        names.push_back(FileNamesOf(targetSongs[i]));
    // The colliding values are positions in names, that is in targetSongs, and are mapped back to
    // songlist indexes below.
    const juce::SparseSet<int> colliding = findCollidingFileNames(names);
    if (colliding.isEmpty())
        return true;
    juce::SparseSet<int> songs;
    for (int i = 0; i < colliding.size(); ++i)
    {
        const int index = targetSongs[colliding[i]];
        addIndex(songs, index);
    }
    notifyError(kErrorFileNameCollisionKey, songs, {});
    return false;
}

bool FileExportSession::checkPathLengths()
{
    const juce::File folder = OutputFolder();
    juce::SparseSet<int> tooLong;
    for (int i = 0; i < targetSongs.size(); ++i)
    {
        const int index = targetSongs[i];
        // A song with several names that are too long is still added once, since addIndex adds to
        // a set.
        for (const juce::String& name : FileNamesOf(index))
            if (!CFileUtil::FitsSystemLimits(folder.getChildFile(name).getFullPathName().toStdString()))
                addIndex(tooLong, index);
    }
    if (tooLong.isEmpty())
        return true;
    // The cause is set to ENAMETOOLONG rather than probed, because no file has been tried yet.
    notifyError(kErrorCannotOpenOutputFileKey, tooLong,
                {folder.getFullPathName(), WriteFailureReporter::causeOf(ENAMETOOLONG)});
    return false;
}

bool FileExportSession::checkOverwrite()
{
    const juce::File folder = OutputFolder();
    juce::SparseSet<int> exists;
    juce::SparseSet<int> inSonglist;
    juce::SparseSet<int> notAFile;
    // The songlist's files are read once for all target songs.
    const SonglistFiles songlistFiles(*host());
    for (int i = 0; i < targetSongs.size(); ++i)
    {
        const int index = targetSongs[i];
        for (const juce::String& name : FileNamesOf(index))
        {
            // Each name falls into one class, in this order, so an existing songlist file is an
            // error and never just the replace warning.
            const juce::File path = folder.getChildFile(name);
            // Safe names never leave the folder; should one, nothing is written.
            if (!VX_CHECK(path.getParentDirectory() == folder) || songlistFiles.Contains(path))
                addIndex(inSonglist, index);
            else if (path.exists() && !CRegularFile::IsRegular(path.getFullPathName().toStdString()))
                addIndex(notAFile, index);
            else if (path.exists())
                addIndex(exists, index);
        }
    }
    // Errors come before the warning, so the user is asked about replacing files only when nothing
    // else forbids the export.
    if (!inSonglist.isEmpty())
    {
        notifyError(kErrorAlreadyExistsInSonglistKey, inSonglist, {});
        return false;
    }
    if (!notAFile.isEmpty())
    {
        notifyError(kErrorCannotReplaceKey, notAFile, {});
        return false;
    }
    return exists.isEmpty() || shouldIgnoreWarning(kWarningAlreadyExistsKey, exists, {});
}

bool FileExportSession::checkSizeToWrite()
{
    const int format = fileParameter.getParameterValue(FileExportParameter::kFormat);
    const int rate = static_cast<int>(fileParameter.getSampleRate());
    const int bits = fileParameter.getBitDepth();
    // At least one output channel, so the file count below never divides by zero.
    const int outCh = std::max(fileParameter.getNumChannels(), 1);
    const int quality = fileParameter.getQualityOption();
    const bool picture = VextalFileUtil::CanEmbedPicture(fileParameter.getFormatUniqueID().toRawUTF8());
    int64_t total = 0;
    juce::SparseSet<int> over4GB;
    for (int i = 0; i < targetSongs.size(); ++i)
    {
        const int index = targetSongs[i];
        TrackInfo* song = host()->GetSong(index);
        if (song == nullptr)
            continue;
        if (song->isNotYetLoaded())
            song->reload(true);
        const int maxCh = std::max(outCh, song->getNumChannels());
        // A ceiling division: a 6-channel song written as stereo gives (6 + 2 - 1) / 2 = 3 files,
        // and a song with no more channels than the output gives 1.
        const int64_t files = maxCh > outCh ? (maxCh + outCh - 1) / outCh : 1;
        const int inRate = static_cast<int>(song->getSampleRate());
        // The estimate for one output file, which is the size checked against the 4 GB limit.
        const int64_t fileSize = CAudioFileConverterBase::GetExportDataSize(song->getNumSamples(), inRate,
                                                                            rate, bits, outCh, quality);
        int64_t songSize = CAudioFileConverterBase::GetExportDataSize(song->getNumSamples(), inRate, rate,
                                                                      bits, maxCh, quality);
        // With a quality option each of the song's files is counted at the full estimate, so a
        // song split into 3 files counts three times.
        if (files >= 2 && quality > 0)
            songSize *= files;
        const int64_t pictureSize = picture ? song->getAttachedPictureSize() : 0;
        // The picture goes into every file, so it counts once per file.
        total += songSize + pictureSize * files;
        if (fileSize + pictureSize > kMaxPcmFileBytes)
            addIndex(over4GB, index);
    }
    // The margin is added before comparing: 500,000,000 bytes of files need 510,000,000 free.
    const int64_t needed = total + kFreeSpaceMargin;
    const int64_t available = freeBytesAt(OutputFolder());
    // -1 (free space unknown) skips this check instead of refusing the export.
    if (available >= 0 && needed > available)
    {
        notifyError(kErrorDiskFullKey, {}, juce::StringArray(descriptionOfSizeInBytes(needed, false, 2)));
        return false;
    }
    if (over4GB.isEmpty())
        return true;
    // Formats from kFirstFormatOver4GB up may go on after the warning; every other format refuses.
    if (format >= kFirstFormatOver4GB)
        return shouldIgnoreWarning(kWarningOver4GBKey, over4GB, {});
    notifyError(kErrorPCMOver4GBKey, over4GB, {});
    return false;
}

CVXConverterThread::ParameterSet FileExportSession::ConverterParameters() const
{
    CVXConverterThread::ParameterSet params;
    params.songs = targetSongs;
    params.outputSampleRate = static_cast<int32_t>(fileParameter.getSampleRate());
    // A file export has no gaps between songs and no disc to burn.
    params.gapBetweenSongs = 0.0f;
    params.secondGap = 0.0f;
    params.discBurner = nullptr;
    params.outputFolder = OutputFolder();
    params.formatId = fileParameter.getFormatUniqueID();
    params.channelMode = fileParameter.getParameterValue(FileExportParameter::kType);
    params.bitsPerSample = fileParameter.getBitDepth();
    params.dsdOutbandFilterType = commonParameter.getParameterValue(CommonExportParameter::kDsdFilter);
    params.ditherType = commonParameter.getParameterValue(CommonExportParameter::kDitherType);
    params.quality = fileParameter.getQualityOption();
    return params;
}

int FileExportSession::writeErrorOfFolder() const
{
    const juce::File folder = OutputFolder();
    struct stat info = {};
    // stat's own errno, such as ENOENT when the folder was removed during the export, is the
    // cause.
    if (::stat(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (const int error = ProbeFileError(folder))
        return error;
    const int64_t available = freeBytesAt(folder);
    // Less space than the margin counts as full even when the probe file could be made.
    return available >= 0 && available < kFreeSpaceMargin ? ENOSPC : 0;
}

juce::StringArray FileExportSession::WriteFailureArguments() const
{
    return {OutputFolder().getFullPathName(), WriteFailureReporter::causeOf(writeErrorOfFolder())};
}

// ---------------------------------------------------------------------------
// The session's thread

void FileExportSession::run()
{
    // The && keeps the conversion from starting when normalization failed or was cancelled;
    // notifyEnd is told whether the run fell short.
    const bool completed = calcNormalizeGains() && ConvertSongs();
    notifyEnd(!completed);
    // The converter is dropped on this thread, after notifyEnd, so a query from the message thread
    // finds no converter from then on.
    deleteConverter();
}

bool FileExportSession::ConvertSongs()
{
    notifySongProcessStart();
    // Not started when a cancel came first.
    if (!startConverter())
        return false;
    // wait returns early when the converter's onFinished notifies this thread, so the loop does
    // not sit out the whole interval.
    while (!converterHasFinished())
    {
        notifyProgress(converterProgressPercent(), nullptr, {});
        wait(kProgressIntervalMs);
    }
    // A cancel ends the session without a word, whatever became of the song
    // it cut short.
    if (isCancelled())
        return false;
    // The lambda probes the folder only when some song could not be written.
    return reportConverterFailures(kErrorCannotReadSongsWhileWritingKey, kErrorCannotOpenOutputFileKey,
                                   [this] { return WriteFailureArguments(); });
}
} // namespace Vextal
