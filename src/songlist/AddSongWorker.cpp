/*
 * Turns the paths a user gives into song records, away from the message thread. The constructor
 * splits the paths into files and containers (audio CD volumes and folders). run reads the files
 * first, then each container as a CD, a folder listing or a plain file. Each record read goes
 * under a mutex into the finished list, which the message thread takes with takeFinishedSongs or
 * deliverFinishedSongs. Each path that gives no song, and that a user would take for one, goes
 * into the failed list with its reason. Progress counts a file as 1 and a container as
 * kFolderWeight.
 */
#include "src/songlist/AddSongWorker.h"

#include "common/disc/linux/CAudioCDPath.h"
#include "common/disc/linux/CCdioDisc.h"
#include "common/disc/linux/CDiscImageSheet.h"
#include "common/file/CReadInterrupt.h"
#include "library/util/CFileUtil.h"
#include "library/util/CRegularFile.h"
#include "library/util/CTextUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/AudioCDTrackReader.h"
#include "src/songlist/AudioFileReader.h"
#include "src/songlist/DroppedFileList.h"
#include "src/songlist/SonglistFile.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/VXSLReader.h"
#include "src/songlist/VXUtil.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace Vextal
{
namespace
{
// A folder or an audio CD weighs as much as this many files.
constexpr double kFolderWeight = 10.0;

// A folder, or an audio CD's volume (a drive or a disc image): paths whose
// songs are found inside them.
bool IsContainer(const juce::String& path)
{
    if (CAudioCDPath::IsVolumePath(path.toWideCharPointer()))
        return true;
    return juce::File::isAbsolutePath(path) && juce::File(path).isDirectory();
}

std::unique_ptr<TrackReader> DefaultReaderFor(const juce::String& path)
{
    if (path.endsWithIgnoreCase(SonglistFile::kExtension))
        return std::make_unique<VXSLReader>(path);
    return std::make_unique<AudioFileReader>(path);
}

bool MatchesOneOf(const juce::String& name, const juce::String& wildcards)
{
    const juce::StringArray patterns = juce::StringArray::fromTokens(wildcards, ";", "");
    return std::any_of(patterns.begin(), patterns.end(),
                       [&name](const juce::String& pattern) { return name.matchesWildcard(pattern, true); });
}

bool IsUnreadAudioName(const juce::String& path)
{
    return MatchesOneOf(juce::File(path).getFileName(), getUnreadAudioFileWildcard());
}

// Why a file that passed as a regular file (or an audio CD track) gave no
// song, from the reader that tried it.
AddSongWorker::FailReason ReasonOf(const juce::String& path, const TrackReader& reader)
{
    using Reason = AddSongWorker::FailReason;
    // Audio CD tracks and files without read access are reported as unopenable before the reader's
    // kind is looked at.
    if (CAudioCDPath::IsTrackPath(path.toWideCharPointer()) || !juce::File(path).hasReadAccess())
        return Reason::kCannotOpen;
    if (dynamic_cast<const VXSLReader*>(&reader) != nullptr)
        return Reason::kNotSonglist;
    const auto* audio = dynamic_cast<const AudioFileReader*>(&reader);
    // The format counts as not read when the audio reader flags it as unsupported or the name
    // matches the unread audio wildcards; any other audio failure is kNotAudio.
    const bool formatNotRead = (audio != nullptr && audio->isUnsupportedFormat()) || IsUnreadAudioName(path);
    return formatNotRead ? Reason::kFormatNotRead : Reason::kNotAudio;
}

// A path as it can be shown: its bytes that are not UTF-8 as U+FFFD.
juce::String ShowablePath(const juce::String& path)
{
    const std::string bytes = path.toStdString();
    if (CTextUtil::IsValidUTF8(bytes.data(), bytes.size()))
        return path;
    const std::string showable = CTextUtil::ReplaceInvalidUTF8(bytes.data(), bytes.size());
    return juce::String::fromUTF8(showable.data(), static_cast<int>(showable.size()));
}

// Why a disc image's cue sheet gives no track, when its data file is the
// cause.
std::optional<AddSongWorker::FailReason> ReasonOfData(CDiscImageSheet::EData status)
{
    using Reason = AddSongWorker::FailReason;
    switch (status)
    {
    case CDiscImageSheet::EData::kMissing:
        return Reason::kImageDataMissing;
    case CDiscImageSheet::EData::kNotRegularFile:
        return Reason::kImageDataNotRegularFile;
    case CDiscImageSheet::EData::kNotReadable:
        return Reason::kImageDataNotReadable;
    case CDiscImageSheet::EData::kSeveralFiles:
        return Reason::kImageInSeveralFiles;
    case CDiscImageSheet::EData::kFound:
        break;
    }
    return std::nullopt;
}

// The failure of a disc image's cue sheet whose data file cannot be read,
// naming the data file; none when it can.
std::optional<AddSongWorker::FailedPath> ImageDataFailure(const juce::String& path, const std::string& sheet,
                                                          const juce::String& folder)
{
    const CDiscImageSheet::DataFile data = CDiscImageSheet::FindDataFile(path.toStdString(), sheet);
    const std::optional<AddSongWorker::FailReason> reason = ReasonOfData(data.status);
    if (!reason)
        return std::nullopt;
    // The data file's name comes from the sheet and may not be UTF-8; its invalid bytes become
    // U+FFFD before it goes into the failure's detail.
    const std::string name = CTextUtil::ReplaceInvalidUTF8(data.name.data(), data.name.size());
    return AddSongWorker::FailedPath{path, *reason, folder,
                                     juce::String::fromUTF8(name.data(), static_cast<int>(name.size()))};
}

AddSongWorker::FailReason ReasonOfFound(FoundFile::Kind kind)
{
    return kind == FoundFile::Kind::kPathTooLong ? AddSongWorker::FailReason::kPathTooLong
                                                 : AddSongWorker::FailReason::kNameNotReadable;
}

// The outermost folder of an absolute path whose name holds U+FFFD and
// under which nothing exists: a folder whose name is not UTF-8, as the
// framework shows it. Empty when there is none.
juce::String UnreadableFolderOf(const juce::String& path)
{
    if (!juce::File::isAbsolutePath(path))
        return {};
    juce::Array<juce::File> folders;
    for (juce::File folder = juce::File(path).getParentDirectory(); !folder.isRoot();
         folder = folder.getParentDirectory())
        folders.insert(0, folder);
    for (const juce::File& folder : folders)
    {
        // The first match from the outside wins, so the report names /a/b* rather than each folder
        // beneath it. A folder that exists is not taken as unreadable.
        if (folder.getFileName().containsChar(0xFFFD) && !folder.exists())
            return folder.getFullPathName();
    }
    return {};
}

int SongsAmong(const juce::StringArray& paths)
{
    return static_cast<int>(std::count_if(paths.begin(), paths.end(), AddSongWorker::isSongName));
}

} // namespace

juce::String AddSongWorker::fileNameOf(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) ? juce::File(path).getFileName() : path;
}

