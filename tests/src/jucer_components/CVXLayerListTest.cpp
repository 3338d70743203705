/*
 * Checks the song list panel's value fields: the conversions between gain, balance and time values
 * and their texts, typing and dragging values onto the selected songs with undo, where units sit
 * beside values, what the fields show for a selection or during an export, the fade toggles'
 * steps, and a picture of the panel in each interface language. The fixture tests build songs on
 * the host, call ShowPanel, then change songs or the selection through m_host and read the panel's
 * labels and the undo stack in m_commands.
 */
#include "src/jucer_components/CVXLayerList.h"

#include "tests/src/jucer_components/SongListTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using songlistpanel::SongListTest;
using Vextal::TrackInfo;

namespace
{
// The texts the panel shows for values.
TEST(CVXLayerListTexts, ValuesReadAsTheirTexts)
{
    struct Case
    {
        float value;
        const char* gain;
        const char* balance;
    };
    // Gain reads with one decimal and a sign, zero unsigned; balance reads as hundredths after L
    // or R, C at zero. So 0.05 gives "+0.1" and "R5", while -0.04 gives gain "0.0" with no minus
    // but balance "L4".
    const Case cases[] = {{3.5f, "+3.5", "R350"}, {0.0f, "0.0", "C"},     {-12.0f, "-12.0", "L1200"},
                          {0.05f, "+0.1", "R5"},  {-0.3f, "-0.3", "L30"}, {1.0f, "+1.0", "R100"},
                          {-0.0f, "0.0", "C"},    {-0.04f, "0.0", "L4"},  {0.04f, "0.0", "R4"}};
    for (const auto& c : cases)
    {
        // Names the value in any failure, since one loop checks every case.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CVXLayerList::GainText(c.value), c.gain);
        EXPECT_EQ(CVXLayerList::BalanceText(c.value), c.balance);
    }
    // Times read with one decimal and no sign: 2.26 rounds to "2.3".
    EXPECT_EQ(CVXLayerList::TimeText(2.26f), "2.3");
    EXPECT_EQ(CVXLayerList::TimeText(10.0f), "10.0");
}

// Typed balances and decimals back to values; a text without a value gives
// none (and so changes no song).
TEST(CVXLayerListTexts, TypedTextsGiveValuesOrNone)
{
    // L and R in either case, each followed by hundredths; a bare number is signed hundredths, so
    // "-7" is -0.07. A C with digits after it, a lone sign or letters give no value.
    const struct
    {
        const char* text;
        std::optional<float> value;
    } balances[] = {{"l25", -0.25f},          {"L25", -0.25f},      {"C", 0.0f},          {"c", 0.0f},
                    {"r100", 1.0f},           {"R5", 0.05f},        {"25", 0.25f},        {"-7", -0.07f},
                    {"", std::nullopt},       {"lr", std::nullopt}, {"C5", std::nullopt}, {"+", std::nullopt},
                    {"garbage", std::nullopt}};
    for (const auto& c : balances)
    {
        SCOPED_TRACE(c.text);
        const auto value = CVXLayerList::convertBalanceTextToFloat(c.text);
        // ASSERT ends the test when only one side holds a value, so the dereference below runs
        // only when both do.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value)
        {
            EXPECT_FLOAT_EQ(*value, *c.value);
        }
    }
    // The text is read up to where it stops being a number: "7..1" gives 7 and "12." gives 12, but
    // a lone dot or sign gives none.
    const struct
    {
        const char* text;
        std::optional<float> value;
    } decimals[] = {{"3.5", 3.5f},       {"+1", 1.0f},         {"-.5", -0.5f},      {"12.", 12.0f},
                    {"7..1", 7.0f},      {"", std::nullopt},   {".", std::nullopt}, {"+-", std::nullopt},
                    {"-", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& c : decimals)
    {
        SCOPED_TRACE(c.text);
        const auto value = CVXLayerList::convertDecimalTextToFloat(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value)
        {
            EXPECT_FLOAT_EQ(*value, *c.value);
        }
    }
}

// Adds a way to commit text in a value label as a user would.
class CVXLayerListTest : public SongListTest
{
protected:
    // Types text in a value label's editor and presses Return.
    void Type(int label, const juce::String& text)
    {
        auto& l = m_panel->GetLabel(label);
        l.showEditor();
        // The editor exists only after showEditor; the ASSERT returns from this helper, and the
        // test goes on without the commit.
        juce::TextEditor* editor = l.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text, false);
        // Calls the label's Return handler directly, so the commit needs no keyboard focus or key
        // event.
        l.textEditorReturnKeyPressed(*editor);
    }
};

// Return in a value's editor sets every selected song as one undo step; a
// text that holds no value sets nothing (not 0 on every song).
TEST_F(CVXLayerListTest, TypedValuesApplyToTheSelectionAndGarbageIsIgnored)
{
    // Songs 0 and 1 get gains 1 and 2 and are selected; song 2 stays out of the selection as a
    // control.
    AddSongs(3);
    ShowPanel();
    m_host->GetSong(0)->setControl(TrackInfo::kGain, 1.0f, false);
    m_host->GetSong(1)->setControl(TrackInfo::kGain, 2.0f, false);
    m_host->SetSelectedSongs(0, 2, false);
    ASSERT_EQ(List().getNumSelectedRows(), 2);
    // The gain field is empty because the selected songs' gains differ.
    EXPECT_EQ(m_panel->GetLabel(CVXLayerList::kGainLabel).getText(), "");

    // Each text holds no value; the loop checks after each one that no gain or balance changed and
    // nothing reached the undo stack.
    const struct
    {
        int label;
        const char* text;
    } garbage[] = {{CVXLayerList::kGainLabel, "+-"},
                   {CVXLayerList::kGainLabel, "."},
                   {CVXLayerList::kBalanceLabel, "lr"},
                   {CVXLayerList::kFadeInTimeLabel, ""}};
    for (const auto& c : garbage)
    {
        SCOPED_TRACE(c.text);
        Type(c.label, c.text);
        EXPECT_FLOAT_EQ(Control(0, TrackInfo::kGain), 1.0f);
        EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), 2.0f);
        EXPECT_FLOAT_EQ(Control(0, TrackInfo::kBalance), 0.0f);
        EXPECT_FALSE(m_commands->canUndo());
    }

    // The balance goes to songs 0 and 1 only; song 2, unselected, keeps 0.
    Type(CVXLayerList::kBalanceLabel, "l25");
    EXPECT_FLOAT_EQ(Control(0, TrackInfo::kBalance), -0.25f);
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kBalance), -0.25f);
    EXPECT_FLOAT_EQ(Control(2, TrackInfo::kBalance), 0.0f);
    EXPECT_EQ(m_panel->GetLabel(CVXLayerList::kBalanceLabel).getText(), "L25");
    Type(CVXLayerList::kBalanceLabel, "r100");
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kBalance), 1.0f);
    Type(CVXLayerList::kGainLabel, "-3.5");
    EXPECT_FLOAT_EQ(Control(0, TrackInfo::kGain), -3.5f);
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), -3.5f);
    EXPECT_EQ(m_panel->GetLabel(CVXLayerList::kGainLabel).getText(), "-3.5");

    // A single undo takes back the gain on both songs, giving 1.0 and 2.0 again, and the next step
    // down is the balance, so each Return was one step for the whole selection.
    ASSERT_TRUE(m_commands->undo());
    EXPECT_FLOAT_EQ(Control(0, TrackInfo::kGain), 1.0f);
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), 2.0f);
    EXPECT_EQ(m_commands->getUndoDescription(), "Undo : Change Balance");
}

