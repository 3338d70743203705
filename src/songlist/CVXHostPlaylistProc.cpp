// The songlist operations of the host: inserting and removing songs, unique
// song names, linking, combining, dividing and moving songs, the selection,
// the shuffle order, the combine and link availability, the songlist's file
// and modified flag, and the relay of song notices to the views registered
// for them.

#include "src/songlist/CVXHost.h"

#include "common/dsp/CAudioFilePlayer.h"
#include "common/file/CMarker.h"
#include "common/file/CPlaylistSong.h"
#include "common/file/CSongRead.h"
#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJESparseSet.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <unordered_set>

using Vextal::TrackInfo;

// ---------------------------------------------------------------------------
// The current song

void CVXHost::SetCurrentIndex(int index)
{
    // In mode 1 the index only goes to m_exportedSong; m_currentSong and m_currentRecord keep
    // their values.
    if (m_hostMode == 1)
    {
        m_exportedSong = index;
        return;
    }
    m_currentSong = index;
    // Remembering the record lets FollowCurrentRecord find the same song again after the list is
    // reordered or shrunk.
    m_currentRecord = GetSong(index);
}

// Re-points m_currentSong at wherever the remembered record now sits. It tries the old index and
// its two neighbours first, because a single insert or removal shifts the record by at most one.
// Otherwise it scans the whole list. For example, with the current song at 4 and a song removed at
// 2, the record is found at 3 in the quick check.
void CVXHost::FollowCurrentRecord()
{
    if (m_currentRecord == nullptr)
        return;
    for (int near : {m_currentSong, m_currentSong - 1, m_currentSong + 1})
    {
        if (GetSong(near) == m_currentRecord)
        {
            m_currentSong = near;
            return;
        }
    }
    for (int i = 0; i < GetNumSongs(); ++i)
    {
        if (m_songs[static_cast<size_t>(i)].get() == m_currentRecord)
        {
            m_currentSong = i;
            return;
        }
    }
    // The record has left the list: the index stays, naming what is there.
    m_currentRecord = nullptr;
}

// Moves the current-song flag. The previously flagged record is cleared and the new one is set, so
// at most one record carries the flag. Passing null only clears it.
void CVXHost::MarkCurrentRecord(TrackInfo* song)
{
    if (m_flaggedRecord != nullptr)
        m_flaggedRecord->setCurrentSong(false);
    m_flaggedRecord = song;
    if (song != nullptr)
        song->setCurrentSong(true);
}

TrackInfo* CVXHost::GetCurrentSong() const
{
    return GetSong(GetCurPlayTrack(m_hostMode));
}

void CVXHost::StopPlayback()
{
    // The status is set before the player is stopped.
    SetPlayerStatus(kStatusStopped);
    m_player->Stop();
}

// ---------------------------------------------------------------------------
// Inserting and removing

bool CVXHost::InsertTrack(int index, std::unique_ptr<TrackInfo> song)
{
    // A null song is rejected with false and the list is left untouched.
    if (!VX_CHECK(song != nullptr))
        return false;
    const SongListChange change(*this);
    // The index is clamped, so -3 inserts at the front and any index past the end appends.
    const int position = juce::jlimit(0, GetNumSongs(), index);
    // Attaching before the record joins m_songs puts its name in the registry and subscribes the
    // host to its notices.
    AttachSong(song.get());
    m_songs.insert(m_songs.begin() + position, std::move(song));

    // This is read before the counters are shifted, so it is the old current index. For example,
    // with current 3 and an insert at 2, m_currentSong becomes 4 and the notice goes out because 3
    // >= 2.
    const int current = GetCurPlayTrack(m_hostMode);
    if (m_currentSong >= position)
        ++m_currentSong;
    if (m_hostMode == 1 && m_exportedSong >= position)
        ++m_exportedSong;
    if (current >= position)
        CallBackCurPlayTrackChanged();
    CallBackNumTracksChanged();
    return true;
}

