/*
 * Shows the song now playing in a label: its name, its elapsed time, or its total time. The base
 * registers with the host and for song-text notices, and removes both in its destructor. Those
 * notices may arrive off the message thread, so handlers go through RefreshLocked, which takes the
 * message-manager lock and skips the refresh if it cannot. Each subclass's refresh reads
 * CurrentSong and sets the text. The time viewers also switch font when the song count changes.
 */
#include "src/jucer_components/SongInfoViewers.h"

#include "library/util/CCheckUtil.h"
#include "src/CVXLookAndFeel.h"
#include "src/songlist/VXUtil.h"

namespace
{
constexpr float kViewerFontHeight = 18.0f;
} // namespace

// ---------------------------------------------------------------------------
// SongInfoViewer

SongInfoViewer::SongInfoViewer(CVXHost& host, int width, int height) : m_host(host)
{
    m_label.setJustificationType(juce::Justification::centredLeft);
    m_label.setEditable(false, false, false);
    m_label.setColour(juce::Label::textColourId, juce::Colours::white);
    m_label.setColour(juce::Label::textWhenEditingColourId, juce::Colours::black);
    m_label.setColour(juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(m_label);
    setSize(width, height);
    {
        const juce::ScopedLock sl(m_host.ObtainCriticalSection());
        m_host.AddListener(this);
    }
    // Paired with removeTrackInfoListener, which the destructor calls first, in the reverse order
    // of registration.
    m_host.addTrackInfoListener(this, -2);
}

SongInfoViewer::~SongInfoViewer()
{
    m_host.removeTrackInfoListener(this);
    const juce::ScopedLock sl(m_host.ObtainCriticalSection());
    m_host.RemoveListener(this);
}

void SongInfoViewer::resized()
{
    m_label.setBounds(getLocalBounds());
}

Vextal::TrackInfo* SongInfoViewer::CurrentSong() const
{
    // Null when the host has no song at the playing index of its current mode.
    return m_host.GetSong(m_host.GetCurPlayTrack(m_host.GetMode()));
}

void SongInfoViewer::SetText(const juce::String& text)
{
    m_label.setText(text, juce::dontSendNotification);
}

void SongInfoViewer::RefreshLocked()
{
    // On a thread asked to stop, the lock is not gained and the label keeps its old text.
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    refresh();
}

// ---------------------------------------------------------------------------
// SongNameViewer

SongNameViewer::SongNameViewer(CVXHost& host) : SongInfoViewer(host, 220, 30)
{
    m_label.setFont(CVXLookAndFeel::GetFontOrDefault(CVXLookAndFeel::kFontLocalText, kViewerFontHeight,
                                                     juce::Font::bold));
    // The subclass fills its own text, because a virtual call made from the base constructor would
    // not reach this refresh.
    refresh();
}

void SongNameViewer::refresh()
{
    const Vextal::TrackInfo* song = CurrentSong();
    SetText(song != nullptr ? song->getText(Vextal::TrackInfo::kSongName) : juce::String());
}

void SongNameViewer::songReloaded(Vextal::TrackInfo*)
{
    RefreshLocked();
}

void SongNameViewer::songTextChanged(Vextal::TrackInfo*, int)
{
    RefreshLocked();
}

void SongNameViewer::OnVXHostCurPlayTrackChanged(CVXHost*, int)
{
    RefreshLocked();
}

// ---------------------------------------------------------------------------
// The time viewers

SongTimeViewerBase::SongTimeViewerBase(CVXHost& host) : SongInfoViewer(host, 100, 30)
{
    m_label.setFont(CVXLookAndFeel::GetFontOrDefault(FontIdForCount(host.GetNumSongs()), kViewerFontHeight,
                                                     juce::Font::bold));
}

int SongTimeViewerBase::FontIdForCount(int count)
{
    // Example: a count of 0 or -1 gives the kerned time font, and a count of 5 gives the plain
    // time font.
    return count == 0 || count == -1 ? CVXLookAndFeel::kFontTimeKerned : CVXLookAndFeel::kFontTime;
}

void SongTimeViewerBase::songTextChanged(Vextal::TrackInfo*, int)
{
    RefreshLocked();
}

void SongTimeViewerBase::OnVXHostCurPlayTrackChanged(CVXHost*, int)
{
    RefreshLocked();
}

void SongTimeViewerBase::OnVXHostNumTracksChanged(CVXHost*, int count)
{
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    // The font is chosen again from the new count before the text is redrawn.
    m_label.setFont(
        CVXLookAndFeel::GetFontOrDefault(FontIdForCount(count), kViewerFontHeight, juce::Font::bold));
    refresh();
}

SongTimeCounter::SongTimeCounter(CVXHost& host) : SongTimeViewerBase(host)
{
    refresh();
}

void SongTimeCounter::refresh()
{
    if (CurrentSong() == nullptr)
    {
        // With no current song, the counter shows kNoTime instead of a time.
        SetText(kNoTime);
        return;
    }
    int hours = 0, minutes = 0;
    float seconds = 0.0f;
    // The host fills in the three values through the pointers; any it leaves untouched stay zero.
    m_host.GetCurTime(&hours, &minutes, &seconds);
    SetText(Vextal::convertTimeToString(hours, minutes, seconds, 0));
}

void SongTimeCounter::OnVXHostTimerCallback(CVXHost*)
{
    // Timer notices come on the message thread, so refresh runs here directly, without
    // RefreshLocked.
    VX_ASSERT_MESSAGE_THREAD();
    refresh();
}

SongTimeViewer::SongTimeViewer(CVXHost& host) : SongTimeViewerBase(host)
{
    refresh();
}

void SongTimeViewer::refresh()
{
    const Vextal::TrackInfo* song = CurrentSong();
    // Shows the whole length of the current song, or kNoTime when there is none.
    SetText(song != nullptr ? Vextal::convertTimeToString(song->getTotalTimeSecond(), 0)
                            : juce::String(kNoTime));
}
