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
        // Its name, or the name of a folder it lies in inside the folder
        // added, is not well-formed UTF-8: no text names it, so no reader
        // can open it. The path shows each ill-formed part as U+FFFD.
        kNameNotReadable,
        // Its full path is longer than CFileUtil::kMaxPathBytes: the system
        // opens no file by it.
        kPathTooLong
    };

    juce::String path;
    Kind kind = Kind::kFile;

    bool operator==(const FoundFile& other) const { return path == other.path && kind == other.kind; }
};

// The files to add for a dropped or chosen path: for anything but a folder
// the path itself (a file, or what does not exist); for a folder every file
// in it and its subfolders, which the add tells afterwards when they give no
// song, except what a file manager does not show either: files and folders
// whose names begin with "." are passed over, hidden folders not walked.
// FIFOs, devices and broken links are listed (their readers refuse them
// unopened), folders themselves are not; a symbolic link to a folder is
// walked unless the folder is on the walk already (a cycle), and a folder
// that cannot be opened is passed over. The list is sorted by full path
// without regard to letter case. files is emptied first. The walk stops
// early once shouldStop (when given) answers true.
//
// The walk reads names as bytes and never decodes one unchecked: a file
// whose name (or whose folder's, inside the folder) is not well-formed
// UTF-8 is listed as kNameNotReadable, one whose full path is longer than
// CFileUtil::kMaxPathBytes as kPathTooLong; every file with a readable path
// of up to that length is listed, however deep (a folder is opened by its path,
// or from its parent where the path is too long, so that the walk holds a
// descriptor per level only below that length).
//
// Touches no components; the add-songs worker thread calls it.
void getFileListFromDroppedFile(const juce::String& path, std::vector<FoundFile>& files,
                                const std::function<bool()>& shouldStop = {});
} // namespace Vextal
