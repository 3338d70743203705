/*
 * Simulates disc drives and their media in memory for tests and for running without hardware. A
 * burn writes a real cue/bin/cdt image into the image folder, and the simulation spends wall-clock
 * time on it, paced by write speed and divided by Options::speedup. m_lock guards the drives, the
 * open index, the write speed and the armed test points, and drive infos are copied from m_drives
 * under it. m_scanLock guards the held scan, and m_settleLock guards the settle and look holds. A
 * start checks the open drive under m_lock and hands RunBurn or RunErase to m_job's worker, which
 * reaches the test points that InjectFailure and HoldAt arm.
 */
#include "common/disc/linux/CDiscBurnImpSimulated.h"

#include "common/disc/CAudioCDTempFileCreator.h"
#include "common/disc/CDiscMessageKeys.h"
#include "common/disc/linux/CCdImageWriter.h"
#include "common/disc/linux/CLibburnSupport.h"
#include "common/file/CAudioMetaData.h"

#include <juce_core/juce_core.h>

#include <libburn/libburn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <syslog.h>
#include <thread>

namespace
{

// CD audio runs at 75 sectors a second, so an 80-minute disc has 80 × 4500 = 360000 sectors.
constexpr int64_t kSectorsPerMinute = 60 * 75;
// The lead-in and the preparation before it, and the lead-out.
constexpr double kLeadInSeconds = 2.0;
// Both are divided by the speedup before they are waited out.
constexpr double kLeadOutSeconds = 2.0;
// The time a quick erase takes at speedup 1, whatever the disc's size.
constexpr double kQuickEraseSeconds = 30.0;
// 1x CD speed in kilobytes a second is 176.4; a drive names speeds by it.
constexpr uint32_t kCd4x = 706;
// One second of audio per step, so image writing, progress and pacing advance in 75-sector steps.
constexpr int64_t kSectorsPerStep = 75;
// The sectors before the first track that every disc has.
constexpr int64_t kLeadPreGap = CAudioCDTempFileCreator::kFirstTrackPreGap;

// Monotonic seconds; only differences from a start are used.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Each standard factor up to maxFactor, as factor × 176.4 rounded to the nearest integer: 24 gives
// (42336 + 5) / 10 = 4234 and 48 gives 8467.
std::vector<uint32_t> CdSpeeds(int maxFactor)
{
    std::vector<uint32_t> speeds;
    for (int factor : {4, 8, 16, 24, 32, 40, 48})
    {
        // For example, maxFactor 24 keeps 4, 8, 16 and 24.
        if (factor <= maxFactor)
            speeds.push_back(static_cast<uint32_t>((factor * 1764 + 5) / 10));
    }
    return speeds;
}

// The answer rests on the order of eDiscType's enumerators: a type at or after kDiscTypeUnknown
// counts as a disc in the drive.
bool IsPresent(eDiscType type)
{
    return type >= kDiscTypeUnknown;
}

// The tones of the audio on a rewritable disc: their pitch and length.
constexpr double kToneHz[] = {440.0, 660.0};
// Two tones of 5 s each give an album of 10 s of audio.
constexpr int kToneSeconds = 5;
constexpr double kToneAmplitude = 0.25;

// Stages a tone as the open track of the stager: left-justified 16-bit
// samples, the same on both channels.
bool StageTone(CAudioCDTempFileCreator& stager, double hz)
{
    // Frames handed to the stager per write; whole chunks are always written, so the tone is
    // rounded up to a multiple of kChunk frames.
    constexpr uint32_t kChunk = 4410;
    std::vector<int32_t> samples(kChunk);
    // Both channels read the same buffer, so left and right are identical.
    int32_t* channels[2] = {samples.data(), samples.data()};
    const int64_t frames = int64_t(kToneSeconds) * CAudioCDTempFileCreator::kSampleRate;
    for (int64_t at = 0; at < frames; at += kChunk)
    {
        for (uint32_t i = 0; i < kChunk; ++i)
        {
            const double t = static_cast<double>(at + i) / CAudioCDTempFileCreator::kSampleRate;
            const double v = kToneAmplitude * std::sin(2.0 * juce::MathConstants<double>::pi * hz * t);
            // The sample is scaled to 16 bits, then shifted into the top half of the int32:
            // amplitude 0.25 peaks at lround(8191.75) = 8192, stored as 536870912.
            samples[i] = static_cast<int32_t>(std::lround(v * 32767.0)) * 65536;
        }
        // A short write means the stager failed, so staging stops there.
        if (stager.WriteAudioData(channels, kChunk) != kChunk)
            return false;
    }
    return true;
}

// Stages the album of tones into folder.
bool StageTones(CAudioCDTempFileCreator& stager, const std::wstring& folder)
{
    // The disc and then the album must be open before any track is opened.
    if (!stager.OpenDisc(folder.c_str()) || !stager.OpenAlbum(L"Rewritable Disc", L"Vextal"))
        return false;
    for (double hz : kToneHz)
    {
        // Each tone gets the standard first-track pre-gap, so every track is spaced the same way.
        if (!stager.OpenNewTrack(kLeadPreGap, 0))
            return false;
        const juce::String title = juce::String(static_cast<int>(hz)) + " Hz";
        CAudioMetaData* meta = stager.GetMetaDataPtrCurrentTrack();
        meta->GetStringPtr(CAudioMetaData::kTitle)->SetString(title.toWideCharPointer(), -1, false);
        meta->GetStringPtr(CAudioMetaData::kArtist)->SetString(L"Vextal", -1, false);
        if (!StageTone(stager, hz))
            return false;
    }
    // Only the last track is still open here; the stager's failure flag is checked as well as the
    // close's result.
    return stager.CloseTrack(false) && !stager.HasWriteFailed();
}

// Writes the image of a staged album at cuePath, with its CD-Text; the
// sectors it takes, or -1 with the reason in error.
int64_t WriteImage(const AudioCDAlbumTrackList& album, const std::wstring& cuePath, std::wstring* error)
{
    // The writer's calls run in a fixed order: Begin, then WriteSectors until the image is
    // complete, then Finish with the CD-Text packs. The first false return ends the image with the
    // writer's reason in error.
    CCdImageWriter writer;
    if (!writer.Begin(cuePath, album, error))
        return -1;
    while (!writer.IsComplete())
    {
        if (!writer.WriteSectors(kSectorsPerStep, error))
            return -1;
    }
    if (!writer.Finish(CLibburnSupport::MakeCdTextPacks(album), error))
        return -1;
    // On success, the image's full length in sectors.
    return writer.GetTotalSectors();
}

// Stages the album of tones in a hidden folder beside cuePath and writes its
// image there; the sectors it takes, or -1 with the reason in error. Nothing
// staged is left.
int64_t WriteToneImage(const std::wstring& cuePath, std::wstring* error)
{
    const juce::File cue(juce::String(cuePath.c_str()));
    // For example, "Rewritable Disc.cue" is staged in ".Rewritable Disc staging" beside it.
    const juce::File staging = cue.getSiblingFile("." + cue.getFileNameWithoutExtension() + " staging");
    if (!staging.createDirectory())
    {
        *error = L"cannot create " + std::wstring(staging.getFullPathName().toWideCharPointer());
        return -1;
    }
    int64_t sectors = -1;
    {
        // The stager lives in its own block, so its CloseDisc and destruction both come before the
        // folder is removed.
        CAudioCDTempFileCreator stager;
        if (StageTones(stager, staging.getFullPathName().toWideCharPointer()))
            sectors = WriteImage(stager.GetAlbumTrackList(), cuePath, error);
        else
            *error =
                L"cannot stage the tones in " + std::wstring(staging.getFullPathName().toWideCharPointer());
        stager.CloseDisc();
    }
    // The folder is removed on failure as well as on success; only the image at cuePath is kept.
    staging.deleteRecursively(false);
    return sectors;
}

// The files of the image whose cue sheet is at cuePath; none when the path
// names no cue sheet (a test's medium may stand for a folder).
std::vector<juce::File> ImageFiles(const std::wstring& cuePath)
{
    const juce::File cue(juce::String(cuePath.c_str()));
    // A cue sheet's image is the .bin and .cdt with the same base name beside it.
    if (!cue.hasFileExtension("cue"))
        return {};
    return {cue, cue.withFileExtension("bin"), cue.withFileExtension("cdt")};
}
} // namespace