// Hands the removed record to the caller, or nullptr for an invalid index. notify gates both
// notices. adjustCurrent decides whether playback stops and a new current song is chosen.
std::unique_ptr<TrackInfo> CVXHost::RemoveTrack(int index, bool notify, bool adjustCurrent)
{
    const SongListChange change(*this);
    // This is taken before the erase so it can be compared with the removed index.
    const int current = GetCurPlayTrack(m_hostMode);
    if (!IsValidIndex(index))
        return nullptr;
    // Detaching first frees the record's name and stops its notices before the record leaves the
    // list.
    DetachSong(m_songs[static_cast<size_t>(index)].get());
    // Removing the current song always resets the from-to status. Only with adjustCurrent is
    // playback stopped and the current index cleared to -1.
    if (current == index)
    {
        SetFromToPlayStatus(0);
        if (adjustCurrent)
        {
            SetPlayerStatus(kStatusStopped);
            SetCurPlayTrack(-1, true, false);
        }
    }
    std::unique_ptr<TrackInfo> removed = std::move(m_songs[static_cast<size_t>(index)]);
    m_songs.erase(m_songs.begin() + index);
    // When m_currentRecord is set, this finds the index the current record moved to after the
    // erase.
    FollowCurrentRecord();
    if (notify)
        CallBackNumTracksChanged();

    // Nothing more happens when the list is now empty or adjustCurrent is false.
    if (!m_songs.empty() && adjustCurrent)
    {
        if (current != index)
        {
            // A current index that names no record moves with the list.
            if (m_hostMode == 1 && current > index)
                m_exportedSong = current - 1;
            else if (m_hostMode == 0 && m_currentRecord == nullptr && current > index)
                m_currentSong = current - 1;
            // For example, in mode 1 with song 5 exported and song 2 removed, the exported index
            // becomes 4.
            if (notify)
                CallBackCurPlayTrackChanged();
        }
        else
        {
            // The song that slid into the removed slot becomes current; removing the last song
            // wraps to 0. For example, with 5 songs and song 4 removed, 4 is not below 4, so 0 is
            // chosen.
            SetCurPlayTrack(index < GetNumSongs() ? index : 0, true, false);
        }
    }
    return removed;
}

// Gives an incoming record its place in the name registry and the host's listener. A record that
// arrives with the current flag set loses it unless the host flagged it.
void CVXHost::AttachSong(TrackInfo* record)
{
    // Only the song the host made current carries the flag.
    if (record != m_flaggedRecord)
        record->setCurrentSong(false);
    m_names.add(record, record->getText(TrackInfo::kSongName));
    record->addListener(this);
}

// Clearing m_flaggedRecord here keeps MarkCurrentRecord from later calling into a record the host
// no longer holds.
void CVXHost::DetachSong(TrackInfo* record)
{
    record->removeListener(this);
    m_names.remove(record);
    if (record == m_flaggedRecord)
        m_flaggedRecord = nullptr;
}

// Merges all new songs with the existing list in one pass. Each new song's position is clamped to
// at least one past the previous new song's position, so the new songs stay in their given order.
// For example, old [A,B,C] with (1,X) and (1,Y) gives [A,X,Y,B,C]. The current and exported
// indices shift as in InsertTrack.
void CVXHost::InsertTracks(std::vector<std::pair<int, std::unique_ptr<TrackInfo>>> songs)
{
    VX_ASSERT_MESSAGE_THREAD();
    const SongListChange change(*this);
    const int current = GetCurPlayTrack(m_hostMode);
    std::vector<std::unique_ptr<TrackInfo>> old = std::move(m_songs);
    m_songs.clear();
    m_songs.reserve(old.size() + songs.size());
    size_t next = 0;
    int previous = -1;
    for (auto& [index, song] : songs)
    {
        // Each song goes where inserting them one by one, in order, puts it.
        const int size = static_cast<int>(m_songs.size() + (old.size() - next));
        const int position = juce::jlimit(previous + 1, size, index);
        // Old songs are copied over until the new song's position is reached.
        while (static_cast<int>(m_songs.size()) < position)
            m_songs.push_back(std::move(old[next++]));
        // A null song is skipped without moving previous, but the old songs before its position
        // are already copied.
        if (!VX_CHECK(song != nullptr))
            continue;
        AttachSong(song.get());
        m_songs.push_back(std::move(song));
        if (m_currentSong >= position)
            ++m_currentSong;
        if (m_hostMode == 1 && m_exportedSong >= position)
            ++m_exportedSong;
        previous = position;
    }
    // The old songs after the last insertion point follow in their order.
    while (next < old.size())
        m_songs.push_back(std::move(old[next++]));
    // The current-track notice goes out only if the current index actually moved.
    if (GetCurPlayTrack(m_hostMode) != current)
        CallBackCurPlayTrackChanged();
    CallBackNumTracksChanged();
}

