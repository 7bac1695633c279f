// The files in deploy/ as an operator installs them: the service unit passes systemd's
// own check, keeps its hardening, and starts the server with options the server reads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/ServerOptions.h"

namespace {

const std::filesystem::path kDeploy = std::filesystem::path(QUARVO_SOURCE_DIR) / "deploy";
const std::string kInstalledBinary = "/usr/local/bin/quarvo_server";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unit's lines with continued lines ("\" at the end) joined.
std::vector<std::string> unitLines(const std::string& unit) {
    std::vector<std::string> lines;
    std::istringstream in(unit);
    std::string line, pending;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\\') {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        lines.push_back(pending + line);
        pending.clear();
    }
    return lines;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

TEST(DeployFiles, TheServiceStartsTheServerWithOptionsItReads) {
    const std::vector<std::string> lines = unitLines(readFile(kDeploy / "quarvo-ranking.service"));
    auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("ExecStart=", 0) == 0;
    });
    ASSERT_NE(start, lines.end());
    std::vector<std::string> command = words(start->substr(std::string("ExecStart=").size()));
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.front(), kInstalledBinary);
    ranking::ParsedOptions parsed = ranking::parseServerOptions({command.begin() + 1, command.end()});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.port, 443);
    ASSERT_TRUE(parsed.options.admin);
    EXPECT_EQ(parsed.options.admin->host, "127.0.0.1") << "the admin listener must stay on loopback";
    EXPECT_EQ(parsed.options.database.rfind("/var/lib/quarvo-ranking/", 0), 0u)
        << "the database must be in the state directory, the one place the unit may write";
    EXPECT_TRUE(parsed.options.verifiedScores) << "a public board takes only proven scores";
    EXPECT_EQ(parsed.options.gameResources, "/usr/local/share/quarvo/resources")
        << "an installed server replays with the installed copy of the game's resources";
}

// The unit with the binary where the build put it, in a folder of its own.
class BuiltUnit {
public:
    BuiltUnit() {
        std::string unit = readFile(kDeploy / "quarvo-ranking.service");
        const std::string built = std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server";
        for (auto at = unit.find(kInstalledBinary); at != std::string::npos; at = unit.find(kInstalledBinary, at)) {
            unit.replace(at, kInstalledBinary.size(), built);
            at += built.size();
        }
        std::filesystem::create_directories(dir_);
        std::ofstream(path()) << unit;
    }
    ~BuiltUnit() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    BuiltUnit(const BuiltUnit&) = delete;
    BuiltUnit& operator=(const BuiltUnit&) = delete;
    std::string path() const { return (dir_ / "quarvo-ranking.service").string(); }

private:
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("quarvo-unit-" + std::to_string(::getpid()));
};

struct Said {
    int status = -1;
    std::string output;
};

Said run(const std::string& command) {
    Said said;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return said;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) said.output.append(buffer, got);
    int status = ::pclose(pipe);
    said.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return said;
}

// systemd's own reading of the unit: any warning (a setting it does not know, a value
// it ignores) fails the test as well; and its rating of the sandbox, which a unit that
// lost its hardening would fail (the unit rates about 1.8 of 10, "OK").
TEST(DeployFiles, SystemdVerifiesTheServiceUnitAndRatesItHardened) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    BuiltUnit unit;
    Said verified = run("systemd-analyze verify '" + unit.path() + "'");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output, "");
    Said rated = run("systemd-analyze security --offline=yes --threshold=30 '" + unit.path() + "'");
    EXPECT_EQ(rated.status, 0) << "exposure above 3.0:\n" << rated.output;
}

}  // namespace
