/*
 * Runs one disc-burn export in two stages. On the message thread, start() opens the chosen drive,
 * checks the songs, the free space and the CD-Text, makes a time-stamped staging folder and opens
 * the disc and album on the burner. A worker thread then waits for a suitable blank disc, renders
 * the songs into staging files through the converter, and burns them, once per repeat. The threads
 * share the atomics m_burnResult, pendingBurnCancel and cancelled, and a thread event that
 * notify() wakes from cancelOutputProcess, the burner's medium notice and the destructor. A
 * failure after the staging folder exists goes through failStaged; at the end of run, closeStaging
 * closes the disc and drive and deletes the folder.
 */
#include "src/songlist/Output/DiscBurnSession.h"

#include "common/disc/CAudioCDTempFileCreator.h"
#include "common/disc/CAudioDiscBurnProxy.h"
#include "common/file/CPlaylistSong.h"
#include "library/util/CCheckUtil.h"
#include "library/util/CFileUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/TrackInfo.h"
#include "src/songlist/VXUtil.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace Vextal
{
namespace
{
// The stamp is formatted "%Y%m%d%H%M%S", which gives 4+2+2+2+2+2 = 14 digits; IsStampedFolderName
// accepts a stamp of exactly this length.
constexpr int kStampDigits = 14;
// The staging names tried in one second before a session gives up.
constexpr int kMaxStagingNames = 10000;
// Sizes here are counted in CD frames, called blocks; kMinTrackBlocks is the creator's minimum
// track frames divided down to whole blocks.
constexpr int64_t kFramesPerBlock = CAudioCDTempFileCreator::kFramesPerBlock;
constexpr int64_t kMinTrackBlocks = CAudioCDTempFileCreator::kMinTrackFrames / kFramesPerBlock;
constexpr int64_t kFirstTrackPreGapBlocks = CAudioCDTempFileCreator::kFirstTrackPreGap;
// What a track file holds besides its samples (the AIFF header and the
// song information).
constexpr int64_t kTrackFileOverhead = 2048;

// Whether path names root or something below it.
bool IsOnRoot(const juce::String& path, const juce::File& root)
{
    // A relative path is never counted as lying on the drive.
    if (!juce::File::isAbsolutePath(path))
        return false;
    const juce::File file(path);
    return file == root || file.isAChildOf(root);
}

// The song's length in frames at 44100 Hz, rounded up.
int64_t FramesAt44100(const TrackInfo& song)
{
    // The division is split so that samples * kSampleRate cannot overflow. With kSampleRate 44100,
    // rate 48000 and 96001 samples: 96001/48000 = 2 gives 88200, and the remainder 1 gives
    // (44100+47999)/48000 = 1, so the result is 88201. A rate of zero or below yields 0 frames.
    const auto rate = static_cast<int64_t>(song.getSampleRate());
    const int64_t samples = std::max<int64_t>(song.getNumSamples(), 0);
    if (rate <= 0)
        return 0;
    const int64_t rateOut = CAudioCDTempFileCreator::kSampleRate;
    return samples / rate * rateOut + ((samples % rate) * rateOut + rate - 1) / rate;
}

// CD frames of one track file: the audio rounded up to whole frames, the
// closing frame of silence, at least four seconds.
int64_t TrackBlocks(int64_t frames)
{
    // For example, 2*kFramesPerBlock+1 frames round up to 3 blocks, plus 1 closing block makes 4,
    // then kMinTrackBlocks is applied if larger. A negative frame count is clamped first, so it
    // yields 1 block or the minimum.
    return std::max((std::max<int64_t>(frames, 0) + kFramesPerBlock - 1) / kFramesPerBlock + 1,
                    kMinTrackBlocks);
}

// Matches only "." + kTempPrefix followed by exactly 14 digits. As a result, deleteTempDirectories
// leaves every other hidden folder in the temporary folder alone.
bool IsStampedFolderName(const juce::String& name)
{
    const juce::String prefix = juce::String(".") + DiscBurnSession::kTempPrefix;
    if (!name.startsWith(prefix))
        return false;
    const juce::String stamp = name.substring(prefix.length());
    return stamp.length() == kStampDigits && stamp.containsOnly("0123456789");
}
} // namespace

DiscBurnSession::DiscBurnSession(CAudioDiscBurnProxy& burnerProxy, const CommonExportParameter& common,
                                 const DiscBurnParameter& disc, CVXHost* host, CommandManager* commands)
    : OutputExportSessionBase(common, host, commands), juce::Thread("DiscBurnSessionThread"),
      burner(burnerProxy), discParameter(disc)
{
}

// A running burn is cancelled first so the thread can leave its loops. notify wakes any wait(),
// and the join has no time-out. The converter is deleted only once the thread can no longer use
// it.
DiscBurnSession::~DiscBurnSession()
{
    if (isThreadRunning())
        cancel();
    signalThreadShouldExit();
    notify();
    waitForThreadToExit(-1);
    deleteConverter();
}

uint32_t DiscBurnSession::getOutputSampleRate()
{
    return discParameter.getSampleRate();
}

bool DiscBurnSession::isSucceeded()
{
    // m_burnResult is -1 from start() until a burn ends, then 0 for success or 1 for a burner
    // error; the acquire load pairs with burnDisc's release store.
    return m_burnResult.load(std::memory_order_acquire) == 0;
}

juce::String DiscBurnSession::getLastErrorMessage()
{
    // Only a burner error (result 1) can carry the burner's own message; a run that never burnt,
    // or an empty message, falls back to the generic kFailedKey text.
    if (m_burnResult.load(std::memory_order_acquire) > 0)
    {
        const std::wstring message = burner->GetLastProcessErrorMessage();
        if (!message.empty())
            return juce::String(message.c_str());
    }
    return CZJEResource::GetText(kFailedKey);
}

// Unlike the destructor, this does not cancel: it asks the thread to exit, and stopRequested makes
// each loop in run end early.
void DiscBurnSession::waitForWorkToEnd()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit(-1);
}

