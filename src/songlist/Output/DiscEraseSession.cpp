#include "src/songlist/Output/DiscEraseSession.h"

#include "common/disc/CAudioDiscBurnBase.h"
#include "common/disc/linux/CAudioCDPath.h"
#include "common/disc/linux/CCdioDisc.h"
#include "common/file/CAudioCDRead.h"
#include "common/file/CPlaylistSong.h"
#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/TrackInfo.h"

namespace Vextal
{
namespace
{
// How often the progress of the erase is shown.
constexpr int kTickMs = 100;

// The CD identifier of the audio disc at root; 0 when it is unknown.
int DiscIdentifier(const wchar_t* root)
{
    CAudioCDRead reader(true);
    const int id = reader.OpenFile(root) == 0 ? reader.GetMediaUniqueID() : 0;
    reader.CloseFile();
    return id;
}

// Whether a file of a song is there: an audio CD path when its disc (and
// track) can be read, any other path when the file exists.
bool FileExists(const wchar_t* path)
{
    if (CAudioCDPath::IsCDPath(path))
        return CCdioDisc::Exists(path);
    const juce::String text(path);
    return juce::File::isAbsolutePath(text) && juce::File(text).existsAsFile();
}

// Whether a song plays this file from the disc at root: the file lies there,
// exists, and names this disc (or, by identifier 0, any disc, as the host
// plays it from whichever disc is there; the disc's identifier is 0 when it
// is unknown).
bool IsOnDisc(const CPlaylistFile& file, const juce::File& root, int discId)
{
    const juce::String path(file.GetFilePath());
    if (!juce::File::isAbsolutePath(path))
        return false;
    const juce::File where(path);
    if (where != root && !where.isAChildOf(root))
        return false;
    const int fileId = file.GetMediaUniqueID();
    return FileExists(file.GetFilePath()) && (discId == 0 || fileId == 0 || fileId == discId);
}
} // namespace

DiscEraseSession::DiscEraseSession(CAudioDiscBurnBase* burner, uint32_t writeSpeedKbps, int eraseMode)
    : DiscEraseSession(burner, writeSpeedKbps, eraseMode, CVXHost::GetInstance())
{
}

DiscEraseSession::DiscEraseSession(CAudioDiscBurnBase* burner, uint32_t writeSpeedKbps, int eraseMode,
                                   CVXHost* host)
    : m_burner(burner), m_writeSpeedKbps(writeSpeedKbps), m_eraseMode(eraseMode), m_host(host)
{
}

DiscEraseSession::~DiscEraseSession()
{
    stopListening();
    stopTimer();
    cancelPendingUpdate();
}

void DiscEraseSession::stopListening()
{
    if (m_endListener != 0)
        m_burner->JobEnded().Remove(m_endListener);
    m_endListener = 0;
}

DiscEraseSession::DiscFacts DiscEraseSession::examineDisc(CAudioDiscBurnBase& burner)
{
    DiscFacts facts;
    const eDiscType type = burner.GetInsertedDiscType();
    if (type == kDiscTypeNone || type == kDiscTypeInTransition)
        facts.key = kErrorDiscNotFoundKey;
    else if (!burner.IsErasableDisc())
        facts.key = kErrorNotErasableDiscKey;
    else if (const std::wstring root = burner.GetCurrentDriveRootPath(); !root.empty())
    {
        facts.root = juce::String(root.c_str());
        facts.discId = DiscIdentifier(facts.root.toWideCharPointer());
    }
    return facts;
}

const char* DiscEraseSession::judge(const DiscFacts& disc, juce::SparseSet<int>& songs) const
{
    songs.clear();
    if (disc.key != nullptr)
        return disc.key;
    if (disc.root.isEmpty())
        return nullptr; // nothing of the disc is readable: no song can use it
    songs = songsOnDisc(juce::File(disc.root), disc.discId);
    return songs.isEmpty() ? nullptr : kErrorDiscRefferedBySongs;
}

const char* DiscEraseSession::getPotentialErrorKey(juce::SparseSet<int>& songs)
{
    return judge(examineDisc(*m_burner), songs);
}

juce::SparseSet<int> DiscEraseSession::songsOnDisc(const juce::File& root, int discId) const
{
    juce::SparseSet<int> songs;
    if (m_host == nullptr)
        return songs;
    const juce::ScopedLock lock(m_host->GetSongLock());
    for (int i = 0; i < m_host->GetNumSongs(); ++i)
    {
        const TrackInfo* song = m_host->GetSong(i);
        if (song == nullptr)
            continue;
        juce::Array<CPlaylistFile*> files;
        song->getAllFiles(files);
        for (const CPlaylistFile* file : files)
        {
            if (file != nullptr && IsOnDisc(*file, root, discId))
            {
                songs.addRange({i, i + 1});
                break;
            }
        }
    }
    return songs;
}

bool DiscEraseSession::start()
{
    VX_ASSERT_MESSAGE_THREAD();
    stopListening();
    stopTimer();
    cancelPendingUpdate();
    m_refusedByBurner = false;
    m_succeeded = false;
    m_errorMessage.clear();
    // Answers to an earlier start are not this one's.
    m_alive = std::make_shared<bool>(true);

    notifyStart();
    m_state = State::kChecking;
    CAudioDiscBurnBase* burner = m_burner;
    auto facts = std::make_shared<DiscFacts>();
    m_burner->DoLater([burner, facts] { *facts = examineDisc(*burner); },
                      [this, alive = std::weak_ptr<bool>(m_alive), facts]
                      {
                          if (!alive.expired())
                              checked(*facts);
                      });
    return true;
}

void DiscEraseSession::checked(const DiscFacts& facts)
{
    if (m_state != State::kChecking)
        return;
    juce::SparseSet<int> songs;
    if (const char* key = judge(facts, songs))
    {
        // Stopped before anything was erased; the error notice says why.
        m_errorMessage = CZJEResource::GetText(key);
        m_state = State::kEnded;
        notifyError(key, songs, {});
        notifyEnd(true);
        return;
    }
    m_state = State::kStarting;
    m_burner->SetWriteSpeed(m_writeSpeedKbps);
    // Listening before the start, so the end of a job that ends at once is
    // not missed.
    m_endListener = m_burner->JobEnded().Add([this] { triggerAsyncUpdate(); });
    CAudioDiscBurnBase* burner = m_burner;
    const bool quick = m_eraseMode == kEraseQuick;
    auto refusal = std::make_shared<std::optional<std::wstring>>();
    m_burner->DoLater(
        [burner, quick, refusal]
        {
            // Kept at once: a job that is running is another one's, and its
            // result will replace the burner's.
            if (burner->StartEraseDisc(quick) != 0)
                *refusal = burner->GetLastProcessErrorMessage();
        },
        [this, alive = std::weak_ptr<bool>(m_alive), refusal]
        {
            if (!alive.expired())
                started(*refusal);
        });
}

void DiscEraseSession::started(const std::optional<std::wstring>& refusal)
{
    if (m_state != State::kStarting)
        return;
    m_state = State::kRunning;
    if (refusal.has_value())
    {
        m_refusedByBurner = true;
        m_errorMessage = juce::String(refusal->c_str());
        finish();
        return;
    }
    startTimer(kTickMs);
    // The job may have ended while the start's answer was on its way; its
    // notice found the session still starting.
    if (!m_burner->IsProcessing())
        finish();
}

void DiscEraseSession::timerCallback()
{
    if (m_state != State::kRunning)
    {
        stopTimer();
        return;
    }
    notifyProgress(m_burner->GetEraseProgressPercent(), kStatusEraseKey, {});
}

void DiscEraseSession::handleAsyncUpdate()
{
    // A notice that finds a job still running is another job's end (one
    // that ended as this one began).
    if (m_state == State::kRunning && !m_burner->IsProcessing())
        finish();
}

void DiscEraseSession::finish()
{
    stopListening();
    stopTimer();
    if (!m_refusedByBurner)
    {
        m_succeeded = m_burner->GetLastProcessErrorCode() == 0;
        m_errorMessage =
            m_succeeded ? juce::String() : juce::String(m_burner->GetLastProcessErrorMessage().c_str());
    }
    m_state = State::kEnded;
    notifyEnd(false);
}

bool DiscEraseSession::isSucceeded()
{
    return m_state == State::kEnded && m_succeeded;
}

juce::String DiscEraseSession::getLastErrorMessage()
{
    return m_errorMessage.isNotEmpty() ? m_errorMessage : CZJEResource::GetText(kErrorFailedKey);
}
} // namespace Vextal