std::optional<AddSongWorker::FailReason> AddSongWorker::unopenableReason(const juce::String& path)
{
    using Reason = AddSongWorker::FailReason;
    const std::string bytes = path.toStdString();
    if (bytes.size() > CFileUtil::kMaxPathBytes)
        return Reason::kPathTooLong;
    if (!CTextUtil::IsValidUTF8(bytes.data(), bytes.size()))
        return Reason::kNameNotReadable;
    struct stat st = {};
    // An empty path, or one that lstat finds, gives no reason here; the later checks in addFile
    // decide. lstat does not follow a final link, so a dangling link still counts as found.
    if (bytes.empty() || ::lstat(bytes.c_str(), &st) == 0)
        return std::nullopt;
    if (errno == ENAMETOOLONG)
        return Reason::kPathTooLong;
    // lstat failed for another reason. A path holding U+FFFD is taken as a name whose bytes were
    // not UTF-8; any other failure is left to addFile's regular-file check, which reports
    // kCannotOpen.
    if (path.containsChar(0xFFFD))
        return Reason::kNameNotReadable;
    return std::nullopt;
}

bool AddSongWorker::isSongName(const juce::String& path)
{
    const juce::String name = juce::File(path).getFileName();
    // Both the read and the unread audio wildcards count, so a song in a format that is never read
    // is still reported.
    return MatchesOneOf(name, getAudioFileWildcard()) || MatchesOneOf(name, getUnreadAudioFileWildcard());
}

AddSongWorker::AddSongWorker(const juce::StringArray& paths)
{
    for (const juce::String& path : paths)
        (IsContainer(path) ? m_folders : m_files).add(path);
    m_files.sort(true);
    m_folders.sort(true);
}

AddSongWorker::~AddSongWorker() = default;

juce::String AddSongWorker::getCurrentFileName()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_currentFileName;
}

void AddSongWorker::setCurrentFileName(const juce::String& name)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_currentFileName = name;
}

std::vector<AddSongWorker::FailedPath> AddSongWorker::getFailedPaths() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_failed;
}

void AddSongWorker::addFailure(const FailedPath& failed)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_failed.push_back(failed);
}

std::vector<std::unique_ptr<TrackInfo>> AddSongWorker::takeFinishedSongs()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::unique_ptr<TrackInfo>> taken;
    // Swapping under the lock leaves the worker an empty list to keep filling while the caller
    // owns what was taken.
    taken.swap(m_finished);
    return taken;
}