void DiscBurnSession::cancelOutputProcess()
{
    // The flag is set before Cancel so that burnDisc still cancels when the request arrives before
    // burning begins. The burner is told directly only while the thread runs, and notify ends any
    // current wait.
    pendingBurnCancel.store(true, std::memory_order_release);
    if (isThreadRunning())
        burner->Cancel();
    notify();
}

bool DiscBurnSession::stopRequested() const
{
    return isCancelled() || threadShouldExit();
}

// Reports the error and returns false, so that a check can end with "return fail(...)".
bool DiscBurnSession::fail(const char* key, const juce::SparseSet<int>& songs, const juce::StringArray& args)
{
    notifyError(key, songs, args);
    return false;
}

// ---------------------------------------------------------------------------
// Start

bool DiscBurnSession::start()
{
    // m_burnResult is reset first so isSucceeded stays false until a burn finishes. The order
    // matters: checkSongs reads the open drive's root path, and openStaging applies
    // m_withoutCdText, which checkCdText sets. Each check stops the chain on false.
    VX_ASSERT_MESSAGE_THREAD();
    m_burnResult.store(-1, std::memory_order_release);
    if (!openDrive() || !checkSongs() || !checkCdText() || !openStaging())
        return false;
    // Cleared only once every check has passed and before the thread starts, so a cancel from an
    // earlier run cannot stop this one.
    cancelled.store(false, std::memory_order_release);
    pendingBurnCancel.store(false, std::memory_order_release);
    if (!makeConverter(converterParameters()))
        return failStaged(kErrorCannotCreateTempFileKey);
    if (!startThread())
    {
        // The thread did not start, so the converter is deleted before failStaged removes the
        // staging folder.
        deleteConverter();
        return failStaged(kErrorCannotCreateTempFileKey);
    }
    notifyStart();
    return true;
}

