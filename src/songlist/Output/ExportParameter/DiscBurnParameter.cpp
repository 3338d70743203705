/*
 * Holds the settings of a disc burn (format, drive, write speed, album texts, gap and erase mode)
 * over a burner proxy, and keeps the drive and speed choices in step with the burner. The drive
 * list comes from the burner's scan. Choosing a drive opens it and asks for a look at its medium,
 * and the answer of that look sets the write-speed choices. Every asynchronous answer carries a
 * weak pointer to m_token.alive and is dropped once that has expired; the medium's answers are
 * also dropped when a later look has been asked for. The chosen drive is remembered by name, so a
 * scan that moves it to another place chooses it again. It also keeps the products of drives whose
 * pre-gap warning is hidden, stored as a count and numbered entries.
 */
#include "src/songlist/Output/ExportParameter/DiscBurnParameter.h"

#include "common/disc/CAudioDiscBurnProxy.h"
#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/CZJEResource.h"
#include "library/zad/CZadPreferences.h"
#include "library/zfc/CZfcSingleton.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/CVXPreferences.h"
#include "src/songlist/TrackInfo.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vextal
{
const char* const DiscBurnParameter::kDiscFormatKeys[kNumDiscFormats] = {"DiscBurn_DiscFormat_AudioCD"};

namespace
{
// Indexed by parameter. The entries left empty have no key name; the drive is stored by its name
// in writeAdditionalPreferences instead.
const char* const kDiscBurnKeys[DiscBurnParameter::kNumParameters] = {
    "Export_Disc_Format", "", "", "", "", "Export_Disc_Gap", "Export_Disc_EraseMode"};

constexpr const char* kDriveNameKey = "Export_Drive_Name";
constexpr const char* kNumHidingDrivesKey = "Export_Num_Drives_Hides_Warnings";
constexpr const char* kHidingDriveKeyPrefix = "Export_Drive_Hides_Warnings_";

// The generic speeds of a format family when the medium doesn't tell its
// own, as multiples of the family's x1 speed.
const double kCdMultipliers[] = {1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 56};
// Multiples of the DVD x1 speed; 2.4 is one of the generic steps.
const double kDvdMultipliers[] = {1, 2, 2.4, 3, 4, 5, 6, 8, 16};

// Sets bits 0 to count-1; a count of 0 gives no enabled choice.
juce::BigInteger AllDiscBurnChoices(int count)
{
    juce::BigInteger bits;
    bits.setRange(0, count, true);
    return bits;
}

bool IsChoice(int index)
{
    return index == DiscBurnParameter::kDiscFormat || index == DiscBurnParameter::kDrive ||
           index == DiscBurnParameter::kWriteSpeed || index == DiscBurnParameter::kGapBetweenSongs ||
           index == DiscBurnParameter::kEraseMode;
}

// Entry 3, for example, is stored under "Export_Drive_Hides_Warnings_3".
juce::String HidingDriveKey(int entry)
{
    return kHidingDriveKeyPrefix + juce::String(entry);
}
} // namespace

DiscBurnParameter::DiscBurnParameter(CAudioDiscBurnProxy& burner)
    : ExportParameter(kNumParameters), m_burner(burner)
{
    // Before the first scan has ended the list would wait for it: the set
    // offers no drive until the scan's notice.
    const bool drivesKnown = burner->AreDrivesKnown();
    if (drivesKnown)
        m_drives = burner->GetAvailableCDDrives();
    discFormats.add(kFormatAudioCD);
    cdMedia.addArray({kDiscTypeCDR, kDiscTypeCDRW});
    dvdMedia.addArray({kDiscTypeDVDR, kDiscTypeDVDRDualLayer, kDiscTypeDVDRW, kDiscTypeDVDPlusR,
                       kDiscTypeDVDPlusRDoubleLayer, kDiscTypeDVDPlusRW});
    setParameterValue(kDiscFormat, 0, true);
    setParameterValue(kDrive, 0, true);
    setParameterValue(kWriteSpeed, 0, true);
    setParameterText(kAlbumTitle, {}, true);
    setParameterText(kAlbumArtist, {}, true);
    setParameterValue(kGapBetweenSongs, 0, true);
    setParameterValue(kEraseMode, 0, true);
    // The list and the first drive choice arrive through takeDriveList once the burner's scan has
    // ended.
    if (!drivesKnown)
        burner->WhenDrivesKnown(takeDriveListLater());
}

DiscBurnParameter::~DiscBurnParameter() = default;

// ---------------------------------------------------------------------------
// What is chosen

int DiscBurnParameter::getDiscFormat() const
{
    return getParameterIndex(kDiscFormat);
}

int DiscBurnParameter::getDriveIndex() const
{
    return getParameterIndex(kDrive);
}

uint32_t DiscBurnParameter::getWriteSpeed() const
{
    return static_cast<uint32_t>(getParameterValue(kWriteSpeed));
}

juce::String DiscBurnParameter::getAlbumTitle() const
{
    return getParameterText(kAlbumTitle);
}

juce::String DiscBurnParameter::getAlbumArtist() const
{
    return getParameterText(kAlbumArtist);
}

int DiscBurnParameter::getEraseMode() const
{
    return getParameterValue(kEraseMode);
}

uint16_t DiscBurnParameter::getBitDepth() const
{
    return getDiscFormat() == kFormatAudioCD ? 16 : 1;
}

uint32_t DiscBurnParameter::getSampleRate() const
{
    // Audio CD is the only format with a sample rate; any other format fails the check and gives
    // 0.
    return VX_CHECK(getDiscFormat() == kFormatAudioCD) ? 44100u : 0u;
}

float DiscBurnParameter::getGapBetweenSongs() const
{
    // The gap is in whole seconds and counts only on audio CD.
    return getDiscFormat() == kFormatAudioCD ? static_cast<float>(getParameterValue(kGapBetweenSongs)) : 0.0f;
}

juce::String DiscBurnParameter::CurrentDriveProduct() const
{
    const std::vector<CDDrive>& drives = m_drives;
    const int drive = getDriveIndex();
    // With no drive chosen, or an index past the list, the product is empty, and the hide list is
    // then looked up with an empty name.
    if (!juce::isPositiveAndBelow(drive, static_cast<int>(drives.size())))
        return {};
    const CDDrive& record = drives[static_cast<size_t>(drive)];
    // The product field has a fixed size and may fill it without a terminator, so strnlen stops at
    // the field's end.
    return juce::String::fromUTF8(record.product,
                                  static_cast<int>(strnlen(record.product, sizeof(record.product))));
}

// ---------------------------------------------------------------------------
// Operations

void DiscBurnParameter::refreshDriveList()
{
    // The drive may have been closed since it was chosen (a sheet closes it
    // when cancelled, a burn when it ends): the scan's answer opens the
    // chosen drive again.
    m_bReopenAfterScan = true;
    // The scan's answer comes back through takeDriveListLater.
    m_burner->RefreshCDDriveListLater(takeDriveListLater());
}

std::function<void()> DiscBurnParameter::takeDriveListLater()
{
    // Only a weak copy is captured, so an answer that arrives after this object has gone finds the
    // pointer expired and does nothing.
    const std::weak_ptr<bool> alive = m_token.alive;
    return [this, alive]
    {
        if (!alive.expired())
            takeDriveList();
    };
}

void DiscBurnParameter::takeDriveList()
{
    // The scan has ended: the list is read without a wait.
    m_drives = m_burner->GetAvailableCDDrives();
    updateChoices(kDrive);
    // Both flags are cleared by each scan's answer, whether it uses them or not.
    const bool openWaited = std::exchange(m_bOpenWaitsForScan, false);
    const bool reopen = std::exchange(m_bReopenAfterScan, false);
    // A choice made here opens its drive (resolveRestrictions).
    bool chosen = false;
    // When the remembered drive is in the new list, it is chosen again if an open was waiting for
    // the scan or if the current choice shows another name. For example, if it has moved from
    // place 0 to place 1, setParameterText picks place 1 and resolveRestrictions opens it.
    // Otherwise the current place, or place 0, is kept when an open waited or nothing is chosen.
    if (m_wantedDrive.isNotEmpty() && getStringChoices(kDrive).contains(m_wantedDrive))
    {
        if (openWaited || getParameterText(kDrive) != m_wantedDrive)
            chosen = setParameterText(kDrive, m_wantedDrive, true);
    }
    else if (openWaited || getDriveIndex() < 0)
    {
        chosen = setParameterIndex(kDrive, std::max(getDriveIndex(), 0), true);
    }
    // A drive that was chosen here has already been opened, so it is reopened only when no choice
    // was made.
    if (!chosen && reopen)
        reopenChosenDrive();
}

void DiscBurnParameter::reopenChosenDrive()
{
    // Nothing is known of the drive's medium until its look answers.
    m_observedDiscType = kDiscTypeNone;
    m_observedSpeeds.clear();
    // kDiscTypeNone is in neither media list, so until the look answers, the speed choices are the
    // generic ones.
    updateChoices(kWriteSpeed);
    openChosenDrive();
}

void DiscBurnParameter::openChosenDrive()
{
    const int drive = getDriveIndex();
    // With no drive chosen, nothing is opened and nothing is remembered.
    if (drive < 0)
        return;
    // The name is remembered so that a later scan can find the drive again wherever it is listed.
    m_wantedDrive = getParameterText(kDrive);
    if (m_burner->AreDrivesKnown())
    {
        m_burner->OpenDrive(static_cast<uint32_t>(drive));
        lookAtMediumLater();
        return;
    }
    // The scan may list the drive at another place: it is opened by name
    // once the scan has ended.
    if (!std::exchange(m_bOpenWaitsForScan, true))
        m_burner->WhenDrivesKnown(takeDriveListLater());
}

void DiscBurnParameter::lookAtMediumLater()
{
    // Only the answer to the last look asked for is taken: an earlier one
    // may be of the drive chosen before.
    const uint64_t look = ++m_lastLook;
    const std::weak_ptr<bool> alive = m_token.alive;
    m_burner->LookAtMediumLater(
        [this, alive, look](const CAudioDiscBurnBase::MediumSeen& seen)
        {
            // For example, if looks 5 and 6 were asked for and the answer of 5 comes last,
            // m_lastLook is 6 and that answer is ignored.
            if (!alive.expired() && look == m_lastLook)
                setObservedMedium(seen.type, seen.writeSpeedsKbps);
        });
}

void DiscBurnParameter::setMetaDataFromSonglist(bool selectedOnly, CVXHost* host)
{
    // A null host means the application's host; if there is none either, both texts are cleared.
    if (host == nullptr)
        host = CVXHost::GetInstance();
    juce::String title;
    juce::String artist;
    if (host != nullptr)
    {
        juce::SparseSet<int> songs;
        // Either the selection or all songs, from 0 to the count minus one; with no songs the set
        // stays empty.
        if (selectedOnly)
            songs = host->GetSelection();
        else if (host->GetNumSongs() > 0)
            songs.addRange({0, host->GetNumSongs()});
        // Each text takes the first non-empty value in index order, independently of the other,
        // and songs the host returns as null are skipped.
        for (int k = 0; k < songs.size(); ++k)
        {
            const TrackInfo* song = host->GetSong(songs[k]);
            if (song == nullptr)
                continue;
            if (title.isEmpty())
                title = song->getText(TrackInfo::kAlbum);
            if (artist.isEmpty())
                artist = song->getText(TrackInfo::kArtist);
        }
    }
    setParameterText(kAlbumTitle, title, true);
    setParameterText(kAlbumArtist, artist, true);
}

bool DiscBurnParameter::shouldShowPreGapWarning() const
{
    // The warning is shown only for audio CD, only for drives whose product is not in the hide
    // list, and only when the burner reports that the gap settings may fail.
    if (getDiscFormat() != kFormatAudioCD)
        return false;
    if (drivesHidingPreGapWarning.contains(CurrentDriveProduct()))
        return false;
    return m_burner->AudioCdGapSettingsMayFail();
}

void DiscBurnParameter::setCurrentDriveShowsPreGapWarning(bool show)
{
    // With no store, nothing changes, not even the list in memory.
    if (CZadPreferences* store = applicationStore())
        setCurrentDriveShowsPreGapWarning(show, *store);
}

void DiscBurnParameter::setCurrentDriveShowsPreGapWarning(bool show, CZadPreferences& store)
{
    const juce::String product = CurrentDriveProduct();
    // Showing removes the product and hiding adds it once, and the whole list is then written.
    if (show)
        drivesHidingPreGapWarning.removeString(product);
    else
        drivesHidingPreGapWarning.addIfNotAlreadyThere(product);
    WriteHideList(store);
}

void DiscBurnParameter::WriteHideList(CZadPreferences& store) const
{
    // Entries past the new count stay in the store; reading ignores them.
    store.WriteInteger(kNumHidingDrivesKey, drivesHidingPreGapWarning.size());
    for (int i = 0; i < drivesHidingPreGapWarning.size(); ++i)
        store.WriteString(HidingDriveKey(i).toRawUTF8(), drivesHidingPreGapWarning[i]);
}

void DiscBurnParameter::clearDrivesWhichHidesWarnings()
{
    if (CZadPreferences* store = applicationStore())
        clearDrivesWhichHidesWarnings(*store);
}

void DiscBurnParameter::clearDrivesWhichHidesWarnings(CZadPreferences& store)
{
    // Only the stored count is set to 0, which readAdditionalPreferences reads as an empty list;
    // the list in memory is left as it is.
    store.WriteInteger(kNumHidingDrivesKey, 0);
    store.Synchronize();
}

juce::String DiscBurnParameter::speedText(uint32_t kbps, uint32_t unit)
{
    if (unit == 0)
        return {};
    // Speeds are shown in tenths only below x10. With a unit of 150, 360 kbps gives whole 2 and
    // tenths 24 - 20 = 4, so "x2.4"; 1500 kbps gives "x10". A unit of 0 gives an empty text.
    const uint32_t whole = kbps / unit;
    const uint32_t tenths = (kbps * 10u) / unit - whole * 10u;
    if (whole <= 9 && tenths > 0)
        return "x" + juce::String(whole) + "." + juce::String(tenths);
    return "x" + juce::String(whole);
}

// ---------------------------------------------------------------------------
// The parameters

int DiscBurnParameter::getParameterType(int index) const
{
    // The five choice parameters come first, then the two album texts; any other index fails the
    // check.
    if (IsChoice(index))
        return kTypeChoice;
    if (index == kAlbumTitle || index == kAlbumArtist)
        return kTypeText;
    VX_CHECK(false);
    return kTypeInvalid;
}

juce::Array<int> DiscBurnParameter::getIntChoices(int index) const
{
    switch (index)
    {
    case kDiscFormat:
        return discFormats;
    case kDrive:
    {
        juce::Array<int> drives;
        // A drive's choice value is its place in the list from the last scan.
        const int count = static_cast<int>(m_drives.size());
        for (int i = 0; i < count; ++i)
            drives.add(i);
        return drives;
    }
    case kWriteSpeed:
    {
        // The value 0 comes first and stands for the maximum speed; it is shown as
        // "DiscBurn_MaxWriteSpeed".
        juce::Array<int> speeds{0};
        // Never asks the drive: the medium is the one last seen.
        const int medium = m_observedDiscType;
        const bool cd = getDiscFormat() == kFormatAudioCD;
        // Only a medium of the chosen format's family gives its own reported speeds. Otherwise the
        // generic multiples of the family's unit are used, rounded to the nearest kbps.
        if ((cd && cdMedia.contains(medium)) || (!cd && dvdMedia.contains(medium)))
        {
            for (const uint32_t kbps : m_observedSpeeds)
                speeds.add(static_cast<int>(kbps));
            return speeds;
        }
        const double unit = cd ? kCdSpeedUnit : kDvdSpeedUnit;
        if (cd)
            for (const double multiplier : kCdMultipliers)
                speeds.add(static_cast<int>(multiplier * unit + 0.5));
        else
            for (const double multiplier : kDvdMultipliers)
                speeds.add(static_cast<int>(multiplier * unit + 0.5));
        return speeds;
    }
    case kGapBetweenSongs:
    {
        juce::Array<int> gaps;
        // Whole seconds from 0 to kMaxGapSeconds, inclusive.
        for (int seconds = 0; seconds <= kMaxGapSeconds; ++seconds)
            gaps.add(seconds);
        return gaps;
    }
    case kEraseMode:
        return {0, 1};
    default:
        VX_CHECK(false);
        return {};
    }
}

juce::StringArray DiscBurnParameter::getStringChoices(int index) const
{
    juce::StringArray texts;
    switch (index)
    {
    case kDiscFormat:
        // A format with no key in the table is shown with an empty text.
        for (const int format : discFormats)
            texts.add(juce::isPositiveAndBelow(format, kNumDiscFormats)
                          ? CZJEResource::GetText(kDiscFormatKeys[format])
                          : juce::String());
        return texts;
    case kDrive:
        // Drives of the same name are told apart by a number from 2 up.
        for (const CDDrive& drive : m_drives)
        {
            const juce::String name =
                juce::String::fromUTF8(drive.vendor,
                                       static_cast<int>(strnlen(drive.vendor, sizeof(drive.vendor)))) +
                " " +
                juce::String::fromUTF8(drive.product,
                                       static_cast<int>(strnlen(drive.product, sizeof(drive.product))));
            juce::String candidate = name;
            // Two drives both named "V P", for example, are shown as "V P" and "V P (2)".
            for (int n = 2; texts.contains(candidate); ++n)
                candidate = name + " (" + juce::String(n) + ")";
            texts.add(candidate);
        }
        return texts;
    case kWriteSpeed:
    {
        const uint32_t unit = getDiscFormat() == kFormatAudioCD ? kCdSpeedUnit : kDvdSpeedUnit;
        // The texts follow getIntChoices in order, so a text's place matches its value's place.
        for (const int kbps : getIntChoices(kWriteSpeed))
            texts.add(kbps == 0 ? CZJEResource::GetText("DiscBurn_MaxWriteSpeed")
                                : speedText(static_cast<uint32_t>(kbps), unit));
        return texts;
    }
    case kGapBetweenSongs:
        texts.add(CZJEResource::GetText("DiscBurn_GapBetweenSongs_None"));
        for (int seconds = 1; seconds <= kMaxGapSeconds; ++seconds)
            texts.add(juce::String(seconds) + " " + CZJEResource::GetText("Unit_Second"));
        return texts;
    case kEraseMode:
        texts.add(CZJEResource::GetText("DiscErase_Quick"));
        texts.add(CZJEResource::GetText("DiscErase_Full"));
        return texts;
    default:
        VX_CHECK(false);
        return texts;
    }
}

juce::BigInteger DiscBurnParameter::getEnablements(int index) const
{
    switch (index)
    {
    case kDrive:
    {
        juce::BigInteger bits;
        const std::vector<CDDrive>& drives = m_drives;
        // A drive is enabled only if it can write CD-R or DVD-R.
        for (size_t i = 0; i < drives.size(); ++i)
            bits.setBit(static_cast<int>(i), drives[i].canWriteCDR || drives[i].canWriteDVDR);
        return bits;
    }
    case kGapBetweenSongs:
        // All gaps are enabled for audio CD and none for any other format, so fixToValidIndex then
        // finds no enabled choice.
        return getDiscFormat() == kFormatAudioCD ? AllDiscBurnChoices(kMaxGapSeconds + 1)
                                                 : juce::BigInteger();
    case kDiscFormat:
    case kWriteSpeed:
    case kEraseMode:
        return AllDiscBurnChoices(getIntChoices(index).size());
    default:
        VX_CHECK(false);
        return {};
    }
}

bool DiscBurnParameter::fixToValidIndex(int index, int& choice) const
{
    const juce::BigInteger enabled = getEnablements(index);
    if (!enabled[choice])
        choice = firstEnabled(enabled);
    return choice >= 0;
}

bool DiscBurnParameter::fixToValidText(int index, juce::String& text) const
{
    (void)text;
    // The album texts accept any text as it stands; any other index fails the check.
    return VX_CHECK(index == kAlbumTitle || index == kAlbumArtist);
}

void DiscBurnParameter::setObservedMedium(int discType, const std::vector<uint32_t>& speedsKbps)
{
    // Comes from the answer of the last look, and the speed choices are rebuilt from it.
    m_observedDiscType = discType;
    m_observedSpeeds = speedsKbps;
    updateChoices(kWriteSpeed);
}

void DiscBurnParameter::resolveRestrictions(int index)
{
    // A new drive is closed to what is known and reopened; a new format rebuilds the speed list; a
    // new speed is passed to the burner straight away.
    if (index == kDrive)
        reopenChosenDrive();
    if (index == kDiscFormat)
        updateChoices(kWriteSpeed);
    else if (index == kWriteSpeed)
        m_burner->SetWriteSpeed(getWriteSpeed());
}

juce::String DiscBurnParameter::getKeyName(int index) const
{
    return VX_CHECK(juce::isPositiveAndBelow(index, static_cast<int>(kNumParameters))) ? kDiscBurnKeys[index]
                                                                                       : "";
}

// ---------------------------------------------------------------------------
// Stored data beyond the parameters

void DiscBurnParameter::writeAdditionalPreferences(CZadPreferences& store)
{
    // The drive is saved by its display text, so a " (2)" suffix is part of the saved name.
    store.WriteString(kDriveNameKey, getParameterText(kDrive));
}

void DiscBurnParameter::readAdditionalPreferences(CZadPreferences& store)
{
    // A drive no longer present keeps the current choice.
    const juce::String name = store.ReadString(kDriveNameKey).value_or(juce::String());
    // The name is kept as the wanted drive even when the list does not have it yet, so
    // takeDriveList can choose it once the scan ends.
    if (name.isNotEmpty())
        m_wantedDrive = name;
    if (name.isNotEmpty() && getStringChoices(kDrive).contains(name))
        setParameterText(kDrive, name, true);

    drivesHidingPreGapWarning.clear();
    // Reads as many entries as the stored count says; empty and duplicate entries are skipped.
    const int count = store.ReadInteger(kNumHidingDrivesKey, 0);
    for (int i = 0; i < count; ++i)
    {
        const juce::String entry = store.ReadString(HidingDriveKey(i).toRawUTF8()).value_or(juce::String());
        if (entry.isNotEmpty())
            drivesHidingPreGapWarning.addIfNotAlreadyThere(entry);
    }
}
} // namespace Vextal
