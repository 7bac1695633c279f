// The script's clock: waits advance whole frames, a settle stops as soon as nothing
// finite runs, and a reply from a server on this machine arrives within the wait a
// real game would give it.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/PlatformFixture.h"
#include "headless/ScriptRunner.h"

namespace platformtest {
namespace {

// Gives each test an empty scene, a script runner and, on request, a slow server on its own
// thread. Frames are counted on the director, while the server's delay passes in real time; the
// tests check how the runner brings the two together.
class ScriptClockTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        show(engine::Scene::make());
    }
    void TearDown() override {
        // The thread is joinable only if startSlowServer got as far as starting it. stop() makes
        // the listening call return, so it must come before join(), and the join must come before
        // the members go: destroying a joinable std::thread ends the program.
        if (serverThread_.joinable()) {
            server_.stop();
            serverThread_.join();
        }
        PlatformTest::TearDown();
    }

    // A server that answers after a short think, as a real one over a network would.
    void startSlowServer() {
        server_.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            res.set_content("late", "text/plain");
        });
        // Binding before the thread starts makes the port known here; the system picks a free one.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        serverThread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits up to about two seconds, 2000 sleeps of 1 ms, for the listening thread to come up.
        for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_.is_running());
    }

    void postSlow() {
        engine::httpClient().post("http://127.0.0.1:" + std::to_string(port_) + "/slow", "x=1",
                                  [this](engine::HttpClient*, engine::HttpResponse* response) {
                                      // Three results can be told apart: empty while no reply has
                                      // come, "failed", or the body the server sent.
                                      replied_ = response->succeeded ? response->body : "failed";
                                  });
    }

    headless::ScriptRunner runner_;
    httplib::Server server_;
    std::thread serverThread_;
    int port_ = 0;
    std::string replied_;
};

TEST_F(ScriptClockTest, WaitsAdvanceWholeFrames) {
    struct Case {
        float seconds;
        unsigned long frames;
    };
    // Time is rounded to the nearest frame at 60 a second: 0.004 s is 0.24 of a frame and gives 0,
    // 0.01 s is 0.6 and gives 1.
    const Case cases[] = {{0.5f, 30}, {1.0f / 60.0f, 1}, {0.0f, 0}, {0.004f, 0}, {0.01f, 1}, {2.0f, 120}};
    for (const Case& c : cases) {
        unsigned long before = engine::director().frameCount();
        runner_.wait(c.seconds);
        EXPECT_EQ(engine::director().frameCount() - before, c.frames) << c.seconds << " s";
    }
}

TEST_F(ScriptClockTest, SettleStopsWhenOnlyEndlessActionsRemain) {
    struct Case {
        const char* name;
        float finiteSeconds;  // 0: no finite action
        bool settles;
        unsigned long minFrames, maxFrames;
    };
    // Two seconds are 120 frames, with a little room for rounding at either end. A hundred seconds
    // would be 6000, so settle gives up at its limit of 3600 frames, one minute, and returns
    // false.
    const Case cases[] = {
        {"nothing running", 0.0f, true, 0, 0},
        {"a two-second move", 2.0f, true, 119, 122},
        {"a move longer than the limit", 100.0f, false, 3600, 3600},
    };
    for (const Case& c : cases) {
        auto scene = engine::Scene::make();
        auto blinker = engine::Node::make();
        // The blinker runs in every case, even "nothing running". The zero frames expected there
        // show that an endless action is not waited for.
        blinker->run(engine::repeatForever(engine::sequence(engine::fadeOut(0.5f), engine::fadeIn(0.5f))));
        if (c.finiteSeconds > 0.0f) blinker->run(engine::moveTo(c.finiteSeconds, {100.0f, 100.0f}));
        scene->add(std::move(blinker));
        show(std::move(scene));
        unsigned long before = engine::director().frameCount();
        EXPECT_EQ(runner_.settle(), c.settles) << c.name;
        unsigned long frames = engine::director().frameCount() - before;
        EXPECT_GE(frames, c.minFrames) << c.name;
        EXPECT_LE(frames, c.maxFrames) << c.name;
    }
}

TEST_F(ScriptClockTest, AReplyFromALoopbackServerArrivesWithinTheWait) {
    startSlowServer();
    postSlow();
    // One second is 60 frames, which could be stepped in far less than the server's 150 ms. The
    // reply is here only if the wait allows real time for the request.
    runner_.wait(1.0f);
    EXPECT_EQ(replied_, "late");
    EXPECT_EQ(engine::httpClient().pending(), 0u);
}

TEST_F(ScriptClockTest, SettleWaitsForTheRequestToComeBack) {
    startSlowServer();
    postSlow();
    // The scene is empty, so the pending request is all that can hold settle back; without
    // counting it, settle would return at once with no reply.
    EXPECT_TRUE(runner_.settle());
    EXPECT_EQ(replied_, "late");
}

}  // namespace
}  // namespace platformtest
