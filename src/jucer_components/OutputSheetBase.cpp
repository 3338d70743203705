/*
 * Builds the controls that the export and disc-burn sheets share: the songs' caption and combo
 * box, Cancel, and the option group with its table and Edit button. The constructor binds the
 * combo box to the common set's source and registers the sheet as a listener of both the common
 * set and the sheet's own set. The destructor undoes both in reverse. The helpers lay rows out
 * from a left margin, the layout's choiceLeft and the fixed sheet width, so every subclass row
 * lines up with the songs' row.
 */
#include "src/jucer_components/OutputSheetBase.h"

#include "library/vextal_juce/CZJEText.h"
#include "src/CVXLookAndFeel.h"
#include "src/ComboBoxLookAndFeel.h"
#include "src/Output/ExportParameter/ExportParameterComponentBinder.h"
#include "src/Output/ExportParameter/ExportParameterDisplay.h"
#include "src/songlist/CVXHost.h"

namespace Vextal
{
namespace
{
constexpr float kCaptionFontHeight = 15.0f;
constexpr int kOptionRowHeight = 16;
// The sheets' left and right margins, the gap between a caption and its
// choice box, and the height of a row.
constexpr int kMargin = 16;
constexpr int kCaptionGap = 4;
constexpr int kRowHeight = 24;

using CZJEText::Text;

// Whether the host (the application's when null) has selected songs, asked
// each time the function is called.
std::function<bool()> HasSelectedSongs(CVXHost* host)
{
    // The host is asked on every call, so a change of selection shows the next time the source's
    // choices are built. A null host means the application's host is looked up at that moment.
    return [host]
    {
        const CVXHost* h = host != nullptr ? host : CVXHost::GetInstance();
        // If no host exists, there are no selected songs.
        return h != nullptr && !h->GetSelection().isEmpty();
    };
}
} // namespace

OutputSheetBase::OutputSheetBase(const juce::String& cancelPropertyName, CVXHost* host,
                                 std::unique_ptr<ExportParameter> own, const Layout& layout)
    : m_cancelPropertyName(cancelPropertyName), m_host(host), m_common(HasSelectedSongs(host)),
      m_own(std::move(own)), m_choiceLeft(layout.choiceLeft), m_sourceCaption("Export_Source", "Songs"),
      m_source("Source"), m_cancel("Cancel"), m_optionGroup("Option", "Option"),
      m_optionTable(std::make_unique<ExportParameterDisplay>(kOptionRowHeight, layout.optionCaptionWidth,
                                                             layout.optionValueWidth, 0)),
      m_edit("Edit")
{
    // The look must exist before setUpChoiceRow, which hands it to the combo box.
    m_comboLook = std::make_unique<ComboBoxLookAndFeel>(&m_source, CVXLookAndFeel::kFontLocalUI);

    // Example: with choiceLeft 120, the caption spans x = 16 with width 120 - 4 - 16 = 100, and
    // the box spans x = 120 with width 360 - 16 - 120 = 224.
    setUpChoiceRow(m_sourceCaption, m_source, 16);
    m_cancel.setBounds(layout.cancel);
    m_optionGroup.setBounds(layout.optionGroup);
    addAndMakeVisible(m_optionGroup);
    m_optionTable->setBounds(layout.optionTable);
    addAndMakeVisible(*m_optionTable);
    m_edit.setBounds(layout.edit);
    for (juce::Button* b : {&m_cancel, &m_edit})
    {
        b->addListener(this);
        addAndMakeVisible(b);
    }

    m_sourceCaption.setText(Text("Export_Source"), juce::dontSendNotification);
    m_cancel.setButtonText(Text("Button_Cancel"));
    m_optionGroup.setText(Text("Export_Option"));
    m_edit.setButtonText(Text("Export_Edit"));

    bindComponent(m_common, CommonExportParameter::kSource, &m_source);
    // The cast gives the initializer list one element type for the member set and the owned
    // pointer.
    for (ExportParameter* set : {static_cast<ExportParameter*>(&m_common), m_own.get()})
    {
        // The listener list of each set changes only under that set's own lock.
        const juce::ScopedLock lock(set->ObtainCriticalSection());
        set->AddListener(this);
    }
    setSize(kWidth, layout.height);
}

OutputSheetBase::~OutputSheetBase()
{
    // Listening stops first, so no notice reaches a sheet whose controls are being torn down.
    for (ExportParameter* set : {static_cast<ExportParameter*>(&m_common), m_own.get()})
    {
        const juce::ScopedLock lock(set->ObtainCriticalSection());
        set->RemoveListener(this);
    }
    m_optionTable.reset();
    m_common.unbindComponent(&m_source);
    m_source.setLookAndFeel(nullptr);
}

void OutputSheetBase::setUpCaption(juce::Label& label, juce::Rectangle<int> bounds)
{
    label.setFont(juce::Font(kCaptionFontHeight, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    if (const CVXLookAndFeel* look = CVXLookAndFeel::GetInstance())
        look->applyLocalUIFontToLabel(label);
    label.setBounds(bounds);
    addAndMakeVisible(label);
}

void OutputSheetBase::setUpChoiceBox(juce::ComboBox& box, juce::Rectangle<int> bounds)
{
    box.setEditableText(false);
    box.setJustificationType(juce::Justification::centredLeft);
    // An empty string, so a box with no choice shows blank.
    box.setTextWhenNothingSelected(juce::String());
    box.setTextWhenNoChoicesAvailable("(no choices)");
    box.setLookAndFeel(m_comboLook.get());
    box.addListener(this);
    box.setBounds(bounds);
    addAndMakeVisible(box);
}

void OutputSheetBase::setUpChoiceRow(juce::Label& caption, juce::ComboBox& box, int y)
{
    setUpCaption(caption, {kMargin, y, m_choiceLeft - kCaptionGap - kMargin, kRowHeight});
    setUpChoiceBox(box, choiceColumn(y, kRowHeight));
}

juce::Rectangle<int> OutputSheetBase::choiceColumn(int y, int height) const
{
    // The width runs from choiceLeft to the right margin: kWidth - kMargin - choiceLeft.
    return {m_choiceLeft, y, kWidth - kMargin - m_choiceLeft, height};
}

void OutputSheetBase::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

// Every control gets fixed bounds in the constructor or from the subclass, so there is nothing to
// do on resize.
void OutputSheetBase::resized() {}

void OutputSheetBase::comboBoxChanged(juce::ComboBox*) {}

void OutputSheetBase::resetCommonParameter()
{
    // A fresh default set, with its own selection query, replaces every value of the common set in
    // place. The binding to the source box stays.
    m_common.copyValue(CommonExportParameter(HasSelectedSongs(m_host)));
}

void OutputSheetBase::setCancelled(bool cancelled)
{
    // The owner reads this component property after the sheet closes to learn how it ended.
    getProperties().set(m_cancelPropertyName, cancelled);
}
} // namespace Vextal
