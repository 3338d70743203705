#pragma once

// Drives windows of other processes on the test display with real X input:
// xdotool moves the pointer, clicks and types, ImageMagick's import
// photographs a window. Used by the tests of the whole application.
//
// A wait for a window or a state lasts the time given by the clock, however
// long each look takes on a loaded machine, and never past the test's
// deadline (tests/support/TestDeadline.h).

#include "tests/support/TestDeadline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace xdrive
{
// Runs a shell command and returns what it printed, without the last line
// break; empty when it failed.
inline std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        if (::pclose(pipe) != 0)
            return {};
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline bool HaveTools()
{
    return !Run("command -v xdotool").empty() && !Run("command -v import").empty();
}

inline void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Looks every 100 ms until look() returns true, for timeoutMs at most;
// whether it did.
template <typename Look>
bool Poll(Look look, int timeoutMs)
{
    const auto end = vxtest::WaitEnd(std::chrono::milliseconds(timeoutMs));
    for (;;)
    {
        if (look())
            return true;
        if (vxtest::TestClock::now() >= end)
            return false;
        Sleep(100);
    }
}

// The first visible window whose name contains the text; empty when none
// shows within the time.
inline std::string FindWindow(const std::string& name, int timeoutMs)
{
    std::string ids;
    Poll(
        [&]
        {
            ids = Run("xdotool search --onlyvisible --name '" + name + "'");
            return !ids.empty();
        },
        timeoutMs);
    return ids.substr(0, ids.find('\n'));
}

// The newest visible named window other than the one given (a dialog box
// or a file chooser in front of the main window); empty when none shows
// within the time.
inline std::string OtherWindow(const std::string& main, int timeoutMs)
{
    std::string newest;
    Poll(
        [&]
        {
            const std::string ids = Run("xdotool search --onlyvisible --name .");
            for (size_t at = 0; at < ids.size();)
            {
                const size_t end = std::min(ids.find('\n', at), ids.size());
                const std::string id = ids.substr(at, end - at);
                if (!id.empty() && id != main && (newest.empty() || std::stoul(id) > std::stoul(newest)))
                    newest = id;
                at = end + 1;
            }
            return !newest.empty();
        },
        timeoutMs);
    return newest;
}

// The visible windows of the process that shows the window, by their ids:
// its menus and submenus are windows of their own while they show.
inline std::vector<std::string> WindowsOfItsProcess(const std::string& window)
{
    const std::string pid = Run("xdotool getwindowpid " + window);
    std::vector<std::string> windows;
    if (pid.empty())
        return windows;
    const std::string ids = Run("xdotool search --onlyvisible --pid " + pid);
    for (size_t at = 0; at < ids.size();)
    {
        const size_t end = std::min(ids.find('\n', at), ids.size());
        if (end > at)
            windows.push_back(ids.substr(at, end - at));
        at = end + 1;
    }
    return windows;
}

// Waits until the process that shows the window shows a window that is not
// among those given (a menu or submenu it opens); its id, or empty when none
// shows within the time.
inline std::string WaitForNewWindow(const std::string& window, const std::vector<std::string>& before,
                                    int timeoutMs)
{
    std::string added;
    Poll(
        [&]
        {
            for (const std::string& id : WindowsOfItsProcess(window))
                if (std::find(before.begin(), before.end(), id) == before.end())
                    added = id;
            return !added.empty();
        },
        timeoutMs);
    return added;
}

// The window's size: {width, height}.
inline std::pair<int, int> WindowSize(const std::string& window)
{
    const std::string geometry = Run("xdotool getwindowgeometry --shell " + window);
    auto value = [&](const std::string& name)
    {
        const size_t at = geometry.find(name + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    return {value("WIDTH"), value("HEIGHT")};
}

inline std::string WindowName(const std::string& window)
{
    return Run("xdotool getwindowname " + window);
}

// Waits until the window's name satisfies the predicate.
template <typename Predicate>
bool WaitForName(const std::string& window, Predicate accept, int timeoutMs)
{
    return Poll([&] { return accept(WindowName(window)); }, timeoutMs);
}

// Gives the window the keyboard focus, as a window manager gives it to a
// window that shows: there is none on the test display. An application
// that has no focus closes a menu as soon as it opens (the framework's
// menus close when the application is not in front), so a menu is opened
// only after this. The focus the application asks for at its start is given
// only to a window already on the screen, which on a loaded machine it may
// not be yet.
inline void Focus(const std::string& window)
{
    Run("xdotool windowfocus --sync " + window);
    Sleep(150);
}

// Gives the window the keyboard focus and types the keys, e.g. "ctrl+s" or
// "Return".
inline bool Key(const std::string& window, const std::string& keys)
{
    Focus(window);
    return Run("xdotool key --delay 60 " + keys + " && echo ok") == "ok";
}

inline bool Type(const std::string& window, const std::string& text)
{
    Focus(window);
    return Run("xdotool type --delay 40 '" + text + "' && echo ok") == "ok";
}

// Drags with the left button from one point of the window to another, in
// small steps as a hand would.
inline bool Drag(const std::string& window, int x0, int y0, int x1, int y1)
{
    const std::string w = " --window " + window + " ";
    std::string command = "xdotool mousemove" + w + std::to_string(x0) + " " + std::to_string(y0) +
                          " sleep 0.2 mousedown 1 sleep 0.1";
    for (int step = 1; step <= 10; ++step)
        command += " mousemove" + w + std::to_string(x0 + (x1 - x0) * step / 10) + " " +
                   std::to_string(y0 + (y1 - y0) * step / 10) + " sleep 0.05";
    return Run(command + " sleep 0.1 mouseup 1 && echo ok") == "ok";
}

// Moves the pointer to a point of the window without clicking.
inline bool Hover(const std::string& window, int x, int y)
{
    return Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
               " && echo ok") == "ok";
}

// Clicks at a point of the window (its own coordinates).
inline bool Click(const std::string& window, int x, int y, int button = 1)
{
    return Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
               " sleep 0.1 click " + std::to_string(button) + " && echo ok") == "ok";
}

// Saves a picture of the window as a PNG file.
inline bool Screenshot(const std::string& window, const std::string& path)
{
    return Run("import -window " + window + " '" + path + "' && echo ok") == "ok";
}
} // namespace xdrive