// Takes out the songs at the given indices and returns them so that taken[k] holds the song for
// indices[k]. An invalid or repeated index leaves a nullptr in its slot.
CVXHost::TakenSongs CVXHost::RemoveTracks(const std::vector<int>& indices)
{
    VX_ASSERT_MESSAGE_THREAD();
    const SongListChange change(*this);
    TakenSongs taken(indices.size());
    // slot maps each list index to its position in indices, or -1 when the song stays. A repeated
    // index keeps its first position.
    std::vector<int> slot(m_songs.size(), -1);
    for (size_t k = 0; k < indices.size(); ++k)
        if (IsValidIndex(indices[k]) && slot[static_cast<size_t>(indices[k])] < 0)
            slot[static_cast<size_t>(indices[k])] = static_cast<int>(k);
    const int current = GetCurPlayTrack(m_hostMode);
    const bool currentRemoved = IsValidIndex(current) && slot[static_cast<size_t>(current)] >= 0;
    // The current song is stopped and cleared before any record moves.
    if (currentRemoved)
    {
        SetFromToPlayStatus(0);
        StopPlayback();
        SetCurPlayTrack(-1, true, false);
    }
    std::vector<std::unique_ptr<TrackInfo>> old = std::move(m_songs);
    m_songs.clear();
    int removedBeforeCurrent = 0;
    int removedBeforeExported = 0;
    // A single pass keeps the surviving songs in order, detaches the removed ones, and counts how
    // many of them stood before the current and exported indices.
    for (size_t i = 0; i < old.size(); ++i)
    {
        const int k = slot[i];
        if (k < 0)
        {
            m_songs.push_back(std::move(old[i]));
            continue;
        }
        DetachSong(old[i].get());
        taken[static_cast<size_t>(k)] = std::move(old[i]);
        removedBeforeCurrent += static_cast<int>(i) < current ? 1 : 0;
        removedBeforeExported += static_cast<int>(i) < m_exportedSong ? 1 : 0;
    }
    // In mode 1 the exported index shifts by the count. In mode 0, a surviving current song with
    // no remembered record is shifted by arithmetic. For example, current 5 with {1,3,7} removed
    // gives 3. A remembered record is found by FollowCurrentRecord instead.
    if (m_hostMode == 1)
        m_exportedSong -= removedBeforeExported;
    else if (m_currentRecord == nullptr && !currentRemoved && current >= 0)
        m_currentSong = current - removedBeforeCurrent;
    FollowCurrentRecord();
    CallBackNumTracksChanged();
    if (currentRemoved && !m_songs.empty())
    {
        // The first song after the current one that stays takes its place,
        // else the first song.
        const int next = current - removedBeforeCurrent;
        SetCurPlayTrack(next < GetNumSongs() ? next : 0, true, false);
    }
    else if (GetCurPlayTrack(m_hostMode) != current)
    {
        CallBackCurPlayTrackChanged();
    }
    return taken;
}

void CVXHost::CallBackNumTracksChanged()
{
    // An emptied list ejects the current song. Every count change marks the shuffle order stale so
    // the next read rebuilds it.
    if (m_songs.empty())
        EjectCurrentSong();
    m_shuffleStale = true;
    const int count = GetNumSongs();
    NotifyListeners([this, count](CVXHostListener& l) { l.OnVXHostNumTracksChanged(this, count); });
}

void CVXHost::CallBackCurPlayTrackChanged()
{
    // Any mode other than 0 is reported as mode 1.
    const int index = GetCurPlayTrack(m_hostMode == 0 ? 0 : 1);
    NotifyListeners([this, index](CVXHostListener& l) { l.OnVXHostCurPlayTrackChanged(this, index); });
}

// ---------------------------------------------------------------------------
// Selection, shuffle order, command availability

void CVXHost::SetSelectedSongs(const juce::SparseSet<int>& selection, bool scrollToIt)
{
    VX_ASSERT_MESSAGE_THREAD();
    // An unchanged selection sends no notice.
    if (selection == m_selection)
        return;
    m_selection = selection;
    // The availabilities are refreshed before listeners hear of the change, so they read
    // up-to-date combine and link flags.
    refreshCommandAvailabilities();
    NotifyListeners([this, scrollToIt](CVXHostListener& l)
                    { l.OnVXHostSelectedSongsChanged(this, m_selection, scrollToIt); });
}

