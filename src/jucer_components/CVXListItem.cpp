/*
 * Builds and drives one song-list row. The constructor lays out four labels from a table plus an
 * icon, Update binds the row to a song and refills it, and the song notices refresh the labels
 * under the message-manager lock. The mouse handlers turn clicks into selection changes on the
 * owning CVXListBox, arm a delayed rename through the timer, start drags whose description
 * DescribeRows writes, and play songs on a double click or from the menu. Rename sends the edited
 * name through the list's command manager as an undoable action. m_row stays -1 until Update(int),
 * and the handlers that select, play or drag do nothing while it is negative.
 */
#include "src/jucer_components/CVXListItem.h"

#include "library/vextal_juce/CZJEResource.h"
#include "src/CVXLookAndFeel.h"
#include "src/CommandIDs.h"
#include "src/Resource/CVXResourceManager.h"
#include "src/jucer_components/CVXListBox.h"
#include "src/songlist/Action/CVXActionRename.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CommandManager.h"
#include "src/songlist/Output/ExportManager.h"
#include "src/songlist/VXUtil.h"

#include <algorithm>
#include <cstdint>

namespace
{
struct RowLabelParam
{
    // Each entry's x + width gives the matching right edge in CVXListItem::kColumnRightEdges: 0 +
    // 40 = 40 for the number, 41 + 176 = 217 for the name, 218 + 58 = 276 for the time and 277 +
    // 88 = 365 for the rate, which equals CVXListBox::kRowWidth.
    int x, y, width, height;
    juce::Justification justification;
};
// The labels of a row, by CVXListItem::LabelIndex.
const RowLabelParam sm_amRowLabelParam[CVXListItem::kNumLabels] = {
    {0, 1, 40, 22, juce::Justification::centredRight},
    {41, 1, 176, 22, juce::Justification::centredLeft},
    {218, 1, 58, 22, juce::Justification::centredRight},
    {277, 1, 88, 22, juce::Justification::centredLeft},
};
// The icon: x, y and the frames of its strip.
constexpr int kIconX = 4;
constexpr int kIconY = 7;
constexpr int kIconFrames = 6;
// A pending rename is cancelled by a move this far sideways (or any
// distance up or down).
constexpr int kRenameSlack = 4;

// The commands of the row's menu, in groups.
const int kMenuCommandGroups[][2] = {
    {Vextal::ContentCommandIDs::kSelectAll, Vextal::ContentCommandIDs::kInvertSelection},
    {8, 9},   // remove, crop
    {13, 14}, // combine, channel link
    {Vextal::ContentCommandIDs::kEditSongInformation, 0},
    {Vextal::ContentCommandIDs::kSongProperty, 0}};
// The menu result of the one item not backed by a command; the callback of showMenuAsync acts only
// on this value.
constexpr int kPlayThisSongItem = 1;

void SetUpLabel(LabelWithInlineEditor& label, const RowLabelParam& param)
{
    label.setBounds(param.x, param.y, param.width, param.height);
    label.setJustificationType(param.justification);
    // Neither a single nor a double click opens the editor, so it opens only through showEditor
    // (the rename timer and Tab focus). The third false makes loss of focus commit the text rather
    // than discard it.
    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    // The same value as CVXListBox::kSelectedColour, so selected text in the editor matches the
    // list's selection.
    label.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x400111EE));
    label.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    label.setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
}
} // namespace

