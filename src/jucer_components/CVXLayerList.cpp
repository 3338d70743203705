/*
 * Shows the host's songs in a CVXListBox. Around it sit command buttons, repeat and play-mode
 * buttons, two fade-type toggles, and value labels for gain, balance and fade times. The list box
 * selection goes to the host, and UpdateTrackInfo shows each value the selected songs share, or
 * blank where they differ. Typing, vertical dragging on a label and toggle presses all end in
 * changeValue, which records one undo step per edit with a CVXActionChangeValue for each selected
 * row. Host notices that can come from other threads take a MessageManagerLock first. Only host
 * mode 0 enables the buttons and editing.
 */
#include "src/jucer_components/CVXLayerList.h"

#include "src/CVXLookAndFeel.h"
#include "src/Resource/CVXResourceManager.h"
#include "src/jucer_components/CVXListItem.h"
#include "src/songlist/Action/CVXActionChangeValue.h"
#include "src/songlist/Action/SelectionRetriever.h"
#include "src/songlist/CommandManager.h"

#include <algorithm>
#include <utility>

using Vextal::TrackInfo;

namespace
{
// One command button: position, number of frames in its image strip, image, and the command
// invoked on click.
struct ButtonParam
{
    int x, y, frames;
    Vextal::ImageIndex image;
    int command;
};
// The command buttons, by CVXLayerList::CommandButton: add songs, remove
// songs, combine, channel link, divide.
const ButtonParam sm_amButtonParam[CVXLayerList::kNumCommandButtons] = {
    {18, 11, 3, Vextal::kImageButtonAdd, 6},           {70, 11, 3, Vextal::kImageButtonRemove, 8},
    {126, 11, 3, Vextal::kImageButtonCombine, 13},     {230, 11, 3, Vextal::kImageButtonChLink, 14},
    {178, 11, 3, Vextal::kImageButtonDivideForVX, 12},
};

// A fade toggle's position, its count of image states, and its image.
struct ToggleParam
{
    int x, y, states;
    Vextal::ImageIndex image;
};
// Entry i becomes the toggle with id i, which OnZfcComponentButtonAction reads back.
const ToggleParam sm_amToggleButtonParam[2] = {
    {468, 100, 4, Vextal::kImageButtonFadeIn},
    {468, 125, 4, Vextal::kImageButtonFadeOut},
};

struct LabelParam
{
    int x, y, width, height;
    juce::Justification justification;
    const char* text;
    bool editable;
};
// The first kNumValueLabels entries are the editable value labels and share indices with
// kValueParam. The rest are unit labels.
const LabelParam sm_amLabelParam[CVXLayerList::kNumLabels] = {
    {467, 51, 44, 15, juce::Justification::centredRight, "", true},
    {467, 77, 62, 14, juce::Justification::centred, "", true},
    {489, 102, 32, 15, juce::Justification::centredRight, "", true},
    {489, 127, 32, 15, juce::Justification::centredRight, "", true},
    {507, 52, 24, 13, juce::Justification::centredLeft, "dB", false},
    {517, 102, 12, 15, juce::Justification::centredLeft, "s", false},
    {517, 127, 12, 15, juce::Justification::centredLeft, "s", false},
};
// What a value label edits: its control, the characters it takes, the step
// of one pixel of dragging and the name of its change.
struct ValueParam
{
    int controlId;
    const char* characters;
    float step;
    const char* target;
};
// The step is applied per pixel of vertical drag: 20 pixels on the gain label move it by 2.0.
const ValueParam kValueParam[CVXLayerList::kNumValueLabels] = {
    {TrackInfo::kGain, "+-0123456789.", 0.1f, "ChangeTarget_Gain"},
    {TrackInfo::kBalance, "lLcCrR+-0123456789", 0.01f, "ChangeTarget_Balance"},
    {TrackInfo::kFadeInTime, "0123456789.", 0.1f, "ChangeTarget_FadeInTime"},
    {TrackInfo::kFadeOutTime, "0123456789.", 0.1f, "ChangeTarget_FadeOutTime"},
};
// Bounds of m_valueContainer, which holds the editable labels.
const juce::Rectangle<int> kValueContainerBounds(0, 0, 529, 142);
// The column edges of the rows that the panel draws over the list.
const int kColumnSeparatorTop = 36;

// Names the undo transaction of a change; any control not listed falls to the DC-cut name.
const char* TargetOfControl(int controlId)
{
    switch (controlId)
    {
    case TrackInfo::kGain:
        return "ChangeTarget_Gain";
    case TrackInfo::kFadeInType:
        return "ChangeTarget_FadeInType";
    case TrackInfo::kFadeInTime:
        return "ChangeTarget_FadeInTime";
    case TrackInfo::kFadeOutType:
        return "ChangeTarget_FadeOutType";
    case TrackInfo::kFadeOutTime:
        return "ChangeTarget_FadeOutTime";
    case TrackInfo::kBalance:
        return "ChangeTarget_Balance";
    default:
        return "ChangeTarget_DcCut";
    }
}

void Beep()
{
    // Sounds when a value change is refused.
    juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();
}

// "[+-]digits" at the start of text; none without a digit.
std::optional<int> LeadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';
    if (!juce::CharacterFunctions::isDigit(*p))
        return std::nullopt;
    int64_t value = 0;
    while (juce::CharacterFunctions::isDigit(*p))
        value = std::min<int64_t>(value * 10 + (p.getAndAdvance() - '0'), 1000000000);
    return static_cast<int>(negative ? -value : value);
}
} // namespace

