/*
 * Manages CD/DVD burning on Linux through libburn. A background scan lists the writable drives
 * under m_lock, and an index into that list marks the open drive. Medium queries answer from a
 * cached Media that RefreshMedia renews, asking the kernel first and grabbing the drive through
 * m_look only when it must. Burns and erases run as CDiscJob jobs that own a DriveGrab and release
 * the drive before reporting. m_openGeneration grows on each open and close, so work done with the
 * lock released is dropped once the drive has changed; m_bDriveInUse and m_driveFree keep looks,
 * ejects and job starts from using the drive at the same time.
 */
#include "common/disc/linux/CDiscBurnImpLinux.h"

#include "common/disc/CDiscMessageKeys.h"
#include "common/disc/linux/CCdioDisc.h"
#include "common/disc/linux/CLibburnAudioLayout.h"
#include "common/disc/linux/CLibburnJobWatch.h"
#include "common/disc/linux/CLibburnSupport.h"
#include "common/disc/linux/CVolumeWatcherLinux.h"
#include "library/util/CTextUtil.h"
#include "library/util/CThread.h"

#include <juce_core/juce_core.h>

#include <libburn/libburn.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/cdrom.h>
#include <sstream>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace burn;

namespace
{

// Interval in milliseconds at which CLibburnJobWatch polls a running burn or erase.
constexpr int kPollMs = 200;
// libburn's address prefix for a pseudo-drive; OpenDrive skips the device-node check for such
// addresses.
constexpr const char* kPseudoPrefix = "stdio:";

// True when any of the first count profiles is in wanted; with count 0 it is false, so a drive
// whose profile list could not be read claims none of the DVD kinds derived from it.
bool HasProfile(const int* profiles, int count, std::initializer_list<int> wanted)
{
    return std::any_of(profiles, profiles + count,
                       [&](int p) { return std::find(wanted.begin(), wanted.end(), p) != wanted.end(); });
}

// The drive record of what libburn tells of a drive.
CDiscBurnImpLinux::DriveEntry EntryOf(burn_drive_info& info, bool pseudo)
{
    CDiscBurnImpLinux::DriveEntry entry;
    char address[BURN_DRIVE_ADR_LEN] = {};
    burn_drive_get_adr(&info, address);
    entry.address = address;
    entry.pseudo = pseudo;
    // Zeroed so every capability not set below reads false and the text fields start empty.
    std::memset(&entry.info, 0, sizeof(entry.info));
    SetDriveText(entry.info.vendor, info.vendor);
    SetDriveText(entry.info.product, info.product);
    SetDriveText(entry.info.firmware, info.revision);
    int profiles[64] = {};
    char current[64] = {};
    int count = 0;
    // A failed profile query leaves count at 0, and every HasProfile call below then answers
    // false.
    if (burn_drive_get_all_profiles(info.drive, &count, profiles, current) <= 0)
        count = 0;
    CDDrive& d = entry.info;
    d.canWriteCDR = info.write_cdr != 0;
    d.canWriteCDRW = info.write_cdrw != 0;
    d.canWriteDVDR = info.write_dvdr != 0;
    d.canWriteDVDRAM = info.write_dvdram != 0;
    // A test write needs the drive's simulate support plus the matching real write kind.
    d.canTestWriteCD = info.write_simulate != 0 && (d.canWriteCDR || d.canWriteCDRW);
    d.canTestWriteDVD = info.write_simulate != 0 && d.canWriteDVDR;
    // These DVD kinds come from the drive's profile list, since burn_drive_info has no flags for
    // them.
    d.canWriteDVDRW = HasProfile(profiles, count, {0x13, 0x14});
    d.canWriteDVDRDualLayer = HasProfile(profiles, count, {0x15, 0x16});
    d.canWriteDVDPlusRW = HasProfile(profiles, count, {0x1a});
    d.canWriteDVDPlusR = HasProfile(profiles, count, {0x1b});
    d.canWriteDVDPlusRDoubleLayer = HasProfile(profiles, count, {0x2b});
    d.canWriteDVDPlusRWDoubleLayer = HasProfile(profiles, count, {0x2a});
    // Session-at-once support; it gates gapless burning, CD-Text and pre-gap control below.
    entry.sao = (info.sao_block_types & BURN_BLOCK_SAO) != 0;
    return entry;
}

// A drive that can write none of these is left out of the scanned list.
bool CanWrite(const CDDrive& d)
{
    return d.canWriteCDR || d.canWriteCDRW || d.canWriteDVDR || d.canWriteDVDRW || d.canWriteDVDRAM ||
           d.canWriteDVDPlusR || d.canWriteDVDPlusRW || d.canWriteDVDRDualLayer ||
           d.canWriteDVDPlusRDoubleLayer || d.canWriteDVDPlusRWDoubleLayer;
}

// Undoes the backslash-plus-three-octal-digits escaping of /proc/self/mountinfo: "my\040disc"
// gives stoi("040", 8) = 32, a space, and i skips the three digits; a backslash not followed by a
// digit is copied as it is.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
        {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Where a device is mounted; empty when it isn't.
std::string MountPointOf(const std::string& device)
{
    // Each mountinfo line holds the mount point as field 4 and, after the lone "-", the filesystem
    // type and then the source device.
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    char resolved[PATH_MAX] = {};
    // Compared both as given and resolved, because mountinfo may show the canonical node of a
    // device reached through a symlink.
    const std::string real = ::realpath(device.c_str(), resolved) != nullptr ? resolved : device;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;)
            f.push_back(field);
        const auto dash = std::find(f.begin(), f.end(), "-");
        // Lines too short, or lacking the separator or a source after it, are skipped.
        if (f.size() < 5 || dash == f.end() || dash + 2 >= f.end())
            continue;
        const std::string source = Unescape(*(dash + 2));
        if (source == device || source == real)
            return Unescape(f[4]);
    }
    return {};
}