// m_animation holds the converting strip from the resource manager, and every row loads its own
// copy in its initialiser.
CVXListItem::CVXListItem(CVXHost* host, CVXListBox* list)
    : juce::Component("ListItem"), m_host(*host), m_list(*list),
      m_animation(CVXResourceManager::Get(Vextal::kImageConvertingAnimation))
{
    const CVXLookAndFeel* look = CZJESingleton<CVXLookAndFeel>::GetInstance();
    for (int i = 0; i < kNumLabels; ++i)
    {
        auto& label = m_labels[static_cast<size_t>(i)];
        label = std::make_unique<LabelWithInlineEditor>("Label", juce::String(), true);
        SetUpLabel(*label, sm_amRowLabelParam[i]);
        // Without the look-and-feel singleton the labels keep the fonts the label gives them.
        if (look != nullptr)
        {
            if (i == kNameLabel)
                look->applyLocalTextFontToLabel(*label);
            else
                look->applyAsciiFontToLabel(*label);
        }
        // Clicks on a label reach this row's mouse handlers with the label as eventComponent,
        // which Handles and mouseUp test.
        label->addMouseListener(this, false);
        addAndMakeVisible(*label);
    }
    auto& name = GetLabel(kNameLabel);
    name.setWantsKeyboardFocus(true);
    // The name label is the one focusable child, so Tab focus landing on it reaches
    // focusOfChildComponentChanged, which opens the editor.
    name.setFocusContainerType(FocusContainerType::focusContainer);
    // The row hears committed edits through labelTextChanged, which calls Rename.
    name.addListener(this);

    m_icon.SetImage(&m_animation, kIconFrames);
    m_icon.setTopLeftPosition(kIconX, kIconY);
    // Added hidden; UpdateIcon decides when it shows.
    addChildComponent(m_icon);
    setSize(300, 25);
}

CVXListItem::~CVXListItem()
{
    // A pending rename timer must not fire into a destroyed row, and the host must not keep the
    // listener registered by Update(int).
    stopTimer();
    m_host.removeTrackInfoListener(this);
    for (auto& label : m_labels)
        label->removeMouseListener(this);
}

// Walks the half-open ranges of the set. Example: rows {2, 3, 7} are the ranges [2, 4) and [7, 8),
// giving "2 3 7 ". An empty set gives an empty string. CVXListBox::ParseRows reads the text back.
juce::String CVXListItem::DescribeRows(const juce::SparseSet<int>& rows)
{
    juce::String text;
    for (int r = 0; r < rows.getNumRanges(); ++r)
    {
        const auto range = rows.getRange(r);
        for (int row = range.getStart(); row < range.getEnd(); ++row)
            text << row << ' ';
    }
    return text;
}

void CVXListItem::Update(int row)
{
    m_row = row;
    // A recycled row drops its registration for the previous row before registering for the new
    // one.
    m_host.removeTrackInfoListener(this);
    m_host.addTrackInfoListener(this, row);
    Update();
}

void CVXListItem::Update()
{
    // With no song at m_row the labels keep whatever they showed before.
    Vextal::TrackInfo* song = m_host.GetSong(m_row);
    if (song == nullptr)
        return;
    GetLabel(kNameLabel).setText(song->getText(Vextal::TrackInfo::kSongName), juce::dontSendNotification);
    // songReloaded fills the time and rate labels and the text colour.
    songReloaded(song);
    // Row numbers show one-based: row 0 shows "1".
    GetLabel(kNumberLabel).setText(juce::String(m_row + 1), juce::dontSendNotification);
    UpdateIcon();
}

void CVXListItem::UpdateIcon()
{
    // In any host mode other than 1 the icon is stopped, reset to its first state and hidden.
    if (m_host.GetMode() != 1)
    {
        m_icon.StopAnimation();
        m_icon.SetInitialState();
        m_icon.setVisible(false);
        return;
    }
    auto* manager = Vextal::ExportManager::GetInstance();
    Vextal::ExportSession* session = manager != nullptr ? manager->getCurrentSession() : nullptr;
    // With no current export session, or a row outside its target songs, the icon is stopped and
    // hidden but not reset.
    if (session == nullptr || !session->getTargetSongs().contains(m_row))
    {
        m_icon.StopAnimation();
        m_icon.setVisible(false);
        return;
    }
    m_icon.setVisible(true);
    // Only the target row equal to the host's current play track in mode 1 animates, and only
    // while the session is converting; the other target rows show a still icon.
    if (m_row == m_host.GetCurPlayTrack(1) && session->isConverting())
        m_icon.StartAnimation();
    else
        m_icon.StopAnimation();
}