// The factories below build media for tests; this default one has kDiscTypeNone and is empty.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::None()
{
    return Medium();
}

// A disc in the drive that has not settled yet.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::InTransition()
{
    Medium medium;
    medium.type = kDiscTypeInTransition;
    return medium;
}

// For example, 80 minutes gives 360000 sectors, with speeds from 4x to 48x.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::BlankCdR(int minutes)
{
    Medium medium;
    medium.type = kDiscTypeCDR;
    medium.blank = true;
    medium.capacitySectors = minutes * kSectorsPerMinute;
    medium.speedsKbps = CdSpeeds(48);
    return medium;
}

// An 80-minute CD-RW whose speeds stop at 24x.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::BlankCdRw()
{
    Medium medium = BlankCdR(80);
    medium.type = kDiscTypeCDRW;
    medium.erasable = true;
    medium.speedsKbps = CdSpeeds(24);
    return medium;
}

// Half of the 80 minutes, 180000 sectors, already used, so a burn on it is refused as a used disc.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::UsedCdR()
{
    Medium medium = BlankCdR(80);
    medium.blank = false;
    medium.usedSectors = 40 * kSectorsPerMinute;
    return medium;
}

CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::UsedCdRw()
{
    Medium medium = BlankCdRw();
    medium.blank = false;
    medium.usedSectors = 40 * kSectorsPerMinute;
    return medium;
}