// The kernel's view of a CD drive: -1 no disc, -2 not ready, 1 a disc, 0
// unknown (not a CD device).
int KernelDriveStatus(const std::string& device, bool* changed)
{
    *changed = true;
    // O_NONBLOCK lets a CD device open with no disc in it.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // An unopenable device gives 0 with *changed still true, so the caller falls back to libburn's
    // full look.
    if (fd < 0)
        return 0;
    // An error from CDROM_MEDIA_CHANGED (-1) also counts as changed.
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    *changed = ::ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT) != 0;
    ::close(fd);
    switch (status)
    {
    case CDS_NO_DISC:
    case CDS_TRAY_OPEN:
        return -1;
    case CDS_DRIVE_NOT_READY:
        return -2;
    case CDS_DISC_OK:
        return 1;
    default:
        return 0;
    }
}

// Write speeds offered for the loaded profile, plus those tied to no profile (negative), sorted
// and deduplicated: 7056, 1764, 1764 gives 1764, 7056.
std::vector<uint32_t> WriteSpeedsOf(burn_drive* drive, int profile)
{
    std::vector<uint32_t> speeds;
    burn_speed_descriptor* list = nullptr;
    if (burn_drive_get_speedlist(drive, &list) > 0)
    {
        for (burn_speed_descriptor* s = list; s != nullptr; s = s->next)
        {
            if (s->write_speed > 0 && (s->profile_loaded == profile || s->profile_loaded < 0))
                speeds.push_back(static_cast<uint32_t>(s->write_speed));
        }
    }
    burn_drive_free_speedlist(&list);
    std::sort(speeds.begin(), speeds.end());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    return speeds;
}

// A drive grabbed for a look at its medium or for a job.
class DriveGrab
{
public:
    // On a failed initialization or grab m_drive stays null, which Drive() reports to every user.
    explicit DriveGrab(const std::string& address)
    {
        if (CLibburnSupport::Initialize() && Grab(address))
            m_drive = m_infos[0].drive;
        else
            m_infos = nullptr;
    }
    // Leaves the tray alone; ejecting needs an explicit Release(true).
    ~DriveGrab() { Release(false); }
    DriveGrab(const DriveGrab&) = delete;
    DriveGrab& operator=(const DriveGrab&) = delete;

    burn_drive* Drive() const { return m_drive; }

    // The disc's state once the drive has settled (10 s at the most);
    // BURN_DISC_UNREADY when it hasn't or the wait was abandoned.
    burn_disc_status Status(CDriveSettleWait& settle) const
    {
        // Polls up to 100 times, 100 ms apart (10 s), stopping early when settle.Pause returns
        // false.
        burn_disc_status status = burn_disc_get_status(m_drive);
        for (int i = 0; i < 100 && status == BURN_DISC_UNREADY && settle.Pause(100); ++i)
            status = burn_disc_get_status(m_drive);
        return status;
    }

