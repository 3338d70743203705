/*
 * Holds the process-wide libburn helpers. Initialize starts libburn once and routes its messages
 * through a queue that DrainMessages empties into the system log. CD-Text is built from the
 * album's texts: album title and performer, then each track's title and performer. Each text is
 * encoded with CCdTextEncoding::Write, which picks its block. An English block is always packed,
 * and a Japanese block is added only when some text was written in it. CdTextFits treats an empty
 * packer result as text that doesn't fit. Also maps drive profile numbers and drive states to the
 * application's disc types and burn phases.
 */
#include "common/disc/linux/CLibburnSupport.h"

#include "common/disc/CCdTextBlocks.h"
#include "common/disc/CCdTextPacker.h"
#include "common/disc/CDiscJob.h"
#include "common/disc/CDiscMessageKeys.h"
#include "common/disc/linux/CCdTextEncoding.h"
#include "library/util/CTextUtil.h"

#include <juce_core/juce_core.h>

#include <libburn/libburn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <syslog.h>

using namespace burn;

namespace
{
constexpr int kBlockEnglish = CCdTextEncoding::kBlockEnglish;
constexpr int kBlockJapanese = CCdTextEncoding::kBlockJapanese;
constexpr uint8_t kLanguageEnglish = 0x09;
constexpr uint8_t kLanguageJapanese = 0x69;

// The album's texts in the order of the packs' entries: the album's title and
// performer, then each track's.
std::vector<std::wstring> AlbumTexts(const AudioCDAlbumTrackList& album)
{
    // BlockOf relies on this order: even indexes are titles and odd ones performers. With two
    // tracks, texts[0], [2] and [4] are the three titles.
    std::vector<std::wstring> texts{album.title, album.performer};
    for (const AudioCDTrackInfo& track : album.tracks)
    {
        texts.push_back(track.title);
        texts.push_back(track.performer);
    }
    return texts;
}

std::vector<CCdTextEncoding::Written> WrittenTexts(const std::vector<std::wstring>& texts)
{
    std::vector<CCdTextEncoding::Written> written;
    for (const std::wstring& text : texts)
        written.push_back(CCdTextEncoding::Write(text));
    return written;
}

// The block of the album's written texts in a character code: each text in
// the block it is written in, empty in the other.
CCdTextPacker::Block BlockOf(const std::vector<CCdTextEncoding::Written>& written, int block)
{
    CCdTextPacker::Block out;
    out.doubleByte = block == kBlockJapanese;
    out.languageCode = out.doubleByte ? kLanguageJapanese : kLanguageEnglish;
    out.characterCode = out.doubleByte ? CCdTextBlocks::kCharCodeMsJis : CCdTextBlocks::kCharCodeLatin1;
    // A text written in the other block leaves an empty entry here, so each block's entries still
    // line up with the tracks.
    for (size_t i = 0; i < written.size(); ++i)
        out.texts[i % 2].push_back(written[i].block == block ? CCdTextEncoding::Bytes(written[i])
                                                             : std::string());
    return out;
}

bool HasText(const std::vector<std::wstring>& texts)
{
    return std::any_of(texts.begin(), texts.end(), [](const std::wstring& t) { return !t.empty(); });
}

int SeverityNumber(const char* name)
{
    int number = 0;
    // libburn takes a non-const pointer; number starts at 0 before the call.
    burn_text_to_sev(const_cast<char*>(name), &number, 0);
    return number;
}
} // namespace

bool CLibburnSupport::Initialize()
{
    // call_once makes concurrent first calls initialize only once. The result is cached, so a
    // failed start is never retried.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once,
                   []
                   {
                       ok = burn_initialize() != 0;
                       if (ok)
                       {
                           // Messages go to the system log through
                           // DrainMessages; nothing is printed.
                           burn_msgs_set_severities(const_cast<char*>("NOTE"), const_cast<char*>("NEVER"),
                                                    const_cast<char*>("libburn: "));
                       }
                   });
    return ok;
}

std::mutex& CLibburnSupport::DriveListLock()
{
    // A function-local static, so every caller gets the same mutex.
    static std::mutex lock;
    return lock;
}

void CLibburnSupport::DrainMessages(std::wstring* failures)
{
    if (!Initialize())
        return;
    const int failure = SeverityNumber("FAILURE");
    int code = 0;
    int osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    // Messages are taken until the queue yields no more. Every message is logged, but only those
    // at FAILURE or above go into failures.
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) == 1)
    {
        syslog(LOG_USER | LOG_NOTICE, "libburn %s: %s", severity, text);
        if (failures != nullptr && SeverityNumber(severity) >= failure)
        {
            if (!failures->empty())
                *failures += L"\n";
            *failures += juce::String(text).trim().toWideCharPointer();
        }
    }
}