// After Return a value's field shows the songs' value, also when the typed
// value rounds to the value they have already, so that nothing changes
// ("-0.04" dB on a gain of 0.0 dB stayed in the field).
TEST_F(CVXLayerListTest, TheFieldShowsTheSongsValueAfterReturn)
{
    AddSongs(2);
    ShowPanel();
    m_host->GetSong(1)->setControl(TrackInfo::kGain, 1.0f, false);
    // Each case types into the selection given by firstSong and songs, then reads the field.
    // "1.04" on song 1's gain of 1.0 shows "+1.0"; "0.02" on both songs gives them a common value
    // shown as "0.0".
    const struct
    {
        int label;
        int firstSong, songs;
        const char* typed;
        const char* shown;
    } cases[] = {{CVXLayerList::kGainLabel, 0, 1, "-0.04", "0.0"},
                 {CVXLayerList::kGainLabel, 0, 1, "+0", "0.0"},
                 {CVXLayerList::kGainLabel, 1, 1, "1.04", "+1.0"},
                 {CVXLayerList::kGainLabel, 0, 2, "0.02", "0.0"},
                 {CVXLayerList::kBalanceLabel, 0, 1, "l0", "C"},
                 {CVXLayerList::kFadeOutTimeLabel, 0, 1, "00.0", "0.0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        m_host->SetSelectedSongs(c.firstSong, c.songs, false);
        Type(c.label, c.typed);
        EXPECT_EQ(m_panel->GetLabel(c.label).getText(), juce::String(c.shown));
    }
    // The "0.02" case left song 1 at 0.0 rather than 0.02, so a typed value is set as rounded to
    // what the field shows.
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), 0.0f);
}