bool DiscBurnSession::openDrive()
{
    // Only a position in the burner's list is taken.
    const int driveIndex = discParameter.getDriveIndex();
    {
        // A negative index or one past the end of the current drive list is refused as a drive
        // that cannot be opened.
        const std::vector<CDDrive> drives = burner->GetAvailableCDDrives();
        if (!juce::isPositiveAndBelow(driveIndex, static_cast<int>(drives.size())))
            return fail(kErrorCannotOpenDriveKey);
        drive = drives[static_cast<size_t>(driveIndex)];
    }
    // Any format other than audio CD needs a drive that writes DVD-R.
    if (discParameter.getDiscFormat() != DiscBurnParameter::kFormatAudioCD && !drive.canWriteDVDR)
        return fail(kErrorDriveCannotBurnDSDDiscKey);
    if (burner->OpenDrive(static_cast<uint32_t>(driveIndex)) != 0)
        return fail(kErrorCannotOpenDriveKey);
    return true;
}

bool DiscBurnSession::checkSongs()
{
    if (!checkTargetSongs(kWarningFileNotFoundKey, kErrorNoSongToExportKey))
        return false;
    if (targetSongs.size() > kMaxTracks)
        return fail(kErrorTooManyTracksKey);
    // Reset here because checkSourceOnOutputDrive only ever sets the flag to true.
    sourceOnOutputDrive = false;
    if (!checkSourceOnOutputDrive(sourceOnOutputDrive))
        return false;
    const juce::String folderPath = commonParameter.getParameterText(CommonExportParameter::kTempDirectory);
    if (!juce::File::isAbsolutePath(folderPath) || !juce::File(folderPath).isDirectory())
        return fail(kErrorCannotCreateTempDirKey, {}, {folderPath});
    // sizeToWrite is kept for checkDiscReadyToWrite, which compares it with the free space on the
    // disc.
    return checkSizeToWrite(sizeToWrite);
}

bool DiscBurnSession::checkCdText()
{
    m_withoutCdText = false;
    // CD-Text is considered only for an audio CD on a burner that can write it. When the texts do
    // not fit, the user may accept a disc without them; declining stops start().
    if (discParameter.getDiscFormat() != DiscBurnParameter::kFormatAudioCD || !burner->CanBurnCDText())
        return true;
    const AudioCDAlbumTrackList album = albumTexts();
    if (burner->CdTextFits(album))
        return checkCdTextStandIns(album);
    if (!shouldIgnoreWarning(kWarningBurnWithoutCdTextKey, {}, {}))
        return false;
    m_withoutCdText = true;
    return true;
}

bool DiscBurnSession::checkCdTextStandIns(const AudioCDAlbumTrackList& album)
{
    juce::StringArray texts;
    // The arguments alternate typed and written text for each change, e.g. typed1, written1,
    // typed2, written2. With no changes, no warning is shown.
    for (const CdTextChange& change : burner->CdTextChanges(album))
    {
        texts.add(juce::String(change.typed.c_str()));
        texts.add(juce::String(change.written.c_str()));
    }
    return texts.isEmpty() || shouldIgnoreWarning(kWarningCdTextStandInsKey, {}, texts);
}

AudioCDAlbumTrackList DiscBurnSession::albumTexts() const
{
    AudioCDAlbumTrackList album;
    album.title = discParameter.getAlbumTitle().toWideCharPointer();
    album.performer = discParameter.getAlbumArtist().toWideCharPointer();
    // Songs the host no longer has are skipped, so album.tracks can be shorter than targetSongs.
    CVXHost* songs = host();
    for (int k = 0; songs != nullptr && k < targetSongs.size(); ++k)
    {
        const TrackInfo* song = songs->GetSong(targetSongs[k]);
        if (song == nullptr)
            continue;
        AudioCDTrackInfo track;
        track.title = song->getText(TrackInfo::kTitle).toWideCharPointer();
        track.performer = song->getText(TrackInfo::kArtist).toWideCharPointer();
        album.tracks.push_back(track);
    }
    return album;
}

