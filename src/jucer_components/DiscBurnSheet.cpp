/*
 * Runs the disc-burn sheet. It places format, drive, disc-state and write-speed rows and Eject,
 * Erase and Burn buttons on OutputSheetBase's layout, binds them and an option table to a
 * DiscBurnParameter and the common export parameter, and polls the drive with a DiscDrivePoller
 * whose observations refresh the state text, offered speeds and option rows. Opening reads
 * preferences, rescans drives, starts polling and listens to export sessions; closing drops the
 * shortcuts and the listener. Burn and erase become sessions handed to ExportManager::start:
 * polling stops before each start and resumes when the start fails, or when a session ends while
 * the sheet is visible. Slow drive work goes through the burner's WhenDrivesKnown, DoLater and
 * EjectDiscLater callbacks, which hold a SafePointer and re-enable the button that was disabled.
 */
#include "src/jucer_components/DiscBurnSheet.h"
#include "src/Output/ExportParameter/ExportParameterComponentBinder.h"

#include "common/disc/CAudioDiscBurnProxy.h"
#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEText.h"
#include "src/CVXLookAndFeel.h"
#include "src/ComboBoxLookAndFeel.h"
#include "src/Output/ExportParameter/ExportParameterDialog.h"
#include "src/Output/ExportParameter/ExportParameterDisplay.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/DialogManager.h"
#include "src/songlist/Output/DiscBurnSession.h"
#include "src/songlist/Output/DiscEraseSession.h"
#include "src/songlist/Output/ExportManager.h"
#include "src/songlist/TrackInfo.h"

