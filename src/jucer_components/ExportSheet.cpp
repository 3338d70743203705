/*
 * Builds the export sheet on OutputSheetBase. The constructor lays out the destination chooser and
 * five choice rows, binds each control to a field of the sheet's FileExportParameter, and fills
 * the base's option table from the common set. Each opening resets both sets to defaults, rereads
 * the preferences and installs the OK and Cancel shortcuts; closing removes the shortcuts.
 * Parameter notices come back through exportParameterChanged and
 * exportBoundComponentChangedInternally. These re-hide unused option rows, swap the bit-depth and
 * bit-rate rows, and flash controls the parameters changed. OK builds a session with makeSession
 * and hands it to the export manager; preferences are written only after the manager accepts it.
 */
#include "src/jucer_components/ExportSheet.h"
#include "src/Output/ExportParameter/ExportParameterComponentBinder.h"

#include "library/vextal_juce/CZJEText.h"
#include "src/CVXLookAndFeel.h"
#include "src/ComboBoxLookAndFeel.h"
#include "src/Output/ExportParameter/ExportParameterDialog.h"
#include "src/Output/ExportParameter/ExportParameterDisplay.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/Output/ExportManager.h"
#include "src/songlist/Output/FileExportSession.h"

namespace Vextal
{
namespace
{
// Parsed with KeyPress::createFromDescription on each opening.
constexpr const char* kOkShortcut = "ctrl + shift + E";

using CZJEText::Text;

// The base places Cancel, the option group and table and the Edit button from these rectangles,
// and the choice boxes start at x 168. OK is placed at y 248, level with Cancel.
const OutputSheetBase::Layout kExportSheetLayout = {
    ExportSheet::kHeight,
    /* cancel */ {48, 248, 96, 24},
    /* optionGroup */ {16, 288, 328, 104},
    /* optionTable */ {32, 312, 296, 48},
    /* optionCaptionWidth */ 120,
    /* optionValueWidth */ 176,
    /* edit */ {280, 360, 54, 24},
    /* choiceLeft */ 168,
};
} // namespace

// m_file refers to the set handed to the base. The cast holds because this constructor passes a
// FileExportParameter there.
ExportSheet::ExportSheet(const juce::String& cancelPropertyName, CVXHost* host, CommandManager* commands)
    : OutputSheetBase(cancelPropertyName, host, std::make_unique<FileExportParameter>(), kExportSheetLayout),
      m_commands(commands), m_file(static_cast<FileExportParameter&>(getOwnParameter())),
      m_destinationCaption("Export_Destination", "Destination"),
      m_destination("Destination", juce::File(), true, true, false, juce::String(), juce::String(),
                    juce::String()),
      m_formatCaption("Export_FileFormat", "Format"), m_format("Format"),
      m_typeCaption("Export_FileType", "Type"), m_type("Type"),
      m_sampleRateCaption("Export_SampleRate", "Sample Rate"), m_sampleRate("SampleRate"),
      m_bitDepthCaption("Export_BitDepth", "Bit Depth"), m_bitDepth("BitDepth"),
      m_bitRateCaption("Export_BitRate", "Bit Rate"), m_bitRate("BitRate"), m_ok("OK")
{
    // Declared before m_destination, so this look outlives the chooser that uses it when the
    // members are destroyed.
    m_chooserLook = std::make_unique<ComboBoxLookAndFeel>(&getSourceBox(), CVXLookAndFeel::kFontLocalText);

    setUpCaption(m_destinationCaption, {16, 48, 150, 24});
    m_destination.setBounds(16, 72, 328, 24);
    m_destination.setLookAndFeel(m_chooserLook.get());
    addAndMakeVisible(m_destination);
    setUpChoiceRow(m_formatCaption, m_format, 112);
    setUpChoiceRow(m_typeCaption, m_type, 144);
    setUpChoiceRow(m_sampleRateCaption, m_sampleRate, 176);
    setUpChoiceRow(m_bitDepthCaption, m_bitDepth, 208);
    // Bit depth and bit rate share y 208; updateBitVisibility shows only one of them.
    setUpChoiceRow(m_bitRateCaption, m_bitRate, 208);

    m_ok.setBounds(216, 248, 96, 24);
    m_ok.addListener(this);
    addAndMakeVisible(m_ok);

    // Captions start with their key as text and get their localized text here.
    localize();

    bindComponent(m_file, FileExportParameter::kOutputPath, &m_destination);
    bindComponent(m_file, FileExportParameter::kFormat, &m_format);
    bindComponent(m_file, FileExportParameter::kType, &m_type);
    bindComponent(m_file, FileExportParameter::kSampleRate, &m_sampleRate);
    bindComponent(m_file, FileExportParameter::kBitDepth, &m_bitDepth);
    bindComponent(m_file, FileExportParameter::kQualityOption, &m_bitRate);

    CommonExportParameter& common = getCommonParameter();
    ExportParameterDisplay& options = getOptionTable();
    options.add(common, CommonExportParameter::kDsdFilter, Text("Export_Filter") + ":", false);
    options.add(common, CommonExportParameter::kNormalizeMode, Text("Export_Normalize") + ":", false);
    options.add(common, CommonExportParameter::kDitherType, Text("Export_Dither") + ":", false);
    // Run after binding, so the bit-rate box's enabled state already follows the parameters.
    // Unused rows are hidden before updateLayout so the layout counts only the shown rows.
    updateBitVisibility();
    hideUnusedOptions();
    options.updateLayout();
}

ExportSheet::~ExportSheet() = default;

void ExportSheet::localize()
{
    m_destinationCaption.setText(Text("Export_Destination"), juce::dontSendNotification);
    m_formatCaption.setText(Text("Export_FileFormat"), juce::dontSendNotification);
    m_typeCaption.setText(Text("Export_FileType"), juce::dontSendNotification);
    m_sampleRateCaption.setText(Text("Export_SampleRate"), juce::dontSendNotification);
    m_bitDepthCaption.setText(Text("Export_BitDepth"), juce::dontSendNotification);
    m_bitRateCaption.setText(Text("Export_BitRate"), juce::dontSendNotification);
    m_ok.setButtonText(Text("Button_Ok"));
}

void ExportSheet::DoBeforeOpen()
{
    CommonExportParameter& common = getCommonParameter();
    // Enablements are refreshed from the source choice before the sets are reset and reread.
    common.updateEnablements(CommonExportParameter::kSource);
    // The choices of an earlier opening that was cancelled go: a value that
    // was never stored reads back as the default, not as that choice.
    resetCommonParameter();
    // A default-constructed set supplies the values; rememberedQuality is reset on its own line as
    // well.
    const FileExportParameter defaults;
    m_file.copyValue(defaults);
    m_file.rememberedQuality = defaults.rememberedQuality;
    common.readPreferences();
    m_file.readPreferences();
    // Runs after m_file has read its preferences, so the chooser shows the stored folder and
    // history.
    showDestination();
    // Without a look-and-feel instance the folder dialog's message is left as it was.
    if (CVXLookAndFeel* look = CVXLookAndFeel::GetInstance())
        look->setFilenameComponentDialogMessage(Text("Export_Destination"), true);
    // Added on each opening and cleared in DoBeforeClose, so the shortcuts work only while the
    // sheet is open.
    m_ok.addShortcut(juce::KeyPress::createFromDescription(kOkShortcut));
    getCancelButton().addShortcut(juce::KeyPress::createFromDescription(kCancelShortcut));
}

void ExportSheet::showDestination()
{
    const juce::File folder(m_file.getParameterText(FileExportParameter::kOutputPath));
    m_destination.setRecentlyUsedFilenames(m_file.outputPathHistory);
    // Set anew, as the box may show the folder already: the chooser then
    // leaves both its text and its list alone.
    m_destination.setCurrentFile({}, false, juce::dontSendNotification);
    m_destination.setCurrentFile(folder, true, juce::dontSendNotification);
}

void ExportSheet::DoBeforeClose()
{
    m_ok.clearShortcuts();
    getCancelButton().clearShortcuts();
}

void ExportSheet::buttonClicked(juce::Button* button)
{
    if (button == &getCancelButton())
    {
        // Set before Close, so whoever reacts to the closing already reads the sheet as cancelled.
        setCancelled(true);
        Close();
    }
    else if (button == &m_ok)
    {
        // OK does not close the sheet; startExport leaves it open whether or not the manager
        // accepts.
        startExport();
    }
    else if (button == &getEditButton())
    {
        showOptionDialog();
    }
}

void ExportSheet::exportParameterChanged(ExportParameter*, int)
{
    // The filter and dither rows are hidden again after every parameter notice. The table is
    // relaid out only when either hide call returned true.
    if (hideUnusedOptions())
        getOptionTable().updateLayout();
}

void ExportSheet::exportBoundComponentChangedInternally(ExportParameter*, int, juce::Component* component)
{
    // Only the sheet's direct children count; controls inside the option table or dialog have
    // another parent and are ignored.
    if (component == nullptr || component->getParentComponent() != this)
        return;
    // A bit-rate change can swap which row shows; the bit-depth box flashes when it is the one
    // left visible.
    if (component == &m_bitRate)
    {
        updateBitVisibility();
        if (m_bitDepth.isVisible())
            flashChangedComponent(&m_bitDepth);
    }
    // Any enabled combo box flashes, including the bit-rate box. The destination chooser is not a
    // ComboBox and never flashes.
    if (auto* box = dynamic_cast<juce::ComboBox*>(component); box != nullptr && box->isEnabled())
        flashChangedComponent(box);
}

void ExportSheet::showOptionDialog()
{
    ExportParameterDialog dialog(Text("Export_Title"), Text("Export_Option"));
    dialog.addParameterComboBox(getCommonParameter(), CommonExportParameter::kNormalizeMode,
                                Text("Export_Normalize"));
    // When show returns false, the dialog's changes to the normalization choice are undone.
    if (!dialog.show())
        dialog.undo();
}

std::unique_ptr<ExportSession> ExportSheet::makeSession()
{
    // The session gets references to both sets, not copies made here; host and commands may be
    // null.
    return std::make_unique<FileExportSession>(getCommonParameter(), m_file, getHost(), m_commands);
}

void ExportSheet::updateBitVisibility()
{
    // The bit-rate box is enabled only for compressed formats, so its enabled state picks the row.
    const bool compressed = m_bitRate.isEnabled();
    m_bitRateCaption.setVisible(compressed);
    m_bitRate.setVisible(compressed);
    m_bitDepthCaption.setVisible(!compressed);
    m_bitDepth.setVisible(!compressed);
}

bool ExportSheet::hideUnusedOptions()
{
    CommonExportParameter& common = getCommonParameter();
    const bool filter =
        getOptionTable().setParameterVisible(common, CommonExportParameter::kDsdFilter, false, false);
    const bool dither =
        getOptionTable().setParameterVisible(common, CommonExportParameter::kDitherType, false, false);
    // Both calls always run, because each result is stored before they are combined.
    return filter || dither;
}

void ExportSheet::startExport()
{
    ExportManager* manager = ExportManager::GetInstance();
    // Without an export manager, OK does nothing.
    if (manager == nullptr)
        return;
    std::unique_ptr<ExportSession> session = makeSession();
    // A refused session stays here and goes with this scope (one whose start
    // failed has been deleted by the manager already).
    if (!manager->start(session))
        return;
    // Preferences and the folder history are written only for an accepted session, so a refused
    // one leaves the stored choices as they were.
    getCommonParameter().writePreferences();
    m_file.outputPathHistory = m_destination.getRecentlyUsedFilenames();
    m_file.writePreferences();
    // The property now reads "not cancelled" while the sheet stays open until its owner closes it.
    setCancelled(false);
}
} // namespace Vextal