// If the tones cannot be written, this is a used CD-RW with no image, and the reason goes to the
// system log.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::AudioCdRw(const std::wstring& cuePath)
{
    Medium medium = UsedCdRw();
    std::wstring error;
    const int64_t sectors = WriteToneImage(cuePath, &error);
    if (sectors < 0)
    {
        syslog(LOG_USER | LOG_WARNING, "Vextal: the simulated rewritable disc holds no audio: %s",
               juce::String(error.c_str()).toRawUTF8());
        return medium;
    }
    // The disc counts the pre-gap before the first track as well as the image, the same way
    // RunBurn does.
    medium.usedSectors = kLeadPreGap + sectors;
    medium.imagePath = cuePath;
    return medium;
}

// A full 74-minute pressed disc with no write speeds; it is not blank, so a burn on it is refused.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::CdRom()
{
    Medium medium;
    medium.type = kDiscTypeCDROM;
    medium.capacitySectors = 74 * kSectorsPerMinute;
    medium.usedSectors = medium.capacitySectors;
    return medium;
}

// Neither CD-R nor CD-RW, so an audio burn on it is refused as unsuitable.
CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::Medium::Dvd()
{
    Medium medium;
    medium.type = kDiscTypeDVDR;
    medium.blank = true;
    // 4.7 GB in sectors of 2048 bytes.
    medium.capacitySectors = 2295104;
    medium.speedsKbps = {11080, 22160};
    return medium;
}

// The info is zeroed first, so every capability not set here reads false or zero.
CDiscBurnImpSimulated::Drive CDiscBurnImpSimulated::Drive::CdWriter(const char* product, const Medium& medium)
{
    Drive drive;
    std::memset(&drive.info, 0, sizeof(drive.info));
    SetDriveText(drive.info.vendor, "Vextal");
    SetDriveText(drive.info.product, product);
    SetDriveText(drive.info.firmware, "1.0");
    drive.info.canTestWriteCD = true;
    drive.info.canWriteCDR = true;
    drive.info.canWriteCDRW = true;
    drive.medium = medium;
    return drive;
}

// The end notice is set before any job can start, and the list is filled at once, so drives are
// listed from the start.
CDiscBurnImpSimulated::CDiscBurnImpSimulated(const std::wstring& imageFolder, std::vector<Drive> drives,
                                             const Options& options)
    : m_imageFolder(imageFolder), m_options(options), m_drives(std::move(drives))
{
    m_job.SetEndNotice([this] { SendJobEnd(); });
    RefreshCDDriveList();
}

// The holds are released first: a worker held at a point that cancel cannot end would otherwise
// keep Join from returning.
CDiscBurnImpSimulated::~CDiscBurnImpSimulated()
{
    ReleaseHold();
    m_job.RequestCancel();
    m_job.Join();
}

// blankAfterEject means each eject leaves a fresh blank CD-R in the drive.
std::unique_ptr<CDiscBurnImpSimulated> CDiscBurnImpSimulated::CreateDefault(const std::wstring& imageFolder,
                                                                            Loaded loaded)
{
    Options options;
    options.blankAfterEject = true;
    const juce::File folder(juce::String(imageFolder.c_str()));
    const Medium medium =
        loaded == Loaded::kAudioCdRw
            ? Medium::AudioCdRw(
                  folder.getChildFile("Rewritable Disc.cue").getFullPathName().toWideCharPointer())
            : Medium::BlankCdR();
    return std::make_unique<CDiscBurnImpSimulated>(
        imageFolder, std::vector<Drive>{Drive::CdWriter("Simulated CD-RW", medium)}, options);
}

// An index out of range is ignored, but the medium notice is still sent, after m_lock is released.
void CDiscBurnImpSimulated::SetMedium(uint32_t drive, const Medium& medium)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (drive < m_drives.size())
            m_drives[drive].medium = medium;
    }
    m_mediumChanged.Send();
}

CDiscBurnImpSimulated::Medium CDiscBurnImpSimulated::GetMedium(uint32_t drive)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An index out of range reads as an empty drive.
    return drive < m_drives.size() ? m_drives[drive].medium : Medium();
}

// Arms the point once: the next ReachPoint there returns message, or kFailed when message is
// empty, and then disarms it.
void CDiscBurnImpSimulated::InjectFailure(Point point, const std::wstring& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed[point].fail = true;
    m_armed[point].failMessage = message;
}

// The next job to reach the point waits there until ReleaseHold, or until a cancel if the point is
// cancellable.
void CDiscBurnImpSimulated::HoldAt(Point point)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed[point].hold = true;
}