    // Can be called again harmlessly since both pointers are nulled; jobs call it so the drive is
    // free before their outcome is reported.
    void Release(bool eject)
    {
        if (m_drive != nullptr)
            burn_drive_release(m_drive, eject ? 1 : 0);
        if (m_infos != nullptr)
            burn_drive_info_free(m_infos);
        m_drive = nullptr;
        m_infos = nullptr;
    }

private:
    bool Grab(const std::string& address)
    {
        // Shared with the scan thread, because the grab and the whitelist reset change libburn's
        // global drive list.
        const std::lock_guard<std::mutex> drives(CLibburnSupport::DriveListLock());
        const bool grabbed = burn_drive_scan_and_grab(&m_infos, const_cast<char*>(address.c_str()), 0) == 1;
        // The grab leaves the address as libburn's only allowed drive; later
        // scans list every drive again.
        burn_drive_clear_whitelist();
        return grabbed;
    }

    burn_drive_info* m_infos = nullptr;
    burn_drive* m_drive = nullptr;
};

// libburn's look at the medium of a drive (see CDiscBurnImpLinux::MediumLook).
CDiscBurnImpLinux::Media LookAtMedium(const CDiscBurnImpLinux::DriveEntry& entry, CDriveSettleWait& settle)
{
    // Left at its defaults (known false) when the drive cannot be grabbed.
    CDiscBurnImpLinux::Media media;
    DriveGrab grab(entry.address);
    if (grab.Drive() != nullptr)
    {
        const burn_disc_status status = grab.Status(settle);
        // known stays false, so RefreshMedia's next call grabs and looks again instead of trusting
        // the cache.
        if (status == BURN_DISC_UNREADY)
        {
            media.type = kDiscTypeInTransition;
            return media;
        }
        int profile = 0;
        char name[80] = {};
        burn_disc_get_profile(grab.Drive(), &profile, name);
        media.known = true;
        // An empty drive is kDiscTypeNone whatever profile the drive reports.
        media.type = status == BURN_DISC_EMPTY ? kDiscTypeNone : CLibburnSupport::DiscTypeOfProfile(profile);
        media.blank = status == BURN_DISC_BLANK;
        media.erasable = status != BURN_DISC_EMPTY && burn_disc_erasable(grab.Drive()) != 0;
        if (status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE)
            media.freeBlocks = burn_disc_available_space(grab.Drive(), nullptr) / kDataBlockBytes;
        if (burn_disc* disc = burn_drive_get_disc(grab.Drive()))
        {
            // A negative sector count is taken as 0.
            media.usedBlocks = std::max(burn_disc_get_sectors(disc), 0);
            burn_disc_free(disc);
        }
        media.speeds = WriteSpeedsOf(grab.Drive(), profile);
    }
    // Pending libburn messages are dropped so they don't land in a later job's failure text.
    CLibburnSupport::DrainMessages(nullptr);
    return media;
}

// The write options of a burn.
class BurnWriteOptions
{
public:
    ~BurnWriteOptions()
    {
        if (m_opts != nullptr)
            burn_write_opts_free(m_opts);
    }
    burn_write_opts* Get() const { return m_opts; }
    // Takes ownership of opts, which the destructor frees.
    void Reset(burn_write_opts* opts) { m_opts = opts; }

private:
    burn_write_opts* m_opts = nullptr;
};

// The body of a burn job: writes the layout and watches the drive to the
// end, then releases it.
CDiscJob::Outcome RunBurnJob(DriveGrab& grab, CLibburnAudioLayout& layout, BurnWriteOptions& opts,
                             CDiscJob::Control& control)
{
    // burn_disc_write starts the write and returns; the watch below polls the drive until it
    // finishes.
    burn_disc_write(opts.Get(), layout.Disc());
    const std::unique_ptr<CLibburnJobWatch::Drive> drive = CLibburnJobWatch::Of(grab.Drive());
    CLibburnJobWatch watch(*drive, layout.TrackSectors(), kPollMs);
    const CLibburnJobWatch::Result result =
        watch.Watch([&] { return control.IsCancelRequested(); },
                    [&](eBurnStatus phase, float percent) { control.SetProgress(phase, percent); });
    std::wstring failures;
    // libburn's messages from the job become the detail of a failure.
    CLibburnSupport::DrainMessages(&failures);
    // The drive is released before the outcome is returned, so it is free when the job ends.
    grab.Release(false);
    if (result.ok)
        return {true, {}};
    // A failure after a cancel request is reported as cancelled, not as failed.
    if (result.cancelled || control.IsCancelRequested())
        return {false, CDiscJob::Text(DiscMessageKeys::kCancelled)};
    return {false, CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kFailed), failures)};
}