void CVXListItem::songTextChanged(Vextal::TrackInfo* song, int id)
{
    if (id != Vextal::TrackInfo::kSongName || song == nullptr)
        return;
    // The notice may arrive on the add-songs worker. If the lock cannot be gained, the label is
    // left unchanged.
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    GetLabel(kNameLabel).setText(song->getText(Vextal::TrackInfo::kSongName), juce::dontSendNotification);
}

void CVXListItem::songReloaded(Vextal::TrackInfo* song)
{
    if (song == nullptr)
        return;
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    GetLabel(kTimeLabel)
        .setText(Vextal::convertTimeToString(song->getTotalTimeSecond(), 1), juce::dontSendNotification);
    GetLabel(kRateLabel)
        .setText(song->getFormatID() + " (" +
                     Vextal::convertSampleRateToString(song->getSampleRate(), false) + ")",
                 juce::dontSendNotification);
    // Overrides the black text set by SetUpLabel on all four labels, in both directions, on every
    // reload.
    const juce::Colour colour = song->isPresent() ? juce::Colours::black : juce::Colour(kMissingColour);
    for (auto& label : m_labels)
        label->setColour(juce::Label::textColourId, colour);
}

// ---------------------------------------------------------------------------
// Mouse

bool CVXListItem::Handles(const juce::MouseEvent& e) const
{
    // An event without an event component counts as handled.
    return e.eventComponent == nullptr || e.eventComponent->isEnabled();
}

bool CVXListItem::IsSelected() const
{
    return m_list.isRowSelected(m_row);
}

bool CVXListItem::IsDragActive() const
{
    return m_list.isDragAndDropActive();
}

void CVXListItem::SelectAlone()
{
    m_list.selectRow(m_row, true, true);
}

void CVXListItem::SelectRangeTo()
{
    // Spans from the lowest to the highest selected row, so gaps fill in. Example: selection
    // {5..7} and a Shift click on row 2 gives low 2, high 7 and selectRangeOfRows(7, 2). A click
    // on row 9 gives (5, 9). A click on row 6 gives (5, 6), dropping row 7.
    const juce::SparseSet<int> selected = m_list.getSelectedRows();
    int low = m_row;
    int high = m_row;
    if (!selected.isEmpty())
    {
        low = juce::jmin(low, selected.getRange(0).getStart());
        high = juce::jmax(high, selected.getRange(selected.getNumRanges() - 1).getEnd() - 1);
    }
    // The range ends at this row, so that it is the last selected.
    m_list.selectRangeOfRows(m_row == low ? high : low, m_row, true);
}

void CVXListItem::StopRename()
{
    stopTimer();
    m_renameClick.reset();
}

void CVXListItem::mouseDown(const juce::MouseEvent& e)
{
    if (!Handles(e) || e.mods.isRightButtonDown() || m_row < 0)
        return;
    // Every press cancels a pending rename, so the second press of a double click stops the editor
    // from opening.
    StopRename();
    // Remembered before this press can select the row: mouseUp arms a rename only if the row was
    // already selected, so the first click selects and a later slow click renames.
    m_selectedAtDown = IsSelected();
    if (e.mods.isCommandDown())
    {
        // Command toggles this row alone: selectRow with deselectOthers false keeps the rest of
        // the selection.
        if (IsSelected())
            m_list.deselectRow(m_row);
        else
            m_list.selectRow(m_row, true, false);
    }
    else if (e.mods.isShiftDown())
    {
        SelectRangeTo();
    }
    else if (!IsSelected())
    {
        // A selected row keeps the selection, so that a drag takes it all.
        SelectAlone();
    }
}