void AddSongWorker::deliverFinishedSongs()
{
    std::vector<std::unique_ptr<TrackInfo>> songs = takeFinishedSongs();
    if (m_sink && !songs.empty())
        m_sink(songs);
}

int AddSongWorker::readAll(TrackReader& reader, Feedback& feedback,
                           const std::function<void(double)>& progress)
{
    int count = 0;
    // Stops at the reader's end, at a null record or at a stop request. It returns the number of
    // records kept, which can be one fewer than were read.
    while (reader.isReady() && !feedback.shouldStop())
    {
        std::unique_ptr<TrackInfo> song = reader.next();
        if (song == nullptr)
            break;
        progress(reader.getCurrentProgress());
        const std::lock_guard<std::mutex> lock(m_lock);
        // Checked again under the lock: a stop asked meanwhile drops it.
        if (feedback.shouldStop())
            break;
        m_finished.push_back(std::move(song));
        ++count;
    }
    return count;
}

bool AddSongWorker::addFile(const juce::String& path, double progressBase, double progressStep,
                            Feedback& feedback, const juce::String& folder)
{
    // A folder of songs holds other files beside them (covers, logs,
    // playlists, what other systems leave): only what a user takes for a
    // song is told when it gives none.
    const bool found = folder.isNotEmpty();
    // A path given directly is always told; one found in a folder is told only when its name looks
    // like a song.
    const bool told = !found || isSongName(path);
    if (const std::optional<FailReason> reason = unopenableReason(path))
    {
        if (told)
            addUnopenable(ShowablePath(path), *reason, folder);
        return false;
    }
    // A ripper's cue sheet lists the songs beside it, which are added
    // themselves; a disc image's holds the songs: found in a folder, it is
    // read here (a volume given itself has been read already), and when its
    // data file cannot be read, that is told.
    std::string sheet;
    // Up to CCdioDisc::kMaxCueBytes of a .cue file are read to see whether it names a disc image;
    // a sheet that cannot be read counts as not naming one.
    const bool imageSheet = path.endsWithIgnoreCase(".cue") &&
                            CRegularFile::ReadAll(path.toStdString(), CCdioDisc::kMaxCueBytes, sheet) &&
                            CCdioDisc::SheetNamesDiscImage(sheet);
    if (found && path.endsWithIgnoreCase(".cue") && !imageSheet)
        return false;
    if (imageSheet)
    {
        if (const std::optional<FailedPath> failed = ImageDataFailure(path, sheet, folder))
        {
            if (told)
                addFailure(*failed);
            return false;
        }
        // A found image sheet is read as a disc. When it gives no track, or when the sheet was
        // given directly, it falls through to the ordinary file reader below.
        if (found && addDiscImage(path, progressBase, progressStep, feedback))
            return true;
    }
    // Anything that is neither a regular file nor an audio CD track path, the empty path included,
    // is reported as kCannotOpen.
    if (path.isEmpty() ||
        !(CRegularFile::IsRegular(path.toStdString()) || CAudioCDPath::IsTrackPath(path.toWideCharPointer())))
    {
        if (told)
            addFailure({path, FailReason::kCannotOpen, folder});
        return false;
    }
    std::unique_ptr<TrackReader> reader = m_readerFactory ? m_readerFactory(path) : DefaultReaderFor(path);
    // The progress argument is ignored: each record moves the bar to the end of this file's share,
    // so base 0.25 and step 0.25 give 0.5.
    const int read = readAll(*reader, feedback,
                             [&feedback, progressBase, progressStep](double)
                             { feedback.setProgress(progressBase + progressStep); });
    // A stop during the read leaves a file with no records unreported.
    if (read == 0 && told && !feedback.shouldStop())
        addFailure({path, ReasonOf(path, *reader), folder});
    return read > 0;
}

bool AddSongWorker::addVolume(const juce::String& path, int index, double total, Feedback& feedback)
{
    AudioCDTrackReader cd(path);
    // A path that holds no audio CD returns false, so run treats it as a folder or a file instead.
    // A disc that opens counts as handled even when no track is kept.
    if (!cd.isReady())
        return false;
    feedback.setStatusMessage(CZJEResource::GetText("Songlist_CheckAudioCDTrack"));
    setCurrentFileName(CZJEResource::GetText("DiscOpen_SongNamePrefix"));
    const double files = m_files.size();
    readAll(cd, feedback,
            [&feedback, index, total, files](double progress)
            { feedback.setProgress((files + (index + progress) * kFolderWeight) / total); });
    return true;
}

bool AddSongWorker::addDiscImage(const juce::String& path, double progressBase, double progressStep,
                                 Feedback& feedback)
{
    AudioCDTrackReader disc(path);
    return readAll(disc, feedback,
                   [&feedback, progressBase, progressStep](double progress)
                   { feedback.setProgress(progressBase + progressStep * progress); }) > 0;
}

