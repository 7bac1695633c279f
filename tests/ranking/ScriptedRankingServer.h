// A stand-in ranking server on loopback for the ranking tests: each script path answers
// with the body the test sets, every request is kept, and a path can be told to hold
// its replies until the test lets them go (to make a reply arrive late).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline constexpr const char* kNameCheckScript = "/Ranking/Quarvo_NameCheck.php";
inline constexpr const char* kInsertScript = "/Ranking/Quarvo_insertRanking.php";
inline constexpr const char* kLoadScript = "/Ranking/Quarvo_loadRanking.php";
// The fourth script, of a server that hands out game tickets: 404 until a reply is set.
inline constexpr const char* kNewGameScript = "/Ranking/Quarvo_newGame.php";

class ScriptedRankingServer {
public:
    struct Request {
        std::string path;
        std::string body;
        std::string contentType;
    };

    ScriptedRankingServer() {
        for (const char* path : {kNameCheckScript, kInsertScript, kLoadScript, kNewGameScript}) {
            server_.Post(path, [this](const httplib::Request& request, httplib::Response& response) {
                answer(request, response);
            });
        }
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server whose accept loop has begun.
        for (int tries = 0; tries < 5000 && port_ > 0 && !server_.is_running(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~ScriptedRankingServer() {
        releaseHeld();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    ScriptedRankingServer(const ScriptedRankingServer&) = delete;
    ScriptedRankingServer& operator=(const ScriptedRankingServer&) = delete;

    bool bound() const { return port_ > 0; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void reply(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        bodies_[path] = body;
    }
    // Replies on this path come with this status (200 until set) and as a web page, as
    // another web service on the port would answer.
    void replyStatus(const std::string& path, int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_[path] = status;
    }
    // Replies on this path promise more bytes than they send, so the transfer fails.
    void breakReplies(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        broken_[path] = true;
    }
    // Replies on this path wait until releaseHeld().
    void hold(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_[path] = true;
    }
    void releaseHeld() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.clear();
        }
        released_.notify_all();
    }

    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // The requests to the three ranking scripts, without the game tickets the game asks
    // for at start-up and with every game.
    std::vector<Request> rankingRequests() const {
        std::vector<Request> out;
        for (const auto& request : requests())
            if (request.path != kNewGameScript) out.push_back(request);
        return out;
    }
    std::vector<Request> requestsTo(const std::string& path) const {
        std::vector<Request> out;
        for (const auto& request : requests())
            if (request.path == path) out.push_back(request);
        return out;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back({request.path, request.body, request.get_header_value("Content-Type")});
        released_.wait(lock, [&] { return !held_[request.path]; });
        if (broken_[request.path]) {
            response.set_content_provider(
                100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                    sink.write("cut", 3);
                    return false;  // drops the connection mid-reply
                });
            return;
        }
        if (request.path == kNewGameScript && !bodies_.count(request.path)) {
            response.status = 404;  // a server that knows only the three scripts
            return;
        }
        auto status = statuses_.find(request.path);
        if (status != statuses_.end()) {
            response.status = status->second;
            response.set_content(bodies_[request.path], "text/html");
            return;
        }
        response.set_content(bodies_[request.path], "text/plain");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, bool> held_;
    std::map<std::string, bool> broken_;
    std::map<std::string, int> statuses_;
    std::vector<Request> requests_;
};
