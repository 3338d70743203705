/*
 * Wraps one audio file as a track reader that yields one song record. The constructor asks the
 * file layer for a reader and records whether the format is known but unread. next builds the
 * record once and marks the reader done. After that, progress and the processing state come from
 * the reader's own background preparation.
 */
#include "src/songlist/AudioFileReader.h"

#include "common/file/CAudioDecodeTempFileManager.h"
#include "common/file/CAudioFileReadBase.h"
#include "common/file/VextalFileUtil.h"
#include "src/songlist/TrackInfo.h"

namespace Vextal
{
AudioFileReader::AudioFileReader(const juce::String& path) : m_path(path)
{
    // An empty path makes no reader, so isReady stays false and next yields nothing.
    if (path.isNotEmpty())
        m_reader.reset(
            VextalFileUtil::CreateAudioFileReadObject(path.toWideCharPointer(), false, &m_unsupported));
}

AudioFileReader::~AudioFileReader()
{
    // A reader still working after its song was taken is released to the manager, so the
    // unique_ptr does not delete it and the manager does when the work ends.
    if (m_done && isProcessing())
        CAudioDecodeTempFileManager::GetInstance()->Delete(m_reader.release());
}

bool AudioFileReader::isReady() const
{
    return m_reader != nullptr && !m_done;
}

std::unique_ptr<TrackInfo> AudioFileReader::next()
{
    if (!isReady())
        return nullptr;
    auto song = std::make_unique<TrackInfo>(m_reader.get());
    // "/music/a.flac" gives "a"; a path that is not absolute, such as an audio CD track's, is used
    // whole.
    const juce::String name =
        juce::File::isAbsolutePath(m_path) ? juce::File(m_path).getFileNameWithoutExtension() : m_path;
    song->setText(TrackInfo::kSongName, name, true);
    // Marking done makes every later next return null, so a file yields at most one record.
    m_done = true;
    return song;
}

double AudioFileReader::getCurrentProgress() const
{
    if (!isProcessing())
        return 1.0;
    // The reader reports 0 to 100; for example 37 becomes 0.37.
    return m_reader->GetInternalProcessPercent() * 0.01;
}

bool AudioFileReader::isProcessing() const
{
    return m_done && m_reader != nullptr && m_reader->IsProcessingInternally();
}
} // namespace Vextal