void CVXListItem::mouseUp(const juce::MouseEvent& e)
{
    if (!Handles(e) || m_row < 0)
        return;
    if (e.mods.isPopupMenu())
    {
        // Right-clicking an unselected row selects it before the menu opens, keeping the other
        // rows only while Command is held.
        if (!IsSelected())
            m_list.selectRow(m_row, true, !e.mods.isCommandDown());
        showContextMenu(e.getScreenX(), e.getScreenY());
        return;
    }
    if (e.mods.isAnyModifierKeyDown())
        return;
    // A release without a drag on one row of a larger selection narrows the selection to that row,
    // finishing what mouseDown left undone.
    if (m_list.getNumSelectedRows() > 1 && !IsDragActive())
        SelectAlone();
    auto& name = GetLabel(kNameLabel);
    if (e.eventComponent != &name || !m_selectedAtDown || IsDragActive())
        return;
    // e.x is in label coordinates, and the 3 extra pixels let a click just past the last glyph
    // count. Clicks on the empty part of the label arm nothing.
    const int textWidth = name.getFont().getStringWidth(name.getText()) + 3;
    if (e.x >= 0 && e.x < textWidth)
    {
        m_renameClick = e.getEventRelativeTo(this).getPosition();
        // The deadline is taken from the list's clock, and the timer only wakes the row to check
        // it.
        m_renameAt = m_list.GetClock()() + kRenameDelayMs;
        startTimer(kRenameDelayMs);
    }
}

void CVXListItem::mouseMove(const juce::MouseEvent& e)
{
    if (!m_renameClick)
        return;
    const auto at = e.getEventRelativeTo(this).getPosition();
    // Any vertical change, or a sideways change of 4 pixels or more, cancels. A 3-pixel shift
    // keeps the rename pending.
    if (std::abs(at.x - m_renameClick->x) >= kRenameSlack || at.y != m_renameClick->y)
        StopRename();
}

void CVXListItem::mouseExit(const juce::MouseEvent&)
{
    // Leaving the row stops the timer, so the editor does not open for that click.
    stopTimer();
}

void CVXListItem::timerCallback()
{
    // The timer runs by the system's clock, the delay by the list's: the
    // rename waits on until the list's clock has reached its time.
    const int64_t left = m_renameAt - m_list.GetClock()();
    // Example: the timer fires after 300 system ms but the list's clock has advanced only 120 ms,
    // so left is 180 and the timer restarts for 180 ms. The cap keeps each wait at or under 300
    // ms.
    if (left > 0)
    {
        startTimer(static_cast<int>(std::min<int64_t>(left, kRenameDelayMs)));
        return;
    }
    StopRename();
    GetLabel(kNameLabel).showEditor();
}

void CVXListItem::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A double click plays nothing while the host's from-to play status is nonzero or a modifier
    // is held.
    if (!Handles(e) || e.mods.isRightButtonDown() || !isEnabled() || m_row < 0 ||
        m_host.GetFromToPlayStatus() != 0 || e.mods.isAnyModifierKeyDown())
        return;
    StopRename();
    // A refused play track leaves the player stopped rather than in its previous state.
    if (m_host.SetCurPlayTrack(m_row, true, true))
        m_host.SetPlayerStatus(CVXHost::kStatusPlaying);
    else
        m_host.SetPlayerStatus(CVXHost::kStatusStopped);
}

void CVXListItem::mouseDrag(const juce::MouseEvent& e)
{
    // Drags start only in host mode 0, with no modifiers, and not while one is already running.
    if (!Handles(e) || e.mods.isRightButtonDown() || IsDragActive() || e.mods.isAnyModifierKeyDown() ||
        m_host.GetMode() != 0 || m_row < 0)
        return;
    // Example: after 200 ms with an 8-pixel vertical move there is no drag yet; an 11-pixel move
    // starts one; after 600 ms any drag event starts one.
    if (e.getLengthOfMousePress() <= kDragStartMs &&
        std::abs(e.getDistanceFromDragStartY()) <= kDragStartDistance)
        return;
    StartDrag();
}