// The body of an erase job.
CDiscJob::Outcome RunEraseJob(DriveGrab& grab, bool quick, CDiscJob::Control& control)
{
    // No cancel check is given to the watch (nullptr), so an erase runs to its end; Cancel()
    // cancels burning jobs only.
    burn_disc_erase(grab.Drive(), quick ? 1 : 0);
    const std::unique_ptr<CLibburnJobWatch::Drive> drive = CLibburnJobWatch::Of(grab.Drive());
    CLibburnJobWatch watch(*drive, {}, kPollMs);
    const CLibburnJobWatch::Result result =
        watch.Watch(nullptr, [&](eBurnStatus phase, float percent) { control.SetProgress(phase, percent); });
    std::wstring failures;
    CLibburnSupport::DrainMessages(&failures);
    grab.Release(false);
    if (result.ok)
        return {true, {}};
    return {false, CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kEraseFailed), failures)};
}

// Why a burn cannot start on the grabbed drive; empty when it may.
std::wstring CheckBurnStart(DriveGrab& grab, CDriveSettleWait& settle, const AudioCDAlbumTrackList* album)
{
    // Checks run in order and the first failing one names the reason; an empty track list is
    // refused before the drive is touched.
    if (album == nullptr || album->tracks.empty())
        return CDiscJob::Text(DiscMessageKeys::kNoSongToExport);
    if (grab.Drive() == nullptr)
        return CDiscJob::Text(DiscMessageKeys::kCannotOpenDrive);
    const burn_disc_status status = grab.Status(settle);
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY)
        return CDiscJob::Text(DiscMessageKeys::kDiscNotFound);
    // Any written disc, appendable or full, is refused; only the message depends on whether it
    // could be erased.
    if (status != BURN_DISC_BLANK)
        return CDiscJob::Text(burn_disc_erasable(grab.Drive()) != 0 ? DiscMessageKeys::kUsedErasableDisc
                                                                    : DiscMessageKeys::kUsedDisc);
    return {};
}

// The write options of an SAO audio burn at a speed (0: the most); the
// refusal of libburn's check of the job against drive and medium, empty
// when it may start.
std::wstring PrepareWrite(DriveGrab& grab, CLibburnAudioLayout& layout, BurnWriteOptions& opts, uint32_t kbps)
{
    // Session-at-once with SAO blocks, power calibration and underrun protection on, real write,
    // plus the layout's lead-in CD-Text.
    opts.Reset(burn_write_opts_new(grab.Drive()));
    burn_write_opts_set_write_type(opts.Get(), BURN_WRITE_SAO, BURN_BLOCK_SAO);
    burn_write_opts_set_perform_opc(opts.Get(), 1);
    burn_write_opts_set_underrun_proof(opts.Get(), 1);
    burn_write_opts_set_simulate(opts.Get(), 0);
    layout.SetLeadInText(opts.Get());
    // Read speed 0, write speed kbps; 0 asks libburn for the drive's fastest.
    burn_drive_set_speed(grab.Drive(), 0, static_cast<int>(kbps));
    char reasons[BURN_REASONS_LEN] = {};
    // A positive answer accepts the job; otherwise libburn's reasons, trimmed, become the
    // refusal's detail.
    if (burn_precheck_write(opts.Get(), layout.Disc(), reasons, 0) > 0)
        return {};
    return CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kFailed),
                                CTextUtil::UTF8toWString(juce::String(reasons).trim().toStdString()));
}

} // namespace

