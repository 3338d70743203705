/*
 * Holds the settings shared by every export: four choice parameters (the songs to export, the DSD
 * filter, normalization and dither) and one text parameter, the temporary folder. Each choice
 * parameter reads its key, values and localized texts from one fixed table, looked up by the
 * parameter's index. The "selected songs" source is offered only while the predicate given to the
 * constructor reports a selection; the default predicate asks the host singleton. A choice that is
 * not enabled falls back to the first enabled one, and the folder text is checked by
 * existingFolderOr. Writing preferences also hands the folder to the decode temp-file manager and
 * stores its history.
 */
#include "src/songlist/Output/ExportParameter/CommonExportParameter.h"

#include "common/file/CAudioDecodeTempFileManager.h"
#include "library/util/CCheckUtil.h"
#include "library/util/linux/CEnvironment.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/CVXHost.h"
#include "src/songlist/Output/ExportParameter/ExportParameterHistory.h"

namespace Vextal
{
namespace
{
// A choice parameter: its key, values and the message keys of their texts,
// in display order.
struct ChoiceTable
{
    const char* key;
    std::vector<int> values;
    std::vector<const char*> textKeys;
};

// Maps a parameter index to its row in the table, so the table's order must match the choice
// parameters' indices 0 to 3. Any other index, such as 4 or -1, gets the empty table: no values,
// no texts and an empty key.
const ChoiceTable& ChoicesOf(int index)
{
    // Values are listed in display order, so they need not ascend: the DSD filter's first choice,
    // "Off", carries the value 2.
    static const ChoiceTable tables[] = {
        {"Export_Common_Source", {0, 1}, {"Export_Source_All", "Export_Source_Selected"}},
        {"Export_Common_DsdFilter",
         {2, 1, 0},
         {"Export_Filter_Off", "Export_Filter_Soft", "Export_Filter_Sharp"}},
        {"Export_Common_NormalizeMode",
         {0, 1, 2},
         {"Export_Normalize_Off", "Export_Normalize_Each", "Export_Normalize_All"}},
        {"Export_Common_DitherType",
         {0, 1, 2},
         {"Export_Dither_None", "Export_Dither_Tpdf", "Export_Dither_NoiseShaping"}},
    };
    static const ChoiceTable none{"", {}, {}};
    return juce::isPositiveAndBelow(index, 4) ? tables[index] : none;
}

constexpr const char* kTempDirectoryKey = "Export_Disc_TempDirectory";

// The default source of the selection test; it reports false when there is no host.
bool HostHasSelectedSongs()
{
    const CVXHost* host = CVXHost::GetInstance();
    return host != nullptr && !host->GetSelection().isEmpty();
}
} // namespace

CommonExportParameter::CommonExportParameter() : CommonExportParameter(HostHasSelectedSongs) {}

// The predicate may be empty, and getEnablements then treats it as "no selection".
CommonExportParameter::CommonExportParameter(std::function<bool()> hasSelectedSongs)
    : ExportParameter(kNumParameters), m_hasSelectedSongs(std::move(hasSelectedSongs))
{
    // Every choice starts at the value 0 (the source at kSourceAll), and the folder starts at the
    // system's temporary folder.
    setParameterValue(kSource, kSourceAll, false);
    setParameterValue(kDsdFilter, 0, false);
    setParameterValue(kNormalizeMode, 0, false);
    setParameterValue(kDitherType, 0, false);
    setParameterText(kTempDirectory, CEnvironment::TemporaryFolder().getFullPathName(), false);
}

CommonExportParameter::~CommonExportParameter() = default;

int CommonExportParameter::getParameterType(int index) const
{
    if (index == kTempDirectory)
        return kTypeText;
    // The temporary folder is checked first. Every other index in range is a choice, and an index
    // out of range fails the check and is reported invalid.
    return VX_CHECK(juce::isPositiveAndBelow(index, static_cast<int>(kNumParameters))) ? kTypeChoice
                                                                                       : kTypeInvalid;
}

juce::Array<int> CommonExportParameter::getIntChoices(int index) const
{
    const std::vector<int>& values = ChoicesOf(index).values;
    return juce::Array<int>(values.data(), static_cast<int>(values.size()));
}

juce::StringArray CommonExportParameter::getStringChoices(int index) const
{
    juce::StringArray texts;
    for (const char* key : ChoicesOf(index).textKeys)
        texts.add(CZJEResource::GetText(key));
    return texts;
}

juce::BigInteger CommonExportParameter::getEnablements(int index) const
{
    juce::BigInteger enabled;
    // Sets one bit per value of the table. For the source, kSourceSelected is then cleared when no
    // songs are selected, so with no selection only the "all songs" choice stays enabled.
    enabled.setRange(0, static_cast<int>(ChoicesOf(index).values.size()), true);
    if (index == kSource && !(m_hasSelectedSongs && m_hasSelectedSongs()))
        enabled.clearBit(kSourceSelected);
    return enabled;
}

bool CommonExportParameter::fixToValidIndex(int index, int& choice) const
{
    const juce::BigInteger enabled = getEnablements(index);
    // A disabled choice is replaced by the first enabled one; the result is false only when that
    // gives a negative index.
    if (!enabled[choice])
        choice = firstEnabled(enabled);
    return choice >= 0;
}

bool CommonExportParameter::fixToValidText(int index, juce::String& text) const
{
    if (index != kTempDirectory)
        return false;
    // Only the temporary folder is text. The entered path is checked against the current path and
    // the system's temporary folder, and any other index reports false.
    text = existingFolderOr(text, getParameterText(kTempDirectory), CEnvironment::TemporaryFolder());
    return true;
}

void CommonExportParameter::resolveRestrictions(int) {}

juce::String CommonExportParameter::getKeyName(int index) const
{
    return index == kTempDirectory ? kTempDirectoryKey : ChoicesOf(index).key;
}

void CommonExportParameter::writeAdditionalPreferences(CZadPreferences& store)
{
    // Saving the settings also moves the decode temp files to the chosen folder.
    CAudioDecodeTempFileManager::GetInstance()->SetTempDirectoryPath(
        getParameterText(kTempDirectory).toWideCharPointer());
    ExportParameterHistory::Write(store, kTempDirectoryKey, tempDirectoryHistory, kMaxHistory);
}

void CommonExportParameter::readAdditionalPreferences(CZadPreferences& store)
{
    tempDirectoryHistory = ExportParameterHistory::Read(store, kTempDirectoryKey, kMaxHistory);
}
} // namespace Vextal