std::vector<uint8_t> CLibburnSupport::MakeCdTextPacks(const AudioCDAlbumTrackList& album)
{
    const std::vector<std::wstring> texts = AlbumTexts(album);
    // No text at all gives no packs; CdTextFits checks HasText first, so that case still counts as
    // fitting.
    if (!HasText(texts))
        return {};
    const std::vector<CCdTextEncoding::Written> written = WrittenTexts(texts);
    const bool japanese =
        std::any_of(written.begin(), written.end(),
                    [](const CCdTextEncoding::Written& w) { return w.block == kBlockJapanese; });
    std::vector<CCdTextPacker::Block> blocks{BlockOf(written, kBlockEnglish)};
    if (japanese)
        blocks.push_back(BlockOf(written, kBlockJapanese));
    // The packer is told the track count alongside the blocks.
    return CCdTextPacker::Pack(blocks, static_cast<int>(album.tracks.size()));
}

std::vector<CdTextChange> CLibburnSupport::CdTextChanges(const AudioCDAlbumTrackList& album)
{
    const std::vector<std::wstring> texts = AlbumTexts(album);
    const std::vector<CCdTextEncoding::Written> written = WrittenTexts(texts);
    std::vector<CdTextChange> changes;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // Each distinct typed text is reported once: a performer repeated on every track gives one
        // change.
        const bool listed = std::any_of(changes.begin(), changes.end(),
                                        [&](const CdTextChange& c) { return c.typed == texts[i]; });
        // A change counts only when the written text differs from the composed form of what was
        // typed, so a difference in composition alone is not reported.
        if (!listed && written[i].text != CTextUtil::Composed(texts[i]))
            changes.push_back({texts[i], written[i].text});
    }
    return changes;
}

bool CLibburnSupport::CdTextFits(const AudioCDAlbumTrackList& album)
{
    // Empty packs for an album with text mean the texts could not be packed.
    return !HasText(AlbumTexts(album)) || !MakeCdTextPacks(album).empty();
}

std::wstring CLibburnSupport::CdTextRefusal(const AudioCDAlbumTrackList& album, bool driveWritesCdText)
{
    // There is no refusal when CD-Text is not wanted, the drive cannot write it, or the texts fit.
    if (!album.withCdText || !driveWritesCdText || CdTextFits(album))
        return {};
    return CDiscJob::Text(DiscMessageKeys::kCdTextTooLarge);
}

eDiscType CLibburnSupport::DiscTypeOfProfile(int profile)
{
    // 0x13 and 0x14 both give kDiscTypeDVDRW, and 0x15 and 0x16 both give kDiscTypeDVDRDualLayer;
    // any unlisted profile gives kDiscTypeUnknown.
    switch (profile)
    {
    case 0x08:
        return kDiscTypeCDROM;
    case 0x09:
        return kDiscTypeCDR;
    case 0x0a:
        return kDiscTypeCDRW;
    case 0x10:
        return kDiscTypeDVDROM;
    case 0x11:
        return kDiscTypeDVDR;
    case 0x12:
        return kDiscTypeDVDRAM;
    case 0x13:
    case 0x14:
        return kDiscTypeDVDRW;
    case 0x15:
    case 0x16:
        return kDiscTypeDVDRDualLayer;
    case 0x1a:
        return kDiscTypeDVDPlusRW;
    case 0x1b:
        return kDiscTypeDVDPlusR;
    case 0x2b:
        return kDiscTypeDVDPlusRDoubleLayer;
    default:
        return kDiscTypeUnknown;
    }
}

eBurnStatus CLibburnSupport::PhaseOfDriveStatus(int status)
{
    // Lead-in writing counts as preparing. Pre-gap, sync and track closing count as writing, and
    // lead-out as closing. An unknown state is logged and reported as idle.
    switch (status)
    {
    case BURN_DRIVE_SPAWNING:
    case BURN_DRIVE_GRABBING:
    case BURN_DRIVE_WRITING_LEADIN:
        return kBurnStatusPreparing;
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_PREGAP:
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_WRITING_SYNC:
        return kBurnStatusWriting;
    case BURN_DRIVE_WRITING_LEADOUT:
    case BURN_DRIVE_CLOSING_SESSION:
        return kBurnStatusClosing;
    case BURN_DRIVE_IDLE:
        return kBurnStatusIdle;
    default:
        syslog(LOG_USER | LOG_NOTICE, "Unknown Status %d", status);
        return kBurnStatusIdle;
    }
}
