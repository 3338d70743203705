#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The process's environment read as text. A variable's value is bytes, and
// it is taken only when those bytes are well-formed UTF-8
// (CTextUtil::IsValidUTF8); a value that is not is taken for no value at
// all, so that the caller falls back as it does for an unset one. Decoded
// anyway it would name another folder than the one meant: with U+FFFD in
// place of its ill-formed bytes. Nor is a value ever given to
// juce::String(const char*) or juce::File(const char*): they take each byte
// for a Latin-1 letter, so that the two bytes of the e acute in
// "/home/jos\xC3\xA9" become two letters (A tilde, the copyright sign) of
// another folder's name.
//
// Threads. Keeps no state: any thread may call, while nobody changes the
// environment (UnsetRefusedFrameworkValues does, once, before any other
// thread runs).
class CEnvironment
{
public:
    CEnvironment() = delete;

    // The variable's value as text: nothing when it is unset, empty or not
    // UTF-8.
    static std::optional<juce::String> Text(const char* name);
    // The same rule for a value given as bytes (null for an unset one).
    static std::optional<juce::String> TextOf(const char* value);

    // The variable's value as a folder or file: nothing unless Text() is an
    // absolute path.
    static std::optional<juce::File> AbsolutePath(const char* name);

    // The folders of a list such as PATH, in order: the entries between
    // colons that are absolute paths in UTF-8; other entries are passed over.
    static juce::Array<juce::File> AbsolutePaths(const char* name);

    // The user's home folder: $HOME when it is an absolute path in UTF-8,
    // else the home folder of the user's password entry under the same rule;
    // File() when neither names one. The framework's own lookup
    // (File::userHomeDirectory) takes $HOME whatever its bytes.
    static juce::File HomeFolder();

    // The folder for temporary files: $TMPDIR when it is an absolute path
    // in UTF-8, else "/tmp". The framework's own lookup
    // (File::tempDirectory) takes $TMPDIR whatever its bytes.
    static juce::File TemporaryFolder();

    // The variables the framework reads itself (HOME and TMPDIR: the home,
    // temporary and user folders of File::getSpecialLocation, which its file
    // choosers and browsers start from and list, and "~" in a path) are
    // removed from the process's environment when this rule refuses their
    // values, so that the framework falls back as for unset ones, as our own
    // lookups do: to the password entry's home folder (the framework takes
    // it whatever its bytes, but our rule refuses it then too) and to
    // "/tmp". The programs the application starts inherit the same.
    //
    // Changes the environment: call at the start of main, before any other
    // thread runs.
    static void UnsetRefusedFrameworkValues();
};