// ---------------------------------------------------------------------------
// Value texts

juce::String CVXLayerList::GainText(float gain)
{
    // A gain that shows as zero (-0.0 among them) shows without a sign.
    const juce::String text = juce::String::formatted("%.1f", static_cast<double>(gain));
    // For example, -0.04 formats as "-0.0" and is shown as "0.0".
    if (text == "0.0" || text == "-0.0")
        return "0.0";
    // Positive values gain an explicit "+", as in 3.0 → "+3.0"; negative ones keep the "-" from
    // formatting.
    return (gain > 0.0f ? "+" : "") + text;
}

juce::String CVXLayerList::BalanceText(float balance)
{
    if (balance == 0.0f)
        return "C";
    // The magnitude is rounded half up to a percentage: 0.25 → "R25", -0.5 → "L50".
    if (balance > 0.0f)
        return "R" + juce::String(static_cast<int>(balance * 100.0f + 0.5f));
    return "L" + juce::String(static_cast<int>(-balance * 100.0f + 0.5f));
}

juce::String CVXLayerList::TimeText(float seconds)
{
    return juce::String::formatted("%.1f", static_cast<double>(seconds));
}

std::optional<float> CVXLayerList::convertBalanceTextToFloat(const juce::String& text)
{
    const juce::String trimmed = text.trim();
    if (trimmed.equalsIgnoreCase("C"))
        return 0.0f;
    // "L" of either case becomes a minus and "r"/"R" are dropped. For example, "L30" → "-30" →
    // -0.3, and "R30" → "30" → 0.3.
    const juce::String signedText = trimmed.replace("L", "-", true).removeCharacters("rR");
    if (const auto percent = LeadingInteger(signedText))
        return static_cast<float>(*percent) * 0.01f;
    return std::nullopt;
}

std::optional<float> CVXLayerList::convertDecimalTextToFloat(const juce::String& text)
{
    const juce::String trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    // An optional sign, then an optional point, must be followed by a digit: ".5" and "-1" pass,
    // while "-", "." and "abc" give nothing.
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    if (!juce::CharacterFunctions::isDigit(*p))
        return std::nullopt;
    return static_cast<float>(trimmed.getDoubleValue());
}

int CVXLayerList::NextFadeType(int shownState)
{
    // Cycles 0 → 1 → 2 → 0; a mixed state starts again at 0.
    return shownState == kMixedFade ? 0 : (shownState + 1) % 3;
}

// ---------------------------------------------------------------------------
// Construction

CVXLayerList::CVXLayerList(CVXHost* host, Vextal::CommandManager& commands, Vextal::ViewClock clock)
    : m_host(*host), m_commands(commands), m_backTop(CVXResourceManager::Get(Vextal::kImageLayerListBackTop)),
      m_back(CVXResourceManager::Get(Vextal::kImageLayerListBack)),
      m_backBottom(CVXResourceManager::Get(Vextal::kImageLayerListBackBottom)),
      m_fadeInImage(CVXResourceManager::Get(Vextal::kImageButtonFadeIn)),
      m_fadeOutImage(CVXResourceManager::Get(Vextal::kImageButtonFadeOut))
{
    // The list box is built last, after the controls it sits among.
    BuildCommandButtons();
    BuildToggles();
    BuildLabels();
    BuildListBox(std::move(clock));
    // Width comes from the background image, or from the image table when the image failed to
    // load. Height is 1 until the component is resized.
    setSize(m_back.isValid() ? m_back.getWidth()
                             : Vextal::kImageTable[Vextal::kImageLayerListBack].GetWidth(),
            1);
    setWantsKeyboardFocus(true);
    // RefreshButtons below still disables it again outside mode 0.
    m_commandButtons[kAddButton]->setEnabled(true);
    {
        // The host's listener list changes only under its critical section; the destructor does
        // the same.
        const juce::ScopedLock sl(m_host.ObtainCriticalSection());
        m_host.AddListener(this);
    }
    m_host.addTrackInfoListener(this, -1);
    UpdateTrackInfo();
    RefreshButtons();
}

