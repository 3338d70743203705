/*
 * Classifies CD paths by their text. A track path is a volume path plus a "/Track NN" name, and a
 * volume path is either a name under /dev/ or a .cue file name. Parse does the split that every
 * other method builds on. The image methods then read the cue sheet through CDiscImageSheet, and
 * VolumeExists checks the file system.
 */
#include "common/disc/linux/CAudioCDPath.h"

#include "common/disc/linux/CDiscImageSheet.h"
#include "library/util/CFileUtil.h"
#include "library/util/CRegularFile.h"

#include <sys/stat.h>

namespace
{
const std::wstring kDevicePrefix = L"/dev/";
const std::wstring kTrackPrefix = L"Track ";

std::wstring StripTrailingSlashes(std::wstring path)
{
    // Stops at one character so "/" alone stays "/"; "/dev/sr0//" becomes "/dev/sr0".
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsImageVolumeText(const std::wstring& path)
{
    // As the image driver of libcdio takes them: "cue" in one letter case,
    // with at least one character before the dot.
    if (!EndsWith(path, L".cue") && !EndsWith(path, L".CUE"))
        return false;
    const size_t slash = path.rfind(L'/');
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    // The file name must be longer than ".cue": "a.cue" (5) passes, "/x/.cue" (name length 4) does
    // not.
    return path.size() - nameStart > 4;
}

bool IsDeviceVolumeText(const std::wstring& path)
{
    // A path holding "Track " anywhere is no device volume, so "/dev/sr0/Track 03" is never taken
    // for a drive itself.
    return path.size() > kDevicePrefix.size() && path.compare(0, kDevicePrefix.size(), kDevicePrefix) == 0 &&
           path.find(kTrackPrefix) == std::wstring::npos;
}

bool IsVolumeText(const std::wstring& path)
{
    return IsImageVolumeText(path) || IsDeviceVolumeText(path);
}

// The number of a "Track NN" name; 0 for any other name.
int TrackNumberOfName(const std::wstring& name)
{
    // Accepts one or two digits after the prefix: "Track 3" and "Track 03" both give 3, while
    // "Track 123" is too long.
    if (name.size() <= kTrackPrefix.size() || name.size() > kTrackPrefix.size() + 2 ||
        name.compare(0, kTrackPrefix.size(), kTrackPrefix) != 0)
        return 0;
    int number = 0;
    for (size_t i = kTrackPrefix.size(); i < name.size(); ++i)
    {
        if (name[i] < L'0' || name[i] > L'9')
            return 0;
        number = number * 10 + (name[i] - L'0');
    }
    // "Track 00" computes 0 and so counts as no track name.
    return number >= 1 && number <= CAudioCDPath::kMaxTrackNumber ? number : 0;
}

} // namespace

bool CAudioCDPath::Parse(const wchar_t* path, std::wstring* volume, int* trackNumber)
{
    if (volume != nullptr)
        volume->clear();
    if (trackNumber != nullptr)
        *trackNumber = kNoTrack;
    if (path == nullptr)
        return false;
    const std::wstring text = StripTrailingSlashes(path);

    std::wstring root;
    int number = kNoTrack;
    const size_t slash = text.rfind(L'/');
    // Example: "/dev/sr0/Track 03/" strips to "/dev/sr0/Track 03"; its last name gives 3 and
    // "/dev/sr0" is a volume, so the result is volume "/dev/sr0" with track 3.
    const int named = slash == std::wstring::npos ? 0 : TrackNumberOfName(text.substr(slash + 1));
    if (named != 0 && IsVolumeText(text.substr(0, slash)))
    {
        root = text.substr(0, slash);
        number = named;
    }
    else if (IsVolumeText(text))
    {
        // A name that is no track name, or whose parent is no volume, is tried as a whole volume
        // path; "/home/me/Track 03" fails both tests.
        root = text;
    }
    else
    {
        return false;
    }
    if (volume != nullptr)
        *volume = root;
    if (trackNumber != nullptr)
        *trackNumber = number;
    return true;
}

bool CAudioCDPath::IsCDPath(const wchar_t* path)
{
    return Parse(path, nullptr, nullptr);
}

bool CAudioCDPath::IsVolumePath(const wchar_t* path)
{
    int number = kNoTrack;
    return Parse(path, nullptr, &number) && number == kNoTrack;
}

bool CAudioCDPath::IsTrackPath(const wchar_t* path)
{
    int number = kNoTrack;
    return Parse(path, nullptr, &number) && number != kNoTrack;
}

bool CAudioCDPath::IsImagePath(const wchar_t* path)
{
    std::wstring root;
    return Parse(path, &root, nullptr) && IsImageVolumeText(root);
}

std::wstring CAudioCDPath::GetRoot(const wchar_t* path)
{
    std::wstring root;
    Parse(path, &root, nullptr);
    return root;
}

std::wstring CAudioCDPath::MakeTrackPath(const wchar_t* volume, int trackNumber)
{
    if (!IsVolumePath(volume) || trackNumber < 1 || trackNumber > kMaxTrackNumber)
        return {};
    // Always two digits: 7 becomes "07".
    wchar_t digits[3] = {static_cast<wchar_t>(L'0' + trackNumber / 10),
                         static_cast<wchar_t>(L'0' + trackNumber % 10), L'\0'};
    // The volume is stripped first, so "/dev/sr0/" gives "/dev/sr0/Track 07" with no double slash.
    return StripTrailingSlashes(volume) + L"/" + kTrackPrefix + digits;
}

std::wstring CAudioCDPath::GetVolumeName(const wchar_t* path)
{
    std::wstring root;
    if (!Parse(path, &root, nullptr) || !IsImageVolumeText(root))
        return {};
    const size_t slash = root.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? root : root.substr(slash + 1);
    // Drops the four characters of ".cue" or ".CUE": "/home/me/album.cue/Track 12" gives "album".
    return name.substr(0, name.size() - 4);
}

std::string CAudioCDPath::GetImageDataPath(const wchar_t* path)
{
    std::wstring root;
    std::string sheet;
    if (!Parse(path, &root, nullptr) || !IsImageVolumeText(root))
        return {};
    const std::string cue = CFileUtil::ToSystemPath(root.c_str());
    // A sheet that cannot be read within CDiscImageSheet::kMaxBytes gives an empty path.
    if (!CRegularFile::ReadAll(cue, CDiscImageSheet::kMaxBytes, sheet))
        return {};
    const CDiscImageSheet::DataFile data = CDiscImageSheet::FindDataFile(cue, sheet);
    return data.status == CDiscImageSheet::EData::kFound ? data.path : std::string();
}

bool CAudioCDPath::VolumeExists(const wchar_t* path)
{
    std::wstring root;
    if (!Parse(path, &root, nullptr))
        return false;
    // The data file is found through the cue sheet, so a missing or unreadable sheet also counts
    // as absent.
    if (IsImageVolumeText(root))
        return CRegularFile::IsRegular(GetImageDataPath(root.c_str()));
    struct stat st;
    // A drive counts only as a block device node that stat can reach.
    return ::stat(CFileUtil::ToSystemPath(root.c_str()).c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}