// A value's text, set flush right, ends before its unit's text begins,
// though the unit label starts inside the value label.
TEST_F(CVXLayerListTest, ValuesNeverRunIntoTheirUnits)
{
    // Only the layout is read, so no songs are needed.
    ShowPanel();
    const std::pair<int, int> pairs[] = {{CVXLayerList::kGainLabel, CVXLayerList::kGainUnitLabel},
                                         {CVXLayerList::kFadeInTimeLabel, CVXLayerList::kFadeInUnitLabel},
                                         {CVXLayerList::kFadeOutTimeLabel, CVXLayerList::kFadeOutUnitLabel}};
    for (const auto& [value, unit] : pairs)
    {
        SCOPED_TRACE(value);
        auto& v = m_panel->GetLabel(value);
        auto& u = m_panel->GetLabel(unit);
        // The value text's right end in screen pixels: the label's right edge less its right
        // border.
        const int valueTextRight = v.getScreenX() + v.getWidth() - v.getBorderSize().getRight();
        const int unitTextLeft = u.getScreenX() + u.getBorderSize().getLeft();
        // Strictly less: at least one pixel lies between the number and its unit.
        EXPECT_LT(valueTextRight, unitTextLeft);
    }
}

// A double click at the unit's end of a value's box ("dB", "s") opens the
// value's editor as on the number: the digits typed next set the value, and
// never reach the list, where Return would start playback.
TEST_F(CVXLayerListTest, ADoubleClickOnTheUnitEndOpensTheValuesEditor)
{
    AddSongOfSeconds("long", 30.0);
    ShowPanel();
    m_host->SetSelectedSongs(0, 1, false);
    const struct
    {
        int value, unit, control;
        float typed;
    } cases[] = {
        {CVXLayerList::kGainLabel, CVXLayerList::kGainUnitLabel, TrackInfo::kGain, 7.0f},
        {CVXLayerList::kFadeInTimeLabel, CVXLayerList::kFadeInUnitLabel, TrackInfo::kFadeInTime, 2.0f},
        {CVXLayerList::kFadeOutTimeLabel, CVXLayerList::kFadeOutUnitLabel, TrackInfo::kFadeOutTime, 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto& unit = m_panel->GetLabel(c.unit);
        auto& value = m_panel->GetLabel(c.value);
        // A point 2 pixels in from the unit label's right end at half its height, in window
        // coordinates as Press and Release take them.
        const juce::Point<int> end =
            m_window.getLocalPoint(&unit, juce::Point<int>(unit.getWidth() - 2, unit.getHeight() / 2));
        // Makes sure the point hits the unit label and not the value label, so the double click
        // really lands on the unit.
        ASSERT_EQ(m_panel->getComponentAt(m_panel->getLocalPoint(&m_window, end)), &unit);
        // Two press and release pairs at the same point make the double click.
        Press(end);
        Release(end);
        Press(end);
        Release(end);
        ASSERT_TRUE(value.isBeingEdited());
        juce::TextEditor* editor = value.getCurrentTextEditor();
        // Keys below go to the window and reach the editor only once it has the focus.
        ASSERT_TRUE(uitest::PumpUntil([&] { return editor->hasKeyboardFocus(true); }));
        // Command+A selects the editor's current text, so the digits replace it rather than add to
        // it.
        uitest::PressKey(m_window, juce::KeyPress('a', juce::ModifierKeys::commandModifier, 'a'));
        // The typed value as a whole number: 7.0 types "7".
        uitest::TypeText(m_window, juce::String(static_cast<int>(c.typed)));
        uitest::PressKey(m_window, juce::KeyPress(juce::KeyPress::returnKey));
        Pause(450);
        EXPECT_FLOAT_EQ(Control(0, c.control), c.typed);
    }
}

// The selection's values: empty when they differ, the balance disabled for
// a mono song, all disabled without a selection.
TEST_F(CVXLayerListTest, ShowsTheSelectionsCommonValues)
{
    // Song 2 is the mono song; songs 0 and 1 have the balance control.
    AddSongs(2);
    AddSong(WriteSong("mono.wav", 2205, 1, 1));
    ShowPanel();
    for (int i = 0; i < 3; ++i)
    {
        m_host->GetSong(i)->setControl(TrackInfo::kFadeInTime, 1.5f, false);
        // Gains are 1, 2, 2: selection 0-1 has no common gain, selection 1-2 shows "+2.0"; all
        // three share a fade-in of 1.5.
        m_host->GetSong(i)->setControl(TrackInfo::kGain, i == 0 ? 1.0f : 2.0f, false);
    }
    m_host->SetSelectedSongs(0, 2, false);
    auto& panel = *m_panel;
    EXPECT_EQ(panel.GetLabel(CVXLayerList::kGainLabel).getText(), "");
    EXPECT_EQ(panel.GetLabel(CVXLayerList::kFadeInTimeLabel).getText(), "1.5");
    EXPECT_EQ(panel.GetLabel(CVXLayerList::kBalanceLabel).getText(), "C");
    EXPECT_TRUE(panel.GetLabel(CVXLayerList::kBalanceLabel).isEnabled());
    EXPECT_TRUE(panel.GetCommandButton(CVXLayerList::kRemoveButton).isEnabled());

    m_host->SetSelectedSongs(1, 2, false);
    EXPECT_EQ(panel.GetLabel(CVXLayerList::kGainLabel).getText(), "+2.0");
    // The selection now holds the mono song, so its balance field is disabled.
    EXPECT_FALSE(panel.GetLabel(CVXLayerList::kBalanceLabel).isEnabled());

    // During an export the normalized gain shows, in blue bold when the
    // song is normalized.
    for (int i : {1, 2})
        m_host->GetSong(i)->setNormalizeOffset(1.5f);
    // Mode 1 is the export mode; the test refreshes the panel itself after each change of mode or
    // normalize flag.
    m_host->SetMode(1);
    m_panel->UpdateTrackInfo();
    auto& gain = panel.GetLabel(CVXLayerList::kGainLabel);
    EXPECT_EQ(gain.getText(), "+2.0");
    EXPECT_EQ(gain.findColour(juce::Label::textColourId), juce::Colours::black);
    for (int i : {1, 2})
        m_host->GetSong(i)->setNormalize(true);
    m_panel->UpdateTrackInfo();
    // Once normalized the field adds the offset: +2.0 plus 1.5 reads "+3.5".
    EXPECT_EQ(gain.getText(), "+3.5");
    EXPECT_EQ(gain.findColour(juce::Label::textColourId), juce::Colour(CVXLayerList::kHighlightColour));
    EXPECT_TRUE(gain.getFont().isBold());
    EXPECT_FALSE(panel.GetCommandButton(CVXLayerList::kAddButton).isEnabled());
    m_host->SetMode(0);
    m_panel->UpdateTrackInfo();
    EXPECT_EQ(gain.getText(), "+2.0");
    EXPECT_FALSE(gain.getFont().isBold());
    EXPECT_TRUE(panel.GetCommandButton(CVXLayerList::kAddButton).isEnabled());

    // An empty set clears the selection.
    m_host->SetSelectedSongs(juce::SparseSet<int>(), false);
    // The value labels are indexed from 0 to kNumValueLabels - 1; without a selection each is
    // empty and disabled.
    for (int i = 0; i < CVXLayerList::kNumValueLabels; ++i)
    {
        EXPECT_EQ(panel.GetLabel(i).getText(), "");
        EXPECT_FALSE(panel.GetLabel(i).isEnabled());
    }
    EXPECT_FALSE(panel.GetFadeToggle(CVXLayerList::kFadeInToggle).isEnabled());
    EXPECT_FALSE(panel.GetCommandButton(CVXLayerList::kRemoveButton).isEnabled());
    EXPECT_TRUE(panel.GetCommandButton(CVXLayerList::kAddButton).isEnabled());
}

// Mixed fade types show state 3; clicks then give none, linear, squared,
// each on every selected song.
TEST_F(CVXLayerListTest, TheMixedFadeToggleStepsToNoneThenLinearThenSquared)
{
    AddSongs(2);
    ShowPanel();
    // Fade-in types 1 and 2 differ, so the toggle starts in the mixed state.
    m_host->GetSong(0)->setControl(TrackInfo::kFadeInType, 1, false);
    m_host->GetSong(1)->setControl(TrackInfo::kFadeInType, 2, false);
    m_host->SetSelectedSongs(0, 2, false);
    auto& toggle = m_panel->GetFadeToggle(CVXLayerList::kFadeInToggle);
    EXPECT_EQ(toggle.GetState(), CVXLayerList::kMixedFade);
    // From mixed the first click gives 0; the clicks after it step 1, 2 and back to 0, each set on
    // both songs.
    for (const int expected : {0, 1, 2, 0})
    {
        SCOPED_TRACE(expected);
        ClickAt(At(toggle));
        EXPECT_EQ(toggle.GetState(), expected);
        EXPECT_EQ(m_host->GetSong(0)->getControlInt(TrackInfo::kFadeInType), expected);
        EXPECT_EQ(m_host->GetSong(1)->getControlInt(TrackInfo::kFadeInType), expected);
    }
    // The fade-out toggle, untouched, keeps type 0.
    EXPECT_EQ(m_panel->GetFadeToggle(CVXLayerList::kFadeOutToggle).GetState(), 0);
}

// Dragging the gain 25 pixels up from +1.0 dB gives +3.5 dB; the drag is one
// undo step, which also gives back the selection of its start.
TEST_F(CVXLayerListTest, ADragOfTheGainIsOneUndoStep)
{
    AddSongs(3);
    ShowPanel();
    m_host->GetSong(1)->setControl(TrackInfo::kGain, 1.0f, false);
    m_host->SetSelectedSongs(1, 1, false);
    auto& gain = m_panel->GetLabel(CVXLayerList::kGainLabel);
    ASSERT_EQ(gain.getText(), "+1.0");

    const juce::Point<int> start = At(gain);
    Press(start);
    // The drag goes up in four steps; at 25 pixels the gain has risen by 2.5 dB, 0.1 dB a pixel by
    // these numbers.
    for (const int dy : {-3, -10, -18, -25})
    {
        DragTo(start.translated(0, dy));
        EXPECT_TRUE(m_panel->IsDragging());
        // While the drag lasts the panel refuses a change of current song.
        EXPECT_FALSE(m_panel->currentSongCanBeChanged(m_host.get()));
    }
    Release(start.translated(0, -25));
    EXPECT_FALSE(m_panel->IsDragging());
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), 3.5f);
    EXPECT_EQ(gain.getText(), "+3.5");

    // The selection moves to song 0 before the undo, to show that the undo gives back song 1's
    // selection.
    m_host->SetSelectedSongs(0, 1, false);
    ASSERT_TRUE(m_commands->undo());
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), 1.0f);
    EXPECT_EQ(hosttest::RangesOf(m_host->GetSelection()), "1");
    // The whole drag was one step: after one undo nothing is left.
    EXPECT_FALSE(m_commands->canUndo());
    ASSERT_TRUE(m_commands->redo());
    EXPECT_FLOAT_EQ(Control(1, TrackInfo::kGain), 3.5f);
}