// True once a worker waits at any point, false when timeoutMs runs out first.
bool CDiscBurnImpSimulated::WaitUntilHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_holdChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] {
                                      return std::any_of(std::begin(m_armed), std::end(m_armed),
                                                         [](const Armed& a) { return a.held; });
                                  });
}

// Clears holds that have not been reached yet as well as the ones a worker waits at.
void CDiscBurnImpSimulated::ReleaseHold()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (Armed& armed : m_armed)
        armed.hold = false;
    m_holdChanged.notify_all();
}

// While locked, a burn or erase start is refused with kCannotOpenDrive.
void CDiscBurnImpSimulated::SetDriveLocked(bool locked)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bDriveLocked = locked;
}

std::vector<CDDrive> CDiscBurnImpSimulated::GetAvailableCDDrives()
{
    std::unique_lock<std::mutex> lock(m_scanLock);
    // The list waits for a held scan, as a real list waits for a running scan.
    m_scanChanged.wait(lock, [this] { return !m_bScanHeld; });
    return m_driveList;
}

bool CDiscBurnImpSimulated::IsScanningDrives()
{
    std::lock_guard<std::mutex> guard(m_scanLock);
    return m_bScanHeld;
}

void CDiscBurnImpSimulated::SetScanHeld(bool held)
{
    {
        std::lock_guard<std::mutex> guard(m_scanLock);
        m_bScanHeld = held;
    }
    m_scanChanged.notify_all();
}

// m_scanLock is taken before m_lock. Drives added by AddDrive are listed only after this runs.
void CDiscBurnImpSimulated::RefreshCDDriveList()
{
    std::unique_lock<std::mutex> scan(m_scanLock);
    m_scanChanged.wait(scan, [this] { return !m_bScanHeld; });
    std::lock_guard<std::mutex> guard(m_lock);
    m_driveList.clear();
    for (const Drive& drive : m_drives)
        m_driveList.push_back(drive.info);
}

void CDiscBurnImpSimulated::AddDrive(const Drive& drive)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_drives.push_back(drive);
}

int CDiscBurnImpSimulated::OpenDrive(uint32_t index)
{
    // Any open drive's job is cancelled and joined first. An index out of range then returns 1 and
    // leaves no drive open.
    CloseDrive();
    {
        // As on the system's drives, an index is one of the list a running
        // scan is about to replace.
        std::unique_lock<std::mutex> scan(m_scanLock);
        m_scanChanged.wait(scan, [this] { return !m_bScanHeld; });
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (index >= m_drives.size())
            return 1;
        m_open = static_cast<int>(index);
        // Speed 0 means the medium's fastest (see PaceSpeedLocked); the job's result is reset to a
        // success with no message.
        m_writeSpeed = 0;
        m_job.SetResult(true, {});
    }
    m_mediumChanged.Send();
    return 0;
}

void CDiscBurnImpSimulated::CloseDrive()
{
    // Forgotten first: a start on another thread has then either launched its
    // job (cancelled and waited for here) or finds the drive closed.
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = -1;
    }
    // RunErase waits out its time without checking for cancel, so closing during an erase blocks
    // here until the erase is done.
    m_job.RequestCancel();
    m_job.Join();
}

// The medium's image path stands for the disc's root; it is empty when no drive is open, no disc
// is present or the medium has no image.
std::wstring CDiscBurnImpSimulated::GetCurrentDriveRootPath()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!IsOpen() || !IsPresent(OpenMedium().type))
        return {};
    return OpenMedium().imagePath;
}

bool CDiscBurnImpSimulated::CanBurnGaplessAudioCD()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() && m_drives[static_cast<size_t>(m_open)].canBurnGapless;
}

bool CDiscBurnImpSimulated::CanBurnCDText()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() && m_drives[static_cast<size_t>(m_open)].canBurnCdText;
}

// Whether CD-Text fits, and how it would change, depends only on the album, not on the drive.
bool CDiscBurnImpSimulated::CdTextFits(const AudioCDAlbumTrackList& album)
{
    return CLibburnSupport::CdTextFits(album);
}

std::vector<CdTextChange> CDiscBurnImpSimulated::CdTextChanges(const AudioCDAlbumTrackList& album)
{
    return CLibburnSupport::CdTextChanges(album);
}

bool CDiscBurnImpSimulated::CanControlAudioCDPreGaps()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen();
}

// True for an open drive that cannot burn gapless.
bool CDiscBurnImpSimulated::AudioCdGapSettingsMayFail()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() && !m_drives[static_cast<size_t>(m_open)].canBurnGapless;
}

// Looks made by ReloadDisc pause for ms; zero or a negative value means no pause.
void CDiscBurnImpSimulated::SetSettleDelay(int ms)
{
    m_settleMs = ms;
}

// True once some look is inside its settle pause.
bool CDiscBurnImpSimulated::WaitUntilSettling(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_settleLock);
    return m_settlingChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_settling > 0; });
}