void CVXHost::SetSelectedSongs(int first, int count, bool scrollToIt)
{
    juce::SparseSet<int> selection;
    // A count of zero or less gives an empty selection. The range end is exclusive, so first 3 and
    // count 2 select songs 3 and 4.
    if (count > 0)
        selection.addRange({first, first + count});
    SetSelectedSongs(selection, scrollToIt);
}

void CVXHost::refreshShuffledList()
{
    // This rebuilds even when the order is not stale, drawing a fresh order.
    RebuildShuffleOrder();
}

void CVXHost::EnsureShuffleOrder() const
{
    if (m_shuffleStale)
        RebuildShuffleOrder();
}

// Rebuilds the order as the identity, swaps the current song to the front and resets the position
// to it. The method is const so that lazy readers can rebuild, which means the fields it writes
// must be mutable.
void CVXHost::RebuildShuffleOrder() const
{
    m_shuffleStale = false;
    const int count = GetNumSongs();
    m_shuffleOrder.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_shuffleOrder[static_cast<size_t>(i)] = i;
    const int current = GetCurPlayTrack(m_hostMode);
    if (current >= 0 && current < count)
        std::swap(m_shuffleOrder[0], m_shuffleOrder[static_cast<size_t>(current)]);
    m_shufflePosition = 0;
    // With fewer than three songs, at most one song follows the fixed current one, so there is
    // nothing to shuffle.
    if (count < 3)
        return;
    // A seed from the services hook makes the order repeatable. Otherwise the low 32 bits of the
    // millisecond clock are used.
    const uint32_t seed = m_services.shuffleSeed
                              ? m_services.shuffleSeed()
                              : static_cast<uint32_t>(juce::Time::currentTimeMillis() & 0xFFFFFFFF);
    std::minstd_rand random(seed);
    // The current song stays first; the others are shuffled uniformly.
    for (int i = count - 1; i >= 2; --i)
    {
        // j runs from 1 to i, so slot 0 is never touched. For 5 songs the draws come from 1..4,
        // 1..3 and 1..2. The loop stops at 2 because i = 1 could only swap with itself.
        const auto j = static_cast<size_t>(random() % static_cast<uint32_t>(i) + 1);
        std::swap(m_shuffleOrder[static_cast<size_t>(i)], m_shuffleOrder[j]);
    }
}

const std::vector<int>& CVXHost::GetShuffleOrder() const
{
    // Both readers rebuild first, so a stale order is never returned.
    EnsureShuffleOrder();
    return m_shuffleOrder;
}

int CVXHost::GetShufflePosition() const
{
    EnsureShuffleOrder();
    return m_shufflePosition;
}

// Combine and link start out unavailable. They can only become available in mode 0 with at least
// two songs selected.
void CVXHost::refreshCommandAvailabilities()
{
    m_canCombine = m_canLink = false;
    if (m_hostMode != 0)
        return;
    const std::vector<int> selected = CZJESparseSet::valuesOf(m_selection);
    if (selected.size() < 2)
        return;
    m_canCombine = CanCombineSongs(selected);
    // Linking needs an even count, with each consecutive pair linkable. For example, selection
    // {2,3,7,8} checks (2,3) and (7,8).
    m_canLink = selected.size() % 2 == 0;
    for (size_t k = 0; k + 1 < selected.size() && m_canLink; k += 2)
    {
        const TrackInfo* first = GetSong(selected[k]);
        m_canLink = first != nullptr && first->canLinkWith(GetSong(selected[k + 1]));
    }
}

// Every neighbouring pair in the given order must accept combining. The summed part counts must
// also stay within the songlist's limit.
bool CVXHost::CanCombineSongs(const std::vector<int>& indices) const
{
    if (indices.size() < 2)
        return false;
    for (size_t k = 1; k < indices.size(); ++k)
    {
        const TrackInfo* first = GetSong(indices[k - 1]);
        if (first == nullptr || !first->canCombineWith(GetSong(indices[k]), false))
            return false;
    }
    // The combined song holds at most the parts of all of them (a mono song
    // keeps one section), and must stay a song the songlist reads back.
    CPlaylistSong::PartCounts parts;
    for (const int index : indices)
        parts += GetSong(index)->getSong()->CountParts();
    return parts.IsWithinLimit();
}

// ---------------------------------------------------------------------------
// Song names

