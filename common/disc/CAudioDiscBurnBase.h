#pragma once

#include "common/disc/CDiscBurnImp.h"
#include "common/disc/CDriveWorker.h"
#include "common/file/CAudioRecorderOutput.h"
#include "library/util/CCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The burner: the audio sink the converter thread renders a disc's songs
// into, and the one facade through which the rest of the system drives the
// disc drives (drive, medium, speed, erase, eject) over the back end.
//
// Results: the start operations (StartBurnDisc, StartEraseDisc) reset the
// result of the last job first. A start the burner refuses by its own checks
// answers 1 and leaves GetLastProcessErrorCode 1 with a text saying why;
// otherwise the result is the back end's.
//
// Threads. The converter thread writes while a burn session renders; the
// session's thread and the message thread drive the rest; the drive worker
// (EjectDiscLater, WhenDrivesKnown, RefreshCDDriveList, LookAtMediumLater,
// DoLater: the disc-burn sheet's looks at the medium among them) does for
// the message thread what may wait on a drive. Every back end serialises its
// own calls and answers copies taken under its lock (the queries here pass
// them on as they are), and a look at the medium waits for a drive that
// settles without holding any lock the other calls take, so opening or
// closing a drive never waits for a look. The burner is destroyed where a
// wait harms nobody (the application's end): it lets the drive work under
// way end, having abandoned the back end's waits for a settling drive.
// Locks. The burner lock guards the burner's own refusal only.
class CAudioDiscBurnBase : public CAudioRecorderOutput
{
public:
    // The back end of the platform (CreateDiscBurnImp).
    CAudioDiscBurnBase();
    explicit CAudioDiscBurnBase(std::unique_ptr<CDiscBurnImp> backEnd);
    // Waits for the drive work under way (never for work not begun), whose
    // waits for a settling drive end at once.
    ~CAudioDiscBurnBase() override;

    virtual const std::vector<eDiscType>& GetSupportedDiscType() = 0;
    // Bytes free or used on the medium in the burner's recording mode.
    virtual int64_t GetFreeSizeOnDisc() = 0;
    virtual int64_t GetUsedSizeOnDisc() = 0;
    // Starts staging into a temporary folder; 0 on success.
    virtual int OpenDisc(const wchar_t* tempDir) = 0;
    // Deletes everything staged.
    virtual void CloseDisc() = 0;
    virtual int OpenAlbum(const wchar_t* title, const wchar_t* performer, uint32_t rate, uint16_t bits,
                          uint16_t channels) = 0;
    // Ends the track being written (joined to the next without a gap when
    // gaplessWithPrevious) and opens the next; the gaps are converted to CD
    // frames of 588 samples (negative values count as 0). 0 when the new
    // track is open.
    virtual int OpenTrack(const wchar_t* title, bool gaplessWithPrevious, bool isLastTrack,
                          float preGapSeconds, float trailingSilenceSeconds) = 0;
    virtual int StartBurnDisc() = 0;