// The look counts itself in m_settling for the length of the pause, so WaitUntilSettling can see
// it. It returns m_settle.Pause's answer, which ReloadDisc turns into 0 or 1.
bool CDiscBurnImpSimulated::Settle()
{
    const int ms = m_settleMs.load();
    if (ms <= 0)
        return true;
    {
        std::lock_guard<std::mutex> guard(m_settleLock);
        ++m_settling;
    }
    m_settlingChanged.notify_all();
    const bool settled = m_settle.Pause(ms);
    {
        std::lock_guard<std::mutex> guard(m_settleLock);
        --m_settling;
    }
    m_settlingChanged.notify_all();
    return settled;
}

// While held is true, each look stops in HoldLook until it is cleared.
void CDiscBurnImpSimulated::SetLooksHeld(bool held)
{
    {
        std::lock_guard<std::mutex> guard(m_settleLock);
        m_bLooksHeld = held;
    }
    m_settlingChanged.notify_all();
}

bool CDiscBurnImpSimulated::WaitUntilLookHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_settleLock);
    return m_settlingChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_heldLooks > 0; });
}

// Does nothing unless looks are held. Otherwise the look counts itself, wakes WaitUntilLookHeld
// and waits, with m_settleLock released, for SetLooksHeld(false).
void CDiscBurnImpSimulated::HoldLook()
{
    std::unique_lock<std::mutex> lock(m_settleLock);
    if (!m_bLooksHeld)
        return;
    ++m_heldLooks;
    m_settlingChanged.notify_all();
    m_settlingChanged.wait(lock, [this] { return !m_bLooksHeld; });
    --m_heldLooks;
}

// m_lock is released while waiting, so other questions are answered, but none runs while
// ReloadDisc has the drive.
void CDiscBurnImpSimulated::WaitForDriveLocked(std::unique_lock<std::mutex>& lock)
{
    m_driveFree.wait(lock, [this] { return !m_bDriveInUse; });
}

// Returns 1 when no drive is open or no disc is present, and 1 also when the settle pause did not
// end settled.
int CDiscBurnImpSimulated::ReloadDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    if (!IsOpen() || !IsPresent(OpenMedium().type))
        return 1;
    // As a real drive: the look has the drive while it settles, and no lock
    // is held meanwhile.
    m_bDriveInUse = true;
    lock.unlock();
    HoldLook();
    const bool settled = Settle();
    lock.lock();
    // The drive is freed and the waiting questions are woken even when the settle failed.
    m_bDriveInUse = false;
    m_driveFree.notify_all();
    return settled ? 0 : 1;
}

eDiscType CDiscBurnImpSimulated::GetInsertedDiscType()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Each medium question waits first for a running look to end, so none answers from a medium
    // being settled.
    WaitForDriveLocked(lock);
    return IsOpen() ? OpenMedium().type : kDiscTypeNone;
}

bool CDiscBurnImpSimulated::IsErasableDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    return IsOpen() && IsPresent(OpenMedium().type) && OpenMedium().erasable;
}

bool CDiscBurnImpSimulated::IsBlankDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    return IsOpen() && IsPresent(OpenMedium().type) && OpenMedium().blank;
}

int64_t CDiscBurnImpSimulated::GetFreeSizeOnDisc(eDiscRecordingMode mode)
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    // A disc that is not blank reports no free space; otherwise the free space is (capacity −
    // used) sectors times the mode's block size.
    if (!IsOpen() || !IsPresent(OpenMedium().type) || !OpenMedium().blank)
        return 0;
    return (OpenMedium().capacitySectors - OpenMedium().usedSectors) * BlockBytesOf(mode);
}

int64_t CDiscBurnImpSimulated::GetUsedSizeOnDisc(eDiscRecordingMode mode)
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    if (!IsOpen() || !IsPresent(OpenMedium().type))
        return 0;
    return OpenMedium().usedSectors * BlockBytesOf(mode);
}

std::vector<uint32_t> CDiscBurnImpSimulated::GetAvailableWriteSpeedsKbps()
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    // A copy sorted ascending; it is empty when no drive is open or no disc is present.
    std::vector<uint32_t> speeds;
    if (IsOpen() && IsPresent(OpenMedium().type))
        speeds = OpenMedium().speedsKbps;
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

int CDiscBurnImpSimulated::SetWriteSpeed(uint32_t kbps)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!IsOpen())
        return 1;
    const std::vector<uint32_t>& speeds = OpenMedium().speedsKbps;
    // Only 0 or one of the medium's listed speeds is taken, so a medium with no speeds accepts
    // only 0.
    if (kbps != 0 && std::find(speeds.begin(), speeds.end(), kbps) == speeds.end())
        return 1;
    m_writeSpeed = kbps;
    return 0;
}