// The panel as the main window shows it, with songs, a selection, the
// current song playing and one song's file missing; saved as
// SongListPanel_<language>.png.
class SongListPanelDrawing : public SongListTest, public testing::WithParamInterface<const char*>
{
protected:
    // The parameter is the interface language, passed to the fixture.
    SongListPanelDrawing() : SongListTest(GetParam()) {}
};

TEST_P(SongListPanelDrawing, DrawsThePanel)
{
    const bool japanese = juce::String(GetParam()) == "ja";
    // Twelve songs of 3, 13, 23 and on seconds: row 0 reads "0:03" and row 2 "0:23".
    for (int i = 0; i < 12; ++i)
        AddSongOfSeconds("song" + std::to_string(i), 3.0 + i * 10.0);
    m_host->GetSong(1)->setText(
        TrackInfo::kSongName,
        japanese ? juce::String::fromUTF8("\xe5\xa4\x9c\xe6\x98\x8e\xe3\x81\x91\xe3\x81\xae\xe6\xad\x8c")
                 : juce::String("Morning Song"),
        true);
    // Song 4's file is made unloadable and the song reloaded, so its row draws the name in the
    // missing colour.
    MakeUnloadable(m_host->GetSong(4));
    m_host->GetSong(4)->reload(false);
    ShowPanel();
    for (int i : {2, 3})
    {
        m_host->GetSong(i)->setControl(TrackInfo::kGain, 3.5f, false);
        m_host->GetSong(i)->setControl(TrackInfo::kBalance, -0.3f, false);
        m_host->GetSong(i)->setControl(TrackInfo::kFadeInType, 1, false);
        m_host->GetSong(i)->setControl(TrackInfo::kFadeInTime, 2.0f, false);
    }
    ASSERT_TRUE(m_host->SetCurPlayTrack(1, true, false));
    // Rows 2 and 3, selected, share a balance of -0.3, which the field shows as "L30".
    m_host->SetSelectedSongs(2, 2, false);
    // Lets the window process the changes before the rows are read and drawn.
    uitest::Pump(50);

    EXPECT_EQ(Row(0).GetLabel(CVXListItem::kNumberLabel).getText(), "1");
    EXPECT_EQ(Row(0).GetLabel(CVXListItem::kTimeLabel).getText(), "0:03");
    // The rate column shows the song's format id and its sample rate in kHz.
    EXPECT_EQ(Row(0).GetLabel(CVXListItem::kRateLabel).getText(),
              m_host->GetSong(0)->getFormatID() + " (44.1kHz)");
    EXPECT_EQ(Row(2).GetLabel(CVXListItem::kTimeLabel).getText(), "0:23");
    EXPECT_EQ(Row(4).GetLabel(CVXListItem::kNameLabel).findColour(juce::Label::textColourId),
              juce::Colour(CVXListItem::kMissingColour));
    EXPECT_EQ(m_panel->GetLabel(CVXLayerList::kBalanceLabel).getText(), "L30");

    // The picture must hold drawing before it is saved under the language's name.
    const juce::Image shot = uitest::Snapshot(*m_panel);
    EXPECT_TRUE(uitest::IsDrawn(shot));
    uitest::SavePng(shot, juce::String("SongListPanel_") + GetParam());
}

// Runs the drawing test once for each interface language.
INSTANTIATE_TEST_SUITE_P(Languages, SongListPanelDrawing, testing::ValuesIn(uitest::kInterfaceLanguages));
} // namespace
