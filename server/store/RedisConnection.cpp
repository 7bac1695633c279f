/*
 * Wraps a blocking hiredis context so that a failure comes back as a value, not an exception.
 * open() connects and sets the time-outs; command() and pipeline() put requests in the context's
 * output buffer through append(), and readReply() sends them and waits for one reply. Replies come
 * in the order of the requests, so each request appended needs exactly one read.
 */
#include "server/store/RedisConnection.h"

#include <hiredis/hiredis.h>

#include <sys/time.h>

namespace ranking {

namespace {

// Splits whole seconds from the rest: 1500 ms becomes 1 s and 500000 µs.
timeval toTimeval(std::chrono::milliseconds duration) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(duration.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
    return value;
}

std::string contextError(const redisContext* context) {
    // hiredis returns no context at all when it cannot allocate one.
    if (!context) return "out of memory";
    return context->errstr[0] ? context->errstr : "connection failed";
}

}  // namespace

void RedisReplyDeleter::operator()(redisReply* reply) const { freeReplyObject(reply); }

bool RedisResult::isError() const { return reply && reply->type == REDIS_REPLY_ERROR; }

std::string RedisResult::text() const {
    // An integer or nil reply has no string, so it gives empty text, and failure() is then empty
    // too.
    if (!reply || !reply->str) return {};
    return std::string(reply->str, reply->len);
}

std::string RedisResult::failure() const { return reply ? text() : transport; }

// 0 also stands for a missing reply or one of another type, so a caller for whom 0 has a meaning
// must check the type first.
long long RedisResult::integer() const { return reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : 0; }

std::unique_ptr<RedisConnection> RedisConnection::open(const std::string& host, int port,
                                                       std::chrono::milliseconds timeout,
                                                       std::chrono::milliseconds commandTimeout,
                                                       std::string& error) {
    redisContext* context = redisConnectWithTimeout(host.c_str(), port, toTimeval(timeout));
    std::string address = host + ":" + std::to_string(port);
    if (!context || context->err) {
        error = address + ": " + contextError(context);
        if (context) redisFree(context);
        return nullptr;
    }
    // From here the connection owns the context, so the early return below frees it through the
    // destructor.
    auto connection = std::make_unique<RedisConnection>(context, address);
    if (redisSetTimeout(context, toTimeval(commandTimeout)) != REDIS_OK) {
        error = address + ": cannot set the command time-out";
        return nullptr;
    }
    redisEnableKeepAlive(context);
    return connection;
}

RedisConnection::RedisConnection(redisContext* context, std::string address)
    : context_(context), address_(std::move(address)) {}

RedisConnection::~RedisConnection() { redisFree(context_); }

bool RedisConnection::broken() const { return context_->err != 0; }

bool RedisConnection::append(const std::vector<std::string>& arguments) {
    std::vector<const char*> values;
    std::vector<size_t> lengths;
    for (const auto& argument : arguments) {
        values.push_back(argument.data());
        lengths.push_back(argument.size());
    }
    // hiredis copies the arguments into its buffer here, so the pointers need to last only for
    // this call. The lengths let an argument hold any bytes, zero bytes included.
    return redisAppendCommandArgv(context_, static_cast<int>(values.size()), values.data(), lengths.data()) ==
           REDIS_OK;
}

RedisResult RedisConnection::readReply() {
    RedisResult result;
    void* raw = nullptr;
    if (broken() || redisGetReply(context_, &raw) != REDIS_OK || !raw) {
        result.transport = address_ + ": " + contextError(context_);
        if (raw) freeReplyObject(raw);
        return result;
    }
    result.reply.reset(static_cast<redisReply*>(raw));
    return result;
}

RedisResult RedisConnection::command(const std::vector<std::string>& arguments) {
    if (broken() || !append(arguments)) return RedisResult{nullptr, address_ + ": " + contextError(context_)};
    return readReply();
}

std::vector<RedisResult> RedisConnection::pipeline(const std::vector<std::vector<std::string>>& commands) {
    std::vector<RedisResult> results;
    for (const auto& arguments : commands) {
        if (broken() || !append(arguments)) break;
    }
    // Counts the commands given, not those appended, so results match commands by index. Once the
    // connection is broken, readReply() returns the failure without waiting: if it breaks at the
    // second of three replies, the last two results are transport errors.
    for (std::size_t i = 0; i < commands.size(); ++i) results.push_back(readReply());
    return results;
}

}  // namespace ranking