// Caller holds m_lock with a drive open. The chosen speed wins, then the medium's fastest, then
// kCd4x: BlankCdRw gives 4234.
uint32_t CDiscBurnImpSimulated::PaceSpeedLocked() const
{
    if (m_writeSpeed != 0)
        return m_writeSpeed;
    const std::vector<uint32_t>& speeds = m_drives[static_cast<size_t>(m_open)].medium.speedsKbps;
    return speeds.empty() ? kCd4x : *std::max_element(speeds.begin(), speeds.end());
}

int CDiscBurnImpSimulated::StartBurnDataDvd(const CUdfFileList*)
{
    // The job is claimed and then refused, so a data burn always returns 1 with
    // kFormatNotSupported as the reason.
    if (!IsOpen() || !m_job.TryBegin())
        return 1;
    m_job.Refuse(CDiscJob::Text(DiscMessageKeys::kFormatNotSupported));
    return 1;
}

// The first failing check gives the refusal; an empty string means the burn may start. The CD-Text
// check comes last and depends on the drive's canBurnCdText.
std::wstring CDiscBurnImpSimulated::CheckBurnLocked(const AudioCDAlbumTrackList& album)
{
    const Medium& medium = OpenMedium();
    if (m_bDriveLocked)
        return CDiscJob::Text(DiscMessageKeys::kCannotOpenDrive);
    if (!IsPresent(medium.type))
        return CDiscJob::Text(DiscMessageKeys::kDiscNotFound);
    if (!medium.blank)
        return CDiscJob::Text(medium.erasable ? DiscMessageKeys::kUsedErasableDisc
                                              : DiscMessageKeys::kUsedDisc);
    if (medium.type != kDiscTypeCDR && medium.type != kDiscTypeCDRW)
        return CDiscJob::Text(DiscMessageKeys::kUnsuitableForAudioCD);
    if (album.tracks.empty())
        return CDiscJob::Text(DiscMessageKeys::kNoSongToExport);
    const int64_t needed = CAudioCDTempFileCreator::GetAlbumDiscBytes(album);
    // The album's bytes are compared with the free sectors as audio blocks.
    if (needed > (medium.capacitySectors - medium.usedSectors) * kAudioBlockBytes)
        return CDiscJob::TextWithSize(DiscMessageKeys::kOverDiscSize, needed);
    return CLibburnSupport::CdTextRefusal(album, m_drives[static_cast<size_t>(m_open)].canBurnCdText);
}

// The first "Disc 001", "Disc 002", and so on for which neither a .cue nor a .bin exists.
std::wstring CDiscBurnImpSimulated::NextImagePath() const
{
    const juce::File folder(juce::String(m_imageFolder.c_str()));
    for (int n = 1;; ++n)
    {
        const juce::String base = juce::String::formatted("Disc %03d", n);
        if (!folder.getChildFile(base + ".cue").exists() && !folder.getChildFile(base + ".bin").exists())
            return folder.getChildFile(base + ".cue").getFullPathName().toWideCharPointer();
    }
}

int CDiscBurnImpSimulated::StartBurnAudioCD(const AudioCDAlbumTrackList* album)
{
    // The drive is read and the job launched under m_lock, so a close on
    // another thread comes wholly before or after (see CloseDrive).
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    if (!IsOpen() || !m_job.TryBegin())
        return 1;
    const AudioCDAlbumTrackList none;
    // A null album is checked as an empty one, and Begin then never sees it, because refusal is no
    // longer empty.
    std::wstring refusal = CheckBurnLocked(album != nullptr ? *album : none);
    auto writer = std::make_shared<CCdImageWriter>();
    const std::wstring cuePath = NextImagePath();
    std::wstring error;
    // A writer that cannot begin becomes a refusal that carries the writer's error as detail.
    if (refusal.empty() && !writer->Begin(cuePath, *album, &error))
        refusal = CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kFailed), error);
    // The job works on m_drives by this index, not on m_open, which a later close resets.
    const size_t drive = static_cast<size_t>(m_open);
    const uint32_t kbps = refusal.empty() ? PaceSpeedLocked() : 0;
    // The job gets its own copy of the album, so the caller's list is not read after the start
    // returns.
    const AudioCDAlbumTrackList copy = refusal.empty() ? *album : none;
    return m_job.LaunchUnlessRefused(refusal, CDiscJob::kBurning,
                                     [this, drive, writer, copy, cuePath, kbps](CDiscJob::Control& control)
                                     { return RunBurn(control, drive, writer, copy, cuePath, kbps); });
}

