#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the cue sheet of a BIN/CUE disc image says of the files beside it, and
// where the file that holds the image's sectors (its data file) is.
//
// A sheet's text is bytes: its names may be ISO 8859-1 (as sheets written on
// other systems are) or anything else, and a name is never decoded to be
// opened. Keywords are read in any letter case; a name is quoted, or a word
// without blanks.
//
// The data file is the one the sheet's FILE line of type BINARY or MOTOROLA
// names, looked for in the sheet's folder (PlacesOf), in this order:
// - the name as written, when it stays in that folder: a file beside the
//   sheet or in a folder below it ("track.bin", "data/track.bin");
// - the last part of the name (after its last "/" or "\"), beside the sheet.
//   A sheet that came from elsewhere names its data file where it was
//   written ("C:\Rips\track.bin", another machine's folder), and a sheet
//   from outside must not lead the application to read, play or burn a file
//   elsewhere on the system under the user's name, so a name that leaves the
//   sheet's folder (an absolute path, or one through "..") is looked for
//   only there;
// - each of these, when the name is not UTF-8, as its ISO 8859-1 letters in
//   UTF-8, as a sheet written on another system names a file that is now
//   named in UTF-8;
// - the file of the sheet's own name ending in ".bin" (".BIN" for ".CUE"),
//   which the image driver reads whatever the sheet names: an image whose
//   sheet and data file were renamed together still reads.
// The first place where something exists is taken: a regular file there is
// the data file; anything else (a FIFO, a device, a folder, a file that
// cannot be opened) is told, never passed over for a later place.
//
// A sheet whose FILE lines name several files (a data file per track) is not
// read: the image driver reads every track from one file.
//
// Paths are system paths (UTF-8 where they are text). Threads. Keeps no
// state: safe from any thread.
class CDiscImageSheet
{
public:
    CDiscImageSheet() = delete;

    // A cue sheet is a small text: a full disc of 99 tracks with titles,
    // performers and indices takes some tens of kilobytes.
    static constexpr size_t kMaxBytes = 1 << 20;

    // One FILE line: the name, without its quotes, and the type word.
    struct FileLine
    {
        std::string name;
        std::string type;
    };
    // The FILE lines of a sheet that give a name and a type, in order.
    static std::vector<FileLine> FileLines(const std::string& sheet);
    // Whether a FILE line's type is a disc image's: BINARY or MOTOROLA (raw
    // sectors, in either byte order).
    static bool IsImageType(const std::string& type);

    // The name the sheet's CDTEXTFILE line gives (as written, unquoted);
    // empty when it has none.
    static std::string CdTextFileName(const std::string& sheet);
    // The sheet with the name of each of its CDTEXTFILE lines replaced by
    // name, every other byte kept.
    static std::string WithCdTextFileName(const std::string& sheet, const std::string& name);

    // The places, relative to the sheet's folder, where the data file a
    // FILE line names is looked for, in order (without the sheet's own
    // ".bin"); none for a name that holds a zero byte or names no file.
    static std::vector<std::string> PlacesOf(const std::string& fileName);

    enum class EData
    {
        kFound,
        // Nothing exists at any place it is looked for.
        kMissing,
        // A FIFO, device, socket or folder, or a file of the kernel's pseudo
        // file systems, stands there.
        kNotRegularFile,
        // It is there but cannot be opened (no permission, a loop of links,
        // an input/output error).
        kNotReadable,
        // The sheet names several files.
        kSeveralFiles
    };
    struct DataFile
    {
        EData status = EData::kMissing;
        // The system path of the file taken (kFound), or of the place it is
        // told at; empty for kSeveralFiles.
        std::string path;
        // The place relative to the sheet's folder, by which it is told (its
        // bytes as they are).
        std::string name;
    };
    // The data file of the sheet at cuePath, whose text is sheet.
    static DataFile FindDataFile(const std::string& cuePath, const std::string& sheet);
    // The path of the file of the sheet's own name ending in ".bin" (".BIN"
    // for ".CUE"), as the image driver takes it; empty when the sheet's name
    // ends otherwise.
    static std::string OwnDataPath(const std::string& cuePath);
};