namespace
{
juce::String LegalSongName(const juce::String& name)
{
    // The name is made legal as a file name with JUCE's rules, and trailing whitespace is then
    // trimmed.
    return juce::File::createLegalFileName(name).trimEnd();
}
} // namespace

// Returns the candidate made legal if no song holds that name. Otherwise it returns the stripped
// base with a dot and a number above the highest already used on that base. An empty legal name
// becomes "_". The registry is read under m_songLock.
juce::String CVXHost::SongNameChecker(const juce::String& candidate) const
{
    juce::String legal = LegalSongName(candidate);
    if (legal.isEmpty())
        legal = "_";
    const juce::ScopedLock sl(m_songLock);
    if (m_names.count(legal) == 0)
        return legal;
    juce::String base = legal;
    int number = -1;
    Vextal::StripNameOfNumber(base, number);
    // The taken name itself carries a number on base, so there is a highest.
    const int highest = m_names.highestNumber(base).value_or(number);
    // For example, if the base's highest number is 3 and the candidate carried 2, the first try is
    // 4. The candidate's own number is used when no number is recorded, and the result is never
    // below 1.
    int next = std::max(std::max(highest, number), 0) + 1;
    // A name with more digits than a number may have is a plain name and
    // may bear the number just found.
    while (m_names.count(base + "." + juce::String(next)) > 0)
        ++next;
    return base + "." + juce::String(next);
}

// Returns the unchanged name as is, the legal form when no other song holds it, or an empty string
// when another song does.
juce::String CVXHost::SongNameCheckerRename(const juce::String& newName, const juce::String& oldName,
                                            int ownIndex) const
{
    if (newName == oldName)
        return newName;
    const juce::String legal = LegalSongName(newName);
    const juce::ScopedLock sl(m_songLock);
    const TrackInfo* own = GetSong(ownIndex);
    // The song's own registry entry is subtracted, so renaming to the name it already holds is not
    // a clash.
    const int others = m_names.count(legal) - (own != nullptr && m_names.nameOf(own) == legal ? 1 : 0);
    return others > 0 ? juce::String() : legal;
}

// ---------------------------------------------------------------------------
// Link and combine

std::unique_ptr<TrackInfo> CVXHost::MakeLinkedSong(const TrackInfo& first, const TrackInfo& second) const
{
    // The copy of the first song gets its balance reset to 0. The second song's tracks are
    // appended to the copy's section with the same number, so the copy must have every section the
    // second song has; LinkTracks only calls this after canLinkWith.
    auto linked = std::make_unique<TrackInfo>(first);
    linked->setControl(TrackInfo::kBalance, 0.0f, true);
    const CPlaylistSong* from = second.getSong();
    CPlaylistSong* to = linked->getSong();
    // The second song's channels join the first's, section by section.
    for (int i = 0; i < from->GetNumSections(); ++i)
    {
        const CPlaylistSection* section = from->GetSectionPtr(static_cast<unsigned>(i));
        CPlaylistSection* target = to->GetSectionPtr(static_cast<unsigned>(i));
        for (int t = 0; t < section->GetNumTracks(); ++t)
            target->CreateNewTrack()->CopyAll(section->GetTrackPtr(static_cast<unsigned>(t)));
    }
    // Reloading makes the copy reflect its rebuilt structure.
    linked->reload(true);
    return linked;
}

bool CVXHost::LinkTracks(const juce::SparseSet<int>& songs, TakenSongs& sources)
{
    VX_ASSERT_MESSAGE_THREAD();
    const std::vector<int> pair = CZJESparseSet::valuesOf(songs);
    // Exactly two songs must be selected. The removal of b - 1 below relies on a standing before
    // b.
    if (!VX_CHECK(pair.size() == 2))
        return false;
    const int a = pair[0];
    const int b = pair[1];
    const juce::ScopedLock sl(m_songLock);
    const TrackInfo* first = GetSong(a);
    if (first == nullptr || !first->canLinkWith(GetSong(b)))
        return false;
    const int current = GetCurPlayTrack(m_hostMode);
    const bool load = current == a || current == b;
    // For example, with a = 2, b = 5 and current 7, the current song ends at 6. If b was current,
    // the linked song at a takes over, and indices before b stay as they are.
    const int newCurrent = current > b ? current - 1 : (current == b ? a : current);
    if (load)
        StopPlayback();

    std::unique_ptr<TrackInfo> linked = MakeLinkedSong(*first, *GetSong(b));
    // Removing a shifts b down by one. The notices are suppressed here and sent by InsertTrack.
    sources.push_back(RemoveTrack(a, false, false));
    sources.push_back(RemoveTrack(b - 1, false, false));
    InsertTrack(a, std::move(linked));
    // The player loads only when one of the linked songs was playing.
    SetCurPlayTrack(newCurrent, load, false);
    return true;
}

