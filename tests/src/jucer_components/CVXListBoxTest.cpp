#include "src/jucer_components/CVXListBox.h"

#include "tests/src/jucer_components/SongListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using songlistpanel::SongListTest;
using Vextal::TrackInfo;

namespace
{
using Insert = CVXListBox::InsertPosition;

// Where a drop inserts: below the last row at the end, in the list's bottom
// 10 pixels after the row under the pointer, else before it.
TEST(CVXListBoxInsertPosition, FollowsTheRowUnderThePointer)
{
    const struct
    {
        int rowAt, y, height, songs;
        Insert expected;
    } cases[] = {
        {-1, 300, 400, 5, {5, true}},  // below the last row
        {-1, 10, 400, 0, {0, true}},   // an empty list
        {2, 60, 400, 5, {2, false}},   // on a row
        {0, 0, 400, 5, {0, false}},    // the top edge
        {7, 390, 400, 20, {7, false}}, // 10 pixels from the bottom: not yet
        {7, 391, 400, 20, {8, true}},  // within the bottom 10 pixels
        {16, 399, 400, 20, {17, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.rowAt << " y " << c.y);
        const Insert got = CVXListBox::ComputeInsertPosition(c.rowAt, c.y, c.height, c.songs);
        EXPECT_EQ(got.row, c.expected.row);
        EXPECT_EQ(got.after, c.expected.after);
    }
}

// The rows of a drag description, checked against the song count; a block
// dropped inside or at either end of itself stays where it is.
TEST(CVXListBoxDrop, RowsAreCheckedAndABlockOnItselfDoesNotMove)
{
    const struct
    {
        const char* description;
        int songs;
        const char* rows; // "" when refused
    } parses[] = {
        {"2 3 7 ", 8, "2-3,7"}, {"3 4 ", 5, "3-4"}, {"3 4 ", 4, ""},          {"0 ", 1, "0"}, {"", 5, ""},
        {"1 x ", 5, ""},        {"-1 ", 5, ""},     {"1 99999999999 ", 5, ""}};
    for (const auto& c : parses)
    {
        SCOPED_TRACE(c.description);
        const auto rows = CVXListBox::ParseRows(c.description, c.songs);
        EXPECT_EQ(rows ? hosttest::RangesOf(*rows) : std::string(), c.rows);
    }

    const auto block = hosttest::SetOf({3, 4});
    for (const int insert : {3, 4, 5})
        EXPECT_TRUE(CVXListBox::IsDropInPlace(block, insert)) << insert;
    for (const int insert : {0, 2, 6})
        EXPECT_FALSE(CVXListBox::IsDropInPlace(block, insert)) << insert;
    EXPECT_FALSE(CVXListBox::IsDropInPlace(hosttest::SetOf({1, 5}), 3));
    EXPECT_FALSE(CVXListBox::IsDropInPlace(hosttest::SetOf({1, 5}), 1));
}

class CVXListBoxTest : public SongListTest
{
protected:
    void Drop(const juce::String& description, juce::Component* source, int row, int dy = 0)
    {
        const juce::Point<int> at = List().getRowPosition(row, true).getCentre().translated(0, dy);
        List().itemDropped({description, source, at});
    }
};

// Rows 3 and 4 dropped on themselves push nothing; dropped at the top they
// move as one undo step. Drags from elsewhere and rows the list does not
// have drop nothing.
TEST_F(CVXListBoxTest, DroppedRowsMoveAsOneUndoStep)
{
    AddSongs(6);
    ShowPanel();
    const std::string order = Names();
    for (const int row : {3, 4})
        Drop("3 4 ", &List(), row);
    Drop("3 4 ", &List(), 5);
    EXPECT_EQ(Names(), order);
    EXPECT_FALSE(m_commands->canUndo());

    juce::Component stranger;
    Drop("3 4 ", &stranger, 0);
    Drop("3 9 ", &List(), 0);
    Drop("3 x ", &List(), 0);
    EXPECT_FALSE(List().isInterestedInDragSource({"3 ", &stranger, {}}));
    EXPECT_EQ(Names(), order);
    EXPECT_FALSE(m_commands->canUndo());

    Drop("3 4 ", &List(), 0);
    EXPECT_EQ(Names(), "s3 s4 s0 s1 s2 s5");
    EXPECT_EQ(hosttest::RangesOf(m_host->GetSelection()), "0-1");
    EXPECT_EQ(List().GetInsertPosition().row, -1);
    EXPECT_EQ(m_commands->getUndoDescription(), "Undo : Rearrange Songs");
    ASSERT_TRUE(m_commands->undo());
    EXPECT_EQ(Names(), order);

    // Rows 1 and 5 dropped between them, and rows dropped below the last.
    Drop("1 5 ", &List(), 3);
    EXPECT_EQ(Names(), "s0 s2 s1 s5 s3 s4");
    ASSERT_TRUE(m_commands->undo());
    Drop("0 ", &List(), 5, 24);
    EXPECT_EQ(Names(), "s1 s2 s3 s4 s5 s0");
}

// Files dropped on a list with songs are added at the marker; an empty list
// and a running export do not take them.
TEST_F(CVXListBoxTest, FileDropsNeedSongsAndNormalMode)
{
    ShowPanel();
    EXPECT_FALSE(List().isInterestedInFileDrag({"/x.wav"}));
    AddSongs(3);
    m_panel->OnVXHostNumTracksChanged(m_host.get(), 3);
    EXPECT_TRUE(List().isInterestedInFileDrag({"/x.wav"}));
    m_host->SetMode(1);
    EXPECT_FALSE(List().isInterestedInFileDrag({"/x.wav"}));
    const int current = m_host->GetCurPlayTrack(0);
    List().returnKeyPressed(1);
    EXPECT_EQ(m_host->GetCurPlayTrack(0), current);
    m_host->SetMode(0);
}

// The relative luminance of a colour, as contrast ratios use it.
double Luminance(juce::Colour c)
{
    const auto linear = [](juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.getRed()) + 0.7152 * linear(c.getGreen()) + 0.0722 * linear(c.getBlue());
}

// The colour most of an area is drawn in: a row's background under its
// texts.
juce::Colour MostCommonColour(const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[data.getPixelColour(x, y).getARGB()];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return juce::Colour(most->first);
}

// A selected row stands out from the list: the contrast of its background
// with an unselected row's is at least 1.5 (it was 1.08, white over the
// list's light grey), and the texts keep their contrast on it.
TEST_F(CVXListBoxTest, TheSelectedRowIsPlainlyVisible)
{
    AddSongs(6);
    ShowPanel();
    m_host->SetSelectedSongs(2, 1, false);
    ASSERT_TRUE(uitest::PumpUntil([&] { return List().isRowSelected(2); }));
    const juce::Image shot = uitest::Snapshot(*m_panel);
    uitest::SavePng(shot, "SongListSelection");
    const auto rowArea = [&](int row)
    {
        return m_panel->getLocalArea(&List(), List().getRowPosition(row, true))
            .withWidth(CVXListBox::kRowWidth)
            .reduced(0, 3);
    };
    const juce::Colour selected = MostCommonColour(shot, rowArea(2));
    const juce::Colour plain = MostCommonColour(shot, rowArea(4));
    const double ratio = (Luminance(plain) + 0.05) / (Luminance(selected) + 0.05);
    EXPECT_GE(ratio, 1.5) << selected.toString() << " on " << plain.toString();
    EXPECT_GE((Luminance(selected) + 0.05) / 0.05, 7.0) << "black text on the selection";
}

// The rows of a picture that hold ink between the columns left and right,
// as "first-last", or "none". Ink is a pixel at least a tenth darker than
// the picture's brightest, its background, so that the faint edge of a
// glyph counts on any background.
std::string InkRows(const juce::Image& image, int left, int right)
{
    float background = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = left; x < right; ++x)
            background = std::max(background, image.getPixelAt(x, y).getBrightness());
    int first = -1, last = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = left; x < right; ++x)
            if (image.getPixelAt(x, y).getBrightness() < 0.9f * background)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    return first < 0 ? "none" : std::to_string(first) + "-" + std::to_string(last);
}