// One scan per thread object; its result always reaches the owner through TakeScanResult, even
// when libburn cannot start.
class CDiscBurnImpLinux::ScanThread : public CThread
{
public:
    explicit ScanThread(CDiscBurnImpLinux& owner) : m_owner(owner) {}
    ~ScanThread() override { StopThread(-1); }

protected:
    void Run() override
    {
        std::vector<DriveEntry> entries;
        if (CLibburnSupport::Initialize())
        {
            const std::lock_guard<std::mutex> drives(CLibburnSupport::DriveListLock());
            // Held across the system scan and every pseudo-drive grab so no DriveGrab meets a
            // half-built drive list.
            ScanSystemDrives(entries);
            for (const std::string& address : m_owner.m_extraAddresses)
                AddPseudoDrive(address, entries);
            CLibburnSupport::DrainMessages(nullptr);
        }
        // Starts the system watcher after the first scan; later scans leave it as it is.
        m_owner.WatchSystemDrives();
        // Clears m_bScanning and wakes waiters; without it GetAvailableCDDrives would wait
        // forever.
        m_owner.TakeScanResult(std::move(entries));
    }

private:
    static void ScanSystemDrives(std::vector<DriveEntry>& entries)
    {
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        int result = 0;
        // burn_drive_scan answers 0 while its scan is still under way; it is retried every 10 ms,
        // and a negative answer is a failure.
        while ((result = burn_drive_scan(&infos, &count)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (result < 0 || infos == nullptr)
            return;
        for (unsigned int i = 0; i < count; ++i)
        {
            DriveEntry entry = EntryOf(infos[i], false);
            if (CanWrite(entry.info))
                entries.push_back(std::move(entry));
            // Other programs may use the drives until one is needed.
            burn_drive_info_forget(&infos[i], 0);
        }
        burn_drive_info_free(infos);
    }

    // A pseudo-drive is found by grabbing its address directly, recorded with pseudo set, then
    // released without ejecting.
    static void AddPseudoDrive(const std::string& address, std::vector<DriveEntry>& entries)
    {
        burn_drive_info* infos = nullptr;
        const bool grabbed = burn_drive_scan_and_grab(&infos, const_cast<char*>(address.c_str()), 0) == 1;
        // The grab leaves the address as libburn's only allowed drive; later
        // scans list every drive again.
        burn_drive_clear_whitelist();
        if (!grabbed)
            return;
        DriveEntry entry = EntryOf(infos[0], true);
        // libburn names a pseudo-drive by its path alone.
        entry.address = address;
        entries.push_back(std::move(entry));
        burn_drive_release(infos[0].drive, 0);
        burn_drive_info_free(infos);
    }

    CDiscBurnImpLinux& m_owner;
};

// The medium look defaults to LookAtMedium; the scan starts at once, so the first
// GetAvailableCDDrives waits for it.
CDiscBurnImpLinux::CDiscBurnImpLinux(std::vector<std::string> extraAddresses, MediumLook look)
    : m_extraAddresses(std::move(extraAddresses)), m_look(look ? std::move(look) : MediumLook(LookAtMedium))
{
    m_job.SetEndNotice([this] { SendJobEnd(); });
    StartScan();
}

CDiscBurnImpLinux::~CDiscBurnImpLinux()
{
    // The job goes first since it holds the drive and calls back into this object; the watcher
    // goes last because its callback uses m_mediumChanged.
    m_job.RequestCancel();
    m_job.Join();
    WaitForScan();
    m_scan.reset();
    m_watcher.reset();
}

void CDiscBurnImpLinux::WatchSystemDrives()
{
    // Created once; a failed Start leaves no watcher, so only queries notice system changes.
    if (m_watcher != nullptr)
        return;
    // Every notice of the system's volumes and drives may concern the open
    // drive: a waiter looks again, cheaply when nothing changed. Without a
    // device manager only mounts are seen.
    m_watcher =
        std::make_unique<CVolumeWatcherLinux>([this](int, const std::string&) { m_mediumChanged.Send(); });
    m_watcher->SetReportsMediumChanges(true);
    if (!m_watcher->Start())
        m_watcher.reset();
}

void CDiscBurnImpLinux::StartScan()
{
    {
        // A StartScan during a running scan returns at once and shares that scan's result.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bScanning)
            return;
        m_bScanning = true;
    }
    if (m_scan != nullptr)
        m_scan->StopThread(-1);
    m_scan = std::make_unique<ScanThread>(*this);
    // A thread that cannot start feeds the current list back, clearing m_bScanning so waiters
    // don't hang.
    if (!m_scan->StartThread(0))
    {
        std::vector<DriveEntry> unchanged;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            unchanged = m_entries;
        }
        TakeScanResult(std::move(unchanged));
    }
}

void CDiscBurnImpLinux::TakeScanResult(std::vector<DriveEntry> entries)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Indexes stay those of the list the caller saw while a drive is open.
    if (!IsOpen())
    {
        m_entries = std::move(entries);
        m_driveList.clear();
        for (const DriveEntry& entry : m_entries)
            m_driveList.push_back(entry.info);
    }
    m_bScanning = false;
    m_scanDone.notify_all();
    // Listeners are told the list, and so the open drive's medium, may have changed.
    m_mediumChanged.Send();
}

void CDiscBurnImpLinux::WaitForScan()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_scanDone.wait(lock, [this] { return !m_bScanning.load(); });
}

std::vector<CDDrive> CDiscBurnImpLinux::GetAvailableCDDrives()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_scanDone.wait(lock, [this] { return !m_bScanning.load(); });
    return m_driveList;
}

void CDiscBurnImpLinux::RefreshCDDriveList()
{
    // libburn rescans only while no drive is grabbed; a job keeps the list.
    if (m_job.IsProcessing())
        return;
    // StartScan returns at once while a scan runs, so any scan in flight is awaited first and a
    // fresh one then started and awaited.
    WaitForScan();
    StartScan();
    WaitForScan();
}

