// The ticket secret: made once with only the owner allowed to read it, read back the
// same on every later start, refused when it is too short, never written to the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "server/verify/ServerSecret.h"
#include "support/TempFolder.h"

namespace {

// Loads the secret from a file in a temporary folder and gathers every log line, so the tests can
// compare bytes, file mode, error text and log. One test lets the loader create the file and loads
// it a second time; the other puts prepared files in its place and checks which are accepted and
// what is logged.
class ServerSecretTest : public ::testing::Test {
protected:
    std::string path() const { return (dir_ / "ranking.db.secret").string(); }
    void write(const std::string& text, mode_t mode) {
        // The temporary stream closes at the end of this statement, so the text is written before
        // chmod can take the write permission away.
        std::ofstream(path()) << text;
        ::chmod(path().c_str(), mode);
    }
    std::unique_ptr<ranking::ServerSecret> load(std::string& error) {
        return ranking::ServerSecret::loadOrCreate(path(), [this](const std::string& line) { log_ += line + "\n"; },
                                                   error);
    }
    TempFolder folder_{"secret-test"};
    // Refers into folder_, so it must stay declared after it: members are initialised in
    // declaration order.
    const std::filesystem::path& dir_ = folder_.path();
    std::string log_;
};

TEST_F(ServerSecretTest, IsMadeOnceForTheOwnerAloneAndReadBackTheSame) {
    std::string error;
    auto first = load(error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->bytes().size(), 64u);
    struct stat status {};
    ASSERT_EQ(::stat(path().c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto again = load(error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->bytes(), first->bytes());
    EXPECT_EQ(ranking::ServerSecret::defaultPathFor("/var/lib/quarvo/ranking.db"), "/var/lib/quarvo/ranking.db.secret");
    EXPECT_EQ(log_.find(first->bytes()), std::string::npos) << log_;
}

TEST_F(ServerSecretTest, TheOperatorsFileIsUsedAsItIsOrRefused) {
    struct Case {
        const char* why;
        std::string content;
        mode_t mode;
        bool accepted;
        const char* logged;  // a line the log must hold; empty: nothing at all
    };
    const std::string secret(40, 'q');
    const std::vector<Case> cases = {
        {"a good file", secret + "\n", 0600, true, ""},
        {"without a newline", secret, 0400, true, ""},
        {"readable by others", secret, 0644, true, "can be read by other users"},
        {"too short", std::string(31, 'q') + "\n", 0600, false, ""},
        {"empty", "", 0600, false, ""},
        {"too long", std::string(5000, 'q'), 0600, false, ""},
    };
    for (const auto& c : cases) {
        // The 0400 file of an earlier row could not be opened for writing by an ordinary user, so
        // each row starts without a file.
        std::filesystem::remove(path());
        log_.clear();
        write(c.content, c.mode);
        std::string error;
        auto loaded = load(error);
        EXPECT_EQ(loaded != nullptr, c.accepted) << c.why << ": " << error;
        if (loaded) {
            // The first row's file ends in a newline, so equality here also shows that the newline
            // is not part of the secret.
            EXPECT_EQ(loaded->bytes(), secret) << c.why;
        }
        if (std::string(c.logged).empty()) {
            EXPECT_EQ(log_, "") << c.why;
        } else {
            EXPECT_NE(log_.find(c.logged), std::string::npos) << c.why << ": " << log_;
        }
        EXPECT_EQ(log_.find(secret), std::string::npos) << c.why;
        // Four letters are enough to catch a fragment, also from the 31-letter file, which a
        // search for the whole 40-letter secret would miss.
        EXPECT_EQ(error.find("qqqq"), std::string::npos) << c.why;
    }
}

}  // namespace