// The name editor of a row shows its text where the row draws it, whole:
// the editor's text holds the same rows of ink as the row's text, the
// descenders ("gjpqy") and the tops of the capitals and Japanese glyphs
// alike, and none of it reaches the editor's bottom edge. In each language,
// whose fonts differ; saved as SongNameRow_<language>.png and
// SongNameEditor_<language>.png.
class CVXListBoxNameEditorTest : public SongListTest, public testing::WithParamInterface<const char*>
{
protected:
    CVXListBoxNameEditorTest() : SongListTest(GetParam()) {}
};

TEST_P(CVXListBoxNameEditorTest, HoldsTheDescenders)
{
    AddSongs(3);
    const juce::String name = juce::CharPointer_UTF8("gjpqy Song \xe6\x9b\xb2");
    m_host->GetSong(1)->setText(TrackInfo::kSongName, name, false);
    ShowPanel();
    auto& label = Row(1).GetLabel(CVXListItem::kNameLabel);
    ASSERT_EQ(label.getText(), name);
    // The row's own drawing of the name, in the label's area of the panel.
    const juce::Rectangle<int> area = m_panel->getLocalArea(&label, label.getLocalBounds());
    const juce::Image row = uitest::Snapshot(*m_panel).getClippedImage(area);
    uitest::SavePng(row, juce::String("SongNameRow_") + GetParam());

    m_host->SetSelectedSongs(1, 1, false);
    m_panel->editSongName();
    juce::TextEditor* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(name, false);
    // The text alone: no caret and no selection over it.
    editor->setCaretVisible(false);
    editor->setHighlightedRegion({});
    const juce::BorderSize<int> border = editor->getBorder();
    const float textBottom =
        static_cast<float>(border.getTop() + editor->getTopIndent()) + label.getFont().getHeight();
    EXPECT_LE(textBottom, static_cast<float>(editor->getHeight() - border.getBottom() - 1));
    const juce::Image edited = uitest::Snapshot(*m_panel).getClippedImage(area);
    uitest::SavePng(edited, juce::String("SongNameEditor_") + GetParam());
    // The text's columns, inside the label's border.
    const int left = label.getBorderSize().getLeft(),
              right = area.getWidth() - label.getBorderSize().getRight();
    const std::string ink = InkRows(row, left, right);
    ASSERT_NE(ink, "none") << "no text drawn";
    const std::string editedInk = InkRows(edited, left, right);
    EXPECT_EQ(editedInk, ink);
    const std::string lastInkRow = editedInk.substr(editedInk.find('-') + 1);
    EXPECT_LT(std::stoi(lastInkRow), edited.getHeight() - border.getBottom() - 1)
        << "descenders reach the bottom edge";
    editor->setText({}, false);
    label.hideEditor(true);
}