// Starts from a copy of the first song and appends the others. Each later song's markers are
// shifted by the summed length of the songs before it; with lengths 60, 45 and 30 seconds, the
// second song's markers move by 60 and the third's by 105.
std::unique_ptr<TrackInfo> CVXHost::MakeCombinedSong(const std::vector<int>& indices) const
{
    auto combined = std::make_unique<TrackInfo>(*GetSong(indices[0]));
    double offset = combined->getTotalTimeSecond();
    CPlaylistSong* model = combined->getSong();
    // Mono songs play their files back to back in one track; others append
    // their sections.
    const CPlaylistSection* last = model->GetLastSectionPtr();
    // The mono target is the first track of the copy's last section, so that section must hold a
    // track.
    CPlaylistTrack* monoTarget =
        combined->getNumChannels() == 1 && last != nullptr ? last->GetTrackPtr(0) : nullptr;
    for (size_t k = 1; k < indices.size(); ++k)
    {
        const TrackInfo* song = GetSong(indices[k]);
        const CPlaylistSong* from = song->getSong();
        for (int i = 0; i < from->GetNumSections(); ++i)
        {
            const CPlaylistSection* section = from->GetSectionPtr(static_cast<unsigned>(i));
            if (monoTarget == nullptr)
            {
                model->CreateNewSection()->CopyAll(section);
                continue;
            }
            // A section without tracks adds no files to the mono track.
            const CPlaylistTrack* track = section->GetNumTracks() > 0 ? section->GetTrackPtr(0) : nullptr;
            for (int f = 0; track != nullptr && f < track->GetNumFiles(); ++f)
                monoTarget->CreateNewFile()->Copy(track->GetFilePtr(static_cast<unsigned>(f)));
        }
        const CMarker* markers = song->getMarkers();
        for (int m = 0; m < markers->GetNumMarkers(); ++m)
            combined->addMarker(markers->GetMarkerTimeSecond(m) + offset, true);
        offset += song->getTotalTimeSecond();
    }
    combined->reload(true);
    return combined;
}

bool CVXHost::CombineTracks(const juce::SparseSet<int>& songs, TakenSongs& sources)
{
    VX_ASSERT_MESSAGE_THREAD();
    const std::vector<int> indices = CZJESparseSet::valuesOf(songs);
    const juce::ScopedLock sl(m_songLock);
    if (!CanCombineSongs(indices))
        return false;
    const int current = GetCurPlayTrack(m_hostMode);
    // The binary search relies on the indices being ascending.
    const bool load = std::binary_search(indices.begin(), indices.end(), current);
    int newCurrent = indices[0];
    if (load)
    {
        StopPlayback();
    }
    else
    {
        // This counts the combined songs after the first that stood before the current one. For
        // example, with indices {2,4,6} and current 5, one index is found, so the current song
        // ends at 4.
        const auto below =
            std::lower_bound(indices.begin() + 1, indices.end(), current) - (indices.begin() + 1);
        newCurrent = current - static_cast<int>(below);
    }

    std::unique_ptr<TrackInfo> combined = MakeCombinedSong(indices);
    sources.push_back(RemoveTrack(indices[0], false, false));
    for (size_t k = 1; k < indices.size(); ++k)
        sources.push_back(RemoveTrack(indices[k] - static_cast<int>(k), true, false));
    InsertTrack(indices[0], std::move(combined));
    SetCurPlayTrack(newCurrent, load, false);
    // The combined song becomes the only selected song.
    SetSelectedSongs(indices[0], 1, false);
    return true;
}

// ---------------------------------------------------------------------------
// Divide