namespace Vextal
{
namespace
{
// Added to Burn as the sheet opens and cleared as it closes, so it acts only while the sheet is
// open.
constexpr const char* kBurnShortcut = "ctrl + shift + B";

using CZJEText::Text;

// Lets the pointer constructor delegate to the reference one: a null burner falls back to the
// export manager's disc burner, and VX_CHECK asserts that the manager exists.
CAudioDiscBurnProxy& BurnerOf(CAudioDiscBurnProxy* burner)
{
    if (burner != nullptr)
        return *burner;
    ExportManager* manager = ExportManager::GetInstance();
    VX_CHECK(manager != nullptr);
    return manager->getDiscBurner();
}

// Cancel shares the y = 200 row with Erase at x 168 and Burn at x 256, which meet at 168 + 88 =
// 256.
const OutputSheetBase::Layout kDiscBurnSheetLayout = {
    DiscBurnSheet::kHeight,
    /* cancel */ {16, 200, 88, 24},
    /* optionGroup */ {16, 240, 328, 136},
    /* optionTable */ {32, 264, 296, 80},
    /* optionCaptionWidth */ 160,
    /* optionValueWidth */ 136,
    /* edit */ {272, 344, 62, 24},
    /* choiceLeft */ 140,
};
} // namespace

DiscBurnSheet::DiscBurnSheet(const juce::String& cancelPropertyName, CVXHost* host,
                             CAudioDiscBurnProxy* burner)
    : DiscBurnSheet(cancelPropertyName, host, BurnerOf(burner))
{
}

// m_burnParam is the DiscBurnParameter built in the base initialiser, reached again through
// getOwnParameter; the cast holds because that is the type passed.
DiscBurnSheet::DiscBurnSheet(const juce::String& cancelPropertyName, CVXHost* host,
                             CAudioDiscBurnProxy& burner)
    : OutputSheetBase(cancelPropertyName, host, std::make_unique<DiscBurnParameter>(burner),
                      kDiscBurnSheetLayout),
      m_burner(burner), m_burnParam(static_cast<DiscBurnParameter&>(getOwnParameter())),
      m_discFormatCaption("DiscBurn_DiscFormat", "Disc Format"), m_discFormat("DiscFormat"),
      m_driveCaption("DiscBurn_Drive", "Drive"), m_drive("Drive"), m_discState("DiscState", "No disc"),
      m_eject("Eject"), m_writeSpeedCaption("DiscBurn_WriteSpeed", "Write Speed"), m_writeSpeed("WriteSpeed"),
      m_erase("Erase"), m_burn("Burn")
{
    // The choice rows sit at y 56, 96 and 160, leaving the row at 120 for the disc state and
    // Eject.
    setUpChoiceRow(m_discFormatCaption, m_discFormat, 56);
    setUpChoiceRow(m_driveCaption, m_drive, 96);
    // The medium's state under the drive, beside the Eject button.
    const juce::Rectangle<int> stateRow = choiceColumn(120, 24);
    // Eject takes the last 56 pixels of the choice column, and the state label stops 8 pixels
    // short of it.
    m_eject.setBounds(stateRow.getRight() - 56, 120, 56, 24);
    setUpCaption(m_discState, stateRow.withRight(m_eject.getX() - 8));
    m_discState.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setUpChoiceRow(m_writeSpeedCaption, m_writeSpeed, 160);

    m_eject.setConnectedEdges(juce::Button::ConnectedOnTop);
    m_erase.setBounds(168, 200, 88, 24);
    // Erase and Burn join as one pair of buttons, and Eject joins the drive box above it.
    m_erase.setConnectedEdges(juce::Button::ConnectedOnRight);
    m_burn.setBounds(256, 200, 88, 24);
    m_burn.setConnectedEdges(juce::Button::ConnectedOnLeft);
    m_burn.setColour(juce::TextButton::buttonColourId, juce::Colour(kBurnButtonColour));
    for (juce::Button* b : {&m_eject, &m_erase, &m_burn})
    {
        b->addListener(this);
        addAndMakeVisible(b);
    }

    // Captions and button texts are set before the bindings and the option table are built.
    localize();

    // The three combo boxes follow the parameter values of these indices.
    bindComponent(m_burnParam, DiscBurnParameter::kDiscFormat, &m_discFormat);
    bindComponent(m_burnParam, DiscBurnParameter::kDrive, &m_drive);
    bindComponent(m_burnParam, DiscBurnParameter::kWriteSpeed, &m_writeSpeed);

    ExportParameterDisplay& options = getOptionTable();
    options.add(m_burnParam, DiscBurnParameter::kAlbumTitle, Text("DiscBurn_AlbumTitle") + ":", false);
    options.add(m_burnParam, DiscBurnParameter::kAlbumArtist, Text("DiscBurn_AlbumArtist") + ":", false);
    options.add(m_burnParam, DiscBurnParameter::kGapBetweenSongs, Text("DiscBurn_GapBetweenSongs") + ":",
                false);
    options.add(getCommonParameter(), CommonExportParameter::kNormalizeMode, Text("Export_Normalize") + ":",
                false);
    // Visibility is settled before the first layout, so the table opens matching the current
    // format and drive.
    updateOptionVisibility();
    options.updateLayout();

    // The first function gives the poller the burner, which may be null. The second reads the
    // state text, disc type, write speeds and CD-Text ability from it. The third hands each
    // observation to showObservation. Polls run every kPollMs.
    m_poller = std::make_unique<DiscDrivePoller>(
        [this] { return this->burner(); },
        [](CAudioDiscBurnBase& b)
        {
            DiscDrivePoller::Observation seen;
            seen.stateText = discStateText(b);
            seen.discType = b.GetInsertedDiscType();
            seen.writeSpeedsKbps = b.GetAvailableWriteSpeedsKbps();
            seen.writesCdText = b.CanBurnCDText();
            return seen;
        },
        [this](const DiscDrivePoller::Observation& seen) { showObservation(seen); }, kPollMs);
}

DiscBurnSheet::~DiscBurnSheet()
{
    // Stops the poller's callbacks and removes the sheet from the export manager, so neither
    // reaches a destroyed sheet.
    stopPolling();
    addAsSessionListener(false);
}

juce::String DiscBurnSheet::discStateText(CAudioDiscBurnBase& burner)
{
    // Reloads first so the type and blank flag describe the disc in the drive now.
    burner.ReloadDisc();
    const eDiscType type = burner.GetInsertedDiscType();
    switch (type)
    {
    case kDiscTypeNone:
        return Text("DiscBurn_NoDisc");
    case kDiscTypeInTransition:
        return Text("DiscBurn_InTransition");
    case kDiscTypeUnknown:
        return Text("DiscBurn_Unknown");
    default:
        break;
    }
    // A type outside the name table reads as unknown; any other is its table name followed by the
    // blank or used suffix.
    if (type < 0 || type >= kNumDiscTypeNames)
        return Text("DiscBurn_Unknown");
    return juce::String(kDiscTypeNames[type]) +
           Text(burner.IsBlankDisc() ? "DiscBurn_Disc_Blank" : "DiscBurn_Disc_Used");
}

void DiscBurnSheet::localize()
{
    m_discFormatCaption.setText(Text("DiscBurn_DiscFormat"), juce::dontSendNotification);
    m_driveCaption.setText(Text("DiscBurn_Drive"), juce::dontSendNotification);
    // Reset to "no disc" until the first poll reports.
    m_discState.setText(Text("DiscBurn_NoDisc"), juce::dontSendNotification);
    m_writeSpeedCaption.setText(Text("DiscBurn_WriteSpeed"), juce::dontSendNotification);
    m_eject.setButtonText(Text("Button_Eject"));
    m_erase.setButtonText(Text("Button_Erase"));
    m_burn.setButtonText(Text("Button_Burn"));
}

CAudioDiscBurnBase* DiscBurnSheet::burner()
{
    // May be null; every caller checks before using the burner.
    return m_burner.GetInstance();
}

void DiscBurnSheet::DoBeforeOpen()
{
    // Polling stops while the drive list is rebuilt. Then the common enablements and preferences,
    // the burner's drive list, this sheet's drive list and preferences are refreshed in that
    // order. Metadata comes from the selected songs only when the source is kSourceSelected.
    stopPolling();
    CommonExportParameter& common = getCommonParameter();
    common.updateEnablements(CommonExportParameter::kSource);
    common.readPreferences();
    if (CAudioDiscBurnBase* b = burner())
        b->RefreshCDDriveList();
    m_burnParam.refreshDriveList();
    m_burnParam.readPreferences();
    m_burnParam.setMetaDataFromSonglist(common.getParameterValue(CommonExportParameter::kSource) ==
                                            CommonExportParameter::kSourceSelected,
                                        getHost());
    startPolling();
    addAsSessionListener(true);
    m_burn.addShortcut(juce::KeyPress::createFromDescription(kBurnShortcut));
    getCancelButton().addShortcut(juce::KeyPress::createFromDescription(kCancelShortcut));
}

void DiscBurnSheet::DoAfterOpen()
{
    // Posted only after opening, as showPreGapWarningLater ignores a hidden sheet.
    showPreGapWarningLater();
}

void DiscBurnSheet::DoBeforeClose()
{
    m_burn.clearShortcuts();
    getCancelButton().clearShortcuts();
    addAsSessionListener(false);
}

void DiscBurnSheet::addAsSessionListener(bool add)
{
    ExportManager* manager = ExportManager::GetInstance();
    if (manager == nullptr)
        return;
    // Registration happens under the manager's critical section.
    const juce::ScopedLock lock(manager->ObtainCriticalSection());
    if (add)
        manager->AddListener(this);
    else
        manager->RemoveListener(this);
}

void DiscBurnSheet::buttonClicked(juce::Button* button)
{
    // Buttons are told apart by address, including the base's Cancel and Edit buttons.
    if (button == &getCancelButton())
        cancel();
    else if (button == &m_burn)
        startBurn();
    else if (button == &m_erase)
        startErase();
    else if (button == &m_eject)
        ejectDisc();
    else if (button == &getEditButton())
        showOptionDialog();
}

void DiscBurnSheet::ejectDisc()
{
    CAudioDiscBurnBase* b = burner();
    if (b == nullptr)
        return;
    // The drive may be slow to answer: the eject runs on the burner's drive
    // worker and the button comes back when it is done.
    m_eject.setEnabled(false);
    b->EjectDiscLater(
        [safe = juce::Component::SafePointer<DiscBurnSheet>(this)]
        {
            if (safe != nullptr)
                safe->m_eject.setEnabled(true);
        });
}

void DiscBurnSheet::startBurn()
{
    // The session takes its drive from the burner's list, which waits for a
    // running scan: the burn starts when the scan has ended, the button
    // disabled meanwhile.
    if (CAudioDiscBurnBase* b = burner(); b != nullptr && !b->AreDrivesKnown())
    {
        m_burn.setEnabled(false);
        b->WhenDrivesKnown(
            [safe = juce::Component::SafePointer<DiscBurnSheet>(this)]
            {
                if (safe == nullptr)
                    return;
                safe->m_burn.setEnabled(true);
                // The retry runs only while the sheet is visible, and it tests AreDrivesKnown
                // again, so it may defer once more.
                if (safe->isVisible())
                    safe->startBurn();
            });
        return;
    }
    // The poller must not touch the drive once the session owns it.
    stopPolling();
    ExportManager* manager = ExportManager::GetInstance();
    std::unique_ptr<ExportSession> session =
        std::make_unique<DiscBurnSession>(m_burner, getCommonParameter(), m_burnParam, getHost());
    // A failed start resumes polling and saves nothing; success saves both parameter sets'
    // preferences and clears the cancelled flag.
    if (manager == nullptr || !manager->start(session))
    {
        startPolling();
        return;
    }
    getCommonParameter().writePreferences();
    m_burnParam.writePreferences();
    setCancelled(false);
}

void DiscBurnSheet::startErase()
{
    CAudioDiscBurnBase* b = burner();
    if (b == nullptr || ExportManager::GetInstance() == nullptr)
        return;
    // The drive may be slow to answer: the disc is examined on the burner's
    // drive worker and Erase comes back when it has been. A scan of the
    // drives answers first, as it opens the chosen drive again.
    m_erase.setEnabled(false);
    // The examination is queued behind any drive scan.
    b->WhenDrivesKnown(
        [safe = juce::Component::SafePointer<DiscBurnSheet>(this)]
        {
            if (safe != nullptr)
                safe->examineDiscForErase();
        });
}

void DiscBurnSheet::examineDiscForErase()
{
    CAudioDiscBurnBase* b = burner();
    // Without a burner, Erase is re-enabled at once so the button does not stay disabled.
    if (b == nullptr)
    {
        m_erase.setEnabled(true);
        return;
    }
    // facts is filled by the first function and read by the second, and the shared pointer keeps
    // it alive between them whatever happens to the sheet.
    auto facts = std::make_shared<DiscEraseSession::DiscFacts>();
    b->DoLater([b, facts] { *facts = DiscEraseSession::examineDisc(*b); },
               [safe = juce::Component::SafePointer<DiscBurnSheet>(this), facts]
               {
                   if (safe == nullptr)
                       return;
                   safe->m_erase.setEnabled(true);
                   if (safe->isVisible())
                       safe->confirmErase(*facts);
               });
}

void DiscBurnSheet::confirmErase(const DiscEraseSession::DiscFacts& facts)
{
    CAudioDiscBurnBase* b = burner();
    ExportManager* manager = ExportManager::GetInstance();
    if (b == nullptr || manager == nullptr)
        return;
    // A trial session built only to judge the disc; it is destroyed before the real session is
    // created.
    auto trial = std::make_unique<DiscEraseSession>(b, m_burnParam.getWriteSpeed(),
                                                    m_burnParam.getEraseMode(), getHost());
    juce::SparseSet<int> songs;
    // A returned text key refuses the erase, and songs then holds the rows concerned, whose names
    // are listed under the message. The host falls back to CVXHost::GetInstance when the sheet has
    // none.
    if (const char* key = trial->judge(facts, songs))
    {
        juce::StringArray names;
        if (const CVXHost* host = getHost() != nullptr ? getHost() : CVXHost::GetInstance())
        {
            for (int i = 0; i < host->GetNumSongs(); ++i)
                if (songs.contains(i))
                    names.add(host->GetSong(i)->getText(TrackInfo::kSongName));
        }
        DialogManager::showMessageBox(juce::MessageBoxIconType::WarningIcon, Text("Common_ErrorDialogTitle"),
                                      Text(key), {}, names.joinIntoString("\n"));
        return;
    }

    DialogBox confirm =
        DialogManager::makeOkCancelBox(juce::MessageBoxIconType::QuestionIcon, Text("DiscErase_Title"),
                                       Text("DiscErase_Confirmation"), Text("Button_Erase"), {}, {});
    // The box is ticked when the current erase mode is 0. A ticked answer stores mode 0 and an
    // unticked one mode 1; a result of 0 ends here with nothing changed.
    confirm.checkBox = DialogCheckBox{Text("DiscErase_Quick"), m_burnParam.getEraseMode() == 0};
    const DialogAnswer answer = DialogManager::showBox(confirm);
    trial.reset();
    if (answer.result == 0)
        return;

    stopPolling();
    m_burnParam.setParameterValue(DiscBurnParameter::kEraseMode, answer.ticked ? 0 : 1, true);
    // The chosen mode is saved before the session starts, so it persists even if the start fails.
    m_burnParam.writePreference(DiscBurnParameter::kEraseMode);
    std::unique_ptr<ExportSession> session = std::make_unique<DiscEraseSession>(
        b, m_burnParam.getWriteSpeed(), m_burnParam.getEraseMode(), getHost());
    if (!manager->start(session))
        startPolling();
}

void DiscBurnSheet::showOptionDialog()
{
    // The dialog offers the same rows the option table shows: album texts and gap follow the same
    // tests, and normalize always appears. A dialog not confirmed undoes its changes.
    ExportParameterDialog dialog(Text("DiscBurn_Title"), Text("Export_Option"));
    if (showsAlbumTexts())
    {
        dialog.addParameterLabel(m_burnParam, DiscBurnParameter::kAlbumTitle, Text("DiscBurn_AlbumTitle"));
        dialog.addParameterLabel(m_burnParam, DiscBurnParameter::kAlbumArtist, Text("DiscBurn_AlbumArtist"));
    }
    if (showsGap())
        dialog.addParameterComboBox(m_burnParam, DiscBurnParameter::kGapBetweenSongs,
                                    Text("DiscBurn_GapBetweenSongs"));
    dialog.addParameterComboBox(getCommonParameter(), CommonExportParameter::kNormalizeMode,
                                Text("Export_Normalize"));
    if (!dialog.show())
        dialog.undo();
}

bool DiscBurnSheet::showsGap()
{
    // The gap option belongs to format index 0 only.
    return m_burnParam.getParameterIndex(DiscBurnParameter::kDiscFormat) == 0;
}

bool DiscBurnSheet::showsAlbumTexts()
{
    // Example: with format index 1 the album texts always show; with index 0 they show only when a
    // burner exists and reports CD-Text.
    if (!showsGap())
        return true;
    CAudioDiscBurnBase* b = burner();
    return b != nullptr && b->CanBurnCDText();
}

bool DiscBurnSheet::updateOptionVisibility()
{
    ExportParameterDisplay& options = getOptionTable();
    const bool album = showsAlbumTexts();
    // Each call sits left of the ||, so every row's visibility is updated; the result is true when
    // any of them changed.
    bool changed = options.setParameterVisible(m_burnParam, DiscBurnParameter::kAlbumTitle, album, false);
    changed =
        options.setParameterVisible(m_burnParam, DiscBurnParameter::kAlbumArtist, album, false) || changed;
    changed =
        options.setParameterVisible(m_burnParam, DiscBurnParameter::kGapBetweenSongs, showsGap(), false) ||
        changed;
    changed = options.setParameterVisible(getCommonParameter(), CommonExportParameter::kNormalizeMode, true,
                                          false) ||
              changed;
    return changed;
}

void DiscBurnSheet::showPreGapWarningIfNeeded()
{
    if (!isVisible() || !m_burnParam.shouldShowPreGapWarning())
        return;
    DialogBox warning = DialogManager::makeMessageBox(juce::MessageBoxIconType::WarningIcon,
                                                      Text("Common_WarningDialogTitle"),
                                                      Text("DiscBurn_AudioCdGapSettingsMayFail"), {}, {});
    warning.checkBox = DialogCheckBox{Text("DiscBurn_AudioCdGapSettingsMayFail_CheckBox"), false};
    // Ticking the box stops the warning for the current drive.
    if (DialogManager::showBox(warning).ticked)
        m_burnParam.setCurrentDriveShowsPreGapWarning(false);
}

void DiscBurnSheet::exportParameterChanged(ExportParameter* set, int index)
{
    if (updateOptionVisibility())
        getOptionTable().updateLayout();
    // Only a change of format or drive can bring the gap warning; other changes just refresh the
    // option rows.
    if (set == &m_burnParam &&
        (index == DiscBurnParameter::kDiscFormat || index == DiscBurnParameter::kDrive))
        showPreGapWarningLater();
}

void DiscBurnSheet::showPreGapWarningLater()
{
    // A change while the sheet is hidden (as it opens) is left to the
    // opening's own warning.
    CAudioDiscBurnBase* b = burner();
    // The flag keeps one warning pending at a time: two quick changes post a single callback, and
    // the callback clears the flag before showing.
    if (m_bPreGapWarningPosted || !isVisible() || b == nullptr)
        return;
    m_bPreGapWarningPosted = true;
    b->WhenDrivesKnown(
        [safe = juce::Component::SafePointer<DiscBurnSheet>(this)]
        {
            if (safe == nullptr)
                return;
            safe->m_bPreGapWarningPosted = false;
            safe->showPreGapWarningIfNeeded();
        });
}

void DiscBurnSheet::cancel()
{
    // The sheet is marked cancelled, polling stops and the drive is closed before the sheet
    // closes.
    setCancelled(true);
    stopPolling();
    if (CAudioDiscBurnBase* b = burner())
        b->CloseDrive();
    Close();
}

void DiscBurnSheet::exportBoundComponentChangedInternally(ExportParameter*, int, juce::Component* component)
{
    // Only combo boxes placed directly on this sheet flash, not those inside the option table.
    if (dynamic_cast<juce::ComboBox*>(component) != nullptr && component->getParentComponent() == this)
        flashChangedComponent(component);
}

void DiscBurnSheet::exportAboutToStart(ExportSession* session)
{
    stopPolling();
    // During an erase the Cancel shortcut is removed; exportEnded restores it. A burn leaves it in
    // place.
    if (session != nullptr && session->getSessionNameKey() == ExportSessionNames::kDiscErase)
        getCancelButton().clearShortcuts();
}

void DiscBurnSheet::exportEnded(ExportSession* session, bool)
{
    // An end while hidden changes nothing here; polling resumes at the next DoBeforeOpen.
    if (!isVisible())
        return;
    // The chosen drive is reopened before polling looks at it again.
    m_burnParam.reopenChosenDrive();
    startPolling();
    if (session != nullptr && session->getSessionNameKey() == ExportSessionNames::kDiscErase)
        getCancelButton().addShortcut(juce::KeyPress::createFromDescription(kCancelShortcut));
}

void DiscBurnSheet::stopPolling()
{
    // m_poller is created in the constructor, so both calls are valid for the sheet's whole life.
    m_poller->stop();
}

void DiscBurnSheet::startPolling()
{
    m_poller->start();
}

void DiscBurnSheet::showObservation(const DiscDrivePoller::Observation& seen)
{
    // Replaces the "no disc" text set by localize once a poll has reported.
    m_discState.setText(seen.stateText, juce::dontSendNotification);
    // The speeds offered follow the disc in the drive.
    m_burnParam.setObservedMedium(seen.discType, seen.writeSpeedsKbps);
    // Whether the drive writes CD-Text is known once it is open, and a drive
    // opened again after a scan of the drives comes without a notice of
    // change: the option rows follow what the look saw.
    if (updateOptionVisibility())
        getOptionTable().updateLayout();
}
} // namespace Vextal
