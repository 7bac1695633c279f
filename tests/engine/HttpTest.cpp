// The HTTP client against a real server on loopback: replies reach the game on the
// main thread inside a frame step, bodies travel byte for byte, failures carry a
// readable error, and a reply for a node that is gone is dropped.
#include <gtest/gtest.h>
#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/director.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/runtime.h"
#include "support/LoopbackPort.h"
#include "support/RawReplyServer.h"
#include "support/TempFolder.h"
#include "support/TestNames.h"

namespace fs = std::filesystem;

namespace {

// A reply of this size is far over what the client takes (16 MiB), as a broken or
// hostile server might send it at every visit.
constexpr std::size_t kHugeReplyBytes = 100u << 20;

// The resident memory of this process, in bytes (0 when /proc cannot tell). Free memory
// that the allocator keeps for later (its arenas, one per thread that allocated, differ
// with how the test server's threads were scheduled) is handed back first, so what is
// left is what the process really holds.
std::size_t residentBytes() {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// What the server saw of one request.
struct Received {
    std::string path;
    std::string body;
    std::string contentType;
};

// A reply as the game's call-back saw it.
struct Delivered {
    std::string tag;
    engine::HttpResponse response;
    bool onMainThread = false;
    bool fromTheRuntimeClient = false;
    bool inFrameStep = false;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogMuted(true);
        engineStart();
        serverStart();
    }

    void TearDown() override {
        // The client goes first: a transfer still running must be cut off, not awaited.
        if (engine::runtimeStarted()) engine::stopRuntime();
        releaseHeld();
        server_.stop();
        if (serverThread_.joinable()) serverThread_.join();
    }

    void engineStart() {
        engine::RuntimeConfig config;
        config.preferencesFile = (dir_ / "prefs.json").string();
        engine::startRuntime(std::move(config));
    }

    void serverStart() {
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("got:" + req.body, "text/plain");
        });
        server_.Post("/fail", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
            res.set_content("maintenance", "text/plain");
        });
        // Another web service on the ranking's port: its error page must not pass for a reply.
        server_.Post("/other", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 501;
            res.set_content("<!DOCTYPE HTML>\n<meta charset=utf-8><title>Error</title>", "text/html");
        });
        server_.Post("/odd", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 599;
            res.set_content("odd", "text/plain");
        });
        server_.Post("/made", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 201;
            res.set_content("made", "text/plain");
        });
        server_.Post("/moved", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/echo");
        });
        // 100 MB of zeros, sent as the client reads them.
        server_.Post("/huge", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kHugeReplyBytes, "text/plain",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         static const std::string zeros(64 * 1024, '0');
                                         (void)offset;
                                         return sink.write(zeros.data(), std::min(length, zeros.size()));
                                     });
        });
        // Answers only once the test lets it, so another reply can finish first.
        server_.Post("/held", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(mutex_);
            ++heldWaiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            res.set_content("finally", "text/plain");
        });
        // Answers only once kGateRequests requests wait here together: requests that
        // travelled one after the other would all hear "alone".
        server_.Post("/gate", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(mutex_);
            ++atGate_;
            changed_.notify_all();
            const bool together =
                changed_.wait_for(lock, std::chrono::seconds(20), [this] { return atGate_ >= kGateRequests; });
            res.set_content((together ? "together:" : "alone:") + req.body, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        serverThread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(server_.is_running());
    }

    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({req.path, req.body, req.get_header_value("Content-Type")});
    }
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Moves the transfers on without a frame step until the held request reached the server.
    bool waitForHeldRequest() {
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (heldWaiting_ > 0) return true;
            }
            engine::httpClient().moveTransfersOn(1);
        }
        return false;
    }
    void releaseHeld() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Sends one request whose reply is recorded under `tag`.
    void post(const std::string& target, const std::string& body, const std::string& tag,
              engine::Node* sender = nullptr) {
        const auto mainThread = std::this_thread::get_id();
        engine::httpClient().post(
            target, body,
            [this, tag, mainThread](engine::HttpClient* client, engine::HttpResponse* response) {
                delivered_.push_back({tag, *response, std::this_thread::get_id() == mainThread,
                                      client == &engine::httpClient(), engine::director().busy()});
            },
            sender);
    }

    // Steps frames, as the game loop does, until `done` holds (bounded).
    bool stepUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 20000; ++frame) {
            if (done()) return true;
            engine::director().step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool stepUntilDelivered(std::size_t count) {
        return stepUntil([&] { return delivered_.size() >= count; });
    }

    TempFolder folder_{"http"};
    const fs::path& dir_ = folder_.path();
    httplib::Server server_;
    std::thread serverThread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    int heldWaiting_ = 0;
    bool released_ = false;
    static constexpr int kGateRequests = 4;
    int atGate_ = 0;
    std::vector<Delivered> delivered_;
};