bool CVXHost::DivideTrack(double seconds, std::unique_ptr<TrackInfo>& source)
{
    VX_ASSERT_MESSAGE_THREAD();
    const int current = GetCurPlayTrack(m_hostMode);
    const TrackInfo* song = GetSong(current);
    if (song == nullptr || !canDivide(seconds))
        return false;
    const int status = GetPlayerStatus();
    auto first = std::make_unique<TrackInfo>(*song);
    auto second = std::make_unique<TrackInfo>(*song);
    // The first part loses its fade-out and the second its fade-in, so the split point plays
    // without a fade.
    first->setControl(TrackInfo::kFadeOutType, 0, true);
    first->setControl(TrackInfo::kFadeOutTime, 0.0f, true);
    second->setControl(TrackInfo::kFadeInType, 0, true);
    second->setControl(TrackInfo::kFadeInTime, 0.0f, true);

    // The song reader holds the current song open and divides it.
    CPlaylistSong before, after;
    m_songReader->DividePlaylist(&before, &after, seconds);
    first->copyAllMarkers(before.GetMarkerPtr(), true);
    second->copyAllMarkers(after.GetMarkerPtr(), true);
    first->getSong()->CopyAll(&before);
    first->reload(true);
    second->getSong()->CopyAll(&after);
    second->reload(true);
    // The divided song still bears its name here, so the second part gets
    // the next free number.
    second->setText(TrackInfo::kSongName, SongNameChecker(first->getText(TrackInfo::kSongName)), true);

    // The original is removed without notices; the inserts that follow send their own.
    source = RemoveTrack(current, false, false);
    InsertTrack(current, std::move(first));
    InsertTrack(current + 1, std::move(second));
    CallBackNumTracksChanged();
    SetCurPlayTrack(current + 1, true, false);
    SetSelectedSongs(current, 2, false);
    if (status == kStatusPlaying)
        SetPlayerStatus(kStatusPlaying);
    return true;
}

// ---------------------------------------------------------------------------
// Moving songs

bool CVXHost::PermutateTracks(const juce::SparseSet<int>& moved, int insertPosition)
{
    VX_ASSERT_MESSAGE_THREAD();
    const SongListChange change(*this);
    const int count = GetNumSongs();
    // The moved songs become one block placed between the unmoved songs that stood before
    // insertPosition and those at or after it, with order kept within each group. For example,
    // with 6 songs, moved {1,2} and insert position 5, the order becomes 0,3,4,1,2,5 and the
    // selection is {3,4}.
    const std::vector<bool> isMoved = CZJESparseSet::maskOf(moved, count);
    std::vector<std::unique_ptr<TrackInfo>> before, block, after;
    for (int i = 0; i < count; ++i)
    {
        auto& song = m_songs[static_cast<size_t>(i)];
        if (isMoved[static_cast<size_t>(i)])
            block.push_back(std::move(song));
        else
            (i < insertPosition ? before : after).push_back(std::move(song));
    }
    const int first = static_cast<int>(before.size());
    const int size = static_cast<int>(block.size());
    m_songs.clear();
    for (auto* part : {&before, &block, &after})
        for (auto& song : *part)
            m_songs.push_back(std::move(song));
    // When a record is remembered, the current index follows it to its new place.
    FollowCurrentRecord();
    SetSelectedSongs(first, size, false);
    CallBackNumTracksChanged();
    return true;
}

// Restores a recorded order of the very same records. It returns false without change unless
// oldOrder is the same size, free of repeats and made only of songs now in the list.
bool CVXHost::PermutateTracks_Undo(const juce::SparseSet<int>& selection,
                                   const std::vector<TrackInfo*>& oldOrder)
{
    VX_ASSERT_MESSAGE_THREAD();
    const SongListChange change(*this);
    std::unordered_map<TrackInfo*, size_t> position;
    for (size_t i = 0; i < m_songs.size(); ++i)
        position.emplace(m_songs[i].get(), i);
    const std::unordered_set<TrackInfo*> distinct(oldOrder.begin(), oldOrder.end());
    const bool sameSongs = oldOrder.size() == m_songs.size() && distinct.size() == oldOrder.size() &&
                           std::all_of(oldOrder.begin(), oldOrder.end(),
                                       [&position](TrackInfo* song) { return position.count(song) > 0; });
    if (!VX_CHECK(sameSongs))
        return false;
    std::vector<std::unique_ptr<TrackInfo>> songs;
    songs.reserve(oldOrder.size());
    for (TrackInfo* song : oldOrder)
        songs.push_back(std::move(m_songs[position[song]]));
    m_songs = std::move(songs);
    FollowCurrentRecord();
    SetSelectedSongs(selection, false);
    // The list shows the old order again.
    CallBackNumTracksChanged();
    return true;
}