void AddSongWorker::addFolder(const juce::String& path, int index, double total, Feedback& feedback)
{
    feedback.setStatusMessage(CZJEResource::GetText("Songlist_SearchDirectory"));
    std::vector<FoundFile> listed;
    // The listing can be cut short by a stop request. It is taken whole before any file is read,
    // so each file's share of the progress is known.
    getFileListFromDroppedFile(path, listed, [&feedback] { return feedback.shouldStop(); });
    feedback.setStatusMessage(CZJEResource::GetText("Songlist_CheckFile"));
    const double n = static_cast<double>(listed.size());
    // This folder's kFolderWeight units are split evenly over its listed files: with 2 files
    // before it, index 0, total 12 and 5 listed files, file m starts at (2 + 2m) / 12 and spans 2
    // / 12.
    const double base = m_files.size() + kFolderWeight * index;
    for (size_t m = 0; m < listed.size() && !feedback.shouldStop(); ++m)
    {
        const FoundFile& file = listed[m];
        setCurrentFileName(fileNameOf(file.path));
        // Regular files are read, and folders with unreadable names are counted. Any other entry
        // (a path too long, or an unreadable name) is told only when its name looks like a song.
        if (file.kind == FoundFile::Kind::kFile)
            addFile(file.path, (base + m * kFolderWeight / n) / total, (kFolderWeight / n) / total, feedback,
                    path);
        else if (file.kind == FoundFile::Kind::kFolderNameNotReadable)
            addUnreadableFolder(file, path);
        else if (isSongName(file.path))
            addFailure({file.path, ReasonOfFound(file.kind), path});
    }
}

void AddSongWorker::addUnopenable(const juce::String& path, FailReason reason, const juce::String& folder)
{
    // The outermost unreadable folder is looked for only when a path given directly has an
    // unreadable name; failures found inside a folder keep their own line.
    const juce::String unreadable = reason == FailReason::kNameNotReadable && folder.isEmpty()
                                        ? UnreadableFolderOf(path)
                                        : juce::String();
    if (unreadable.isEmpty())
    {
        addFailure({path, reason, folder});
        return;
    }
    // The lock is taken here rather than through addFailure, because the search and the push must
    // happen as one step and std::mutex is not recursive.
    const std::lock_guard<std::mutex> lock(m_lock);
    for (FailedPath& failed : m_failed)
    {
        if (failed.reason == FailReason::kFolderNameNotReadable && failed.folder.isEmpty() &&
            failed.path == unreadable)
        {
            // Each given path under the same unreadable folder raises that one line's song count:
            // three such paths give one failure with songs 3.
            ++failed.songs;
            return;
        }
    }
    m_failed.push_back({unreadable, FailReason::kFolderNameNotReadable, {}, {}, 1});
}

// folder.within lists what the folder holds. Only entries with song names count, so a folder with
// 4 songs and 10 pictures gives songs 4, and one with none is not reported.
void AddSongWorker::addUnreadableFolder(const FoundFile& folder, const juce::String& added)
{
    // A folder of pictures and texts gives no song, whatever its name.
    if (const int songs = SongsAmong(folder.within); songs > 0)
        addFailure({folder.path, FailReason::kFolderNameNotReadable, added, {}, songs});
}

void AddSongWorker::run(Feedback& feedback)
{
    // feedback.shouldStop is handed to CReadInterrupt for the whole run, and each loop below also
    // checks it before each path.
    const CReadInterrupt::Scope interrupt([&feedback] { return feedback.shouldStop(); });
    const double total = m_files.size() + kFolderWeight * m_folders.size();
    feedback.setStatusMessage(CZJEResource::GetText("Songlist_CheckFile"));
    for (int i = 0; i < m_files.size() && !feedback.shouldStop(); ++i)
    {
        setCurrentFileName(fileNameOf(m_files[i]));
        addFile(m_files[i], i / total, 1.0 / total, feedback);
    }
    for (int j = 0; j < m_folders.size() && !feedback.shouldStop(); ++j)
    {
        setCurrentFileName(m_folders[j]);
        // A container is tried as an audio CD first, then as a directory; anything else is read as
        // a file that carries the container's whole weight.
        if (addVolume(m_folders[j], j, total, feedback))
            continue;
        if (juce::File(m_folders[j]).isDirectory())
            addFolder(m_folders[j], j, total, feedback);
        else
            // A volume that holds no audio CD, told as any path given.
            addFile(m_folders[j], (m_files.size() + kFolderWeight * j) / total, kFolderWeight / total,
                    feedback);
    }
}
} // namespace Vextal
