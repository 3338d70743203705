#include "common/disc/linux/CDiscImageSheet.h"

#include "library/util/CRegularFile.h"
#include "library/util/CTextUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace
{
const std::string kCdTextFileKeyword = "CDTEXTFILE";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool EqualsIgnoringCase(const std::string& text, const char* word)
{
    const size_t length = std::strlen(word);
    if (text.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (c != word[i])
            return false;
    }
    return true;
}

// Calls lineFound with the start and end of each line of a sheet (without
// its line end), after the byte order mark a sheet written as UTF-8 may
// begin with.
void ForEachLine(const std::string& sheet, const std::function<void(size_t, size_t)>& lineFound)
{
    size_t lineStart = sheet.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (lineStart < sheet.size())
    {
        size_t lineEnd = sheet.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = sheet.size();
        lineFound(lineStart, lineEnd);
        lineStart = lineEnd + 1;
    }
}

// The next word of a cue sheet's line from pos (after blanks), quoted or
// not, and pos after it; false when the line has none, or a quote is not
// closed.
bool NextCueWord(const std::string& line, size_t& pos, std::string& word)
{
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size())
        return false;
    size_t end = pos;
    if (line[pos] == '"')
    {
        end = line.find('"', pos + 1);
        if (end == std::string::npos)
            return false;
        word = line.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        return true;
    }
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    word = line.substr(pos, end - pos);
    pos = end;
    return true;
}

// Whether a line is a CDTEXTFILE line, as the image driver takes one (the
// keyword in capitals first on the line); the text after the keyword in
// rest.
bool IsCdTextFileLine(const std::string& line, std::string* rest)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, kCdTextFileKeyword.size(), kCdTextFileKeyword) != 0)
        return false;
    *rest = line.substr(first + kCdTextFileKeyword.size());
    return true;
}

// The name of a CDTEXTFILE line's rest: between its first quote and the
// next (or the end), or without its blanks.
std::string CdTextNameOf(const std::string& rest)
{
    const size_t open = rest.find('"');
    if (open != std::string::npos)
    {
        const size_t close = rest.find('"', open + 1);
        return rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    const size_t b = rest.find_first_not_of(" \t");
    const size_t e = rest.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : rest.substr(b, e - b + 1);
}

// Bytes taken as ISO 8859-1 letters, in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
        {
            text += c;
            continue;
        }
        text += static_cast<char>(0xC0 | (b >> 6));
        text += static_cast<char>(0x80 | (b & 0x3F));
    }
    return text;
}