bool DiscBurnSession::openStaging()
{
    // The refusals name the temporary folder chosen, where the staging folder
    // was to be made.
    const juce::File chosen(commonParameter.getParameterText(CommonExportParameter::kTempDirectory));
    // createTempDirectory returns File() when no name could be claimed, and isDirectory is false
    // for that.
    tempDirectory = createTempDirectory(chosen);
    if (!tempDirectory.isDirectory())
    {
        tempDirectory = juce::File();
        return fail(kErrorCannotCreateTempDirKey, {}, {chosen.getFullPathName()});
    }
    // The track files are named in the staging folder as it was made: a
    // full disc's last one must fit the system's limit.
    const std::wstring folder = tempDirectory.getFullPathName().toWideCharPointer();
    // Only the longest track path a full disc could produce is tested: if it fits the system's
    // limits, every shorter track path does too.
    if (!CFileUtil::FitsSystemLimits(CAudioCDTempFileCreator::LongestTrackPath(folder).c_str()))
        return failStaged(kErrorTempDirTooLongKey, {chosen.getFullPathName()});
    if (burner->OpenDisc(tempDirectory.getFullPathName().toWideCharPointer()) != 0)
        return failStaged(kErrorCannotCreateTempDirKey, {chosen.getFullPathName()});
    // The album is opened for two channels at the output rate and the chosen bit depth.
    if (burner->OpenAlbum(discParameter.getAlbumTitle().toWideCharPointer(),
                          discParameter.getAlbumArtist().toWideCharPointer(), getOutputSampleRate(),
                          discParameter.getBitDepth(), 2) != 0)
        return failStaged(kErrorCannotCreateTempDirKey, {chosen.getFullPathName()});
    burner->SetWritesCdText(!m_withoutCdText);
    burner->SetWriteSpeed(discParameter.getWriteSpeed());
    return true;
}

bool DiscBurnSession::failStaged(const char* key, const juce::StringArray& args)
{
    // The staging folder is forgotten after deletion so that closeStaging does not try to delete
    // it again.
    burner->CloseDisc();
    tempDirectory.deleteRecursively(false);
    tempDirectory = juce::File();
    return fail(key, {}, args);
}

CVXConverterThread::ParameterSet DiscBurnSession::converterParameters()
{
    CVXConverterThread::ParameterSet params;
    params.songs = targetSongs;
    params.outputSampleRate = static_cast<int32_t>(getOutputSampleRate());
    params.gapBetweenSongs = discParameter.getGapBetweenSongs();
    params.secondGap = 0.0f;
    params.dsdOutbandFilterType = commonParameter.getParameterValue(CommonExportParameter::kDsdFilter);
    params.ditherType = commonParameter.getParameterValue(CommonExportParameter::kDitherType);
    params.discBurner = burner.GetInstance();
    params.quality = 0;
    return params;
}

bool DiscBurnSession::checkSourceOnOutputDrive(bool& onDrive)
{
    // With no drive root or no host, no song is taken to lie on the drive. Otherwise a song counts
    // when any of its files or its attached picture is under the root. All such songs are marked
    // in one warning, and declining stops start().
    const std::wstring rootText = burner->GetCurrentDriveRootPath();
    CVXHost* songs = host();
    if (rootText.empty() || songs == nullptr)
        return true;
    const juce::File root{juce::String(rootText.c_str())};
    juce::SparseSet<int> marked;
    for (int k = 0; k < targetSongs.size(); ++k)
    {
        const int index = targetSongs[k];
        const TrackInfo* song = songs->GetSong(index);
        if (song == nullptr)
            continue;
        juce::Array<CPlaylistFile*> files;
        song->getAllFiles(files);
        const bool fileOnDisc = std::any_of(files.begin(), files.end(),
                                            [&root](const CPlaylistFile* file) {
                                                return file != nullptr && IsOnRoot(file->GetFilePath(), root);
                                            });
        const juce::String& picture = song->getAttachedPictureFilePath();
        if (fileOnDisc || (picture.isNotEmpty() && IsOnRoot(picture, root)))
            addIndex(marked, index);
    }
    if (marked.isEmpty())
        return true;
    onDrive = true;
    return shouldIgnoreWarning(kWarningNeedToReplaceDiscKey, marked, {});
}

int64_t DiscBurnSession::neededBytes(const std::vector<int64_t>& frames44100, float gapSeconds)
{
    // The first track's pre-gap is at least kFirstTrackPreGapBlocks; with a gap of 0 seconds it
    // gets exactly that, and every later track gets no pre-gap. Each track also adds
    // kTrackFileOverhead bytes.
    const int64_t gapBlocks = CAudioCDTempFileCreator::SecondsToBlocks(gapSeconds);
    int64_t bytes = 0;
    for (size_t i = 0; i < frames44100.size(); ++i)
    {
        const int64_t preGap = i == 0 ? std::max(gapBlocks, kFirstTrackPreGapBlocks) : gapBlocks;
        bytes += (TrackBlocks(frames44100[i]) + preGap) * kAudioBlockBytes + kTrackFileOverhead;
    }
    return bytes;
}