CVXLayerList::~CVXLayerList()
{
    m_host.removeTrackInfoListener(this);
    {
        const juce::ScopedLock sl(m_host.ObtainCriticalSection());
        m_host.RemoveListener(this);
    }
    // Undoes the listeners that BuildListBox and BuildLabels added.
    m_listBox->getVerticalScrollBar().removeComponentListener(this);
    for (auto& label : m_labels)
        label->removeMouseListener(this);
}

void CVXLayerList::BuildCommandButtons()
{
    for (int i = 0; i < kNumCommandButtons; ++i)
    {
        const ButtonParam& param = sm_amButtonParam[i];
        auto& button = m_commandButtons[static_cast<size_t>(i)];
        // Frame 0 normal and hover, 1 disabled, 2 pressed.
        button = std::make_unique<juce::SimpleImageButton>(
            "ListLayerButton", CVXResourceManager::Get(param.image), param.frames, 0, 2, 1, 0, 1.0f);
        button->setTopLeftPosition(param.x, param.y);
        const int command = param.command;
        // Each button runs its command synchronously through the command manager.
        button->onClick = [this, command] { m_commands.invokeDirectly(command, false); };
        // Disabled until RefreshButtons enables the buttons the host allows.
        button->setEnabled(false);
        addAndMakeVisible(*button);
    }
    m_repeatButton = std::make_unique<MatrixImageButton>(
        "RepeatButton", CVXResourceManager::Get(Vextal::kImageButtonRepeat), 2, 3, 1, 2);
    m_repeatButton->setTopLeftPosition(427, 11);
    // State 1 means repeat on, matching buttonClicked.
    m_repeatButton->setStateIndex(m_host.IsRepeat() ? 1 : 0);
    m_playModeButton = std::make_unique<MatrixImageButton>(
        "PlayModeButton", CVXResourceManager::Get(Vextal::kImageButtonPlayMode), 3, 3, 1, 2);
    m_playModeButton->setTopLeftPosition(479, 11);
    m_playModeButton->setStateIndex(m_host.GetPlayerMode());
    for (auto* button : {m_repeatButton.get(), m_playModeButton.get()})
    {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
}

void CVXLayerList::BuildToggles()
{
    juce::Image* images[2] = {&m_fadeInImage, &m_fadeOutImage};
    for (int i = 0; i < 2; ++i)
    {
        const ToggleParam& param = sm_amToggleButtonParam[i];
        auto& toggle = m_fadeToggles[static_cast<size_t>(i)];
        toggle = std::make_unique<CZfcCtrlButton>("Button");
        toggle->SetImage(images[i], param.states, false, true, 0, 0);
        toggle->setTopLeftPosition(param.x, param.y);
        toggle->SetActionTiming(CZfcCtrlButton::kActionOnPress);
        toggle->SetKind(0);
        // Ids 0 and 1 tell the two toggles apart in OnZfcComponentButtonAction.
        toggle->SetId(i);
        toggle->SetListener(this);
        toggle->setEnabled(false);
        addAndMakeVisible(*toggle);
    }
}

void CVXLayerList::BuildLabels()
{
    const CVXLookAndFeel* look = CZJESingleton<CVXLookAndFeel>::GetInstance();
    m_valueContainer.setBounds(kValueContainerBounds);
    // The container takes no clicks itself, but its labels do.
    m_valueContainer.setInterceptsMouseClicks(false, true);
    m_valueContainer.setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    addAndMakeVisible(m_valueContainer);
    for (int i = 0; i < kNumLabels; ++i)
    {
        const LabelParam& param = sm_amLabelParam[i];
        auto& label = m_labels[static_cast<size_t>(i)];
        label = std::make_unique<LabelWithInlineEditor>("Label", param.text, true);
        label->setBounds(param.x, param.y, param.width, param.height);
        label->setJustificationType(param.justification);
        // Three pixels either side, so that a value set flush right never
        // runs into its unit label, which begins four pixels inside it.
        label->setBorderSize({1, 3, 1, 3});
        if (look != nullptr)
            look->applyAsciiFontToLabel(*label);
        label->setColour(juce::Label::textColourId, juce::Colours::black);
        label->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
        label->setColour(juce::TextEditor::highlightColourId, juce::Colour(0x400111EE));
        label->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        label->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
        if (param.editable)
        {
            // Opens on double click; losing focus discards the edit, so only Return applies a
            // value.
            label->setEditable(false, true, true);
            // Valid only because the editable labels are the first kNumValueLabels entries.
            label->setInputRestrictions(0, kValueParam[i].characters,
                                        LabelWithInlineEditor::kInputMethodDisabled);
            label->setEditorListener(this);
            label->addMouseListener(this, false);
            m_valueContainer.addAndMakeVisible(*label);
        }
        else
        {
            // A unit is the end of its value's box: the box drags and opens
            // its editor from there too.
            label->addMouseListener(this, false);
            addAndMakeVisible(*label);
        }
    }
    // The plain and bold fonts come from the label heights after the look-and-feel font is
    // applied; SetGainText switches between them.
    const float height = GetLabel(kGainLabel).getFont().getHeight();
    const float unitHeight = GetLabel(kGainUnitLabel).getFont().getHeight();
    m_gainFont = look != nullptr ? look->getAsciiFont(height) : juce::Font(height);
    m_gainFontBold =
        look != nullptr ? look->getAsciiFont(height, juce::Font::bold) : juce::Font(height).boldened();
    m_unitFont = look != nullptr ? look->getAsciiFont(unitHeight) : juce::Font(unitHeight);
    m_unitFontBold = look != nullptr ? look->getAsciiFont(unitHeight, juce::Font::bold)
                                     : juce::Font(unitHeight).boldened();
}

void CVXLayerList::BuildListBox(Vextal::ViewClock clock)
{
    m_listBox = std::make_unique<CVXListBox>(&m_host, m_commands, "ListBox", 3, 0, std::move(clock));
    m_listBox->setMultipleSelectionEnabled(true);
    m_listBox->SetListener(this);
    m_listBox->setBounds(kListX, kListY, kListWidth, kListHeight);
    m_listBox->getVerticalScrollBar().setAutoHide(false);
    // componentVisibilityChanged uses this to keep the scroll bar shown.
    m_listBox->getVerticalScrollBar().addComponentListener(this);
    addAndMakeVisible(*m_listBox);
    m_listBox->updateContent();
}

// ---------------------------------------------------------------------------
// Commands of the main content

void CVXLayerList::selectAllSongs()
{
    const int rows = m_listBox->getNumRows();
    // With no rows nothing is selected.
    if (rows > 0)
        m_listBox->selectRangeOfRows(0, rows - 1, true);
}

void CVXLayerList::editSongName()
{
    m_listBox->editSongName();
}

// ---------------------------------------------------------------------------
// Showing the selection

Vextal::TrackInfo* CVXLayerList::FirstSelectedSong() const
{
    // getSelectedRow(0) gives -1 when nothing is selected, and that yields nullptr here.
    const int first = m_listBox->getSelectedRow(0);
    return first >= 0 ? m_host.GetSong(first) : nullptr;
}

void CVXLayerList::ClearValues()
{
    for (int i = 0; i < kNumValueLabels; ++i)
    {
        GetLabel(i).setText({}, juce::dontSendNotification);
        GetLabel(i).setEnabled(false);
    }
    for (auto& toggle : m_fadeToggles)
        toggle->setEnabled(false);
    // Undoes any bold unit left by a highlighted gain.
    GetLabel(kGainUnitLabel).setFont(m_unitFont);
}

void CVXLayerList::UpdateTrackInfo()
{
    const juce::SparseSet<int> rows = m_listBox->getSelectedRows();
    TrackInfo* first = FirstSelectedSong();
    if (rows.isEmpty() || first == nullptr)
    {
        ClearValues();
        return;
    }
    const float gain = first->getControlFloat(TrackInfo::kGain);
    const float normalizedGain = first->getNormalizedGain();
    const int fadeInType = first->getControlInt(TrackInfo::kFadeInType);
    const int fadeOutType = first->getControlInt(TrackInfo::kFadeOutType);
    const float fadeInTime = first->getControlFloat(TrackInfo::kFadeInTime);
    const float fadeOutTime = first->getControlFloat(TrackInfo::kFadeOutTime);
    const float balance = first->getControlFloat(TrackInfo::kBalance);
    // Flags in order: gain, normalized gain, fade-in type, fade-out type, fade-in time, fade-out
    // time, balance. Each stays true only while every selected song matches the first.
    bool same[7] = {true, true, true, true, true, true, true};
    // Stereo needs every selected song to have two channels; normalized needs only one song.
    bool stereo = first->getNumChannels() == 2;
    bool normalized = first->isNormalize();
    for (int r = 0; r < rows.getNumRanges(); ++r)
    {
        const auto range = rows.getRange(r);
        // Range ends are exclusive.
        for (int row = range.getStart(); row < range.getEnd(); ++row)
        {
            const TrackInfo* song = m_host.GetSong(row);
            if (song == nullptr || song == first)
                continue;
            same[0] = same[0] && song->getControlFloat(TrackInfo::kGain) == gain;
            same[1] = same[1] && song->getNormalizedGain() == normalizedGain;
            same[2] = same[2] && song->getControlInt(TrackInfo::kFadeInType) == fadeInType;
            same[3] = same[3] && song->getControlInt(TrackInfo::kFadeOutType) == fadeOutType;
            same[4] = same[4] && song->getControlFloat(TrackInfo::kFadeInTime) == fadeInTime;
            same[5] = same[5] && song->getControlFloat(TrackInfo::kFadeOutTime) == fadeOutTime;
            same[6] = same[6] && song->getControlFloat(TrackInfo::kBalance) == balance;
            stereo = stereo && song->getNumChannels() == 2;
            normalized = normalized || song->isNormalize();
        }
    }
    for (int i : {kGainLabel, kFadeInTimeLabel, kFadeOutTimeLabel})
        GetLabel(i).setEnabled(true);
    for (auto& toggle : m_fadeToggles)
        toggle->setEnabled(true);
    // Balance can be edited only when every selected song is stereo.
    GetLabel(kBalanceLabel).setEnabled(stereo);

    // Mode 0 shows the raw gain. Other modes show the normalized gain, in the highlight look when
    // any selected song is normalized.
    if (m_host.GetMode() == 0)
    {
        if (same[0])
            SetGainText(gain, false);
        else
            GetLabel(kGainLabel).setText({}, juce::dontSendNotification);
    }
    else if (same[1])
    {
        SetGainText(normalizedGain, normalized);
    }
    else
    {
        // Differing normalized gains: no value, in the plain look.
        SetGainText(0.0f, false);
        GetLabel(kGainLabel).setText({}, juce::dontSendNotification);
    }
    // Differing fade types show the kMixedFade state, which NextFadeType turns into 0.
    m_fadeToggles[kFadeInToggle]->SetState(same[2] ? fadeInType : kMixedFade, false, false);
    m_fadeToggles[kFadeOutToggle]->SetState(same[3] ? fadeOutType : kMixedFade, false, false);
    GetLabel(kFadeInTimeLabel)
        .setText(same[4] ? TimeText(fadeInTime) : juce::String(), juce::dontSendNotification);
    GetLabel(kFadeOutTimeLabel)
        .setText(same[5] ? TimeText(fadeOutTime) : juce::String(), juce::dontSendNotification);
    if (same[6])
        SetBalanceText(balance);
    else
        GetLabel(kBalanceLabel).setText({}, juce::dontSendNotification);
}

void CVXLayerList::SetGainText(float gain, bool highlight)
{
    // The value and its unit always change colour and weight together.
    const juce::Colour colour = highlight ? juce::Colour(kHighlightColour) : juce::Colours::black;
    auto& value = GetLabel(kGainLabel);
    auto& unit = GetLabel(kGainUnitLabel);
    value.setText(GainText(gain), juce::dontSendNotification);
    value.setColour(juce::Label::textColourId, colour);
    unit.setColour(juce::Label::textColourId, colour);
    value.setFont(highlight ? m_gainFontBold : m_gainFont);
    unit.setFont(highlight ? m_unitFontBold : m_unitFont);
}

void CVXLayerList::SetBalanceText(float balance)
{
    GetLabel(kBalanceLabel).setText(BalanceText(balance), juce::dontSendNotification);
}

void CVXLayerList::RefreshButtons()
{
    // Outside mode 0 every command button is disabled, the divide button included.
    if (m_host.GetMode() != 0)
    {
        for (auto& button : m_commandButtons)
            button->setEnabled(false);
        return;
    }
    // The divide button is left alone here; OnVXHostDividabilityChanged sets it.
    m_commandButtons[kAddButton]->setEnabled(true);
    m_commandButtons[kRemoveButton]->setEnabled(m_listBox->getNumSelectedRows() > 0);
    m_commandButtons[kCombineButton]->setEnabled(m_host.CanCombine());
    m_commandButtons[kChannelLinkButton]->setEnabled(m_host.CanLink());
}

// ---------------------------------------------------------------------------
// Edits

void CVXLayerList::changeValue(int controlId, float value, bool undoable)
{
    const juce::SparseSet<int> rows = m_listBox->getSelectedRows();
    if (rows.isEmpty())
        return;
    // An undoable change first opens a named transaction with a SelectionRetriever, and each row's
    // action then joins it, so the whole selection undoes as one step.
    if (undoable)
        m_commands.stackActionInUndoList(
            std::make_unique<Vextal::SelectionRetriever>(m_host, false), true,
            Vextal::CommandManager::transactionName("Action_Change", TargetOfControl(controlId)));
    for (int r = 0; r < rows.getNumRanges(); ++r)
    {
        const auto range = rows.getRange(r);
        for (int row = range.getStart(); row < range.getEnd(); ++row)
        {
            auto action = std::make_unique<CVXActionChangeValue>(&m_host);
            action->SetValue(row, controlId, value);
            const bool done =
                undoable ? m_commands.stackActionInUndoList(std::move(action), false, {}) : action->perform();
            if (!done)
                Beep();
        }
    }
}

void CVXLayerList::changeValue(int controlId, int value)
{
    // Used by the fade toggles, so it is always undoable.
    changeValue(controlId, static_cast<float>(value), true);
}

void CVXLayerList::OnLabelEditorReturnKeyPressed(LabelWithInlineEditor& label)
{
    for (int i = 0; i < kNumValueLabels; ++i)
    {
        if (&label != &GetLabel(i))
            continue;
        const juce::String text = label.getText();
        const auto value =
            i == kBalanceLabel ? convertBalanceTextToFloat(text) : convertDecimalTextToFloat(text);
        // A text that holds no value changes nothing. Either way the field
        // shows the songs' values again: a value that rounds to the one the
        // songs have changes none of them, and no notice of a change would
        // replace the typed text.
        if (value)
            changeValue(kValueParam[i].controlId, *value, true);
        UpdateTrackInfo();
        return;
    }
}

int CVXLayerList::ValueLabelOf(const juce::MouseEvent& e) const
{
    for (int i = 0; i < kNumLabels; ++i)
    {
        if (e.eventComponent != m_labels[static_cast<size_t>(i)].get())
            continue;
        switch (i)
        {
        // A unit label stands for its value's label, so clicks and drags on either edit the same
        // value; balance has no unit.
        case kGainUnitLabel:
            return kGainLabel;
        case kFadeInUnitLabel:
            return kFadeInTimeLabel;
        case kFadeOutUnitLabel:
            return kFadeOutTimeLabel;
        default:
            return i;
        }
    }
    return -1;
}

float CVXLayerList::CurrentValue(int labelIndex) const
{
    const juce::String text = m_labels[static_cast<size_t>(labelIndex)]->getText();
    const auto value =
        labelIndex == kBalanceLabel ? convertBalanceTextToFloat(text) : convertDecimalTextToFloat(text);
    // A blank label (mixed values) or unreadable text counts as 0.
    return value.value_or(0.0f);
}

void CVXLayerList::mouseDown(const juce::MouseEvent& e)
{
    const int i = ValueLabelOf(e);
    // Right clicks neither start nor stop a drag.
    if (i < 0 || e.mods.isRightButtonDown())
        return;
    // The drag works from the value shown at press time, not from each song's own value.
    m_dragStart[static_cast<size_t>(i)] = CurrentValue(i);
    m_dragging[static_cast<size_t>(i)] = false;
}

void CVXLayerList::mouseDrag(const juce::MouseEvent& e)
{
    const int i = ValueLabelOf(e);
    if (i < 0 || e.mods.isRightButtonDown() || !m_listBox->isEnabled() || !GetLabel(i).isEnabled())
        return;
    auto& dragging = m_dragging[static_cast<size_t>(i)];
    const int distance = e.getDistanceFromDragStartY();
    // The first change waits for actual movement, so a plain click changes nothing.
    if (distance == 0 && !dragging)
        return;
    // Y grows downwards, so dragging up raises the value. For example, a gain of 1.0 dragged 15
    // pixels up gives 1.0 + 15 × 0.1 = 2.5.
    const float value =
        m_dragStart[static_cast<size_t>(i)] - static_cast<float>(distance) * kValueParam[i].step;
    // Only the first step of a drag is undoable; later steps extend it without new undo entries.
    changeValue(kValueParam[i].controlId, value, !dragging);
    dragging = true;
}

void CVXLayerList::mouseDoubleClick(const juce::MouseEvent& e)
{
    // The value label opens its own editor; its unit's end of the box opens
    // the same one, so that what is typed next never goes to the list.
    const int i = ValueLabelOf(e);
    if (i >= 0 && e.eventComponent != &GetLabel(i) && GetLabel(i).isEnabled() && !e.mods.isPopupMenu())
        GetLabel(i).showEditor();
}

void CVXLayerList::mouseUp(const juce::MouseEvent& e)
{
    const int i = ValueLabelOf(e);
    if (i >= 0 && !e.mods.isRightButtonDown())
        m_dragging[static_cast<size_t>(i)] = false;
}

bool CVXLayerList::IsDragging() const
{
    // currentSongCanBeChanged uses this to hold the current song still while a value is being
    // dragged.
    return std::any_of(m_dragging.begin(), m_dragging.end(), [](bool d) { return d; });
}

void CVXLayerList::OnZfcComponentButtonAction(CZfcComponent* component)
{
    // Only the fade toggles, of kind 0, are handled.
    if (component == nullptr || component->GetKind() != 0)
        return;
    const int which = component->GetId();
    if (which != kFadeInToggle && which != kFadeOutToggle)
        return;
    // The next type is taken from the state the toggle shows, which may be kMixedFade.
    const int type = NextFadeType(m_fadeToggles[static_cast<size_t>(which)]->GetState());
    changeValue(which == kFadeInToggle ? TrackInfo::kFadeInType : TrackInfo::kFadeOutType, type);
}

void CVXLayerList::buttonClicked(juce::Button* button)
{
    if (button == m_repeatButton.get())
    {
        // The button flips its own state, and the host then takes the state index: for repeat, 1
        // means on.
        m_repeatButton->toggleState();
        m_host.setRepeat(m_repeatButton->getStateIndex() == 1);
    }
    else if (button == m_playModeButton.get())
    {
        m_playModeButton->toggleState();
        m_host.setPlayerMode(m_playModeButton->getStateIndex());
    }
}

// ---------------------------------------------------------------------------
// Notices

void CVXLayerList::OnZfcComponentListBoxSelectedRowsChanged(CZfcComponent*, int)
{
    // Waits for the message thread unless this thread is told to exit, in which case the lock
    // fails and the notice is dropped.
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    m_host.SetSelectedSongs(m_listBox->getSelectedRows(), false);
    // Must follow the host update so the values and buttons match the new selection.
    UpdateTrackInfo();
    RefreshButtons();
}

void CVXLayerList::OnVXHostNumTracksChanged(CVXHost*, int)
{
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    m_listBox->updateContent();
}

void CVXLayerList::OnVXHostSelectedSongsChanged(CVXHost*, const juce::SparseSet<int>& selection, bool scroll)
{
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    m_listBox->setSelectedRows(selection);
    if (scroll && !selection.isEmpty())
        m_listBox->scrollToEnsureRowIsOnscreen(selection.getRange(selection.getNumRanges() - 1).getEnd() - 1);
}

void CVXLayerList::ShowCurrentSong(int index)
{
    // An index out of range leaves the selection, but the list and values are still refreshed.
    if (index >= 0 && index < m_listBox->getNumRows())
        m_listBox->selectRow(index);
    m_listBox->updateContent();
    UpdateTrackInfo();
}

void CVXLayerList::OnVXHostCurPlayTrackChanged(CVXHost*, int index)
{
    if (m_host.GetMode() == 0)
    {
        ShowCurrentSong(index);
        return;
    }
    // Outside mode 0 the update is posted to the message thread; the SafePointer skips it if this
    // panel has been deleted by then.
    juce::Component::SafePointer<CVXLayerList> self(this);
    juce::MessageManager::callAsync(
        [self, index]
        {
            if (self != nullptr)
                self->ShowCurrentSong(index);
        });
}

void CVXLayerList::OnVXHostPlayerStatusChanged(CVXHost*, int)
{
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    m_listBox->repaint();
}

void CVXLayerList::OnVXHostModeChanged(CVXHost*, int mode)
{
    // Outside mode 0 toggles, labels and rows take no clicks, and the buttons are disabled.
    const bool normal = mode == 0;
    for (auto& toggle : m_fadeToggles)
        toggle->setInterceptsMouseClicks(normal, normal);
    for (auto& label : m_labels)
        label->setInterceptsMouseClicks(normal, normal);
    // The scroll bar still scrolls; the rows take no clicks.
    m_listBox->getViewport()->getViewedComponent()->setInterceptsMouseClicks(normal, normal);
    m_listBox->updateContent();
    RefreshButtons();
    m_repeatButton->setEnabled(normal);
    m_playModeButton->setEnabled(normal);
}

void CVXLayerList::OnVXHostDividabilityChanged(CVXHost*, bool canDivide)
{
    // Dividing is allowed only in mode 0.
    m_commandButtons[kDivideButton]->setEnabled(canDivide && m_host.GetMode() == 0);
}

bool CVXLayerList::currentSongCanBeChanged(CVXHost*)
{
    return !IsDragging();
}

void CVXLayerList::OnVXHostFromToPlayStatusChanged(CVXHost*, int)
{
    // The divide button is re-checked on these play-status changes and on each host timer tick.
    OnVXHostDividabilityChanged(&m_host, m_host.canDivide());
}

void CVXLayerList::OnVXHostTimerCallback(CVXHost*)
{
    OnVXHostDividabilityChanged(&m_host, m_host.canDivide());
}

void CVXLayerList::songControlChanged(TrackInfo* song, int controlId)
{
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;
    // Only the first selected song drives the labels; a change to any other selected song does not
    // update them.
    if (song == nullptr || song != FirstSelectedSong())
        return;
    switch (controlId)
    {
    case TrackInfo::kGain:
        // Always drawn in the plain look, whatever the mode.
        SetGainText(song->getControlFloat(TrackInfo::kGain), false);
        break;
    case TrackInfo::kFadeInType:
        m_fadeToggles[kFadeInToggle]->SetState(song->getControlInt(controlId), false, false);
        break;
    case TrackInfo::kFadeOutType:
        m_fadeToggles[kFadeOutToggle]->SetState(song->getControlInt(controlId), false, false);
        break;
    case TrackInfo::kFadeInTime:
        GetLabel(kFadeInTimeLabel)
            .setText(TimeText(song->getControlFloat(controlId)), juce::dontSendNotification);
        break;
    case TrackInfo::kFadeOutTime:
        GetLabel(kFadeOutTimeLabel)
            .setText(TimeText(song->getControlFloat(controlId)), juce::dontSendNotification);
        break;
    case TrackInfo::kBalance:
        SetBalanceText(song->getControlFloat(controlId));
        break;
    default:
        break;
    }
}

void CVXLayerList::componentVisibilityChanged(juce::Component& component)
{
    // Forces the list's scroll bar to stay visible.
    if (&component == &m_listBox->getVerticalScrollBar() && !component.isVisible())
        component.setVisible(true);
}

// ---------------------------------------------------------------------------
// Drawing and layout

void CVXLayerList::paint(juce::Graphics& g)
{
    const int bottomHeight = m_backBottom.getHeight();
    if (m_backTop.isValid())
        g.drawImageAt(m_backTop, 0, 0);
    // The tiled middle runs from the top image down to the bottom image, and is skipped when the
    // two would meet or overlap.
    const int top = m_backTop.getHeight();
    if (m_back.isValid() && getHeight() - bottomHeight > top)
    {
        // The one-pixel row repeated down the middle.
        g.setTiledImageFill(m_back, 0, 0, 1.0f);
        g.fillRect(0, top, m_back.getWidth(), getHeight() - bottomHeight - top);
    }
    if (m_backBottom.isValid())
        g.drawImageAt(m_backBottom, 0, getHeight() - bottomHeight);
}

void CVXLayerList::paintOverChildren(juce::Graphics& g)
{
    // Column lines run from kColumnSeparatorTop to the list's bottom, at each right edge of the
    // item columns; a black rule sits one pixel above the list.
    const juce::Rectangle<int> list = m_listBox->getBounds();
    g.setColour(juce::Colour(kColumnColour));
    for (const int edge : CVXListItem::kColumnRightEdges)
    {
        const float x = static_cast<float>(list.getX() + edge);
        g.drawLine(x, static_cast<float>(kColumnSeparatorTop), x, static_cast<float>(list.getBottom()));
    }
    g.setColour(juce::Colours::black);
    g.drawLine(static_cast<float>(list.getX() - 1), static_cast<float>(list.getY() - 1),
               static_cast<float>(list.getRight() + 1), static_cast<float>(list.getY() - 1));
}

bool CVXLayerList::keyPressed(const juce::KeyPress& key)
{
    // Keys go to the list box, so the panel's focus still drives the list.
    return m_listBox->keyPressed(key);
}

void CVXLayerList::resized()
{
    const int bottomHeight = m_backBottom.isValid() ? m_backBottom.getHeight() : 0;
    // The list fills the height between kListY and the bottom image, never less than 0.
    m_listBox->setBounds(kListX, kListY, kListWidth, juce::jmax(0, getHeight() - kListY - bottomHeight));
    m_listBox->updateContent();
}