void CVXListItem::StartDrag()
{
    StopRename();
    const juce::SparseSet<int> rows = m_list.getSelectedRows();
    if (rows.isEmpty())
        return;
    int x = 0;
    int y = 0;
    // A snapshot of every selected row, not just this one; 0.9 alpha lets the list show through
    // the dragged image.
    juce::ScaledImage snapshot = m_list.createSnapshotOfRows(rows, x, y);
    juce::Image image = snapshot.getImage();
    if (image.isValid())
        image.multiplyAllAlphas(0.9f);
    // The list is the drag source, which is what its isInterestedInDragSource accepts; false keeps
    // the drag inside this window.
    m_list.startDragging(DescribeRows(rows), &m_list, juce::ScaledImage(image, snapshot.getScale()), false);
}

void CVXListItem::focusOfChildComponentChanged(FocusChangeType cause)
{
    auto& name = GetLabel(kNameLabel);
    // Only Tab focus opens the editor; focus from a click waits for the rename timer.
    if (cause != focusChangedByTabKey || !name.hasKeyboardFocus(false) || m_row < 0)
        return;
    // Tabbing to a row selects it alone and scrolls it into view before the editor opens.
    m_list.selectRow(m_row, false, true);
    name.showEditor();
}

// ---------------------------------------------------------------------------
// Renaming and the menu

void CVXListItem::labelTextChanged(juce::Label* label)
{
    if (label == &GetLabel(kNameLabel))
        Rename();
}

void CVXListItem::Rename()
{
    Vextal::TrackInfo* song = m_host.GetSong(m_row);
    const juce::String text = GetLabel(kNameLabel).getText();
    // A vanished song or an unchanged name puts nothing on the undo stack.
    if (song == nullptr || text == song->getText(Vextal::TrackInfo::kSongName))
        return;
    const bool done = m_list.GetCommands().stackActionInUndoList(
        std::make_unique<CVXActionRename>(m_host, m_row, Vextal::TrackInfo::kSongName, text, false), true,
        Vextal::CommandManager::transactionName("Action_Change", "ChangeTarget_SongName"));
    // A name made unique, or a refused one, shows at once.
    if (Vextal::TrackInfo* now = m_host.GetSong(m_row))
        songTextChanged(now, Vextal::TrackInfo::kSongName);
    // A refused rename also beeps, on top of the label being restored above.
    if (!done)
        juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();
}

void CVXListItem::showContextMenu(int screenX, int screenY)
{
    juce::PopupMenu menu;
    // The item shows the name label's current text in place of %1.
    menu.addItem(
        kPlayThisSongItem,
        CZJEResource::GetText("Menu_Item_PlayThisSong").replace("%1", GetLabel(kNameLabel).getText()));
    auto& commands = m_list.GetCommands();
    // A separator precedes each group, so the play item stands apart; zero entries pad the
    // two-slot groups and add nothing.
    for (const auto& group : kMenuCommandGroups)
    {
        menu.addSeparator();
        for (const int command : group)
        {
            if (command != 0)
                menu.addCommandItem(&commands, command);
        }
    }
    // The menu runs asynchronously, so the callback captures the row number and a SafePointer
    // instead of this component, which the list may recycle for another row or delete meanwhile.
    const int row = m_row;
    juce::Component::SafePointer<CVXListBox> list(&m_list);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({screenX, screenY, 1, 1}),
                       [list, row](int result)
                       {
                           if (result != kPlayThisSongItem || list == nullptr)
                               return;
                           CVXHost& host = list->GetHost();
                           if (host.SetCurPlayTrack(row, true, false))
                               host.SetPlayerStatus(CVXHost::kStatusPlaying);
                           else
                               host.SetPlayerStatus(CVXHost::kStatusStopped);
                       });
}