// ---------------------------------------------------------------------------
// The songlist's file and modified flag

void CVXHost::setVXSLChanged(bool changed)
{
    VX_ASSERT_MESSAGE_THREAD();
    // Only a real change re-sends the songlist name notice.
    if (changed == m_songlistChanged)
        return;
    m_songlistChanged = changed;
    NotifySonglistName();
}

void CVXHost::SetVXSLPath(const juce::File& file)
{
    VX_ASSERT_MESSAGE_THREAD();
    m_songlistFile = file;
    // A non-empty file moves to the front of the recent list. Its earlier entry is removed by a
    // case-sensitive match, and the list is cut to kNumRecentSonglists. An empty file leaves the
    // recent list alone but still sends the notice.
    if (file != juce::File())
    {
        const juce::String path = file.getFullPathName();
        m_recentSonglists.removeString(path, false);
        m_recentSonglists.insert(0, path);
        m_recentSonglists.removeRange(kNumRecentSonglists, m_recentSonglists.size());
    }
    NotifySonglistName();
}

void CVXHost::NotifySonglistName()
{
    const juce::String name = m_songlistFile.getFileName();
    NotifyListeners([this, &name](CVXHostListener& l) { l.songlistNameChanged(this, name); });
}

// ---------------------------------------------------------------------------
// Song notices

void CVXHost::RelaySongNotice(TrackInfo* song, const std::function<void(Vextal::TrackInfoListener&)>& f)
{
    // Listeners are copied under the lock and called outside it, so a listener may register or
    // unregister during the pass.
    std::vector<std::pair<Vextal::TrackInfoListener*, int>> entries;
    {
        const juce::ScopedLock sl(m_listenerLock);
        entries = m_songListeners;
    }
    // The current song is looked up once for the whole pass.
    const TrackInfo* current = GetCurrentSong();
    for (const auto& [listener, filter] : entries)
    {
        // Filter -1 takes every song, -2 only the current song, and an index takes only the song
        // at that index.
        const bool selects =
            filter == -1 || (filter == -2 && song == current) || (filter >= 0 && GetSong(filter) == song);
        if (!selects)
            continue;
        {
            // A registration removed by an earlier listener of this pass is
            // not called.
            const juce::ScopedLock sl(m_listenerLock);
            if (std::find(m_songListeners.begin(), m_songListeners.end(), std::make_pair(listener, filter)) ==
                m_songListeners.end())
                continue;
        }
        f(*listener);
    }
}

void CVXHost::songMarkerChanged(TrackInfo* song, int markerIndex)
{
    // A marker change on the current song is copied into the player's markers, if the player has
    // any.
    if (song != nullptr && song == GetCurrentSong())
    {
        if (CMarker* markers = m_player->GetMarkerPtr())
            markers->CopyAll(song->getMarkers());
    }
    RelaySongNotice(song, [song, markerIndex](Vextal::TrackInfoListener& l)
                    { l.songMarkerChanged(song, markerIndex); });
}

void CVXHost::songTextChanged(TrackInfo* song, int textIndex)
{
    // The registry follows the rename, so later name checks see the new name.
    if (textIndex == TrackInfo::kSongName && song != nullptr)
    {
        const juce::ScopedLock sl(m_songLock);
        m_names.rename(song, song->getText(TrackInfo::kSongName));
    }
    RelaySongNotice(song,
                    [song, textIndex](Vextal::TrackInfoListener& l) { l.songTextChanged(song, textIndex); });
}

void CVXHost::songPictureChanged(TrackInfo* song)
{
    RelaySongNotice(song, [song](Vextal::TrackInfoListener& l) { l.songPictureChanged(song); });
}

void CVXHost::songControlChanged(TrackInfo* song, int controlId)
{
    // A change of the current song reaches the player at once.
    if (song != nullptr && song == GetCurrentSong())
        song->copyControlsTo(m_player->GetDynamicControlParamsPtr(), false);
    RelaySongNotice(song, [song, controlId](Vextal::TrackInfoListener& l)
                    { l.songControlChanged(song, controlId); });
}

void CVXHost::songReloaded(TrackInfo* song)
{
    RelaySongNotice(song, [song](Vextal::TrackInfoListener& l) { l.songReloaded(song); });
}
