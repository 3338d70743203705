/*
 * Gives the preferences sheet a tab with two rows: a temporary-folder chooser and a Reset button.
 * The chooser is bound to the temporary-directory value of a common export parameter set that the
 * tab keeps. The owner calls initialize to load the stored values into that set and the chooser,
 * and ok to write the folder and its recent-folder history back. Reset acts at once, without
 * waiting for ok: it stores a zero drive count.
 */
#include "src/jucer_components/OthersPreferenceTab.h"
#include "src/Output/ExportParameter/ExportParameterComponentBinder.h"

#include "library/vextal_juce/CZJEResource.h"
#include "src/CVXLookAndFeel.h"
#include "src/songlist/CVXPreferences.h"

namespace Vextal
{
namespace
{
constexpr float kOthersCaptionFontHeight = 15.0f;

void SetupOthersCaption(juce::Label& label, const char* key)
{
    label.setText(CZJEResource::GetText(key), juce::dontSendNotification);
    label.setFont(juce::Font(kOthersCaptionFontHeight, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    if (const CVXLookAndFeel* look = CZJESingleton<CVXLookAndFeel>::GetInstance())
        look->applyLocalUIFontToLabel(label);
}
} // namespace

OthersPreferenceTab::OthersPreferenceTab()
    : m_folder("TempFolder", juce::File(), true, true, false, {}, {}, {}),
      m_folderLook(&m_folder, CVXLookAndFeel::kFontLocalText)
{
    SetupOthersCaption(m_folderCaption, "Pref_TempFolder");
    SetupOthersCaption(m_resetCaption, "Pref_ResetWarnings");
    m_folder.setLookAndFeel(&m_folderLook);
    m_reset.setButtonText(CZJEResource::GetText("Button_Reset"));
    m_reset.addListener(this);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&m_folderCaption, &m_folder, &m_resetCaption, &m_reset})
        addAndMakeVisible(c);
    bindComponent(m_parameter, CommonExportParameter::kTempDirectory, &m_folder);
    setSize(kWidth, kHeight);
}

OthersPreferenceTab::~OthersPreferenceTab()
{
    // The chooser is unbound before it is destroyed, so the parameter set no longer refers to it.
    m_parameter.unbindComponent(&m_folder);
    // m_folderLook is built after m_folder, so it is destroyed before it; the chooser must stop
    // using that look first.
    m_folder.setLookAndFeel(nullptr);
}

void OthersPreferenceTab::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void OthersPreferenceTab::resized()
{
    m_folderCaption.setBounds(8, 8, 272, 24);
    m_folder.setBounds(8, 32, 272, 24);
    m_resetCaption.setBounds(8, 64, 272, 24);
    // The button ends at x = 184 + 96 = 280, the same right edge as the 8 + 272 column above it.
    m_reset.setBounds(184, 88, 96, 24);
}

void OthersPreferenceTab::initialize()
{
    // A folder the user changed without storing it must not survive as the
    // shown value when nothing is stored: start from the defaults.
    m_parameter.copyValue(CommonExportParameter([] { return false; }));
    // Stored values overwrite the defaults; values never stored stay at their defaults.
    m_parameter.readPreferences();
    m_parameter.updateBoundComponent(CommonExportParameter::kTempDirectory);
    // The chooser's drop-down list comes from the stored history, not from an earlier opening.
    m_folder.setRecentlyUsedFilenames(m_parameter.tempDirectoryHistory);
}

void OthersPreferenceTab::ok()
{
    // The history is taken back from the chooser, which adds each folder the user picks.
    m_parameter.tempDirectoryHistory = m_folder.getRecentlyUsedFilenames();
    m_parameter.writePreferences();
}

void OthersPreferenceTab::clearDrivesWhichHidesWarnings()
{
    CVXPreferences* store = CZfcSingleton<CVXPreferences>::GetInstance();
    // With no preferences store, or one that is not open, Reset does nothing and reports nothing.
    if (store == nullptr || !store->IsOpen())
        return;
    store->WriteInteger(kNumDrivesHidingWarningsKey, 0);
    // Flushes the zero at once, because Reset does not wait for the tab's ok.
    store->Synchronize();
}

void OthersPreferenceTab::buttonClicked(juce::Button* button)
{
    if (button == &m_reset)
        clearDrivesWhichHidesWarnings();
}
} // namespace Vextal