bool DiscBurnSession::checkSizeToWrite(int64_t& size)
{
    CVXHost* songs = host();
    std::vector<int64_t> frames;
    juce::SparseSet<int> shortSongs;
    juce::SparseSet<int> overSize;
    const bool audioCD = discParameter.getDiscFormat() == DiscBurnParameter::kFormatAudioCD;
    for (int k = 0; songs != nullptr && k < targetSongs.size(); ++k)
    {
        const int index = targetSongs[k];
        TrackInfo* song = songs->GetSong(index);
        if (song == nullptr)
            continue;
        // A song not yet loaded is reloaded first so that its sample count and length are known.
        if (song->isNotYetLoaded())
            song->reload(true);
        frames.push_back(FramesAt44100(*song));
        // The attached picture's size counts toward a song's bytes only for formats other than
        // audio CD; each song is then checked alone against kMaxSongBytes.
        int64_t songBytes = TrackBlocks(frames.back()) * kAudioBlockBytes + kTrackFileOverhead;
        if (!audioCD)
            songBytes += song->getAttachedPictureSize();
        if (song->getTotalTimeSecond() < kMinSongSeconds)
            addIndex(shortSongs, index);
        if (songBytes > kMaxSongBytes)
            addIndex(overSize, index);
    }
    // The total adds kSizeReserve and is checked against the free space of the temporary folder's
    // volume. The checks run in order: too little space, then an oversized song, then short songs;
    // the short-song warning applies to audio CDs only.
    size = neededBytes(frames, discParameter.getGapBetweenSongs()) + kSizeReserve;

    const juce::File folder(commonParameter.getParameterText(CommonExportParameter::kTempDirectory));
    if (size > folder.getBytesFreeOnVolume())
        return fail(kErrorDiskFullKey, {}, {descriptionOfSizeInBytes(size, false, 2)});
    if (!overSize.isEmpty())
        return fail(kErrorOver4GBKey, overSize);
    if (!shortSongs.isEmpty() && audioCD)
        return shouldIgnoreWarning(kWarningSilenceAppendedKey, shortSongs, {});
    return true;
}

juce::File DiscBurnSession::createTempDirectory(const juce::File& parent)
{
    // Names are tried as base, then base_0, base_1 and so on, for at most kMaxStagingNames
    // attempts. Any mkdir error other than EEXIST ends the search, and File() is returned.
    const juce::String base =
        juce::String(".") + kTempPrefix + juce::Time::getCurrentTime().formatted("%Y%m%d%H%M%S");
    // mkdir is the claim: a folder that another run (or another session in
    // the same second) made first answers EEXIST, and the next name is tried.
    // Looking before making would let both take the same folder.
    juce::String name = base;
    for (int n = 0; n < kMaxStagingNames; ++n)
    {
        const juce::File folder = parent.getChildFile(name);
        if (::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0)
            return folder;
        if (errno != EEXIST)
            break;
        name = base + "_" + juce::String(n);
    }
    return juce::File();
}

// Returns how many stamped folders were removed. Only direct children are searched, and a missing
// or relative folder gives 0.
int DiscBurnSession::deleteTempDirectories(const juce::String& folderPath)
{
    if (!juce::File::isAbsolutePath(folderPath) || !juce::File(folderPath).isDirectory())
        return 0;
    int removed = 0;
    for (const juce::File& child : juce::File(folderPath).findChildFiles(juce::File::findDirectories, false))
        if (IsStampedFolderName(child.getFileName()) && child.deleteRecursively(false))
            ++removed;
    return removed;
}

// ---------------------------------------------------------------------------
// The disc