// 0 on success, 1 for an index beyond the last list the caller was given or a device node that no
// longer exists.
int CDiscBurnImpLinux::OpenDrive(uint32_t index)
{
    CloseDrive();
    WaitForScan();
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= m_entries.size())
        return 1;
    const std::string& address = m_entries[index].address;
    // A system drive's device node must still exist; it may have been unplugged since the scan.
    if (address.rfind(kPseudoPrefix, 0) != 0 && ::access(address.c_str(), F_OK) != 0)
        return 1;
    m_open = static_cast<int>(index);
    // A new generation makes any look or burn start begun under the previous open drop its result.
    ++m_openGeneration;
    m_media = Media();
    m_writeSpeed = 0;
    // The new drive starts with a successful last result, so an earlier drive's error isn't
    // reported for it.
    m_job.SetResult(true, {});
    m_mediumChanged.Send();
    return 0;
}

void CDiscBurnImpLinux::CloseDrive()
{
    // Forgotten first: a start on another thread has then either launched its
    // job (cancelled and waited for here) or finds the drive closed and is
    // refused (m_openGeneration).
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = -1;
        ++m_openGeneration;
        m_media = Media();
    }
    m_job.RequestCancel();
    m_job.Join();
}

// The mount point when the disc is mounted, else the device path when it holds an audio CD, else
// empty; pseudo-drives have no root.
std::wstring CDiscBurnImpLinux::GetCurrentDriveRootPath()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!IsOpen() || OpenEntry().pseudo)
        return {};
    const std::string& device = OpenEntry().address;
    std::string root = MountPointOf(device);
    if (root.empty() && CCdioDisc::Exists(CTextUtil::UTF8toWString(device).c_str()))
        root = device;
    return CTextUtil::UTF8toWString(root);
}

bool CDiscBurnImpLinux::CanBurnGaplessAudioCD()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() && OpenEntry().sao && !OpenEntry().pseudo;
}

// Caller holds m_lock; CanBurnCDText and StartBurnAudioCD both use it under the lock.
bool CDiscBurnImpLinux::CanBurnCDTextLocked() const
{
    return IsOpen() && OpenEntry().sao && !OpenEntry().pseudo &&
           (OpenEntry().info.canWriteCDR || OpenEntry().info.canWriteCDRW);
}

bool CDiscBurnImpLinux::CanBurnCDText()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return CanBurnCDTextLocked();
}

// Needs no open drive, so no lock is taken.
bool CDiscBurnImpLinux::CdTextFits(const AudioCDAlbumTrackList& album)
{
    return CLibburnSupport::CdTextFits(album);
}

std::vector<CdTextChange> CDiscBurnImpLinux::CdTextChanges(const AudioCDAlbumTrackList& album)
{
    return CLibburnSupport::CdTextChanges(album);
}

bool CDiscBurnImpLinux::CanControlAudioCDPreGaps()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen();
}

// Gap settings are uncertain on a drive without session-at-once support and on a pseudo-drive.
bool CDiscBurnImpLinux::AudioCdGapSettingsMayFail()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() && !(OpenEntry().sao && !OpenEntry().pseudo);
}

// m_lock is released while waiting for a look or eject to let go of the drive.
void CDiscBurnImpLinux::WaitForDriveLocked(std::unique_lock<std::mutex>& lock)
{
    m_driveFree.wait(lock, [this] { return !m_bDriveInUse; });
}

// Runs with lock held; may release it while libburn looks at the drive, and on return the lock is
// held again.
void CDiscBurnImpLinux::RefreshMedia(std::unique_lock<std::mutex>& lock)
{
    WaitForDriveLocked(lock);
    // During a job the cache, cleared when the job started, stays as it is and the drive isn't
    // grabbed.
    if (!IsOpen() || m_job.GetState() != CDiscJob::kIdle)
        return;
    const DriveEntry entry = OpenEntry();
    if (!entry.pseudo)
    {
        bool changed = true;
        const int status = KernelDriveStatus(entry.address, &changed);
        // No disc or a drive still settling is answered from the kernel without grabbing the
        // drive.
        if (status < 0)
        {
            m_media = Media();
            m_media.type = status == -2 ? kDiscTypeInTransition : kDiscTypeNone;
            return;
        }
        // A disc known, present and unchanged keeps the cache; status 0 (unknown) always falls
        // through to the full look.
        if (status == 1 && m_media.known && !changed)
            return;
    }
    const uint64_t generation = m_openGeneration;
    // Set before unlocking so another look, an eject or a job start waits instead of grabbing the
    // drive too.
    m_bDriveInUse = true;
    lock.unlock();
    // The drive may take seconds to settle: no lock is held meanwhile.
    const Media media = m_look(entry, m_settle);
    lock.lock();
    m_bDriveInUse = false;
    m_driveFree.notify_all();
    // A start waits for the look, so no job has begun; the drive may have
    // been closed or another opened, and then the answer is not its.
    if (generation == m_openGeneration && IsOpen())
        m_media = media;
}