TEST_F(HttpClientTest, RepliesArriveOnTheMainThreadInAFrameStep) {
    // Only a 2xx status is a reply; any other is a failure whose text names the status,
    // its reason and who sent it, while code and body stay readable for the dump.
    struct Case {
        std::string path;
        long code;
        std::string body;
        std::string errorText;  // empty: succeeded
    };
    const std::string from = " from 127.0.0.1:" + std::to_string(port_);
    const std::vector<Case> cases = {
        {"/echo", 200, "got:name=kim&score=2048", ""},
        {"/made", 201, "made", ""},
        {"/fail", 500, "maintenance", "HTTP 500 Internal Server Error" + from},
        {"/other", 501, "<!DOCTYPE HTML>\n<meta charset=utf-8><title>Error</title>", "HTTP 501 Not Implemented" + from},
        {"/nowhere", 404, "", "HTTP 404 Not Found" + from},
        {"/odd", 599, "odd", "HTTP 599" + from},
        {"/moved", 302, "", "HTTP 302 Found" + from},  // redirects are not followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        delivered_.clear();
        post(url(c.path), "name=kim&score=2048", c.path);
        EXPECT_EQ(engine::httpClient().pending(), 1u);
        ASSERT_TRUE(stepUntilDelivered(1));
        const Delivered& d = delivered_.front();
        EXPECT_EQ(d.response.succeeded, c.errorText.empty());
        EXPECT_EQ(d.response.responseCode, c.code);
        EXPECT_EQ(d.response.body, c.body);
        EXPECT_EQ(d.response.errorText, c.errorText);
        EXPECT_TRUE(d.onMainThread);
        EXPECT_TRUE(d.fromTheRuntimeClient);
        EXPECT_EQ(engine::httpClient().pending(), 0u);
        ASSERT_FALSE(engine::httpClient().history().empty());
        const auto& exchange = engine::httpClient().history().back();
        EXPECT_EQ(exchange.url, url(c.path));
        EXPECT_EQ(exchange.body, "name=kim&score=2048");
        EXPECT_TRUE(exchange.delivered);
        EXPECT_EQ(exchange.response.responseCode, c.code);
    }
    const auto seen = received();
    ASSERT_EQ(seen.size(), cases.size() - 1) << "the redirect target is never asked";
    EXPECT_EQ(seen.back().path, "/moved");
}

TEST_F(HttpClientTest, AnErrorNamesTheServerAsAddressed) {
    // A name in the address is kept as the player set it, with the port it used.
    post("http://localhost:" + std::to_string(port_) + "/nowhere", "a=1", "by name");
    ASSERT_TRUE(stepUntilDelivered(1));
    EXPECT_FALSE(delivered_.front().response.succeeded);
    EXPECT_EQ(delivered_.front().response.errorText, "HTTP 404 Not Found from localhost:" + std::to_string(port_));
}

TEST_F(HttpClientTest, NoCallBackRunsOutsideAFrameStep) {
    post(url("/echo"), "a=1", "echo");
    // Let the transfer run to its end without stepping a frame, as the window's loop
    // does while the game is paused.
    for (int i = 0; i < 5000 && engine::httpClient().transferring(); ++i) engine::httpClient().moveTransfersOn(1);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_FALSE(engine::httpClient().transferring());
    EXPECT_TRUE(delivered_.empty());
    EXPECT_EQ(engine::httpClient().pending(), 1u);
    ASSERT_TRUE(stepUntilDelivered(1));
    EXPECT_TRUE(delivered_.front().inFrameStep);
}

TEST_F(HttpClientTest, TheBodyArrivesByteForByteAsAForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"form", "name=%EB%93%B1&score=1024"},
        {"empty", ""},
        {"binary", std::string("a\0b\xff\r\n&=%", 10)},
        {"larger than one packet", std::string(8000, 'q')},  // the test server takes forms up to 8 KiB
    };
    for (const auto& [name, body] : cases) post(url("/echo"), body, name);
    ASSERT_TRUE(stepUntilDelivered(cases.size()));

    const auto seen = received();
    ASSERT_EQ(seen.size(), cases.size());
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        auto match = std::find_if(seen.begin(), seen.end(), [&](const Received& r) { return r.body == body; });
        ASSERT_NE(match, seen.end());
        EXPECT_EQ(match->contentType, "application/x-www-form-urlencoded");
        auto reply = std::find_if(delivered_.begin(), delivered_.end(), [&](const Delivered& d) { return d.tag == name; });
        ASSERT_NE(reply, delivered_.end());
        EXPECT_EQ(reply->response.body, "got:" + body);
    }
}

