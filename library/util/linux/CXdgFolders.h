#pragma once

#include <juce_core/juce_core.h>

// The user's folders as the XDG conventions of the desktop name them: the
// configuration home, and the user directories (music, documents and the
// others) that "user-dirs.dirs" in it lists, the file that xdg-user-dirs
// keeps and `xdg-user-dir` reads.
//
// Keeps no state: every call reads the environment and the file afresh, so
// any thread may call (while nobody changes the environment).
class CXdgFolders
{
public:
    CXdgFolders() = delete;

    // The longest user-dirs file read; the file holds a line per folder.
    static constexpr size_t kMaxUserDirsBytes = 64 * 1024;

    // $XDG_CONFIG_HOME when it is an absolute path in UTF-8, else
    // ".config" in CEnvironment::HomeFolder(); File() when there is no home
    // folder either.
    static juce::File ConfigHome();

    // The user directory of the type ("MUSIC", "DOCUMENTS", ...) named in
    // ConfigHome()/user-dirs.dirs; File() when the file is missing, not a
    // regular file, too long or not UTF-8, or names none. The folder may not
    // exist: the caller looks.
    static juce::File UserDirectory(const juce::String& type);

    // The folder the line XDG_<type>_DIR of a user-dirs text names, as the
    // file's format has it: the value in double quotes, either "$HOME" or
    // "$HOME/..." under home (an absolute path), or an absolute path; inside
    // the quotes a backslash before $, `, " or \ stands for that character
    // (as the shell reads it). Blanks may surround the line and the "=". Of
    // several such lines the last counts; a line of another form is passed
    // over. File() when no line names a folder.
    static juce::File ParseUserDirectory(const juce::String& text, const juce::String& type,
                                         const juce::File& home);
};
