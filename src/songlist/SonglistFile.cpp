#include "src/songlist/SonglistFile.h"

#include "library/util/CAtomicFileWriter.h"
#include "library/util/CCheckUtil.h"
#include "library/vextal_juce/common/CZJEXmlReader.h"
#include "library/vextal_juce/common/CZJEXmlWriter.h"
#include "src/songlist/TrackInfo.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace Vextal
{
namespace
{
constexpr int kNumVersionParts = 4;

// A version part: its digits as a number, limited to 32 bits.
uint64_t VersionPart(const juce::String& digits)
{
    uint64_t value = 0;
    for (const juce::juce_wchar c : digits)
        value = std::min<uint64_t>(0xFFFFFFFFu, value * 10 + static_cast<uint64_t>(c - '0'));
    return value;
}

// The document around the root's children: the declaration and the root's
// opening tag, and its closing tag, as the framework writes them with one
// line feed as new line.
std::string DocumentHead()
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<") + SonglistFile::kRootName +
           " version=\"" + SonglistFile::kVersionText + "\">";
}

std::string DocumentTail()
{
    return std::string("\n</") + SonglistFile::kRootName + ">\n";
}

// The bytes a write gathers before handing them to the file.
constexpr size_t kWriteBlock = size_t{1} << 20;
// The indentation of the root's children.
constexpr int kChildIndent = 2;

// Appends the element as it stands among the root's children, on a line of
// its own, so that every text and path in it reads back as it is
// (CZJEXmlWriter). Returns the bytes appended.
int64_t AppendChild(std::string& bytes, std::unique_ptr<juce::XmlElement> element)
{
    const size_t start = bytes.size();
    bytes += '\n';
    CZJEXmlWriter::Append(bytes, *element, kChildIndent);
    return static_cast<int64_t>(bytes.size() - start);
}

std::unique_ptr<juce::XmlElement> Properties()
{
    const juce::Time now = juce::Time::getCurrentTime();
    auto properties = std::make_unique<juce::XmlElement>("ProjectProperties");
    properties->createNewChildElement("Creator")->addTextElement("Vextal");
    properties->createNewChildElement("SaveDate")->addTextElement(now.toString(true, false));
    properties->createNewChildElement("SaveTime")->addTextElement(now.toString(false, true, true, true));
    return properties;
}

// Makes the songs' document part by part into bytes, handing them to
// put(bytes) (which takes them all and returns false on failure) whenever
// kWriteBlock have gathered, and at the end. The result's written means
// every part was handed over. A document that passes the largest size is
// given up there; with a size watcher (options.measured) the parts of the
// songs after it are still made and measured, but not kept, so that the
// watcher learns every song's part.
template <typename Put>
SonglistFile::WriteResult MakeDocument(const std::vector<const TrackInfo*>& songs, const juce::File& folder,
                                       Put&& put, const SonglistFile::WriteOptions& options)
{
    SonglistFile::WriteResult result;
    std::string bytes = DocumentHead();
    AppendChild(bytes, Properties());
    const std::string tail = DocumentTail();
    int64_t total = static_cast<int64_t>(bytes.size() + tail.size());
    for (size_t i = 0; i < songs.size(); ++i)
    {
        if (options.shouldStop && options.shouldStop())
        {
            result.abandoned = true;
            return result;
        }
        if (!VX_CHECK(songs[i] != nullptr))
            continue;
        const int64_t part =
            AppendChild(bytes, songs[i]->serializeToXml(static_cast<int>(SonglistFile::kVersion), folder));
        if (options.measured)
            options.measured(i, part);
        total += part;
        if (total > options.maxBytes)
        {
            result.tooLarge = true;
            if (!options.measured)
                return result;
            bytes.clear();
        }
        if (bytes.size() >= kWriteBlock && !result.tooLarge && !put(bytes))
            return result;
    }
    if (result.tooLarge)
        return result;
    bytes += tail;
    result.written = put(bytes);
    return result;
}
} // namespace

uint32_t SonglistFile::parseVersion(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text.retainCharacters("0123456789."), ".", "");
    uint64_t version = 0;
    for (int k = 0; k < std::min(kNumVersionParts, parts.size()); ++k)
        version |= VersionPart(parts[k]) << (24 - 8 * k);
    return static_cast<uint32_t>(std::min<uint64_t>(version, 0xFFFFFFFFu));
}

std::string SonglistFile::documentText(const std::vector<const TrackInfo*>& songs, const juce::File& target)
{
    std::string document;
    const auto put = [&document](std::string& bytes)
    {
        document += bytes;
        bytes.clear();
        return true;
    };
    MakeDocument(songs, target.getParentDirectory(), put, {});
    return document;
}

bool SonglistFile::write(const std::vector<const TrackInfo*>& songs, const juce::File& target, bool* tooLarge)
{
    const WriteResult result = writeSongs(songs, target, WriteOptions());
    if (tooLarge != nullptr)
        *tooLarge = result.tooLarge;
    return result.written;
}

SonglistFile::WriteResult SonglistFile::writeSongs(const std::vector<const TrackInfo*>& songs,
                                                   const juce::File& target, const WriteOptions& options)
{
    WriteResult result;
    CAtomicFileWriter writer;
    if (target == juce::File() || !writer.Open(target.getFullPathName().toStdString()))
    {
        result.error = target == juce::File() ? EINVAL : writer.GetError();
        return result;
    }
    const auto put = [&writer](std::string& bytes)
    {
        const bool written = writer.Write(bytes.data(), bytes.size());
        bytes.clear();
        return written;
    };
    result = MakeDocument(songs, target.getParentDirectory(), put, options);
    // An uncommitted writer leaves the target as it was.
    result.written = result.written && writer.Commit();
    if (!result.written && !result.tooLarge && !result.abandoned)
        result.error = writer.GetError() != 0 ? writer.GetError() : EIO;
    return result;
}

SonglistFile::ReadResult SonglistFile::check(const juce::XmlElement* root)
{
    if (root == nullptr || !root->hasTagName(kRootName))
        return ReadResult::kInvalid;
    return isNewerVersion(root->getStringAttribute("version")) ? ReadResult::kNewerVersion : ReadResult::kOk;
}

SonglistFile::ReadResult SonglistFile::read(const juce::File& file, std::unique_ptr<juce::XmlElement>& root)
{
    root.reset();
    std::unique_ptr<juce::XmlElement> document = CZJEXmlReader::ParseFile(file, kMaxFileBytes);
    const ReadResult result = check(document.get());
    if (result == ReadResult::kOk)
        root = std::move(document);
    return result;
}
} // namespace Vextal