int CDiscBurnImpLinux::ReloadDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    // 0 when a drive is open and the cached type is kDiscTypeUnknown or any value after it in
    // eDiscType.
    return IsOpen() && m_media.type >= kDiscTypeUnknown ? 0 : 1;
}

eDiscType CDiscBurnImpLinux::GetInsertedDiscType()
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    return IsOpen() ? m_media.type : kDiscTypeNone;
}

bool CDiscBurnImpLinux::IsErasableDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    return IsOpen() && m_media.erasable;
}

bool CDiscBurnImpLinux::IsBlankDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    return IsOpen() && m_media.blank;
}

int64_t CDiscBurnImpLinux::GetFreeSizeOnDisc(eDiscRecordingMode mode)
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    // Cached free blocks times the block size of the recording mode.
    return IsOpen() ? m_media.freeBlocks * BlockBytesOf(mode) : 0;
}

int64_t CDiscBurnImpLinux::GetUsedSizeOnDisc(eDiscRecordingMode mode)
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    return IsOpen() ? m_media.usedBlocks * BlockBytesOf(mode) : 0;
}

std::vector<uint32_t> CDiscBurnImpLinux::GetAvailableWriteSpeedsKbps()
{
    std::unique_lock<std::mutex> lock(m_lock);
    RefreshMedia(lock);
    return IsOpen() ? m_media.speeds : std::vector<uint32_t>();
}

// 0 is always accepted; any other speed must be in the list from the last look, and none is taken
// here: with 1764 and 7056 listed, 3528 returns 1.
int CDiscBurnImpLinux::SetWriteSpeed(uint32_t kbps)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!IsOpen())
        return 1;
    if (kbps != 0 && std::find(m_media.speeds.begin(), m_media.speeds.end(), kbps) == m_media.speeds.end())
        return 1;
    m_writeSpeed = kbps;
    return 0;
}

// The job slot is taken so the refusal becomes the last result the caller reads; 1 is returned
// either way.
int CDiscBurnImpLinux::StartBurnDataDvd(const CUdfFileList*)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!IsOpen() || !m_job.TryBegin())
        return 1;
    m_job.Refuse(CDiscJob::Text(DiscMessageKeys::kFormatNotSupported));
    return 1;
}

int CDiscBurnImpLinux::StartBurnAudioCD(const AudioCDAlbumTrackList* album)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Waits for a look or eject to release the drive before reserving the job.
    WaitForDriveLocked(lock);
    if (!IsOpen() || !m_job.TryBegin())
        return 1;
    // The job is starting, so no look or eject grabs the drive until it has
    // launched or been refused: m_lock is released while the drive is
    // grabbed and settles.
    const std::string address = OpenEntry().address;
    const bool cdText = CanBurnCDTextLocked();
    const uint32_t kbps = m_writeSpeed;
    const uint64_t generation = m_openGeneration;
    // Cleared so the first query after the burn looks at the disc again.
    m_media = Media();
    lock.unlock();
    // Shared because the job's lambda copies them; they live until the job ends.
    auto grab = std::make_shared<DriveGrab>(address);
    std::wstring refusal = CheckBurnStart(*grab, m_settle, album);
    if (refusal.empty())
        refusal = CLibburnSupport::CdTextRefusal(*album, cdText);
    auto layout = std::make_shared<CLibburnAudioLayout>();
    auto opts = std::make_shared<BurnWriteOptions>();
    std::wstring error;
    // CD-Text goes into the layout only when the drive can write it and the album asks for it.
    if (refusal.empty() && !layout->Build(*album, cdText && album->withCdText, &error))
        refusal = CDiscJob::WithDetail(CDiscJob::Text(DiscMessageKeys::kFailed), error);
    if (refusal.empty())
        refusal = PrepareWrite(*grab, *layout, *opts, kbps);
    CLibburnSupport::DrainMessages(nullptr);
    lock.lock();
    // A close or reopen while the lock was released refuses the start even when everything else
    // passed.
    if (refusal.empty() && generation != m_openGeneration)
        refusal = CDiscJob::Text(DiscMessageKeys::kCannotOpenDrive);
    // A refused start releases the drive at once instead of waiting for the grab to be destroyed.
    if (!refusal.empty())
        grab->Release(false);
    return m_job.LaunchUnlessRefused(refusal, CDiscJob::kBurning,
                                     [grab, layout, opts](CDiscJob::Control& control)
                                     { return RunBurnJob(*grab, *layout, *opts, control); });
}

