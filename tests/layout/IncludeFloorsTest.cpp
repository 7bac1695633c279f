// The source folders stand on floors: a folder includes only itself and the floors below
// it, so the game's pieces can be read, built and tested from the engine up without ever
// needing a piece above. The table is the picture; a new folder with sources needs a row.
// The engine's public headers also keep the libraries it uses inside to themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/TestNames.h"

namespace {

namespace fs = std::filesystem;

struct Floor {
    const char* folder;
    int level;  // higher stands above
    const char* holds;
};

const Floor kFloors[] = {
    {"bench", 10, "the benchmark programs: they borrow the tests' server launchers"},
    {"fuzz", 10, "the fuzz targets"},
    {"tests", 9, "the test programs"},
    {"app", 8, "the entries (desktop and browser), the command line, the headless run"},
    {"server", 8, "the ranking server program"},
    {"tools", 8, "the art and sound generators run at build time"},
    {"headless", 7, "the session outside a window, scripts, dumps"},
    {"board", 6, "the game screen"},
    {"title", 6, "the title screen"},
    {"ranking", 6, "the ranking screen"},
    {"game", 5,
     "what the screens share: scene list and changes, settings, key taps, design size, the application object"},
    {"proof", 5, "the proof of a game: its action log, the proof field, the replay verifier's interface"},
    {"state", 4, "the shared state and saved settings"},
    {"platform", 3, "the SDL and browser backends"},
    {"engine", 2, "the engine"},
};

void PrintTo(const Floor& floor, std::ostream* os) { *os << floor.folder << "/"; }

std::optional<int> levelOf(const std::string& folder) {
    for (const Floor& floor : kFloors)
        if (folder == floor.folder) return floor.level;
    return std::nullopt;
}

bool isSource(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".h" || ext == ".cpp";
}

// Every `#include "folder/..."` of a file whose folder is one of the floors.
std::vector<std::string> includedFolders(const fs::path& file) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"/]+)/)");
    std::vector<std::string> folders;
    std::ifstream in(file);
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_search(line, match, kInclude) && levelOf(match[1].str())) folders.push_back(match[1].str());
    return folders;
}

const fs::path kSourceRoot = QUARVO_SOURCE_DIR;

class IncludeFloors : public testing::TestWithParam<Floor> {};

TEST_P(IncludeFloors, IncludeOnlyTheirOwnFolderOrFloorsBelow) {
    const Floor& floor = GetParam();
    const fs::path folder = kSourceRoot / floor.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int scanned = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || !isSource(entry.path())) continue;
        // npm's packages beside the browser tests are not ours.
        if (entry.path().string().find("node_modules") != std::string::npos) continue;
        ++scanned;
        for (const std::string& included : includedFolders(entry.path())) {
            if (included == floor.folder) continue;
            EXPECT_LT(*levelOf(included), floor.level)
                << fs::relative(entry.path(), kSourceRoot).string() << " includes " << included
                << "/, which does not stand below " << floor.folder << "/";
        }
    }
    EXPECT_GT(scanned, 0) << floor.folder << "/ has no sources: drop its row";
}

INSTANTIATE_TEST_SUITE_P(Folders, IncludeFloors, testing::ValuesIn(kFloors),
                         [](const testing::TestParamInfo<Floor>& info) { return caseName(info.param.folder); });

// A folder left out of the table would escape the check above.
TEST(IncludeFloorsTable, NamesEveryFolderWithSources) {
    for (const auto& entry : fs::directory_iterator(kSourceRoot)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
        const bool hasSources =
            std::any_of(fs::recursive_directory_iterator(entry.path()), fs::recursive_directory_iterator(),
                        [](const fs::directory_entry& e) { return isSource(e.path()); });
        if (hasSources) {
            EXPECT_TRUE(levelOf(name)) << name << "/ holds sources but stands on no floor";
        }
    }
}

// The engine's public headers are its manual: what they include, every user of the
// engine includes. Libraries the engine uses inside stay inside, and so do its locks and
// threads (it has none in its public face).
struct HiddenLibrary {
    const char* name;
    const char* pattern;  // matched against the text between the include's brackets or quotes
};

void PrintTo(const HiddenLibrary& library, std::ostream* os) { *os << library.name; }

const HiddenLibrary kHiddenLibraries[] = {
    {"threads", R"(^thread$)"},
    {"mutexes", R"(^(mutex|shared_mutex|condition_variable)$)"},
    {"JSON", R"(^nlohmann/)"},
    {"SDL", R"(^SDL)"},
    {"curl", R"(^curl/)"},
};

// Every included name of `file`, without its brackets or quotes.
std::vector<std::string> includedNames(const fs::path& file) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_search(line, match, kInclude)) names.push_back(match[1].str());
    return names;
}

class EnginePublicHeaders : public testing::TestWithParam<HiddenLibrary> {};

TEST_P(EnginePublicHeaders, DoNotShowWhatTheEngineUsesInside) {
    const HiddenLibrary& library = GetParam();
    const std::regex hidden(library.pattern);
    const fs::path folder = kSourceRoot / "engine" / "include";
    int scanned = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
        ++scanned;
        for (const std::string& name : includedNames(entry.path()))
            EXPECT_FALSE(std::regex_search(name, hidden))
                << fs::relative(entry.path(), kSourceRoot).string() << " includes " << name;
    }
    EXPECT_GT(scanned, 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, EnginePublicHeaders, testing::ValuesIn(kHiddenLibraries),
                         [](const testing::TestParamInfo<HiddenLibrary>& info) { return caseName(info.param.name); });

}  // namespace
