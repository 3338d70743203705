/*
 * Settings for exporting songs to audio files: output folder, file format, mono or stereo, sample
 * rate, bit depth and an encoder quality option. The formats offered are the candidates for which
 * the file utility reports channel counts, and each parameter's enabled choices come from what
 * that utility accepts for the chosen format, channels and rate. Changing a parameter cascades
 * through resolveRestrictions, format to channels to rate to bit depth and quality, and each step
 * re-validates the next with notice. The quality value chosen last is remembered, so the choice
 * can be rebuilt when the option list changes.
 */
#include "src/songlist/Output/ExportParameter/FileExportParameter.h"

#include "common/file/VextalFileUtil.h"
#include "library/util/CCheckUtil.h"
#include "library/util/linux/CEnvironment.h"
#include "library/util/linux/CXdgFolders.h"
#include "library/vextal_juce/CZJEResource.h"
#include "src/songlist/Output/ExportParameter/ExportParameterHistory.h"
#include "src/songlist/VXUtil.h"

#include <algorithm>

namespace Vextal
{
// Indexed by format value; kFileFormatNames gives the display text at the same index.
const char* const FileExportParameter::kFileFormatIDs[kNumFileFormats] = {
    "WAV", "BWF", "AIFF", "FLAC", "MP3", "WMA", "WMA-P", "WMA-L", "AAC", "ALAC", "DSDIFF", "DSF", "WSD"};
const char* const FileExportParameter::kFileFormatNames[kNumFileFormats] = {
    "WAV",          "BWF", "AIFF", "FLAC",   "MP3", "WMA", "WMA Professional",
    "WMA Lossless", "AAC", "ALAC", "DSDIFF", "DSF", "WSD"};

namespace
{
// One key per parameter, in Index order, so every parameter is stored.
const char* const kFileExportKeys[FileExportParameter::kNumParameters] = {
    "Export_File_OutputPath", "Export_File_Format",   "Export_File_Type",
    "Export_File_SampleRate", "Export_File_BitDepth", "Export_File_QualityOption"};

// The formats the export sheet offers, of which those with a writer are
// kept; and the rates.
const int kCandidateFormats[] = {0, 2, 4, 8};
const int kRates[] = {44100, 48000, 88200, 96000};

// The destination a new set starts with, and falls back to: the user's music
// folder when it exists, else the home folder (many desktops have no music
// folder).
juce::File DefaultDestination()
{
    const juce::File music = CXdgFolders::UserDirectory("MUSIC");
    return music.isDirectory() ? music : CEnvironment::HomeFolder();
}

bool HasWriter(int format)
{
    // A format counts as writable when the utility lists at least one channel count for its ID.
    return !VextalFileUtil::GetPossibleNumChannels(FileExportParameter::kFileFormatIDs[format]).empty();
}

template <typename T>
bool Contains(const std::vector<T>& values, int value)
{
    return std::find(values.begin(), values.end(), static_cast<T>(value)) != values.end();
}

juce::BigInteger AllFileExportChoices(int count)
{
    // Sets bits 0 to count-1, so every choice is enabled.
    juce::BigInteger bits;
    bits.setRange(0, count, true);
    return bits;
}
} // namespace

FileExportParameter::FileExportParameter() : ExportParameter(kNumParameters)
{
    for (const int format : kCandidateFormats)
        if (HasWriter(format))
            formats.add(format);
    // The rates come first, so that the set is complete when it is made.
    for (const int rate : kRates)
        sampleRates.add(rate);
    // Each setter runs the cascade with notice: setting the format re-validates type, rate, bit
    // depth and quality before their own defaults are applied. A value that is not offered (0 when
    // WAV has no writer) keeps the current choice, which fixToValidIndex then corrects to the
    // first enabled one.
    setParameterText(kOutputPath, DefaultDestination().getFullPathName(), true);
    setParameterValue(kFormat, 0, true);
    setParameterValue(kType, kTypeStereo, true);
    setParameterValue(kSampleRate, 44100, true);
    setParameterValue(kBitDepth, 16, true);
}

FileExportParameter::~FileExportParameter() = default;

// ---------------------------------------------------------------------------
// What is chosen

int FileExportParameter::getNumChannels() const
{
    // Any position other than mono, including none, counts as two channels.
    return getParameterIndex(kType) == kTypeMono ? 1 : 2;
}

uint32_t FileExportParameter::getSampleRate() const
{
    const int selected = getParameterIndex(kSampleRate);
    return juce::isPositiveAndBelow(selected, sampleRates.size())
               ? static_cast<uint32_t>(sampleRates[selected])
               : 0;
}

uint16_t FileExportParameter::getBitDepth() const
{
    // When the highest enabled depth has quality options (an encoder with bitrates), that depth is
    // used whatever the chosen position; otherwise the chosen one applies.
    const int highest = HighestEnabledBitDepth();
    if (!QualityOptions(static_cast<uint16_t>(highest)).empty())
        return static_cast<uint16_t>(highest);
    const int selected = getParameterIndex(kBitDepth);
    return juce::isPositiveAndBelow(selected, 2) ? static_cast<uint16_t>(kBitDepths[selected]) : 0;
}

int FileExportParameter::getQualityOption() const
{
    // Formats without quality options always report 0.
    return QualityOptions(getBitDepth()).empty() ? 0 : getParameterValue(kQualityOption);
}

juce::String FileExportParameter::getFormatUniqueID() const
{
    const int selected = getParameterIndex(kFormat);
    return juce::isPositiveAndBelow(selected, formats.size()) ? kFileFormatIDs[formats[selected]] : "";
}

std::vector<int> FileExportParameter::QualityOptions(uint16_t bits) const
{
    return VextalFileUtil::GetPossibleQualityOptions(
        getFormatUniqueID().toRawUTF8(), static_cast<uint16_t>(getNumChannels()), getSampleRate(), bits);
}

int FileExportParameter::HighestEnabledBitDepth() const
{
    const int bit = getEnablements(kBitDepth).getHighestBit();
    return juce::isPositiveAndBelow(bit, 2) ? kBitDepths[bit] : 0;
}

int FileExportParameter::DefaultQualityIndex() const
{
    const juce::Array<int> options = getIntChoices(kQualityOption);
    // Picks the first option lying between kDefaultQuality and 999 above it; -1 when none does.
    for (int k = 0; k < options.size(); ++k)
        if (options[k] >= kDefaultQuality && options[k] <= kDefaultQuality + 999)
            return k;
    return -1;
}

// ---------------------------------------------------------------------------
// The parameters

int FileExportParameter::getParameterType(int index) const
{
    if (index == kOutputPath)
        return kTypeText;
    return VX_CHECK(juce::isPositiveAndBelow(index, static_cast<int>(kNumParameters))) ? kTypeChoice
                                                                                       : kTypeInvalid;
}

juce::Array<int> FileExportParameter::getIntChoices(int index) const
{
    switch (index)
    {
    case kFormat:
        return formats;
    case kType:
        return {kTypeMono, kTypeStereo};
    case kSampleRate:
        return sampleRates;
    case kBitDepth:
        return {kBitDepths[0], kBitDepths[1]};
    case kQualityOption:
    {
        // The list depends on format, channels, rate and effective bit depth, so it can change
        // whenever any of them changes.
        const std::vector<int> options = QualityOptions(getBitDepth());
        return juce::Array<int>(options.data(), static_cast<int>(options.size()));
    }
    default:
        return {};
    }
}

juce::StringArray FileExportParameter::getStringChoices(int index) const
{
    juce::StringArray texts;
    const juce::Array<int> values = getIntChoices(index);
    for (const int value : values)
    {
        switch (index)
        {
        case kFormat:
            texts.add(kFileFormatNames[value]);
            break;
        case kType:
            texts.add(CZJEResource::GetText(value == kTypeMono ? "Export_FileType_Mono"
                                                               : "Export_FileType_Stereo"));
            break;
        case kSampleRate:
            texts.add(convertSampleRateToString(value, true));
            break;
        case kBitDepth:
            texts.add(juce::String(value) + " bit");
            break;
        default:
            // Quality values are rounded to whole kbps: 127600 gives (127600+500)/1000 = 128,
            // shown as "128 kbps".
            texts.add(juce::String((value + 500) / 1000) + " kbps");
            break;
        }
    }
    return texts;
}

juce::BigInteger FileExportParameter::getEnablements(int index) const
{
    const std::string id = getFormatUniqueID().toStdString();
    const auto channels = static_cast<uint16_t>(getNumChannels());
    juce::BigInteger bits;
    switch (index)
    {
    case kFormat:
        return AllFileExportChoices(formats.size());
    case kType:
        bits.setBit(kTypeMono, Contains(VextalFileUtil::GetPossibleNumChannels(id.c_str()), 1));
        bits.setBit(kTypeStereo, Contains(VextalFileUtil::GetPossibleNumChannels(id.c_str()), 2));
        return bits;
    case kSampleRate:
    {
        const std::vector<uint32_t> rates = VextalFileUtil::GetPossibleSampleRates(id.c_str(), channels);
        for (int k = 0; k < sampleRates.size(); ++k)
            bits.setBit(k, Contains(rates, sampleRates[k]));
        return bits;
    }
    case kBitDepth:
    {
        const std::vector<uint16_t> depths =
            VextalFileUtil::GetPossibleBitsPerSamples(id.c_str(), channels, getSampleRate());
        for (int k = 0; k < 2; ++k)
            bits.setBit(k, Contains(depths, kBitDepths[k]));
        return bits;
    }
    case kQualityOption:
        return AllFileExportChoices(getIntChoices(kQualityOption).size());
    default:
        return bits;
    }
}

bool FileExportParameter::fixToValidIndex(int index, int& choice) const
{
    const juce::BigInteger enabled = getEnablements(index);
    // An enabled choice is kept unchanged.
    if (enabled[choice])
        return true;
    // A disabled mono falls back to stereo; quality falls to its default option, and anything else
    // to the first enabled choice.
    if (index == kType && choice != kTypeStereo)
        choice = kTypeStereo;
    else if (index == kQualityOption && DefaultQualityIndex() >= 0)
        choice = DefaultQualityIndex();
    else
        choice = firstEnabled(enabled);
    // No enabled choice means refusal (firstEnabled gives -1).
    return choice >= 0;
}

bool FileExportParameter::fixToValidText(int index, juce::String& text) const
{
    if (index != kOutputPath)
        return false;
    // Accepts any text: it becomes the text's folder if that exists, else the current path, else
    // the default destination.
    text = existingFolderOr(text, getParameterText(kOutputPath), DefaultDestination());
    return true;
}

// ---------------------------------------------------------------------------
// The cascade

void FileExportParameter::resolveRestrictions(int index)
{
    switch (index)
    {
    case kFormat:
        updateEnablements(kType);
        // Re-setting the current position re-validates it against the new enablements and, through
        // notice, continues the cascade with the sample rate.
        setParameterIndex(kType, getParameterIndex(kType), true);
        break;
    case kType:
        updateEnablements(kSampleRate);
        setParameterIndex(kSampleRate, getParameterIndex(kSampleRate), true);
        break;
    case kSampleRate:
        ResolveSampleRate();
        break;
    case kQualityOption:
        // Remembers the value only while a valid option is selected, so an empty list does not
        // wipe it.
        if (juce::isPositiveAndBelow(getParameterIndex(kQualityOption), getIntChoices(kQualityOption).size()))
            rememberedQuality = getParameterValue(kQualityOption);
        break;
    default:
        break;
    }
}

void FileExportParameter::ResolveSampleRate()
{
    // The quality list uses the highest enabled depth, as getBitDepth does; only formats without
    // options re-validate the bit depth.
    const std::vector<int> options = QualityOptions(static_cast<uint16_t>(HighestEnabledBitDepth()));
    if (options.empty())
    {
        updateEnablements(kBitDepth);
        setParameterIndex(kBitDepth, getParameterIndex(kBitDepth), true);
    }
    // The quality is chosen again by the value chosen last, bound list or
    // not: the first option at or above it, else the last. It is stored
    // before a bound list is rebuilt, so that the list shows it at once.
    const int saved = rememberedQuality;
    const int before = getParameterIndex(kQualityOption);
    int pick = -1;
    if (!options.empty())
    {
        const auto at = std::find_if(options.begin(), options.end(), [saved](int v) { return v >= saved; });
        // With options {128000, 192000, 256000}, a saved 160000 picks index 1 (192000), and a
        // saved 320000 picks the last, index 2.
        pick = static_cast<int>((at != options.end() ? at : options.end() - 1) - options.begin());
        setParameterIndex(kQualityOption, pick, false);
    }
    updateChoices(kQualityOption);
    // Notice is sent only when the position moved or the picked value differs from the remembered
    // one.
    if (pick >= 0 && (pick != before || options[static_cast<size_t>(pick)] != saved))
        notifyParameterChanged(kQualityOption);
}

juce::String FileExportParameter::getKeyName(int index) const
{
    return juce::isPositiveAndBelow(index, static_cast<int>(kNumParameters)) ? kFileExportKeys[index] : "";
}

void FileExportParameter::writeAdditionalPreferences(CZadPreferences& store)
{
    // The history of output paths is stored under the output-path key, at most kMaxHistory
    // entries.
    ExportParameterHistory::Write(store, kFileExportKeys[kOutputPath], outputPathHistory, kMaxHistory);
}

void FileExportParameter::readAdditionalPreferences(CZadPreferences& store)
{
    outputPathHistory = ExportParameterHistory::Read(store, kFileExportKeys[kOutputPath], kMaxHistory);
}
} // namespace Vextal
