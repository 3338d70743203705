#pragma once

// Test files made by the ffmpeg command. The command takes about half a
// second of processor time only to start (it loads some hundreds of
// libraries), and every test runs in a process of its own, so that making
// the same files again in each test cost more than the tests themselves.
// When VEXTAL_TEST_CACHE names a folder (scripts/test gives each run one),
// each file is made once there, named by the command and the contents of its
// input files, and every test gets a copy of its own.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vxtest
{
namespace ffmpegdetail
{
inline uint64_t Hash(uint64_t hash, const std::string& bytes)
{
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

inline std::string Unquoted(const std::string& word)
{
    return word.size() >= 2 && word.front() == '\'' && word.back() == '\'' ? word.substr(1, word.size() - 2)
                                                                           : word;
}

inline bool Run(const std::string& args)
{
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The name of what args make: the command with the output's folder left
// out, and the bytes of each input file ("-i FILE").
inline std::string Key(const std::string& args, const std::filesystem::path& output)
{
    std::string command = args;
    const std::string folder = output.parent_path().string();
    for (size_t at = command.find(folder); !folder.empty() && at != std::string::npos;
         at = command.find(folder, at))
        command.replace(at, folder.size(), "@");
    uint64_t hash = Hash(14695981039346656037ull, command);
    std::istringstream words(args);
    for (std::string word, previous; words >> word; previous = word)
    {
        const std::filesystem::path input = Unquoted(word);
        std::error_code error;
        if (previous == "-i" && std::filesystem::is_regular_file(input, error))
        {
            std::ifstream in(input, std::ios::binary);
            hash = Hash(hash, std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    char name[17];
    std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(hash));
    return name;
}
} // namespace ffmpegdetail

// Runs "ffmpeg ARGS", whose last word is the output file (in single quotes
// or bare); true when the file was made.
inline bool RunFfmpeg(const std::string& args)
{
    const char* cache = std::getenv("VEXTAL_TEST_CACHE");
    const size_t last = args.find_last_of(' ');
    if (cache == nullptr || *cache == '\0' || last == std::string::npos)
        return ffmpegdetail::Run(args);
    const std::filesystem::path output = ffmpegdetail::Unquoted(args.substr(last + 1));
    const std::filesystem::path folder = cache;
    const std::filesystem::path made =
        folder / (ffmpegdetail::Key(args, output) + "-" + output.filename().string());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // One process makes a file while the others that want it wait for it,
    // under a lock of that file's own.
    const int lock = ::open((made.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
    {
        if (lock >= 0)
            ::close(lock);
        return ffmpegdetail::Run(args);
    }
    bool ok = std::filesystem::exists(made, error);
    if (!ok)
    {
        // Made under another name, then renamed into place, so that a file
        // left half made by a process that was stopped is never taken.
        const std::filesystem::path partial = folder / ("partial." + made.filename().string());
        ok = ffmpegdetail::Run(args.substr(0, last + 1) + "'" + partial.string() + "'");
        if (ok)
        {
            std::filesystem::rename(partial, made, error);
            ok = !error;
        }
    }
    ::close(lock);
    if (!ok)
        return false;
    return std::filesystem::copy_file(made, output, std::filesystem::copy_options::overwrite_existing, error);
}
} // namespace vxtest
