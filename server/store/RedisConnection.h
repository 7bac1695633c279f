// One connection to one Redis server (hiredis), used by one thread at a time.
//
// Commands go as argument vectors, never as formatted text, so a player's name is
// always one whole argument and cannot change the command.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace ranking {

struct RedisReplyDeleter {
    void operator()(redisReply* reply) const;
};
using RedisReplyPtr = std::unique_ptr<redisReply, RedisReplyDeleter>;

// A command's reply, or why there is none.
struct RedisResult {
    RedisReplyPtr reply;    // null when the connection failed
    std::string transport;  // what went wrong on the connection (empty when a reply came)

    bool isError() const;      // an error reply such as "MOVED 1234 127.0.0.1:7001"
    std::string text() const;  // the text of a string, status or error reply
    // Why a command gave no value: the error reply's text, or what went wrong on the connection.
    std::string failure() const;
    long long integer() const;
};

class RedisConnection {
public:
    // Connects within `timeout`; every later command waits at most `commandTimeout`.
    // Nothing on failure, with the reason in `error`.
    static std::unique_ptr<RedisConnection> open(const std::string& host, int port,
                                                 std::chrono::milliseconds timeout,
                                                 std::chrono::milliseconds commandTimeout, std::string& error);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    RedisResult command(const std::vector<std::string>& arguments);
    // Sends all commands at once and reads their replies in order (one round trip).
    std::vector<RedisResult> pipeline(const std::vector<std::vector<std::string>>& commands);

    // After a failure on the connection it is of no further use.
    bool broken() const;
    const std::string& address() const { return address_; }

    explicit RedisConnection(redisContext* context, std::string address);

private:
    bool append(const std::vector<std::string>& arguments);
    RedisResult readReply();

    redisContext* context_;
    std::string address_;
};

}  // namespace ranking