bool DiscBurnSession::checkDiscReadyToWrite()
{
    // The previous error is cleared so that each check starts fresh. m_checkedDiscType records the
    // disc this check saw, which waitForBlankDisc uses to decide whether to eject. The order is:
    // no disc, a disc that is not blank (erasable or not), an unsupported type, a type the drive
    // cannot write, then too little room; the room must strictly exceed sizeToWrite.
    discErrorArgs.clear();
    discErrorKey = nullptr;
    burner->ReloadDisc();
    const eDiscType type = burner->GetInsertedDiscType();
    m_checkedDiscType = type;
    if (type == kDiscTypeInTransition || type == kDiscTypeNone)
        discErrorKey = kErrorDiscNotFoundKey;
    else if (!burner->IsBlankDisc())
        discErrorKey = burner->IsErasableDisc() ? kErrorUsedErasableDiscKey : kErrorUsedDiscKey;
    else
    {
        const std::vector<eDiscType>& supported = burner->GetSupportedDiscType();
        bool writable = false;
        switch (type)
        {
        case kDiscTypeCDR:
            writable = drive.canWriteCDR;
            break;
        case kDiscTypeCDRW:
            writable = drive.canWriteCDRW;
            break;
        case kDiscTypeDVDR:
            writable = drive.canWriteDVDR;
            break;
        case kDiscTypeDVDRAM:
            writable = drive.canWriteDVDRAM;
            break;
        case kDiscTypeDVDRW:
            writable = drive.canWriteDVDRW;
            break;
        case kDiscTypeDVDPlusRW:
            writable = drive.canWriteDVDPlusRW;
            break;
        case kDiscTypeDVDPlusR:
            writable = drive.canWriteDVDPlusR;
            break;
        case kDiscTypeDVDPlusRDoubleLayer:
            writable = drive.canWriteDVDPlusRDoubleLayer;
            break;
        case kDiscTypeDVDRDualLayer:
            writable = drive.canWriteDVDRDualLayer;
            break;
        default:
            break;
        }
        // Support is checked before drive capability, and the message for an unsupported disc
        // depends on the chosen format.
        if (std::find(supported.begin(), supported.end(), type) == supported.end())
            discErrorKey = discParameter.getDiscFormat() != DiscBurnParameter::kFormatAudioCD
                               ? kErrorUnsuitableForDSDDiscKey
                               : kErrorUnsuitableForAudioCDKey;
        else if (!writable)
            discErrorKey = kErrorDriveCannotBurnThisTypeOfDiscKey;
        else if (burner->GetFreeSizeOnDisc() <= sizeToWrite)
        {
            discErrorKey = kErrorOverDiscSizeKey;
            discErrorArgs.add(descriptionOfSizeInBytes(sizeToWrite, true, 2));
        }
    }
    return discErrorKey == nullptr;
}

bool DiscBurnSession::waitForBlankDisc()
{
    // The burner's notice of a changed medium wakes the thread to look
    // again, as a stop request does (cancelOutputProcess and the destructor
    // notify it). A notice that comes while the thread looks leaves the
    // thread's event set, so it is never lost. A back end that can miss a
    // change (the system may not tell it of a disc) is also looked at again
    // every kMediumRecheckMs; the others are waited on without a time-out.
    CAudioDiscBurnBase* disc = burner.GetInstance();
    const CDiscNotice::Scoped wake(disc->MediumChanged(), [this] { notify(); });
    const int waitMs = disc->CanMissMediumChanges() ? kMediumRecheckMs : -1;
    const char* lastKey = nullptr;
    while (!stopRequested() && !checkDiscReadyToWrite())
    {
        if (discErrorKey != lastKey)
        {
            notifyProgress(0.0,
                           discErrorKey == kErrorDiscNotFoundKey ? kStatusWaitForBlankDiscKey : discErrorKey,
                           discErrorArgs);
            lastKey = discErrorKey;
            // Only the disc the check saw is ejected, never one inserted
            // since.
            if (m_checkedDiscType != kDiscTypeInTransition && m_checkedDiscType != kDiscTypeNone)
            {
                // The unsuitable disc leaves; its message stays until another
                // medium comes.
                burner->EjectDisc();
                lastKey = kErrorDiscNotFoundKey;
            }
        }
        // With waitMs -1 the thread sleeps until notify comes from a medium notice, a cancel or
        // the destructor.
        wait(waitMs);
    }
    // The loop ends either with a ready disc or on a stop request, and only the stop request
    // returns false.
    return !stopRequested();
}