INSTANTIATE_TEST_SUITE_P(Languages, CVXListBoxNameEditorTest, testing::ValuesIn(uitest::kInterfaceLanguages));

// A name copied from a Mac (カ and U+3099 for ガ) draws in its row as the
// same name typed does, with no gap between the kana and its sound mark; the
// song keeps the name as it was given. Saved as SongNameDecomposed.png.
TEST_F(CVXListBoxTest, ANameCopiedFromAMacDrawsComposed)
{
    AddSongs(1);
    const juce::String decomposed =
        juce::CharPointer_UTF8("\xe3\x82\xab\xe3\x82\x99\xe3\x83\xa9\xe3\x82\xb9 NFD");
    const juce::String composed = juce::CharPointer_UTF8("\xe3\x82\xac\xe3\x83\xa9\xe3\x82\xb9 NFD");
    m_host->GetSong(0)->setText(TrackInfo::kSongName, decomposed, true);
    ShowPanel();
    auto& label = Row(0).GetLabel(CVXListItem::kNameLabel);
    const auto drawn = [&]
    {
        juce::Image image(juce::Image::RGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        label.paintEntireComponent(g, false);
        return image;
    };
    const juce::Image fromMac = drawn();
    uitest::SavePng(fromMac, "SongNameDecomposed");
    EXPECT_EQ(m_host->GetSong(0)->getText(TrackInfo::kSongName), decomposed);
    m_host->GetSong(0)->setText(TrackInfo::kSongName, composed, true);
    ASSERT_EQ(label.getText(), composed);
    const juce::Image typed = drawn();
    EXPECT_TRUE(uitest::IsDrawn(typed));
    EXPECT_TRUE(uitest::SamePixels(fromMac, typed));
}

// Selecting every song, and the name editor of the last selected row.
TEST_F(CVXListBoxTest, SelectAllAndEditSongName)
{
    AddSongs(30);
    ShowPanel();
    m_panel->selectAllSongs();
    EXPECT_EQ(hosttest::RangesOf(m_host->GetSelection()), "0-29");
    EXPECT_EQ(m_panel->GetLabel(CVXLayerList::kGainLabel).getText(), "0.0");

    m_host->SetSelectedSongs(25, 1, true);
    m_panel->editSongName();
    juce::Component::SafePointer<LabelWithInlineEditor> name(&Row(25).GetLabel(CVXListItem::kNameLabel));
    EXPECT_TRUE(name->isBeingEdited());
    // A refresh of the rows closes the editor without a rename.
    name->getCurrentTextEditor()->setText("typed", false);
    List().updateContent();
    EXPECT_TRUE(name == nullptr || !name->isBeingEdited());
    EXPECT_EQ(m_host->GetSong(25)->getText(TrackInfo::kSongName), "s25");
    EXPECT_FALSE(m_commands->canUndo());
}
} // namespace