int CDiscBurnImpSimulated::StartEraseDisc(bool quick)
{
    // As a burn's start: a close comes wholly before or after.
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    if (!IsOpen() || !m_job.TryBegin())
        return 1;
    // No check for blankness here, so a blank erasable disc can be erased again.
    std::wstring refusal;
    if (m_bDriveLocked)
        refusal = CDiscJob::Text(DiscMessageKeys::kCannotOpenDrive);
    else if (!IsPresent(OpenMedium().type))
        refusal = CDiscJob::Text(DiscMessageKeys::kDiscNotFound);
    else if (!OpenMedium().erasable)
        refusal = CDiscJob::Text(DiscMessageKeys::kNotErasableDisc);
    const size_t drive = static_cast<size_t>(m_open);
    const uint32_t kbps = refusal.empty() ? PaceSpeedLocked() : 0;
    return m_job.LaunchUnlessRefused(refusal, CDiscJob::kErasing,
                                     [this, drive, quick, kbps](CDiscJob::Control& control)
                                     { return RunErase(control, drive, quick, kbps); });
}

std::wstring CDiscBurnImpSimulated::ReachPoint(Point point, CDiscJob::Control& control, bool cancellable)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Each point is one-shot: its hold and its failure are cleared once used.
    Armed& armed = m_armed[point];
    if (armed.hold)
    {
        armed.held = true;
        m_holdChanged.notify_all();
        // The wait polls every 5 ms, because a cancel request does not notify m_holdChanged.
        while (armed.hold && !(cancellable && control.IsCancelRequested()))
            m_holdChanged.wait_for(lock, std::chrono::milliseconds(5));
        armed.held = false;
        armed.hold = false;
    }
    if (armed.fail)
    {
        armed.fail = false;
        return armed.failMessage.empty() ? CDiscJob::Text(DiscMessageKeys::kFailed) : armed.failMessage;
    }
    // An injected failure wins over a cancel; a cancel is reported only at cancellable points.
    if (cancellable && control.IsCancelRequested())
        return CDiscJob::Text(DiscMessageKeys::kCancelled);
    return {};
}

// Sleeps in steps of at most 10 ms until start + seconds, so a cancel is seen within about 10 ms;
// false means it stopped on a cancel.
bool CDiscBurnImpSimulated::PaceUntil(double start, double seconds, CDiscJob::Control& control,
                                      bool cancellable)
{
    for (;;)
    {
        if (cancellable && control.IsCancelRequested())
            return false;
        const double remaining = start + seconds - Now();
        if (remaining <= 0.0)
            return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(remaining, 0.01)));
    }
}

// A burn that stopped after writing began leaves the disc used by the pre-gap plus the sectors
// written, with no image.
void CDiscBurnImpSimulated::SpoilMedium(size_t drive, int64_t written)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Medium& medium = m_drives[drive].medium;
    medium.blank = false;
    medium.usedSectors = kLeadPreGap + written;
    medium.imagePath.clear();
}

CDiscJob::Outcome CDiscBurnImpSimulated::RunBurn(CDiscJob::Control& control, size_t drive,
                                                 std::shared_ptr<CCdImageWriter> writer,
                                                 AudioCDAlbumTrackList album, std::wstring cuePath,
                                                 uint32_t kbps)
{
    // Every failure aborts the writer; the medium is spoilt only once sectors may have been
    // written.
    const auto fail = [&](const std::wstring& message, bool spoilt) -> CDiscJob::Outcome
    {
        const int64_t written = writer->GetWrittenSectors();
        writer->Abort();
        if (spoilt)
            SpoilMedium(drive, written);
        return {false, message};
    };
    // The floor keeps the division positive: speedup 10 makes the 2 s lead-in take 0.2 s.
    const double speedup = std::max(m_options.speedup, 1e-6);
    control.SetProgress(kBurnStatusPreparing, 0.0f);
    std::wstring stop = ReachPoint(kPointPreparing, control, true);
    if (!stop.empty())
        return fail(stop, false);
    if (!PaceUntil(Now(), kLeadInSeconds / speedup, control, true))
        return fail(CDiscJob::Text(DiscMessageKeys::kCancelled), false);

    const double writeStart = Now();
    // Each step waits until written sectors × kAudioBlockBytes / bytesPerSecond seconds after
    // writeStart; at 706 kbps and speedup 1, that is 706000 bytes a second.
    const double bytesPerSecond = kbps * 1000.0 * speedup;
    const double total = static_cast<double>(writer->GetTotalSectors());
    bool halfway = false;
    std::wstring error;
    control.SetProgress(kBurnStatusWriting, 0.0f);
    while (!writer->IsComplete())
    {
        if (!writer->WriteSectors(kSectorsPerStep, &error))
            return fail(CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kFailed), error), true);
        const double written = static_cast<double>(writer->GetWrittenSectors());
        control.SetProgress(kBurnStatusWriting, static_cast<float>(100.0 * written / total));
        // The writing point is reached once, at the first step whose written count reaches half:
        // with 900 sectors, after the sixth step of 75 sectors.
        if (!halfway && written * 2 >= total)
        {
            halfway = true;
            stop = ReachPoint(kPointWriting, control, true);
            if (!stop.empty())
                return fail(stop, true);
        }
        if (!PaceUntil(writeStart, written * kAudioBlockBytes / bytesPerSecond, control, true))
            return fail(CDiscJob::Text(DiscMessageKeys::kCancelled), true);
    }

    control.SetProgress(kBurnStatusClosing, 100.0f);
    // Closing cannot be cancelled, as on a real drive.
    stop = ReachPoint(kPointClosing, control, false);
    if (!stop.empty())
        return fail(stop, true);
    // CD-Text is written only when both the drive and the album have it.
    const bool cdText = m_drives[drive].canBurnCdText && album.withCdText;
    if (!writer->Finish(cdText ? CLibburnSupport::MakeCdTextPacks(album) : std::vector<uint8_t>(), &error))
        return fail(CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kFailed), error), true);
    // The lead-out cannot be cancelled, and its result is not needed.
    PaceUntil(Now(), kLeadOutSeconds / speedup, control, false);

    // The burnt disc counts the pre-gap before the image and points at the image, so
    // GetCurrentDriveRootPath returns it.
    std::lock_guard<std::mutex> guard(m_lock);
    Medium& medium = m_drives[drive].medium;
    medium.blank = false;
    medium.usedSectors = kLeadPreGap + writer->GetTotalSectors();
    medium.imagePath = cuePath;
    return {true, {}};
}