bool DiscBurnSession::createTempFiles()
{
    // Progress is reported every kPollMs. On a stop request the converter is cancelled under
    // converterLock but still waited for, so it has finished before any later step deletes it.
    if (!startConverter())
        return false;
    while (!converterHasFinished())
    {
        notifyProgress(converterProgressPercent(), kStatusCreateTempKey, {});
        if (stopRequested())
        {
            const juce::ScopedLock lock(converterLock);
            if (converter != nullptr)
                converter->cancel();
        }
        wait(kPollMs);
    }
    // A song whose audio could not be read is told as the normalization scan
    // tells it: nothing is burnt.
    if (!reportConverterFailures(kErrorCannotReadSongsKey, kErrorCannotCreateTempFileKey))
        return false;
    return !stopRequested();
}

bool DiscBurnSession::burnDisc()
{
    // A start the burner or the drive refuses never runs: its result is the
    // refusal, read below.
    if (burner->StartBurnDisc() == 0)
    {
        // A stop request shows the cancel status in place of the burner's. Exchanging
        // pendingBurnCancel calls Cancel once per request, while an exit request calls it on every
        // poll.
        while (burner->IsProcessing())
        {
            const char* key = nullptr;
            switch (burner->GetCurrentBurnStatus())
            {
            case kBurnStatusPreparing:
                key = kStatusOpenSessionKey;
                break;
            case kBurnStatusWriting:
                key = kStatusWriteTracksKey;
                break;
            case kBurnStatusClosing:
                key = kStatusCloseSessionKey;
                break;
            case kBurnStatusVerifying:
                key = kStatusVerifyKey;
                break;
            default:
                break;
            }
            if (stopRequested())
                key = kStatusCancelKey;
            if (pendingBurnCancel.exchange(false, std::memory_order_acq_rel) || threadShouldExit())
                burner->Cancel();
            notifyProgress(burner->GetBurnProgressPercent(), key, {});
            wait(kPollMs);
        }
    }
    // The result is taken from the burner's last error code, so a start the burner refused also
    // counts as a failure.
    m_burnResult.store(burner->GetLastProcessErrorCode() == 0 ? 0 : 1, std::memory_order_release);
    if (burner->GetInsertedDiscType() != kDiscTypeNone)
        burner->EjectDisc();
    return !stopRequested();
}

// ---------------------------------------------------------------------------
// The run

void DiscBurnSession::run()
{
    // aborted becomes false only when the repeat loop ends because shouldRepeat declined. Any
    // earlier return reports the run as aborted.
    bool aborted = true;
    const auto work = [this, &aborted]
    {
        // When sources lie on the output drive, their disc must stay in until rendering is done,
        // so the first wait for a blank disc is skipped and the disc is ejected after rendering
        // instead.
        if (!sourceOnOutputDrive && !waitForBlankDisc())
            return;
        if (!calcNormalizeGains())
            return;
        notifySongProcessStart();
        if (!createTempFiles())
            return;
        {
            // The host reloads its current song, which the rendering left.
            const juce::MessageManagerLock lock(this);
            CVXHost* songs = host();
            if (lock.lockWasGained() && songs != nullptr)
                songs->SetCurPlayTrack(songs->GetCurPlayTrack(0), true, false);
        }
        if (sourceOnOutputDrive)
            burner->EjectDisc();
        for (;;)
        {
            // Each repeat waits for a new blank disc, since burnDisc ejects the one it wrote.
            if (!waitForBlankDisc() || !burnDisc())
                return;
            if (!shouldRepeat())
            {
                aborted = false;
                return;
            }
        }
    };
    work();
    // Staging is closed before the end is reported, and the converter is deleted last, once
    // nothing on this thread uses it.
    closeStaging();
    notifyEnd(aborted);
    deleteConverter();
}

void DiscBurnSession::closeStaging()
{
    burner->CloseDisc();
    burner->CloseDrive();
    // A failed or already cleaned start leaves tempDirectory as File(), so nothing is deleted
    // then.
    if (tempDirectory != juce::File())
        tempDirectory.deleteRecursively(false);
}
} // namespace Vextal
