#pragma once

#include <functional>

// A request to give up the reading of files on the calling thread. A thread
// that reads files for work its user can cancel (adding songs) installs its
// stop test for a scope; readings that can take long (the compressed
// decoder's opening, its count of an MP3's frames or of the frames of a file
// that states no length) ask it between their steps and, once it answers
// true, end as if the file could not be read. A thread that installed none
// is never interrupted, so a reader made under a scope and read later by
// another thread (the player's) reads on.
//
// Threads. The test belongs to the thread that installed it and is called
// on that thread only.
class CReadInterrupt
{
public:
    CReadInterrupt() = delete;

    // Installs shouldStop on the calling thread for the life of the object;
    // the test it replaced comes back afterwards.
    class Scope
    {
    public:
        explicit Scope(std::function<bool()> shouldStop);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::function<bool()> m_shouldStop;
        const std::function<bool()>* m_previous;
    };

    // Whether the test installed on the calling thread asks to stop; false
    // without one.
    static bool IsRequested();
};
