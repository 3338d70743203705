/*
 * Turns song names into file names that can be written and finds export targets whose files would
 * overwrite one another. A name has its unsafe characters replaced by underscores, is cut to a
 * byte limit that leaves room for the extension and the writer's numbering, and becomes
 * underscores when it is only dots. exportFileNamesOf asks CChannelGroupWrite how many files a
 * song's export makes and what each is called. findCollidingFileNames compares those lists with
 * case folded.
 */
#include "src/songlist/SafeFileName.h"

#include "common/file/CChannelGroupWrite.h"

#include <algorithm>
#include <locale>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Only the slash, control characters below 0x20 and DEL are replaced; every other character passes
// as it is.
bool IsUnsafeCharacter(juce::juce_wchar c)
{
    return c == '/' || c < 0x20 || c == 0x7F;
}

juce::String ReplaceUnsafeCharacters(const juce::String& name)
{
    juce::String out;
    // Each unsafe character is one byte in UTF-8, as is '_', so the result has exactly the byte
    // size of the input.
    out.preallocateBytes(name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        out += IsUnsafeCharacter(*p) ? juce::juce_wchar('_') : *p;
    return out;
}

// The longest start of name whose UTF-8 form has at most maxBytes bytes.
juce::String CutToBytes(const juce::String& name, int maxBytes)
{
    int bytes = 0;
    int characters = 0;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        // Counting stops at the first character that would pass the limit, so a multi-byte
        // character is never split. With maxBytes 4, "aé€" counts 1, then 3, then 6, so the result
        // is "aé". A limit of 0 or less gives an empty text.
        bytes += static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(*p));
        if (bytes > maxBytes)
            break;
        ++characters;
    }
    return name.substring(0, characters);
}

// Lower case by Unicode's simple mapping (the classic locale's, ASCII only,
// where no UTF-8 locale is installed).
const std::ctype<wchar_t>& UnicodeCharacters()
{
    // The locale is built once, on the first call, and the same facet serves every later call.
    static const std::locale locale = []
    {
        try
        {
            return std::locale("C.UTF-8");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic();
        }
    }();
    return std::use_facet<std::ctype<wchar_t>>(locale);
}

juce::String FoldCase(const juce::String& name)
{
    std::wstring wide = name.toWideCharPointer();
    UnicodeCharacters().tolower(wide.data(), wide.data() + wide.size());
    return juce::String(wide.c_str());
}

bool IsDotsOnly(const juce::String& name)
{
    return name.containsOnly(".");
}
} // namespace

namespace Vextal
{
juce::String makeSafeFileName(const juce::String& name, int reservedBytes)
{
    // A negative reservedBytes counts as 0. Replacing characters first does not change the byte
    // count, so the cut sees the final size.
    juce::String safe =
        CutToBytes(ReplaceUnsafeCharacters(name), kMaxFileNameBytes - std::max(reservedBytes, 0));
    // containsOnly is true for an empty text as well.
    if (IsDotsOnly(safe))
        safe = juce::String::repeatedString("_", std::max(safe.length(), 1));
    return safe;
}

juce::String makeExportFileBaseName(const juce::String& songName, const juce::String& extension)
{
    // The extension's bytes and the writer's numbering are reserved, so a name the writer builds
    // from this base still fits the limit.
    return makeSafeFileName(songName,
                            static_cast<int>(extension.getNumBytesAsUTF8()) + kWriterNumberingBytes);
}

juce::StringArray exportFileNamesOf(const juce::String& songName, int numChannels,
                                    const juce::String& extension, int channelMode)
{
    juce::StringArray names;
    const juce::String base = makeExportFileBaseName(songName, extension);
    // Only channel mode 0 asks CChannelGroupWrite for a count, passing 1 as its second argument.
    // Every other mode writes one file.
    const int files = channelMode == 0
                          ? CChannelGroupWrite::GetNumFilesToBeCreated(static_cast<uint16_t>(numChannels), 1)
                          : 1;
    for (int k = 0; k < files; ++k)
    {
        const std::wstring name = CChannelGroupWrite::GetFileNameToBeCreated(
            base.toWideCharPointer(), extension.toWideCharPointer(), files, k);
        if (!name.empty())
            names.add(juce::String(name.c_str()));
    }
    return names;
}

juce::SparseSet<int> findCollidingFileNames(const std::vector<juce::StringArray>& namesPerTarget)
{
    // The first target that writes each name.
    std::map<juce::String, int> firstWriter;
    juce::SparseSet<int> colliding;
    for (size_t t = 0; t < namesPerTarget.size(); ++t)
    {
        const int target = static_cast<int>(t);
        for (const juce::String& name : namesPerTarget[t])
        {
            // Names are compared after case folding, so "Song.wav" and "song.WAV" collide. emplace
            // keeps the first target that wrote a name, and a repeat inside the same target is not
            // a collision.
            const auto [it, added] = firstWriter.emplace(FoldCase(name), target);
            if (!added && it->second != target)
            {
                // Both the first writer and the current target are marked. A third writer of the
                // same name marks itself and the first writer again.
                colliding.addRange({it->second, it->second + 1});
                colliding.addRange({target, target + 1});
            }
        }
    }
    return colliding;
}
} // namespace Vextal
