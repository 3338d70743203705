#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vextal
{
// One running application per user: the first launch holds a lock and listens
// on a local socket; a later launch hands its arguments to it over that
// socket and ends.
//
// Both live in a folder only the user may enter (defaultFolder): the lock
// file "<name>.lock", held with flock() for the life of the first instance
// (the system releases it when the process ends, however it ends), and the
// socket "<name>.socket". A launch that takes the lock is the first instance;
// a socket left by an instance that was killed is replaced. A launch that
// finds the lock held connects and sends its working folder, what the whole
// launch asks for (Launch::opensSonglist) and its arguments as a list of
// texts (never joined into one line and split again), and waits for the
// answer: kHandedOver once the first instance says it took them, kRefused
// with its reason, or kOtherVersion when the first instance is of another
// version. While the first instance is still starting or is ending (lock
// held, nobody listening) it tries again until its time-out, and becomes the
// first instance itself once the lock is free. A first instance that cannot
// listen (the socket's path is taken, say by a folder) says why
// (getListenError); a launch then finds nobody listening, or a path that is
// no socket, and runs on its own at once (kOnItsOwn) instead of waiting. The
// lock file tells these apart: it is empty while the first instance starts
// and once it has ended, then holds one byte, 'L' (listening), 'N' (not
// listening) or 'Q' (quitting: it listens no more, and the lock is let go
// when it has ended).
//
// Taken. The first instance queues a hand-over once it is whole, and answers
// that it was taken only when takeHandOvers has handed it on (the
// application takes them on its message thread), so a launch that reports
// kHandedOver has its files in the application's hands. A launch that gives
// up waiting closes its connection, which withdraws its hand-over while it
// is not yet taken; one whose connection ends without an answer (it was
// closed: the instance was at its bound while the launch was still sending,
// or it stopped listening) tries again, at most kMaxTries times in all, and
// then reports kFailed with why (getFailure). A launch keeps its side of the
// connection open until it is answered.
//
// An argument the hand-over cannot carry (longer than kMaxTextBytes, not
// UTF-8, holding a zero byte, past kMaxHandOverBytes, or relative to a
// working folder that cannot be named) is left out and listed with why
// (getLeftOut), so that the launch names it; the others are handed over. What
// the launch asks for was decided from all its arguments, so a launch that
// gave a songlist and a file that was left out still adds the songlist's
// songs rather than opening it in place of the current one.
//
// Message: the head "VXHV" and the layout's version (HandOverDecoder::
// kVersion), then messages: "VXHO", a 32-bit count, then per text a 32-bit
// length and its UTF-8 bytes (little-endian numbers). A hand-over of more
// than kMaxTexts texts is several messages on one connection, each but the
// last starting "VXHM" (more follows), taken together as one list: the
// working folder (empty when it cannot be named), what the launch asks for
// ("open" its one songlist, or "add"), then the arguments. Each message
// holds 1 to kMaxTexts texts of at most kMaxTextBytes bytes each, none
// holding a zero byte (a path cut there would name another file), and the
// lengths and texts of a hand-over add up to at most kMaxHandOverBytes.
// Anything else is refused as soon as a count or length is out of bounds,
// without reading the rest, and so is a hand-over that does not say what it
// asks for; a peer of another user is dropped unanswered. Answer: "VXHA",
// the instance's version, one byte, 'T' (taken) or 'R' (refused), then a
// 32-bit length and a text: empty, or the reason of the refusal in UTF-8 (at
// most kMaxReasonBytes).
//
// Versions. The first layout had no head (it began "VXHO" or "VXHM", without
// what the launch asks for) and was answered 0x06 (acknowledged, to be
// confirmed with 0x06) or 0x15, a 32-bit length and a reason. A window of
// that layout refuses this layout's head as no hand-over; a launch takes any
// answer but one of its own version for a first instance of another version
// (kOtherVersion) and hands nothing over. A hand-over of the first layout is
// refused in that layout (0x15), so that its launch shows the reason, and one
// of another version in this layout.
//
// The first instance serves every open connection at once, reading what each
// has sent as it comes (HandOverDecoder), so that a client that stalls, drips
// its bytes or sends without end holds no launch back, and one that keeps
// sending is never cut off however slowly a busy machine lets it. A
// connection still sending is refused once nothing has come on it for
// kSilenceLimitMs. At kMaxConnections open connections, a new one makes room
// by closing the one still sending that has been silent longest,
// unanswered; a connection whose hand-over is whole waits for its answer and
// is never the one closed, and while every one is whole, new ones wait to
// be accepted. Each holds at most about twice kMaxHandOverBytes while it
// sends, so all of them at most kMaxConnections times that.
//
// The end. stopListening, which the application calls as it begins to quit,
// marks the lock file 'Q', removes the socket and stops the listener: the
// hand-overs already taken are answered, those not yet taken are dropped
// and their connections closed unanswered, so that their launches try again
// at once, find nobody listening and wait for the lock. close lets the lock
// go as well.
//
// Threads. start, stopListening, close and the destructor belong to the
// thread that owns the object. The first instance runs a listener thread
// that serves the connections in one poll loop, queues the hand-overs and
// calls the notice given to setReceiver (on the listener thread), and sends
// the answers; takeHandOvers empties the queue from any thread and wakes the
// listener to answer what it took. stopListening (and so close and the
// destructor) stops the listener cooperatively (a wake-up descriptor) and
// joins it.
//
// Locks. m_lock guards the queue, the hand-overs taken but not yet answered,
// the notice and the wake-up descriptor's life; the notice runs under it.
class SingleInstance
{
public:
    // A message holds at most kMaxTexts texts, each at most a path as long
    // as the system opens (PATH_MAX): about 16 MiB.
    static constexpr int kMaxTexts = 4096;
    static constexpr int kMaxTextBytes = 4096;
    // A hand-over's lengths and texts together: twice the largest message,
    // and far more than a command line holds (the system gives a program's
    // arguments at most 6 MiB).
    static constexpr int kMaxHandOverBytes = 32 * 1024 * 1024;
    // A refusal's reason is one short line.
    static constexpr int kMaxReasonBytes = 1024;
    // How long a connection may stay silent before it is whole: far longer
    // than a busy machine stalls a launch that is sending.
    static constexpr int kSilenceLimitMs = 30000;
    // The connections served at once: far more than launches start together.
    static constexpr int kMaxConnections = 16;
    // The connections a launch makes, when each ends without an answer: its
    // hand-over is whole as soon as it is sent, and a first instance closes
    // only connections still sending, so one more is nearly always enough.
    static constexpr int kMaxTries = 5;

    // A launch as the system gave it to the entry point.
    struct Launch
    {
        // Its arguments' bytes, which need not be UTF-8.
        std::vector<std::string> arguments;
        // Its working folder, which relative arguments are taken from; empty
        // when it cannot be named, and then why in workingDirectoryFault.
        juce::String workingDirectory;
        juce::String workingDirectoryFault;
        // What the whole launch asks for, decided from all its arguments
        // before any is left out (CVXApp::opensSonglist): to open the one
        // songlist it names, rather than to add what it names.
        bool opensSonglist = false;
    };

    struct HandOver
    {
        juce::String workingDirectory;
        juce::StringArray arguments;
        bool opensSonglist = false;
    };

    // An argument this launch could not hand over (as shown: every part
    // that is not UTF-8 replaced with U+FFFD), and why.
    struct LeftOut
    {
        juce::String argument;
        juce::String reason;
    };

    enum class Result
    {
        // This process holds the lock (and listens when it could).
        kFirstInstance,
        // Another instance holds the lock but takes no hand-overs (it could
        // not listen, or its socket is gone): this process runs on its own,
        // neither holding the lock nor listening.
        kOnItsOwn,
        // The running instance took the arguments (but those left out, see
        // getLeftOut).
        kHandedOver,
        // The running instance refused them; getRefusal says why.
        kRefused,
        // The running instance is of another version, which reads hand-overs
        // of another layout: nothing was handed over.
        kOtherVersion,
        // Neither within the time-out, nor within kMaxTries connections, or
        // no usable folder; getFailure says why.
        kFailed
    };

    // The folder of the lock and the socket: $XDG_RUNTIME_DIR when it names
    // a folder of this user's that nobody else may enter; otherwise
    // "vextal-<uid>" in the temporary folder ($TMPDIR, else /tmp; a variable
    // counts only as an absolute path in UTF-8, see CEnvironment), made with
    // mode 0700 and refused (File()) when it exists as anything but such a
    // folder.
    static juce::File defaultFolder();

    explicit SingleInstance(const juce::File& folder, const juce::String& name = "Vextal");
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Stops taking hand-overs, for an instance that begins to end (see
    // above): the lock file says 'Q', the socket is removed, the hand-overs
    // taken are answered and the others dropped, their connections closed.
    // The lock is kept. A second call does nothing.
    void stopListening();
    // Ends what start began, as the destructor does, for a process that ends
    // without running it: stopListening, then the lock file is emptied and
    // the lock let go. The object takes no hand-overs afterwards; a second
    // call does nothing.
    void close();

    // Becomes the first instance or hands the launch to it (see above).
    Result start(const Launch& launch, int timeoutMs);

    // The first instance's notice of a queued hand-over; called on the
    // listener thread under the queue's lock, so it must be quick and must
    // not call back into this object.
    void setReceiver(std::function<void()> notice);
    // The hand-overs received so far, oldest first; the queue is emptied,
    // and their launches are told that they were taken.
    std::vector<HandOver> takeHandOvers();
    bool isListening() const { return m_listenFd >= 0; }
    // Why the first instance does not listen, with the socket's path; empty
    // while it listens or before start.
    juce::String getListenError() const { return m_listenError; }

    // After start: the arguments it left out of the hand-over, in order.
    const std::vector<LeftOut>& getLeftOut() const { return m_leftOut; }
    // After kRefused: the running instance's reason.
    juce::String getRefusal() const { return m_refusal; }
    // After kFailed: why nothing was handed over.
    juce::String getFailure() const { return m_failure; }

    juce::File getSocketFile() const;
    juce::File getLockFile() const;

private:
    // A hand-over queued for takeHandOvers, with the number of the
    // connection that waits for its answer.
    struct Queued
    {
        uint64_t connection;
        HandOver handOver;
    };

    bool tryLock();
    bool listen();
    void markListening(bool listening);
    void run();
    bool isStopping();
    void queue(uint64_t connection, HandOver handOver);
    void withdraw(uint64_t connection);
    std::vector<uint64_t> takeAnswered(bool stopping);

    const juce::File m_folder;
    const juce::String m_name;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::thread m_listener;
    std::mutex m_lock;
    std::vector<Queued> m_received;
    std::vector<uint64_t> m_taken;
    bool m_stopping = false;
    std::function<void()> m_notice;
    juce::String m_listenError;
    std::vector<LeftOut> m_leftOut;
    juce::String m_refusal;
    juce::String m_failure;
};
} // namespace Vextal