int CDiscBurnImpLinux::StartEraseDisc(bool quick)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!IsOpen() || !m_job.TryBegin())
        return 1;
    // The caller (the message thread) never waits on the drive: the job's
    // worker waits for a look that has the drive, grabs it and checks the
    // disc, and a disc it cannot erase ends the job failed with the reason.
    // From here no look or eject grabs the drive (a job is under way).
    const std::string address = OpenEntry().address;
    const uint64_t generation = m_openGeneration;
    m_media = Media();
    return m_job.LaunchUnlessRefused({}, CDiscJob::kErasing,
                                     [this, address, generation, quick](CDiscJob::Control& control)
                                     { return EraseOnWorker(address, generation, quick, control); });
}

// Runs on the job's worker; the drive and cancellation are checked again here because time passes
// between the start and this call.
CDiscJob::Outcome CDiscBurnImpLinux::EraseOnWorker(const std::string& address, uint64_t generation,
                                                   bool quick, CDiscJob::Control& control)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        WaitForDriveLocked(lock);
        // A closed or replaced drive, or a cancel already asked for, ends the job before the drive
        // is grabbed.
        if (generation != m_openGeneration || control.IsCancelRequested())
            return {false, CDiscJob::Text(DiscMessageKeys::kCannotOpenDrive)};
    }
    DriveGrab grab(address);
    std::wstring refusal;
    if (grab.Drive() == nullptr)
        refusal = CDiscJob::Text(DiscMessageKeys::kCannotOpenDrive);
    else if (const burn_disc_status status = grab.Status(m_settle);
             status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY)
        refusal = CDiscJob::Text(DiscMessageKeys::kDiscNotFound);
    else if (burn_disc_erasable(grab.Drive()) == 0)
        refusal = CDiscJob::Text(DiscMessageKeys::kNotErasableDisc);
    CLibburnSupport::DrainMessages(nullptr);
    if (!refusal.empty())
        return {false, refusal};
    // A blank rewritable disc is erased as well (libburn asks for a written
    // one).
    if (grab.Status(m_settle) == BURN_DISC_BLANK)
        burn_disc_pretend_full(grab.Drive());
    return RunEraseJob(grab, quick, control);
}

// With no drive open the status is idle whatever the job last did.
eBurnStatus CDiscBurnImpLinux::GetCurrentBurnStatus()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() ? m_job.GetBurnStatus() : kBurnStatusIdle;
}

bool CDiscBurnImpLinux::IsProcessing()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() && m_job.IsProcessing();
}

// Only a burn can be cancelled; an erase runs to its end.
void CDiscBurnImpLinux::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (IsOpen() && m_job.GetState() == CDiscJob::kBurning)
        m_job.RequestCancel();
}

void CDiscBurnImpLinux::EjectDisc()
{
    std::unique_lock<std::mutex> lock(m_lock);
    WaitForDriveLocked(lock);
    // A pseudo-drive has no tray, and nothing is ejected while a job is under way.
    if (!IsOpen() || OpenEntry().pseudo || m_job.IsProcessing())
        return;
    const std::string address = OpenEntry().address;
    m_bDriveInUse = true;
    m_media = Media();
    lock.unlock();
    // The tray may take seconds: no lock is held meanwhile.
    {
        // A failed grab leaves nothing to release, so the eject is skipped without an error.
        DriveGrab grab(address);
        grab.Release(true);
        CLibburnSupport::DrainMessages(nullptr);
    }
    lock.lock();
    m_bDriveInUse = false;
    // Cleared again so the next query looks at the drive afresh after the tray moved.
    m_media = Media();
    m_driveFree.notify_all();
    lock.unlock();
    // Sent after unlocking so listeners may call back into this object.
    m_mediumChanged.Send();
}

float CDiscBurnImpLinux::GetBurnProgressPercent()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() ? m_job.GetBurnProgressPercent() : 0.0f;
}

float CDiscBurnImpLinux::GetEraseProgressPercent()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() ? m_job.GetEraseProgressPercent() : 0.0f;
}

// 1 when no drive is open.
int CDiscBurnImpLinux::GetLastProcessErrorCode()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() ? m_job.GetLastErrorCode() : 1;
}

std::wstring CDiscBurnImpLinux::GetLastProcessErrorMessage()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsOpen() ? m_job.GetLastErrorMessage() : std::wstring();
}
