#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Vextal
{
class TrackInfo;
class TrackReader;
struct FoundFile;

// The add-songs work: turns paths into song records, files first, then
// folders and audio CDs, each list sorted without regard to letter case. A
// songlist file (".vxsl") gives its songs, an audio CD (a volume path, see
// CAudioCDPath) its tracks, a folder the songs of the files found in it and
// its subfolders (getFileListFromDroppedFile: sorted by full path, hidden
// files and folders passed over, symbolic-link cycles not followed), any
// other file the song of its audio.
//
// Paths that yield nothing (no reader accepts them, not a regular file, an
// invalid songlist) add nothing; they are listed, with the reason, in
// getFailedPaths: every path given, and of the files found in a folder
// every one a user takes for a song (isSongName): the audio files the
// application reads, the common ones it does not (told as a format that
// cannot be read), songlists and audio-CD tracks. The rest of a folder (its
// pictures, texts, playlists) is passed over, and so is a cue sheet that
// lists the folder's own audio files, as a ripper writes one beside them; a
// cue sheet of a disc image (CCdioDisc::IsDiscImageSheet) is read as the
// audio CD it holds, and told when it gives no track: when its data file is
// missing or cannot be read, or it names several, as such, naming the file
// (CDiscImageSheet::FindDataFile), found in a folder or given itself.
//
// Names are not opened under another name. A file whose name is not
// well-formed UTF-8 has no path of text; it is told as such
// (kNameNotReadable) by its name with each ill-formed part as U+FFFD, and so
// is a path given with U+FFFD under which nothing exists, as the framework
// makes of such a name. A folder whose own name is not is told once, with
// how many songs it holds (kFolderNameNotReadable): one found in an added
// folder when it holds any, and one that paths given lie in (as the
// framework shows it: U+FFFD in its name, nothing under that name), with how
// many of them; the files within it are not told one by one. A path longer than the system opens
// (CFileUtil::kMaxPathBytes) is told as kPathTooLong.
//
// Whoever runs it (a progress window's thread, or the caller's own) tells it
// through Feedback whether to stop and shows its progress and status.
//
// Threads. run reads and builds records on the thread that calls it and
// never touches the host. Finished records wait in a queue; the thread that
// owns the host takes them (takeFinishedSongs, or deliverFinishedSongs
// through the song sink), meanwhile or after run. A stop asked through
// Feedback ends the work before the next record: a record finished after the
// stop was asked is dropped, so the songs delivered are exactly those
// finished before it, and a path that gives no song after it is not listed.
// The stop also interrupts the readings that can take long (CReadInterrupt):
// the opening of a compressed file ends within moments.
class AddSongWorker
{
public:
    // What the runner of the work offers it; called on the worker's thread.
    class Feedback
    {
    public:
        virtual ~Feedback() = default;
        virtual bool shouldStop() = 0;
        // 0.0 to 1.0.
        virtual void setProgress(double progress) = 0;
        virtual void setStatusMessage(const juce::String& text) = 0;
    };

    // Why a path gave no song.
    enum class FailReason
    {
        // Missing, not a regular file (a FIFO, a device), not readable, or
        // an audio CD track that does not open.
        kCannotOpen,
        // No reader takes it for audio: a picture, a text, a damaged file.
        kNotAudio,
        // Audio that a reader knows but does not read (losslessly
        // compressed, a rate above 96000 Hz).
        kFormatNotRead,
        // A songlist file that gives no song.
        kNotSonglist,
        // A name that is not well-formed UTF-8, which no text names.
        kNameNotReadable,
        // A folder whose own name is not well-formed UTF-8: none of the
        // files within it can be opened.
        kFolderNameNotReadable,
        // A path longer than the system opens a file by.
        kPathTooLong,
        // A disc image's cue sheet whose data file (named by detail) is
        // missing, is not a regular file, or cannot be opened.
        kImageDataMissing,
        kImageDataNotRegularFile,
        kImageDataNotReadable,
        // A disc image's cue sheet that names several data files.
        kImageInSeveralFiles
    };
    struct FailedPath
    {
        juce::String path;
        FailReason reason;
        // The added folder the file was found in; empty for a path given
        // itself.
        juce::String folder = {};
        // What the reason names: a disc image's data file, by its path from
        // the cue sheet's folder (its bytes that are not UTF-8 as U+FFFD).
        juce::String detail = {};
        // For kFolderNameNotReadable, how many of the files within the
        // folder are taken for songs (isSongName), or how many paths were
        // given in it.
        int songs = 0;
    };

    // Receives finished records, in order.
    using SongSink = std::function<void(std::vector<std::unique_ptr<TrackInfo>>&)>;
    // Makes the reader of a file (tests give slow or failing ones).
    using ReaderFactory = std::function<std::unique_ptr<TrackReader>(const juce::String& path)>;

    explicit AddSongWorker(const juce::StringArray& paths);
    ~AddSongWorker();

    void setSongSink(SongSink sink) { m_sink = std::move(sink); }
    // Before run; the default reads songlists and audio files.
    void setReaderFactory(ReaderFactory factory) { m_readerFactory = std::move(factory); }
    // The records finished and not yet taken, in order. Any thread.
    std::vector<std::unique_ptr<TrackInfo>> takeFinishedSongs();
    // Hands the finished records to the sink.
    void deliverFinishedSongs();

    // Does the whole work, or stops when feedback says so.
    void run(Feedback& feedback);
    // Reads the songs of one file; false when it yields none. A file found in
    // an added folder (folder, empty for a path given itself) is listed as
    // failed only when its name is a song's, and a cue sheet found there is
    // read only when it is a disc image's.
    bool addFile(const juce::String& path, double progressBase, double progressStep, Feedback& feedback,
                 const juce::String& folder = {});
    // Whether a file's name is one a user takes for a song, in any letter
    // case: a name the Add Songs chooser offers (getAudioFileWildcard: the
    // audio files the readers take, audio-CD tracks, the cue sheets of disc
    // images and songlists) or that of a common audio file the readers do
    // not take (getUnreadAudioFileWildcard).
    static bool isSongName(const juce::String& path);

    const juce::StringArray& getFiles() const { return m_files; }
    const juce::StringArray& getFolders() const { return m_folders; }
    // The paths that yielded no song, in the order they were read (after the
    // run).
    std::vector<FailedPath> getFailedPaths() const;
    int getNumFailedPaths() const { return static_cast<int>(getFailedPaths().size()); }
    // The file name of an absolute path; any other path (an audio CD's) as
    // it is.
    static juce::String fileNameOf(const juce::String& path);
    // Why no reader can be given a path at all, if so: it is longer than
    // the system opens a file by (kPathTooLong), or its bytes are not UTF-8,
    // or it holds U+FFFD and nothing is there (kNameNotReadable: the
    // framework puts U+FFFD in place of the bytes of a name that are not
    // UTF-8; a file whose real name holds U+FFFD is there). The opening of a
    // songlist tells its path by the same rule.
    static std::optional<FailReason> unopenableReason(const juce::String& path);
    // The name of the file or folder being read; any thread.
    juce::String getCurrentFileName();

private:
    // Reads every record of the reader into the queue; stops at once when
    // the runner asks to stop. The number of records read.
    int readAll(TrackReader& reader, Feedback& feedback, const std::function<void(double)>& progress);
    bool addVolume(const juce::String& path, int index, double total, Feedback& feedback);
    // The tracks of a disc image found in a folder; false when it gives none.
    bool addDiscImage(const juce::String& path, double progressBase, double progressStep, Feedback& feedback);
    void addFolder(const juce::String& path, int index, double total, Feedback& feedback);
    // Tells a path no reader can be given (found in folder, or given itself
    // when folder is empty); a path given in a folder whose name cannot be
    // read tells that folder, once for every path given in it.
    void addUnopenable(const juce::String& path, FailReason reason, const juce::String& folder);
    // Tells a folder found in added whose name cannot be read, when it
    // holds songs.
    void addUnreadableFolder(const FoundFile& folder, const juce::String& added);
    void setCurrentFileName(const juce::String& name);
    void addFailure(const FailedPath& failed);

    juce::StringArray m_files;
    juce::StringArray m_folders;
    mutable std::mutex m_lock;
    juce::String m_currentFileName;
    std::vector<std::unique_ptr<TrackInfo>> m_finished;
    std::vector<FailedPath> m_failed;
    SongSink m_sink;
    ReaderFactory m_readerFactory;
};
} // namespace Vextal
