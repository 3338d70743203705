// The sources are compiled in batches (eight .cpp files included one after
// another into one translation unit), so a macro that a .cpp file defines
// and leaves defined reaches the files after it in its batch: a file may
// then compile only in that company, or change meaning when the batches
// shift. Every macro a .cpp file of the program defines is undefined again
// before its end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The macros the text defines and does not undefine after their last
// definition, in the order of their first definitions.
std::vector<std::string> MacrosLeftDefined(const std::string& text)
{
    static const std::regex directive(R"(^[ \t]*#[ \t]*(define|undef)[ \t]+([A-Za-z_][A-Za-z0-9_]*))");
    std::vector<std::string> defined;
    std::set<std::string> seen, open;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line))
    {
        if (!std::regex_search(line, m, directive))
            continue;
        if (m[1] == "undef")
            open.erase(m[2]);
        else if (open.insert(m[2]).second && seen.insert(m[2]).second)
            defined.push_back(m[2]);
    }
    std::vector<std::string> left;
    for (const std::string& name : defined)
        if (open.count(name) != 0)
            left.push_back(name);
    return left;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(SourceMacros, DefinitionsWithoutALaterUndefAreFound)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"#define A 1\nint a = A;\n", {"A"}},
        {"#define A 1\n#undef A\n", {}},
        {"  #  define B(x) \\\n    (x)\n", {"B"}},
        {"#define A 1\n#undef A\n#define A 2\n", {"A"}},
        {"#undef A\n#define A 1\n#define C 3\n#undef C\n", {"A"}},
        {"// #define D is a comment's text\n#include <x.h>\n", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MacrosLeftDefined(c.text), c.left);
    }
}

TEST(SourceMacros, NoSourceOfTheProgramLeavesAMacroDefined)
{
    const std::filesystem::path root = VEXTAL_SOURCE_ROOT;
    size_t scanned = 0;
    std::string leaks;
    for (const char* layer : {"library", "common", "src"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / layer))
        {
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp")
                continue;
            ++scanned;
            for (const std::string& name : MacrosLeftDefined(ReadFile(entry.path())))
                leaks += "\n  " + std::filesystem::relative(entry.path(), root).string() + ": " + name;
        }
    }
    EXPECT_GT(scanned, 100u) << "the sources were not found under " << root;
    EXPECT_TRUE(leaks.empty()) << "macros left defined at the end of their file:" << leaks;
}