TEST_F(HttpClientTest, FailedTransfersSayWhy) {
    struct Case {
        std::string name;
        std::string target;
        std::string errorMentions;
    };
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/echo", "127.0.0.1"},
        {"file url", "file:///etc/hostname", "file"},
        {"ftp url", "ftp://127.0.0.1:" + std::to_string(port_) + "/echo", "ftp"},
        {"no url", "", ""},
    };
    for (const auto& c : cases) post(c.target, "a=1", c.name);
    ASSERT_TRUE(stepUntilDelivered(cases.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::find_if(delivered_.begin(), delivered_.end(), [&](const Delivered& d) { return d.tag == c.name; });
        ASSERT_NE(reply, delivered_.end());
        EXPECT_FALSE(reply->response.succeeded);
        EXPECT_EQ(reply->response.responseCode, 0);
        EXPECT_FALSE(reply->response.errorText.empty());
        EXPECT_NE(reply->response.errorText.find(c.errorMentions), std::string::npos) << reply->response.errorText;
    }
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(engine::httpClient().pending(), 0u);
}

// Thirty visits to a server that answers each with 100 MB: every reply is cut at the
// cap, and the client keeps only the latest exchanges, so memory stays flat.
TEST_F(HttpClientTest, HugeRepliesDoNotPileUpInMemory) {
    std::size_t done = 0;
    std::vector<std::string> errors;
    auto visit = [&](std::size_t visits) {
        for (std::size_t v = 0; v < visits; ++v) {
            engine::httpClient().post(url("/huge"), "UserName=kim1&UserScore=5",
                                      [&](engine::HttpClient*, engine::HttpResponse* response) {
                                          ++done;
                                          errors.push_back(response->errorText);
                                      });
            const std::size_t expected = done + 1;
            ASSERT_TRUE(stepUntil([&] { return done == expected; }));
        }
    };
    ASSERT_NO_FATAL_FAILURE(visit(5));
    const std::size_t afterFewVisits = residentBytes();
    ASSERT_NO_FATAL_FAILURE(visit(25));

    for (const std::string& error : errors) EXPECT_EQ(error, "the reply is too large");
    const auto& history = engine::httpClient().history();
    EXPECT_LE(history.size(), 16u);
    std::size_t keptBytes = 0;
    for (const auto& exchange : history) keptBytes += exchange.response.body.size();
    EXPECT_LE(keptBytes, (16u << 20) + (1u << 20)) << "the newest reply whole, little else";
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer holds freed memory back on purpose, so only a plain build can
    // read the process's memory this way.)
    EXPECT_LE(residentBytes(), afterFewVisits + (64u << 20)) << "25 more visits of 16 MiB replies each";
#else
    (void)afterFewVisits;
#endif
}

TEST_F(HttpClientTest, RepliesAreHandedOutInTheOrderTheyFinished) {
    post(url("/held"), "first", "held");
    ASSERT_TRUE(waitForHeldRequest());
    post(url("/echo"), "second", "echo");
    ASSERT_TRUE(stepUntilDelivered(1));
    EXPECT_EQ(delivered_.front().tag, "echo");
    EXPECT_EQ(engine::httpClient().pending(), 1u);

    releaseHeld();
    ASSERT_TRUE(stepUntilDelivered(2));
    EXPECT_EQ(delivered_.back().tag, "held");
    EXPECT_EQ(delivered_.back().response.body, "finally");
    const auto& history = engine::httpClient().history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].body, "second");
    EXPECT_EQ(history[1].body, "first");
}

TEST_F(HttpClientTest, AReplyForAFreedSenderIsDropped) {
    auto sender = engine::Node::make();
    auto other = engine::Node::make();
    post(url("/echo"), "for the freed one", "freed", sender.get());
    post(url("/echo"), "for the living one", "living", other.get());
    EXPECT_EQ(engine::httpClient().pending(), 2u);

    sender.reset();  // the player left the scene before the reply came
    EXPECT_EQ(engine::httpClient().pending(), 1u);
    ASSERT_TRUE(stepUntil([] { return engine::httpClient().history().size() == 2; }));

    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_.front().tag, "living");
    EXPECT_EQ(engine::httpClient().pending(), 0u);
    for (const auto& exchange : engine::httpClient().history()) {
        SCOPED_TRACE(exchange.body);
        EXPECT_EQ(exchange.delivered, exchange.body == "for the living one");
    }
}

