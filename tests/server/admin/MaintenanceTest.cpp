// Maintenance: the name check and the upload tell the game to show the operator's
// message; the list still works; nothing is written meanwhile.
#include <fstream>

#include "tests/server/RankingServerFixture.h"

namespace {

// Puts the server into maintenance by a start option or by a file that comes and goes while it
// runs, and reads what the name check and the upload answer. The reply is SeverChecking, a line
// break and the operator's message. Afterwards the list and a fresh name check show that no
// refused write was kept. writeFile replaces the whole file and writes the text byte for byte.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST_P(RankingServerTest, MaintenanceFlagAnswersTheMessage) {
    startServer();
    addPlayer("kim1", 300);
    // kim1 is added before this restart, while writes are still open, so the list has a score that
    // the refused 900 could have changed.
    startServer({"--maintenance", "--maintenance-message", "Back at ten"});

    ServerReply check = nameCheck("lee1");
    EXPECT_EQ(check.status, 200);
    EXPECT_EQ(check.body, "SeverChecking\nBack at ten");
    ServerReply raise = upload("kim1", 900);
    EXPECT_EQ(raise.body, "SeverChecking\nBack at ten");

    EXPECT_EQ(list("kim1").body, "kim1 300\n1") << "no write happens in maintenance";
    startServer();
    EXPECT_EQ(nameCheck("lee1").body, "success") << "the name was not taken in maintenance";
}

TEST_P(RankingServerTest, MaintenanceFileSwitchesWithoutRestart) {
    const auto flag = dir() / "maintenance";
    startServer({"--maintenance-file", flag.string(), "--maintenance-message", "Closed for a moment"});
    addPlayer("kim1", 300);

    struct Step {
        const char* why;
        std::optional<std::string> fileText;  // nothing: no file
        std::string expected;
    };
    const std::vector<Step> steps = {
        {"empty file: the set message", "", "SeverChecking\nClosed for a moment"},
        {"file text is the message", "Updating, back at 10:00\n", "SeverChecking\nUpdating, back at 10:00"},
        {"line breaks become blanks", "Line one\nline two", "SeverChecking\nLine one line two"},
        {"file removed: normal again", std::nullopt, "ok"},
    };
    for (const auto& step : steps) {
        std::error_code ec;
        // The error code makes a missing file no failure, as in the first step, and each step
        // begins without the text of the last.
        std::filesystem::remove(flag, ec);
        // An empty text is still a value and creates an empty file; only nullopt leaves the file
        // away.
        if (step.fileText) writeFile(flag, *step.fileText);
        EXPECT_EQ(upload("kim1", 500).body, step.expected) << step.why;
        // Without the file a name check would register lee1 and answer success, not ok, so that is
        // left until after the loop.
        if (step.fileText) {
            EXPECT_EQ(nameCheck("lee1").body, step.expected) << step.why;
        }
    }
    EXPECT_EQ(list("kim1").body, "kim1 500\n1");
    EXPECT_EQ(nameCheck("lee1").body, "success");
}

TEST_P(RankingServerTest, LongMaintenanceMessageFitsOneGameLine) {
    // 400 characters are cut to 255; the SeverChecking line is not counted in them.
    startServer({"--maintenance", "--maintenance-message", std::string(400, 'x')});
    ServerReply reply = nameCheck("kim1");
    EXPECT_EQ(reply.body, "SeverChecking\n" + std::string(255, 'x'));
}

}  // namespace