CDiscJob::Outcome CDiscBurnImpSimulated::RunErase(CDiscJob::Control& control, size_t drive, bool quick,
                                                  uint32_t kbps)
{
    // Progress stays at status idle during an erase; only the erase percent changes.
    control.SetProgress(kBurnStatusIdle, 0.0f);
    const std::wstring stop = ReachPoint(kPointErasing, control, false);
    if (!stop.empty())
        return {false, stop};
    // GetMedium takes m_lock itself, so the capacity is read before the lock below is taken.
    const double capacity = static_cast<double>(GetMedium(static_cast<uint32_t>(drive)).capacitySectors);
    // Quick takes 30 s; a full erase takes capacity × kAudioBlockBytes / (kbps × 1000) seconds;
    // both are divided by the speedup.
    const double seconds = (quick ? kQuickEraseSeconds : capacity * kAudioBlockBytes / (kbps * 1000.0)) /
                           std::max(m_options.speedup, 1e-6);
    const double start = Now();
    // A hundred steps, one per percent, none of which can be cancelled.
    for (int percent = 1; percent <= 100; ++percent)
    {
        PaceUntil(start, seconds * percent / 100.0, control, false);
        control.SetProgress(kBurnStatusIdle, static_cast<float>(percent));
    }
    std::lock_guard<std::mutex> guard(m_lock);
    Medium& medium = m_drives[drive].medium;
    // The old image's files go with the disc's contents.
    for (const juce::File& file : ImageFiles(medium.imagePath))
        file.deleteFile();
    medium.blank = true;
    medium.usedSectors = 0;
    medium.imagePath.clear();
    return {true, {}};
}

eBurnStatus CDiscBurnImpSimulated::GetCurrentBurnStatus()
{
    return IsOpen() ? m_job.GetBurnStatus() : kBurnStatusIdle;
}

bool CDiscBurnImpSimulated::IsProcessing()
{
    return IsOpen() && m_job.IsProcessing();
}

void CDiscBurnImpSimulated::Cancel()
{
    // Only a burn is cancelled; an erase runs to its end.
    if (IsOpen() && m_job.GetState() == CDiscJob::kBurning)
        m_job.RequestCancel();
}

void CDiscBurnImpSimulated::EjectDisc()
{
    // An eject is ignored while a job runs.
    if (!IsOpen() || m_job.IsProcessing())
        return;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        WaitForDriveLocked(lock);
        if (!IsOpen())
            return;
        // The open drive's medium is replaced by a fresh blank CD-R, or by none.
        OpenMedium() = m_options.blankAfterEject ? Medium::BlankCdR() : Medium::None();
    }
    m_mediumChanged.Send();
}

float CDiscBurnImpSimulated::GetBurnProgressPercent()
{
    return IsOpen() ? m_job.GetBurnProgressPercent() : 0.0f;
}

float CDiscBurnImpSimulated::GetEraseProgressPercent()
{
    return IsOpen() ? m_job.GetEraseProgressPercent() : 0.0f;
}

int CDiscBurnImpSimulated::GetLastProcessErrorCode()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // With no drive open, the error code reads 1.
    return IsOpen() ? m_job.GetLastErrorCode() : 1;
}

std::wstring CDiscBurnImpSimulated::GetLastProcessErrorMessage()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() ? m_job.GetLastErrorMessage() : std::wstring();
}