// Whether a relative name stays in its folder: not absolute, and no part of
// it is "..".
bool StaysInFolder(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// The part of a name after its last "/" or "\"; empty when that names no
// file.
std::string LastPartOf(const std::string& name)
{
    const size_t separator = name.find_last_of("/\\");
    const std::string last = separator == std::string::npos ? name : name.substr(separator + 1);
    return last == "." || last == ".." ? std::string() : last;
}

void AddPlace(std::vector<std::string>& places, const std::string& place)
{
    if (!place.empty() && place != "." && std::find(places.begin(), places.end(), place) == places.end())
        places.push_back(place);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What stands at a place: nothing (false), or the data file's status there.
bool LookAt(const std::string& path, CDiscImageSheet::EData& status)
{
    if (CRegularFile::SizeAt(path) < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return false;
        status =
            errno == EINVAL ? CDiscImageSheet::EData::kNotRegularFile : CDiscImageSheet::EData::kNotReadable;
        return true;
    }
    // A regular file is opened to see that it can be read; nothing else is.
    const int fd = CRegularFile::OpenForReading(path);
    if (fd >= 0)
        ::close(fd);
    status = fd >= 0 ? CDiscImageSheet::EData::kFound : CDiscImageSheet::EData::kNotReadable;
    return true;
}

// The places of the data file the first image FILE line names; none when
// there is no such line.
std::vector<std::string> DataPlacesOf(const std::vector<CDiscImageSheet::FileLine>& lines)
{
    for (const CDiscImageSheet::FileLine& line : lines)
        if (CDiscImageSheet::IsImageType(line.type))
            return CDiscImageSheet::PlacesOf(line.name);
    return {};
}

// Whether a disc image's sheet names more than one file (the same name
// twice is one file).
bool NamesSeveralFiles(const std::vector<CDiscImageSheet::FileLine>& lines)
{
    const auto image = [](const CDiscImageSheet::FileLine& line)
    { return CDiscImageSheet::IsImageType(line.type); };
    const auto other = [&lines](const CDiscImageSheet::FileLine& line) { return line.name != lines[0].name; };
    return std::any_of(lines.begin(), lines.end(), image) && std::any_of(lines.begin(), lines.end(), other);
}
} // namespace

std::vector<CDiscImageSheet::FileLine> CDiscImageSheet::FileLines(const std::string& sheet)
{
    std::vector<FileLine> lines;
    ForEachLine(sheet,
                [&sheet, &lines](size_t start, size_t end)
                {
                    const std::string line = sheet.substr(start, end - start);
                    size_t pos = 0;
                    std::string keyword;
                    FileLine file;
                    if (NextCueWord(line, pos, keyword) && EqualsIgnoringCase(keyword, "FILE") &&
                        NextCueWord(line, pos, file.name) && NextCueWord(line, pos, file.type))
                        lines.push_back(file);
                });
    return lines;
}

bool CDiscImageSheet::IsImageType(const std::string& type)
{
    return EqualsIgnoringCase(type, "BINARY") || EqualsIgnoringCase(type, "MOTOROLA");
}

std::string CDiscImageSheet::CdTextFileName(const std::string& sheet)
{
    // The first CDTEXTFILE line counts, as the image driver reads it.
    bool found = false;
    std::string name;
    ForEachLine(sheet,
                [&](size_t start, size_t end)
                {
                    std::string rest;
                    if (!found && IsCdTextFileLine(sheet.substr(start, end - start), &rest))
                    {
                        found = true;
                        name = CdTextNameOf(rest);
                    }
                });
    return name;
}

std::string CDiscImageSheet::WithCdTextFileName(const std::string& sheet, const std::string& name)
{
    std::string result;
    size_t copied = 0;
    ForEachLine(sheet,
                [&](size_t start, size_t end)
                {
                    std::string rest;
                    if (!IsCdTextFileLine(sheet.substr(start, end - start), &rest))
                        return;
                    result += sheet.substr(copied, start - copied) + kCdTextFileKeyword + " \"" + name + "\"";
                    copied = end;
                });
    return result + sheet.substr(copied);
}

std::vector<std::string> CDiscImageSheet::PlacesOf(const std::string& fileName)
{
    std::vector<std::string> places;
    if (fileName.find('\0') != std::string::npos)
        return places;
    const bool text = CTextUtil::IsValidUTF8(fileName.data(), fileName.size());
    const std::string latin1 = text ? std::string() : Latin1ToUtf8(fileName);
    if (StaysInFolder(fileName))
    {
        AddPlace(places, fileName);
        AddPlace(places, latin1);
    }
    AddPlace(places, LastPartOf(fileName));
    if (!text)
        AddPlace(places, LastPartOf(latin1));
    return places;
}

std::string CDiscImageSheet::OwnDataPath(const std::string& cuePath)
{
    const size_t length = cuePath.size();
    if (length < 4 || cuePath[length - 4] != '.')
        return {};
    const std::string extension = cuePath.substr(length - 3);
    if (extension != "cue" && extension != "CUE")
        return {};
    return cuePath.substr(0, length - 3) + (extension == "cue" ? "bin" : "BIN");
}

CDiscImageSheet::DataFile CDiscImageSheet::FindDataFile(const std::string& cuePath, const std::string& sheet)
{
    const std::vector<FileLine> lines = FileLines(sheet);
    DataFile data;
    if (NamesSeveralFiles(lines))
    {
        data.status = EData::kSeveralFiles;
        return data;
    }
    const std::string folder = FolderOf(cuePath);
    std::vector<std::string> places = DataPlacesOf(lines);
    const std::string own = OwnDataPath(cuePath);
    if (!own.empty())
        AddPlace(places, own.substr(folder.size()));
    for (const std::string& place : places)
    {
        if (LookAt(folder + place, data.status))
        {
            data.path = folder + place;
            data.name = place;
            return data;
        }
    }
    data.status = EData::kMissing;
    if (!places.empty())
    {
        data.path = folder + places.front();
        data.name = places.front();
    }
    return data;
}
