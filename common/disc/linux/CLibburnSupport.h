#pragma once

#include "common/disc/CDiscBurnImp.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What both disc back ends of this platform share of libburn: the library's
// one-time set-up, its messages, the meaning of its media profiles and drive
// states; and the CD-Text of an album.
//
// Threads. Initialize may be called from any thread, as often as wanted.
// libburn's message queue is process-wide: DrainMessages may be called from
// any thread.
class CLibburnSupport
{
public:
    // Initialises libburn once per process (no signal handler; messages
    // queued, never printed). False when the library cannot start.
    static bool Initialize();

    // Writes every queued libburn message to the system log; the texts of
    // those of severity FAILURE and above are appended to failures, one per
    // line, when it is given.
    static void DrainMessages(std::wstring* failures);

    // libburn keeps one list of drives for the whole process: back ends that
    // scan or grab drives on their own threads take turns under this lock.
    static std::mutex& DriveListLock();

    // The album's titles and performers as raw CD-Text packs (18 bytes
    // each, without a header; see CCdTextPacker): block 0 in English and
    // ISO 8859-1, and block 1 in Japanese and MS-JIS when some text is
    // written there; each text in its block as CCdTextEncoding writes it,
    // with stand-ins for the characters its character set lacks (a reader
    // takes the others from block 0). Empty when the album has no text at
    // all, or when its texts are too large for CD-Text: no block is ever
    // left out of a disc that has the others.
    static std::vector<uint8_t> MakeCdTextPacks(const AudioCDAlbumTrackList& album);
    // See CDiscBurnImp::CdTextChanges.
    static std::vector<CdTextChange> CdTextChanges(const AudioCDAlbumTrackList& album);
    // Whether MakeCdTextPacks holds all of the album's texts: it has none,
    // or they fit.
    static bool CdTextFits(const AudioCDAlbumTrackList& album);
    // Why a drive that writes CD-Text (driveWritesCdText) or not may not
    // burn the album: its texts are wanted as CD-Text (withCdText), the drive
    // writes it and they don't fit. Empty when it may.
    static std::wstring CdTextRefusal(const AudioCDAlbumTrackList& album, bool driveWritesCdText);

    // The medium of an MMC profile number; 0 for one this system doesn't
    // name.
    static eDiscType DiscTypeOfProfile(int profile);
    // The burn phase of a drive state; a state that is not a burn's phase is
    // written to the system log as "Unknown Status" and gives 0.
    static eBurnStatus PhaseOfDriveStatus(int status);
};
