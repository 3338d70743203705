/*
 * Builds the libburn disc for an audio burn. Build initializes libburn and creates one disc
 * holding one session. It adds a track per album track through AddTrack, then makes CD-Text packs
 * when asked and they fit. Each track reads its samples from a descriptor positioned at the sample
 * data located in the staged file. Every descriptor, source and track made is recorded, even when
 * a later step fails, so the destructor releases all of them. The disc is then read through Disc,
 * SetLeadInText and TrackSectors.
 */
#include "common/disc/linux/CLibburnAudioLayout.h"

#include "common/disc/CAudioCDTempFileCreator.h"
#include "common/disc/CCdTextBlocks.h"
#include "common/disc/CDiscJob.h"
#include "common/disc/CDiscMessageKeys.h"
#include "common/disc/linux/CLibburnSupport.h"

#include <juce_core/juce_core.h>

#include <libburn/libburn.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace burn;

CLibburnAudioLayout::~CLibburnAudioLayout()
{
    // These handles stay null when Build fails early or is never called.
    if (m_disc != nullptr)
        burn_disc_free(m_disc);
    if (m_session != nullptr)
        burn_session_free(m_session);
    for (burn_track* t : m_tracks)
        burn_track_free(t);
    for (burn_source* s : m_sources)
        burn_source_free(s);
    for (int fd : m_fds)
        ::close(fd);
}

bool CLibburnAudioLayout::AddTrack(const AudioCDTrackInfo& info, bool first, std::wstring* error)
{
    int64_t offset = 0;
    int64_t frames = 0;
    const std::string path = juce::String(info.path.c_str()).toStdString();
    int fd = -1;
    if (CAudioCDTempFileCreator::LocateTrackSamples(info.path, &offset, &frames))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // lseek returns the new position, so any other value means the file cannot be placed at its
    // samples.
    if (fd < 0 || ::lseek(fd, offset, SEEK_SET) != offset)
    {
        if (fd >= 0)
            ::close(fd);
        *error = L"not a track file: " + info.path;
        return false;
    }
    // The descriptor is recorded before the source is made, so the destructor closes it even when
    // the source cannot be created.
    m_fds.push_back(fd);
    // The length is four bytes per frame: 44100 frames give 176400 bytes.
    burn_source* source = burn_fd_source_new(fd, -1, frames * 4);
    burn_track* track = burn_track_create();
    // The track is recorded before the source check so the destructor frees it on failure too.
    m_tracks.push_back(track);
    if (source == nullptr)
    {
        *error = L"cannot read " + info.path;
        return false;
    }
    m_sources.push_back(source);
    burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
    burn_track_set_byte_swap(track, 1);
    burn_track_set_source(track, source);
    // The first track gets a pre-gap set only when the album asks for more than kFirstTrackPreGap;
    // any later track gets one only when its pre-gap is positive.
    const int preGap = static_cast<int>(info.preGap);
    // libburn writes the disc's pre-gap before the first track on its own.
    if (first ? preGap > static_cast<int>(CAudioCDTempFileCreator::kFirstTrackPreGap) : preGap > 0)
        burn_track_set_pregap_size(track, preGap, 0);
    burn_session_add_track(m_session, track, BURN_POS_END);
    return true;
}

bool CLibburnAudioLayout::Build(const AudioCDAlbumTrackList& album, bool cdText, std::wstring* error)
{
    if (!CLibburnSupport::Initialize())
    {
        *error = L"libburn cannot start";
        return false;
    }
    m_disc = burn_disc_create();
    m_session = burn_session_create();
    burn_disc_add_session(m_disc, m_session, BURN_POS_END);
    for (size_t i = 0; i < album.tracks.size(); ++i)
    {
        if (!AddTrack(album.tracks[i], i == 0, error))
            return false;
    }
    // The texts go to the drive as packs of our own making (SetLeadInText),
    // which libburn writes in place of any CD-Text of the session. Texts
    // that don't fit are never left out unasked.
    if (!cdText)
        return true;
    // Build reports failure here, though the tracks are already added to the disc.
    if (!CLibburnSupport::CdTextFits(album))
    {
        *error = CDiscJob::Text(DiscMessageKeys::kCdTextTooLarge);
        return false;
    }
    m_cdTextPacks = CLibburnSupport::MakeCdTextPacks(album);
    return true;
}

void CLibburnAudioLayout::SetLeadInText(burn_write_opts* opts)
{
    // The count is packs, not bytes: 36 bytes of 18-byte packs pass 2.
    if (!m_cdTextPacks.empty())
        burn_write_opts_set_leadin_text(opts, m_cdTextPacks.data(),
                                        static_cast<int>(m_cdTextPacks.size() / CCdTextBlocks::kPackSize), 0);
}

std::vector<int64_t> CLibburnAudioLayout::TrackSectors() const
{
    std::vector<int64_t> sectors;
    for (burn_track* t : m_tracks)
        sectors.push_back(std::max(burn_track_get_sectors(t), 0));
    return sectors;
}
