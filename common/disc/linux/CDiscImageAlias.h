#pragma once

#include <memory>
#include <string>

// A disc image shown to the image driver under the names it reads.
//
// The image driver of libcdio reads the sectors of a BIN/CUE image from the
// file of the cue sheet's own name ending in ".bin", whatever the sheet's
// FILE line names, and the CD-Text file a CDTEXTFILE line names from the
// folder of the path it was given. An alias is a private folder (made by
// mkdtemp, so mode 0700 and the user's own, under $XDG_RUNTIME_DIR when that
// is private to the user, else $TMPDIR or /tmp) holding a copy of the sheet
// as "image.cue" (its CDTEXTFILE lines naming "image.cdt"), a symbolic link
// "image.bin" to the data file and, when the sheet names one, a link
// "image.cdt" to the CD-Text file. The data is never copied. The folder is
// removed with the alias; one left by a process that died lies in the
// user's temporary folder.
//
// Threads. One object is used by one thread at a time.
class CDiscImageAlias
{
public:
    // The name the copy of the sheet gives its CD-Text file.
    static constexpr const char* kTextFileName = "image.cdt";

    // The alias of the sheet's text with its data file and CD-Text file
    // (empty for none), both system paths; null when the folder or one of
    // its files cannot be made (errno says why).
    static std::unique_ptr<CDiscImageAlias> Make(const std::string& sheet, const std::string& dataPath,
                                                 const std::string& textFilePath);
    ~CDiscImageAlias();

    CDiscImageAlias(const CDiscImageAlias&) = delete;
    CDiscImageAlias& operator=(const CDiscImageAlias&) = delete;

    // The path of the copy of the sheet, which the image driver opens.
    std::string GetCuePath() const;
    const std::string& GetFolder() const { return m_folder; }

    // The folder the aliases are made in.
    static std::string BaseFolder();

private:
    explicit CDiscImageAlias(std::string folder) : m_folder(std::move(folder)) {}
    bool WriteSheet(const std::string& sheet) const;
    bool Link(const std::string& target, const char* name) const;

    std::string m_folder;
};
