/*
 * Forwards most drive and medium calls straight to the back end m_imp. Work that may wait on a
 * drive is queued on m_driveWorker, with a completion that runs on the message thread. The burner
 * also keeps a refusal of its own under m_lock. A start clears that refusal first; when one of the
 * burner's checks then fails, its code and text are reported instead of the back end's until the
 * next start.
 */
#include "common/disc/CAudioDiscBurnBase.h"

#include "common/disc/CDiscJob.h"
#include "common/disc/CDiscMessageKeys.h"

CAudioDiscBurnBase::CAudioDiscBurnBase() : CAudioDiscBurnBase(CreateDiscBurnImp()) {}

CAudioDiscBurnBase::CAudioDiscBurnBase(std::unique_ptr<CDiscBurnImp> backEnd) : m_imp(std::move(backEnd)) {}

CAudioDiscBurnBase::~CAudioDiscBurnBase()
{
    // The drive worker (declared last) is joined after this body: a look it
    // runs (the disc-burn sheet leaves its last one there) stops waiting for
    // the drive to settle first.
    m_imp->SetMediumWaitsAbandoned(true);
}

std::vector<CDDrive> CAudioDiscBurnBase::GetAvailableCDDrives()
{
    return m_imp->GetAvailableCDDrives();
}

void CAudioDiscBurnBase::RefreshCDDriveList()
{
    RefreshCDDriveListLater(nullptr);
}

// Coalesces requests. exchange sets the flag and reports whether it was already set, so while a
// scan waits unstarted, a second request only queues its done; the in-order worker runs that done
// after the scan.
void CAudioDiscBurnBase::RefreshCDDriveListLater(std::function<void()> done)
{
    // The worker runs its work in order: an answer queued behind a scan
    // that has not begun comes after that scan.
    if (m_bScanQueued.exchange(true))
    {
        m_driveWorker.Post(nullptr, std::move(done));
        return;
    }
    // Counted before posting, so AreDrivesKnown answers false from this moment on, not only once
    // the scan begins.
    ++m_scansUnfinished;
    m_driveWorker.Post(
        [this]
        {
            // Cleared as the scan begins rather than when it ends, so a request arriving while
            // this scan runs queues a fresh scan instead of joining one already under way.
            m_bScanQueued = false;
            m_imp->RefreshCDDriveList();
            --m_scansUnfinished;
        },
        std::move(done));
}

int CAudioDiscBurnBase::OpenDrive(uint32_t index)
{
    return m_imp->OpenDrive(index);
}

void CAudioDiscBurnBase::CloseDrive()
{
    m_imp->CloseDrive();
}

std::wstring CAudioDiscBurnBase::GetCurrentDriveRootPath()
{
    return m_imp->GetCurrentDriveRootPath();
}

bool CAudioDiscBurnBase::CanBurnCDText()
{
    return m_imp->CanBurnCDText();
}

bool CAudioDiscBurnBase::CdTextFits(const AudioCDAlbumTrackList& album)
{
    return m_imp->CdTextFits(album);
}

std::vector<CdTextChange> CAudioDiscBurnBase::CdTextChanges(const AudioCDAlbumTrackList& album)
{
    return m_imp->CdTextChanges(album);
}

bool CAudioDiscBurnBase::AudioCdGapSettingsMayFail()
{
    return m_imp->AudioCdGapSettingsMayFail();
}

int CAudioDiscBurnBase::ReloadDisc()
{
    return m_imp->ReloadDisc();
}

void CAudioDiscBurnBase::SetMediumWaitsAbandoned(bool abandoned)
{
    m_imp->SetMediumWaitsAbandoned(abandoned);
}

eDiscType CAudioDiscBurnBase::GetInsertedDiscType()
{
    return m_imp->GetInsertedDiscType();
}

bool CAudioDiscBurnBase::IsErasableDisc()
{
    return m_imp->IsErasableDisc();
}

bool CAudioDiscBurnBase::IsBlankDisc()
{
    return m_imp->IsBlankDisc();
}

bool CAudioDiscBurnBase::IsProcessing()
{
    return m_imp->IsProcessing();
}

