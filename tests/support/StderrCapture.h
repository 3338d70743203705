#pragma once

// The standard error of the process, caught in a file for the life of the
// object: for tests that show a library or the application writes nothing
// to a user's terminal.

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vxtest
{
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        std::FILE* file = std::tmpfile();
        if (file == nullptr)
            return;
        m_file = file;
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        Restore();
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture (the test's own failures show again) and returns what
    // was written meanwhile.
    std::string Finish()
    {
        Restore();
        if (m_file == nullptr)
            return "(the standard error could not be caught)";
        std::string text;
        std::rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file = nullptr;
    int m_saved = -1;
};
} // namespace vxtest
