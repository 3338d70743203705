#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace Vextal
{
// A file found for an add, by its path as text.
struct FoundFile
{
    enum class Kind
    {
        // A file for its reader to try: regular, or a FIFO, a device or a
        // broken link, which the readers refuse unopened.
        kFile,
        // Its name is not well-formed UTF-8: no text names it, so no reader
        // can open it. The path shows each ill-formed part as U+FFFD.
        kNameNotReadable,
        // Its full path is longer than CFileUtil::kMaxPathBytes: the system
        // opens no file by it.
        kPathTooLong,
        // A folder inside the folder added whose own name is not
        // well-formed UTF-8 (shown with U+FFFD as above): none of the files
        // within it, in its subfolders too, can be opened. They are not
        // listed themselves but kept in within.
        kFolderNameNotReadable
    };

    juce::String path;
    Kind kind = Kind::kFile;
    // For kFolderNameNotReadable, the paths of the files within the folder
    // as shown (with U+FFFD), by the rules of the walk; empty otherwise.
    juce::StringArray within = {};

    bool operator==(const FoundFile& other) const
    {
        return path == other.path && kind == other.kind && within == other.within;
    }
};

// The files to add for a dropped or chosen path: for anything but a folder
// the path itself (a file, or what does not exist); for a folder every file
// in it and its subfolders, which the add tells afterwards when they give no
// song, except what a file manager does not show either: files and folders
// whose names begin with "." are passed over, hidden folders not walked.
// FIFOs, devices and broken links are listed (their readers refuse them
// unopened), folders themselves are not (but for those whose names cannot
// be read, below); a symbolic link to a folder is walked unless the folder
// is on the walk already (a cycle), and a folder that cannot be opened is
// passed over. The list is sorted by full path
// without regard to letter case. files is emptied first. The walk stops
// early once shouldStop (when given) answers true.
//
// The walk reads names as bytes and never decodes one unchecked: a file
// whose name is not well-formed UTF-8 is listed as kNameNotReadable, one
// whose full path is longer than CFileUtil::kMaxPathBytes as kPathTooLong;
// a folder whose name is not is listed once, as kFolderNameNotReadable with
// the files within it (the outermost such folder holds those of the ones
// inside it); every file with a readable path of up to that length is
// listed, however deep (a folder is opened by its path, or from its parent
// where the path is too long, so that the walk holds a descriptor per level
// only below that length).
//
// Touches no components; the add-songs worker thread calls it.
void getFileListFromDroppedFile(const juce::String& path, std::vector<FoundFile>& files,
                                const std::function<bool()>& shouldStop = {});
} // namespace Vextal
