// One connection to one Redis server that never waits: hiredis's asynchronous context
// on an Asio event loop, used only by the thread that runs that loop.
//
// A command is queued and answered later through its callback, on the loop's thread.
// Commands queued while the loop is busy go out together when it gets to them, so the
// commands of every request the thread serves share the connection's round trips.
//
// Each command gets a reply or, once the connection fails, a transport error: it is
// lost, refused, or a reply took longer than the command time-out. After a failure the
// connection is of no further use (broken()); every command still waiting is answered
// with the failure. As with RedisConnection, commands are argument vectors, never text.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/store/RedisConnection.h"

namespace ranking {

class RedisAsyncConnection {
public:
    using Callback = std::function<void(RedisResult result)>;
    using PipelineCallback = std::function<void(std::vector<RedisResult> results)>;

    struct Settings {
        std::string host;
        int port = 6379;
        int database = 0;                                // SELECTed before any command is sent
        std::chrono::milliseconds connectTimeout{1000};
        std::chrono::milliseconds commandTimeout{3000};  // for each reply
    };

    // Starts connecting at once; commands may be queued right away.
    RedisAsyncConnection(boost::asio::io_context& loop, Settings settings);
    // Answers every command still waiting with a transport error.
    ~RedisAsyncConnection();
    RedisAsyncConnection(const RedisAsyncConnection&) = delete;
    RedisAsyncConnection& operator=(const RedisAsyncConnection&) = delete;

    // `done` runs once, with the reply, from the event loop: never inside this call.
    void command(std::vector<std::string> arguments, Callback done);
    // The commands one after the other, the replies together, in order.
    void pipeline(std::vector<std::vector<std::string>> commands, PipelineCallback done);

    bool broken() const;
    const std::string& address() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ranking