TEST_F(HttpClientTest, ACallBackMaySendTheNextRequest) {
    engine::httpClient().post(url("/echo"), "upload", [this](engine::HttpClient* client, engine::HttpResponse*) {
        delivered_.push_back({"upload", {}, true, true});
        client->post(url("/echo"), "load", [this](engine::HttpClient*, engine::HttpResponse* response) {
            delivered_.push_back({"load", *response, true, true});
        });
    });
    ASSERT_TRUE(stepUntilDelivered(2));
    EXPECT_EQ(delivered_.back().response.body, "got:load");
}

TEST_F(HttpClientTest, ShuttingDownDoesNotWaitForADeadServer) {
    post(url("/held"), "never answered", "held");
    ASSERT_TRUE(waitForHeldRequest());
    engine::stopRuntime();  // would sit out the 60 s time-out if the transfer were not cut off
    EXPECT_TRUE(delivered_.empty());
}

TEST_F(HttpClientTest, SeveralRequestsTravelAtOnceWhileFramesStep) {
    for (int i = 1; i <= kGateRequests; ++i) post(url("/gate"), "n=" + std::to_string(i), "gate " + std::to_string(i));
    EXPECT_TRUE(engine::httpClient().transferring());
    const unsigned long framesBefore = engine::director().frameCount();
    ASSERT_TRUE(stepUntilDelivered(kGateRequests));
    EXPECT_GT(engine::director().frameCount(), framesBefore) << "the game went on while they travelled";
    for (const Delivered& d : delivered_) {
        SCOPED_TRACE(d.tag);
        EXPECT_TRUE(d.response.succeeded);
        EXPECT_EQ(d.response.body.rfind("together:n=", 0), 0u) << d.response.body;
        EXPECT_TRUE(d.inFrameStep);
    }
    EXPECT_EQ(engine::httpClient().pending(), 0u);
    EXPECT_FALSE(engine::httpClient().transferring());
}

// A server that breaks the exchange: each case ends in a failed reply with a readable
// text, in a frame step, and the client goes on to the next request.
struct BrokenServerCase {
    std::string name;
    std::string reply;  // the raw bytes sent back
    bool answers;       // false: the server reads the request and says nothing
    long code;
    std::string body;
    std::string errorMentions;
};

void PrintTo(const BrokenServerCase& c, std::ostream* os) { *os << c.name; }

class BrokenServerTest : public HttpClientTest, public ::testing::WithParamInterface<BrokenServerCase> {};

TEST_P(BrokenServerTest, EndsInAFailedReplyDeliveredInAFrameStep) {
    const BrokenServerCase& c = GetParam();
    RawReplyServer broken(c.reply, c.answers);
    ASSERT_GT(broken.port(), 0);
    engine::httpClient().setTimeouts(1, 1);  // the silent server is given one second
    post("http://127.0.0.1:" + std::to_string(broken.port()) + "/Ranking/Quarvo_loadRanking.php",
         "UserName=kim1&UserScore=5", c.name);
    ASSERT_TRUE(stepUntilDelivered(1));
    const Delivered& d = delivered_.front();
    EXPECT_FALSE(d.response.succeeded);
    EXPECT_EQ(d.response.responseCode, c.code);
    EXPECT_EQ(d.response.body, c.body);
    EXPECT_FALSE(d.response.errorText.empty());
    EXPECT_NE(d.response.errorText.find(c.errorMentions), std::string::npos) << d.response.errorText;
    EXPECT_TRUE(d.inFrameStep);
    EXPECT_EQ(broken.requests(), 1);
    ASSERT_FALSE(engine::httpClient().history().empty());
    EXPECT_FALSE(engine::httpClient().history().back().response.succeeded);

    // The next request, to a sound server, goes through as usual.
    post(url("/echo"), "next", "next");
    ASSERT_TRUE(stepUntilDelivered(2));
    EXPECT_EQ(delivered_.back().response.body, "got:next");
}

const BrokenServerCase kBrokenServers[] = {
    {"closes without a reply", "", true, 0, "", "Empty reply"},
    {"closes in the middle of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", true, 200, "half",
     "transfer closed"},
    {"closes in the middle of the head", "HTTP/1.1 200 OK\r\nContent-Len", true, 200, "", "broke off in its head"},
    {"a garbled head", "garbage\r\n\r\n", true, 0, "", ""},
    {"a status that is no number", "HTTP/1.1 two hundred\r\n\r\n", true, 0, "", ""},
    {"says nothing", "", false, 0, "", "timed out"},
};

INSTANTIATE_TEST_SUITE_P(Servers, BrokenServerTest, ::testing::ValuesIn(kBrokenServers),
                         [](const ::testing::TestParamInfo<BrokenServerCase>& info) { return caseName(info.param.name); });

}  // namespace
