/*
 * Builds, copies, trims and compares the song model of sections, tracks and file parts. Each level
 * holds its children in vectors of unique_ptr, so deleting from the end destroys that child's
 * whole subtree. CopyAll empties the target, then appends fresh children and copies each one from
 * its counterpart in the source. ContinuesTo works down the levels: a song joins through its last
 * section and the next song's first section, a section through every track pair by index, and a
 * track through its last part and the next track's first part.
 */
#include "common/file/CPlaylistSong.h"

// ---------------------------------------------------------------------------
// CPlaylistFile

void CPlaylistFile::SetFile(const wchar_t* path, int64_t absStart, int64_t absStop, int mediaId)
{
    // A null path becomes the empty string, since a std::wstring cannot be built from a null
    // pointer.
    m_path = path != nullptr ? path : L"";
    m_statedPath.clear();
    m_absStart = absStart;
    m_absStop = absStop;
    m_mediaId = mediaId;
}

void CPlaylistFile::Copy(const CPlaylistFile* other)
{
    // A null source or a self-copy leaves the part unchanged.
    if (other == nullptr || other == this)
        return;
    m_path = other->m_path;
    m_statedPath = other->m_statedPath;
    m_absStart = other->m_absStart;
    m_absStop = other->m_absStop;
    m_mediaId = other->m_mediaId;
}

bool CPlaylistFile::ContinuesTo(const CPlaylistFile* next) const
{
    if (next == nullptr)
        return false;
    // A part that runs to the end of its file has no known end to join.
    if (m_absStop < 0)
        return false;
    if (m_path != next->m_path)
        return false;
    // Frames must meet exactly: a part stopping at 48000 joins one starting at 48000 in the same
    // path, but not one starting at 47999.
    if (next->m_absStart != m_absStop)
        return false;
    // Only the earlier part's 0 acts as "any medium".
    return m_mediaId == 0 || m_mediaId == next->m_mediaId;
}

// ---------------------------------------------------------------------------
// CPlaylistTrack

CPlaylistFile* CPlaylistTrack::CreateNewFile()
{
    m_files.push_back(std::make_unique<CPlaylistFile>());
    return m_files.back().get();
}

CPlaylistFile* CPlaylistTrack::GetFilePtr(unsigned i) const
{
    // An index past the end gives null rather than failing.
    return i < m_files.size() ? m_files[i].get() : nullptr;
}

void CPlaylistTrack::DeleteLast()
{
    if (!m_files.empty())
        m_files.pop_back();
}

void CPlaylistTrack::DeleteAll()
{
    while (!m_files.empty())
        DeleteLast();
}

void CPlaylistTrack::CopyAll(const CPlaylistTrack* other)
{
    if (other == this)
        return;
    // Clearing comes after the self check, because copying into itself would otherwise delete the
    // source first; a null source leaves the track empty.
    DeleteAll();
    if (other == nullptr)
        return;
    for (const auto& file : other->m_files)
        CreateNewFile()->Copy(file.get());
}

bool CPlaylistTrack::ContinuesTo(const CPlaylistTrack* next) const
{
    if (next == nullptr || m_files.empty())
        return false;
    // The next track's first part is null when it has none, and the part's ContinuesTo then
    // returns false.
    return m_files.back()->ContinuesTo(next->GetFilePtr(0));
}

// ---------------------------------------------------------------------------
// CPlaylistSection

CPlaylistTrack* CPlaylistSection::CreateNewTrack()
{
    m_tracks.push_back(std::make_unique<CPlaylistTrack>());
    return m_tracks.back().get();
}

CPlaylistTrack* CPlaylistSection::GetTrackPtr(unsigned i) const
{
    return i < m_tracks.size() ? m_tracks[i].get() : nullptr;
}

CPlaylistTrack* CPlaylistSection::GetLastTrackPtr() const
{
    return m_tracks.empty() ? nullptr : m_tracks.back().get();
}

void CPlaylistSection::DeleteLast()
{
    if (!m_tracks.empty())
        m_tracks.pop_back();
}

void CPlaylistSection::DeleteAll()
{
    while (!m_tracks.empty())
        DeleteLast();
}

void CPlaylistSection::CopyAll(const CPlaylistSection* other)
{
    if (other == this)
        return;
    DeleteAll();
    if (other == nullptr)
        return;
    for (const auto& track : other->m_tracks)
        CreateNewTrack()->CopyAll(track.get());
}

bool CPlaylistSection::ContinuesTo(const CPlaylistSection* next) const
{
    if (next == nullptr || m_tracks.empty())
        return false;
    // Tracks are paired by index, so sections with different track counts never join, and every
    // pair must continue.
    if (m_tracks.size() != next->m_tracks.size())
        return false;
    for (size_t i = 0; i < m_tracks.size(); ++i)
    {
        if (!m_tracks[i]->ContinuesTo(next->m_tracks[i].get()))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CPlaylistSong

CPlaylistSection* CPlaylistSong::CreateNewSection()
{
    m_sections.push_back(std::make_unique<CPlaylistSection>());
    return m_sections.back().get();
}

CPlaylistSection* CPlaylistSong::GetSectionPtr(unsigned i) const
{
    return i < m_sections.size() ? m_sections[i].get() : nullptr;
}

CPlaylistSection* CPlaylistSong::GetLastSectionPtr() const
{
    return m_sections.empty() ? nullptr : m_sections.back().get();
}

void CPlaylistSong::DeleteLast()
{
    if (!m_sections.empty())
        m_sections.pop_back();
}

void CPlaylistSong::DeleteAll()
{
    while (!m_sections.empty())
        DeleteLast();
    // Unlike DeleteLast, this also empties the markers.
    m_markers.DeleteAll();
}

void CPlaylistSong::CopyAll(const CPlaylistSong* other)
{
    if (other == this)
        return;
    DeleteAll();
    if (other == nullptr)
        return;
    for (const auto& section : other->m_sections)
        CreateNewSection()->CopyAll(section.get());
    // Markers are copied after the sections; DeleteAll above already emptied the old ones.
    m_markers.CopyAll(&other->m_markers);
}

bool CPlaylistSong::ContinuesTo(const CPlaylistSong* next) const
{
    if (next == nullptr || m_sections.empty())
        return false;
    // Only the boundary between this song's last section and the next song's first section is
    // tested.
    return m_sections.back()->ContinuesTo(next->GetSectionPtr(0));
}

CPlaylistSong::PartCounts& CPlaylistSong::PartCounts::operator+=(const PartCounts& other)
{
    sections += other.sections;
    tracks += other.tracks;
    files += other.files;
    return *this;
}

bool CPlaylistSong::PartCounts::IsWithinLimit() const
{
    // Each count is tested against kMaxParts on its own: 400 sections with 2 tracks each pass on
    // sections but fail on the 800 tracks.
    return sections <= kMaxParts && tracks <= kMaxParts && files <= kMaxParts;
}

CPlaylistSong::PartCounts CPlaylistSong::CountParts() const
{
    PartCounts counts;
    counts.sections = GetNumSections();
    for (const auto& section : m_sections)
    {
        counts.tracks += section->GetNumTracks();
        // Parts are summed over every track of every section: 2 sections of 3 tracks with 2 parts
        // each count 2, 6 and 12.
        for (int t = 0; t < section->GetNumTracks(); ++t)
            counts.files += section->GetTrackPtr(static_cast<unsigned>(t))->GetNumFiles();
    }
    return counts;
}