void CAudioDiscBurnBase::Cancel()
{
    m_imp->Cancel();
}

void CAudioDiscBurnBase::EjectDisc()
{
    m_imp->EjectDisc();
}

void CAudioDiscBurnBase::EjectDiscLater(std::function<void()> done)
{
    m_driveWorker.Post([this] { m_imp->EjectDisc(); }, std::move(done));
}

bool CAudioDiscBurnBase::AreDrivesKnown()
{
    // Both must hold: no scan of the burner's is queued or running, and the back end is not
    // scanning on its own.
    return m_scansUnfinished.load() == 0 && !m_imp->IsScanningDrives();
}

void CAudioDiscBurnBase::WhenDrivesKnown(std::function<void()> done)
{
    // The call is queued behind all earlier work, so done runs only after every scan asked for
    // before it.
    m_driveWorker.Post([this] { m_imp->GetAvailableCDDrives(); }, std::move(done));
}

void CAudioDiscBurnBase::DoLater(std::function<void()> work, std::function<void()> done)
{
    m_driveWorker.Post(std::move(work), std::move(done));
}

void CAudioDiscBurnBase::LookAtMediumLater(std::function<void(const MediumSeen&)> done)
{
    // Shared by the two closures: the worker fills it, then done reads it on the message thread,
    // so it must outlive this call.
    auto seen = std::make_shared<MediumSeen>();
    m_driveWorker.Post(
        [this, seen]
        {
            seen->type = m_imp->GetInsertedDiscType();
            seen->writeSpeedsKbps = m_imp->GetAvailableWriteSpeedsKbps();
        },
        [seen, done = std::move(done)]
        {
            // done may be empty; the look at the medium still runs.
            if (done)
                done(*seen);
        });
}

float CAudioDiscBurnBase::GetBurnProgressPercent()
{
    return m_imp->GetBurnProgressPercent();
}

float CAudioDiscBurnBase::GetEraseProgressPercent()
{
    return m_imp->GetEraseProgressPercent();
}

eBurnStatus CAudioDiscBurnBase::GetCurrentBurnStatus()
{
    return m_imp->GetCurrentBurnStatus();
}

std::vector<uint32_t> CAudioDiscBurnBase::GetAvailableWriteSpeedsKbps()
{
    return m_imp->GetAvailableWriteSpeedsKbps();
}

int CAudioDiscBurnBase::SetWriteSpeed(uint32_t kbps)
{
    // Not checked here. SetOptimizedWriteSpeed, which StartEraseDisc calls, finds out whether the
    // medium offers this speed.
    m_writeSpeed = kbps;
    return 0;
}

int CAudioDiscBurnBase::SetOptimizedWriteSpeed()
{
    m_imp->GetAvailableWriteSpeedsKbps();
    return m_imp->SetWriteSpeed(m_writeSpeed);
}

int CAudioDiscBurnBase::StartEraseDisc(bool quick)
{
    // Cleared first, so a refusal from an earlier start is not reported for this one.
    ClearRefusal();
    if (SetOptimizedWriteSpeed() != 0)
        return Refuse(CDiscJob::Text(DiscMessageKeys::kWriteSpeedNotOffered));
    return m_imp->StartEraseDisc(quick);
}

void CAudioDiscBurnBase::ClearRefusal()
{
    CScopedCriticalSection lock(m_lock);
    m_bRefused = false;
    m_refusal.clear();
}

int CAudioDiscBurnBase::Refuse(const std::wstring& message)
{
    // Flag and text change together under the lock, so the two getters never see one without the
    // other.
    CScopedCriticalSection lock(m_lock);
    m_bRefused = true;
    m_refusal = message;
    return 1;
}

int CAudioDiscBurnBase::GetLastProcessErrorCode()
{
    CScopedCriticalSection lock(m_lock);
    // A refusal of the burner's own wins over the back end's last result.
    return m_bRefused ? 1 : m_imp->GetLastProcessErrorCode();
}

std::wstring CAudioDiscBurnBase::GetLastProcessErrorMessage()
{
    CScopedCriticalSection lock(m_lock);
    return m_bRefused ? m_refusal : m_imp->GetLastProcessErrorMessage();
}