    std::vector<CDDrive> GetAvailableCDDrives();
    // Asks for a new scan of the drives on the burner's drive worker and
    // answers at once; GetAvailableCDDrives waits for the scan meanwhile.
    void RefreshCDDriveList();
    // The same; done (may be empty) runs on the message thread once the
    // drives have been scanned. A scan asked for and not begun yet serves
    // both requests.
    void RefreshCDDriveListLater(std::function<void()> done);
    int OpenDrive(uint32_t index);
    void CloseDrive();
    // Empty when the medium holds nothing readable.
    std::wstring GetCurrentDriveRootPath();
    bool CanBurnCDText();
    // See CDiscBurnImp::CdTextFits.
    bool CdTextFits(const AudioCDAlbumTrackList& album);
    // See CDiscBurnImp::CdTextChanges.
    std::vector<CdTextChange> CdTextChanges(const AudioCDAlbumTrackList& album);
    // Whether the staged album is burnt with its texts as CD-Text (where the
    // drive writes it). Every OpenAlbum sets it back to true: a choice to
    // burn without CD-Text holds for the album opened before it only.
    void SetWritesCdText(bool writes) { m_bWritesCdText = writes; }
    bool WritesCdText() const { return m_bWritesCdText; }
    bool AudioCdGapSettingsMayFail();
    int ReloadDisc();
    // See CDiscBurnImp::SetMediumWaitsAbandoned; takes no burner lock, so it
    // reaches a look at the medium that waits under it.
    void SetMediumWaitsAbandoned(bool abandoned);
    eDiscType GetInsertedDiscType();
    // See CDiscBurnImp::MediumChanged and CanMissMediumChanges.
    CDiscNotice& MediumChanged() { return m_imp->MediumChanged(); }
    bool CanMissMediumChanges() const { return m_imp->CanMissMediumChanges(); }
    // See CDiscBurnImp::JobEnded.
    CDiscNotice& JobEnded() { return m_imp->JobEnded(); }
    bool IsErasableDisc();
    bool IsBlankDisc();
    bool IsProcessing();
    void Cancel();
    void EjectDisc();
    // Ejects the open drive's disc on the burner's drive worker, so the
    // caller never waits on the drive; done (may be empty) runs on the
    // message thread once the eject has been done.
    void EjectDiscLater(std::function<void()> done);
    // False while a scan of the drives is asked for or running (the drive
    // list, and opening a drive, would wait for it); answers at once.
    bool AreDrivesKnown();
    // Runs done on the message thread once no scan of the drives is running
    // (after every scan asked for before).
    void WhenDrivesKnown(std::function<void()> done);
    // Runs work, which may wait on a drive, on the drive worker after the
    // work asked for before; done (may be empty) runs on the message thread
    // once it has. Work never runs after the burner is gone.
    void DoLater(std::function<void()> work, std::function<void()> done);
    // What a look at the open drive's medium found.
    struct MediumSeen
    {
        eDiscType type = kDiscTypeNone;
        std::vector<uint32_t> writeSpeedsKbps;
    };
    // Looks at the open drive's medium on the drive worker, so the caller
    // never waits on the drive; done runs on the message thread with what
    // the look found. Answers come in the order asked.
    void LookAtMediumLater(std::function<void(const MediumSeen&)> done);
    float GetBurnProgressPercent();
    float GetEraseProgressPercent();
    eBurnStatus GetCurrentBurnStatus();
    std::vector<uint32_t> GetAvailableWriteSpeedsKbps();
    // Only stores the speed asked for (0: the maximum); 0. A speed the medium
    // doesn't offer fails the next start.
    int SetWriteSpeed(uint32_t kbps);
    uint32_t GetWriteSpeed() const { return m_writeSpeed; }
    // Asks the back end for the stored speed among the medium's speeds; 0
    // when it is offered (or the maximum), 1 otherwise.
    int SetOptimizedWriteSpeed();
    int StartEraseDisc(bool quick);

    // 0 when the last job ended done; 1 when it failed or its start was
    // refused (by the burner or the back end).
    int GetLastProcessErrorCode();
    // The text of the last failure; empty when none.
    std::wstring GetLastProcessErrorMessage();

    CDiscBurnImp& GetBackEnd() { return *m_imp; }

protected:
    // Forgets a refusal of the burner's own (every start begins so).
    void ClearRefusal();
    // Records a refusal with the text of a message key and answers 1.
    int Refuse(const std::wstring& message);

    std::unique_ptr<CDiscBurnImp> m_imp;
    uint32_t m_writeSpeed = 0;
    std::atomic<bool> m_bWritesCdText{true};
    CCriticalSection m_lock;

private:
    bool m_bRefused = false;
    // A scan is queued on the drive worker and has not begun.
    std::atomic<bool> m_bScanQueued{false};
    // Scans queued on the drive worker and not ended yet.
    std::atomic<int> m_scansUnfinished{0};
    std::wstring m_refusal;
    // Declared after the back end it drives, so it ends first.
    CDriveWorker m_driveWorker;
};
