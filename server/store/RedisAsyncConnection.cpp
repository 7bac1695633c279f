#include "server/store/RedisAsyncConnection.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdlib>
#include <deque>

namespace ranking {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// hiredis frees a reply once its callback returns: the reply's contents move into a
// record of our own, and hiredis frees the empty shell.
RedisReplyPtr takeReply(redisReply* reply) {
    auto* kept = static_cast<redisReply*>(std::calloc(1, sizeof(redisReply)));
    if (!kept) return nullptr;
    *kept = *reply;
    reply->type = REDIS_REPLY_NIL;
    reply->str = nullptr;
    reply->len = 0;
    reply->element = nullptr;
    reply->elements = 0;
    return RedisReplyPtr(kept);
}

// A command handed to hiredis, until its reply comes.
struct Sent {
    RedisAsyncConnection::Callback done;
};

// A command queued before the connection was ready for it.
struct Held {
    std::vector<std::string> arguments;
    RedisAsyncConnection::Callback done;
};

}  // namespace

struct RedisAsyncConnection::State {
    State(asio::io_context& loop, Settings given)
        : loop(loop), settings(std::move(given)), socket(loop), timer(loop) {
        address = settings.host + ":" + std::to_string(settings.port);
    }

    asio::io_context& loop;
    Settings settings;
    std::string address;
    std::weak_ptr<State> self;
    redisAsyncContext* context = nullptr;
    // The context's socket, watched for readiness; hiredis owns and closes it.
    asio::posix::stream_descriptor socket;
    asio::steady_timer timer;
    Clock::time_point ringsAt = Clock::time_point::max();
    unsigned timerSettings = 0;
    Clock::time_point connectBy;
    bool connected = false;  // the TCP connection is up
    bool ready = false;      // and the database is selected: commands go out
    bool reading = false;    // hiredis wants to hear when the socket can be read
    bool writing = false;    // ... written
    bool readWaiting = false;
    bool writeWaiting = false;
    bool flushPosted = false;
    std::string failure;               // set once the connection failed
    std::deque<Clock::time_point> deadlines;  // of the commands sent, oldest first
    std::vector<Held> held;

    void start();
    void attach();
    void send(std::vector<std::string> arguments, Callback done);
    void release();
    void selectDatabase();
    void becomeReady();
    void fail(const std::string& why);
    void markFailed(const std::string& why);
    void answerLater(Callback done);
    void watchRead();
    void watchWrite();
    void watch(asio::posix::stream_descriptor::wait_type way, bool State::*waiting, bool State::*wanted,
               void (*handle)(redisAsyncContext*));
    void flushSoon();
    void armTimer();
    void onRing();
    std::string transportError(const redisAsyncContext* from) const;

    static State* of(const redisAsyncContext* context) { return static_cast<State*>(context->data); }
    static void onConnect(const redisAsyncContext* context, int status);
    static void onDisconnect(const redisAsyncContext* context, int status);
    static void onReply(redisAsyncContext* context, void* reply, void* sent);
    static void onSelected(redisAsyncContext* context, void* reply, void* sent);
};

void RedisAsyncConnection::State::start() {
    connectBy = Clock::now() + settings.connectTimeout;
    context = redisAsyncConnect(settings.host.c_str(), settings.port);
    if (!context || context->err) {
        std::string why = context && context->errstr ? context->errstr : "out of memory";
        if (context) redisAsyncFree(context);
        context = nullptr;
        return markFailed(why);
    }
    attach();
    armTimer();
}

// The event loop's side of hiredis: it asks to hear of readiness with these hooks, and
// is told of it by redisAsyncHandleRead and redisAsyncHandleWrite.
void RedisAsyncConnection::State::attach() {
    boost::system::error_code ignored;
    socket.assign(context->c.fd, ignored);
    context->data = this;
    context->ev.data = this;
    context->ev.addRead = [](void* state) {
        static_cast<State*>(state)->reading = true;
        static_cast<State*>(state)->watchRead();
    };
    context->ev.delRead = [](void* state) { static_cast<State*>(state)->reading = false; };
    context->ev.addWrite = [](void* state) {
        auto* me = static_cast<State*>(state);
        me->writing = true;
        // Once connected, what was queued goes out after the loop's current work, so
        // the commands of every request it is handling leave together.
        if (me->connected) return me->flushSoon();
        me->watchWrite();
    };
    context->ev.delWrite = [](void* state) { static_cast<State*>(state)->writing = false; };
    context->ev.cleanup = [](void* state) { static_cast<State*>(state)->release(); };
    // This asks to hear when the socket first turns writable: the connection is then complete.
    redisAsyncSetConnectCallback(context, &State::onConnect);
    redisAsyncSetDisconnectCallback(context, &State::onDisconnect);
}

// hiredis lets the context go (after a failure, or when freed): the socket is its to close.
void RedisAsyncConnection::State::release() {
    boost::system::error_code ignored;
    socket.cancel(ignored);
    socket.release();
    context = nullptr;
    reading = writing = false;
    timer.cancel();
}

void RedisAsyncConnection::State::onConnect(const redisAsyncContext* context, int status) {
    State* me = of(context);
    if (status != REDIS_OK) {
        // hiredis frees the context right after this.
        return me->markFailed(me->transportError(context));
    }
    me->connected = true;
    if (me->settings.database != 0) return me->selectDatabase();
    me->becomeReady();
}

void RedisAsyncConnection::State::onDisconnect(const redisAsyncContext* context, int) {
    State* me = of(context);
    me->markFailed(me->transportError(context));
}

// Nothing goes out before the right database is selected: a command on another
// database would read or write the wrong board.
void RedisAsyncConnection::State::selectDatabase() {
    std::string number = std::to_string(settings.database);
    const char* argv[] = {"SELECT", number.c_str()};
    const size_t lengths[] = {6, number.size()};
    if (redisAsyncCommandArgv(context, &State::onSelected, nullptr, 2, argv, lengths) != REDIS_OK) {
        return fail("cannot send SELECT");
    }
    deadlines.push_back(Clock::now() + settings.commandTimeout);
    armTimer();
}

void RedisAsyncConnection::State::onSelected(redisAsyncContext* context, void* reply, void*) {
    State* me = of(context);
    if (!me->deadlines.empty()) me->deadlines.pop_front();
    auto* selected = static_cast<redisReply*>(reply);
    if (!selected) return me->markFailed(me->transportError(context));
    if (selected->type == REDIS_REPLY_ERROR) {
        return me->fail("SELECT " + std::to_string(me->settings.database) + " failed: " +
                        std::string(selected->str ? selected->str : "", selected->len));
    }
    me->becomeReady();
}

void RedisAsyncConnection::State::becomeReady() {
    ready = true;
    std::vector<Held> waiting;
    waiting.swap(held);
    for (auto& command : waiting) send(std::move(command.arguments), std::move(command.done));
}

void RedisAsyncConnection::State::send(std::vector<std::string> arguments, Callback done) {
    if (!failure.empty()) return answerLater(std::move(done));
    if (!ready) {
        held.push_back({std::move(arguments), std::move(done)});
        return;
    }
    std::vector<const char*> values;
    std::vector<size_t> lengths;
    values.reserve(arguments.size());
    lengths.reserve(arguments.size());
    for (const auto& argument : arguments) {
        values.push_back(argument.data());
        lengths.push_back(argument.size());
    }
    auto sent = std::make_unique<Sent>(Sent{std::move(done)});
    if (redisAsyncCommandArgv(context, &State::onReply, sent.get(), static_cast<int>(values.size()), values.data(),
                              lengths.data()) != REDIS_OK) {
        return answerLater(std::move(sent->done));
    }
    sent.release();  // hiredis hands it back to onReply
    deadlines.push_back(Clock::now() + settings.commandTimeout);
    armTimer();
}

void RedisAsyncConnection::State::onReply(redisAsyncContext* context, void* reply, void* sent) {
    std::unique_ptr<Sent> command(static_cast<Sent*>(sent));
    State* me = of(context);
    if (!me->deadlines.empty()) me->deadlines.pop_front();
    RedisResult result;
    if (reply) result.reply = takeReply(static_cast<redisReply*>(reply));
    if (!result.reply) {
        // The first command without a reply marks the connection failed.
        if (me->failure.empty()) me->failure = me->transportError(context);
        result.transport = me->address + ": " + me->failure;
    }
    // Never inside hiredis: what the callback does next may well use the connection.
    asio::post(me->loop, [done = std::move(command->done), result = std::move(result)]() mutable {
        done(std::move(result));
    });
}

std::string RedisAsyncConnection::State::transportError(const redisAsyncContext* from) const {
    if (!failure.empty()) return failure;
    if (from && from->errstr && from->errstr[0]) return from->errstr;
    return "the connection closed";
}

// The connection is given up: what waits is answered with the failure.
void RedisAsyncConnection::State::fail(const std::string& why) {
    markFailed(why);
    // Frees the context now (or, inside one of its callbacks, right after it), answering
    // every command sent with no reply; the cleanup hook then lets go of the socket.
    if (context) redisAsyncFree(context);
}

void RedisAsyncConnection::State::markFailed(const std::string& why) {
    if (failure.empty()) failure = why;
    std::vector<Held> waiting;
    waiting.swap(held);
    for (auto& command : waiting) answerLater(std::move(command.done));
}

void RedisAsyncConnection::State::answerLater(Callback done) {
    asio::post(loop, [done = std::move(done), why = address + ": " + failure]() {
        done(RedisResult{nullptr, why});
    });
}

void RedisAsyncConnection::State::watchRead() {
    watch(asio::posix::stream_descriptor::wait_read, &State::readWaiting, &State::reading, redisAsyncHandleRead);
}

void RedisAsyncConnection::State::watchWrite() {
    watch(asio::posix::stream_descriptor::wait_write, &State::writeWaiting, &State::writing, redisAsyncHandleWrite);
}

// Waits for the socket to be ready one way and lets hiredis go on, for as long as
// hiredis still wants that way watched.
void RedisAsyncConnection::State::watch(asio::posix::stream_descriptor::wait_type way, bool State::*waiting,
                                        bool State::*wanted, void (*handle)(redisAsyncContext*)) {
    if (this->*waiting || !context) return;
    this->*waiting = true;
    socket.async_wait(way, [weak = self, way, waiting, wanted, handle](boost::system::error_code error) {
        auto me = weak.lock();
        if (!me) return;
        (*me).*waiting = false;
        if (error || !me->context || !((*me).*wanted)) return;
        handle(me->context);
        if (me->context && (*me).*wanted) me->watch(way, waiting, wanted, handle);
    });
}

void RedisAsyncConnection::State::flushSoon() {
    if (flushPosted || writeWaiting) return;
    flushPosted = true;
    asio::post(loop, [weak = self] {
        auto me = weak.lock();
        if (!me) return;
        me->flushPosted = false;
        if (!me->context || !me->writing) return;
        redisAsyncHandleWrite(me->context);
        // What the kernel did not take yet goes when the socket can take more.
        if (me->context && me->writing) me->watchWrite();
    });
}

// One timer watches the connection: the connect, then the oldest reply awaited.
void RedisAsyncConnection::State::armTimer() {
    if (!context) return;
    Clock::time_point due = Clock::time_point::max();
    if (!ready) due = connectBy;
    if (!deadlines.empty()) due = std::min(due, deadlines.front());
    if (due == Clock::time_point::max() || due >= ringsAt) return;
    ringsAt = due;
    timer.expires_at(due);
    timer.async_wait([weak = self, setting = ++timerSettings](boost::system::error_code error) {
        auto me = weak.lock();
        if (!me || setting != me->timerSettings) return;  // set again since: that one counts
        me->ringsAt = Clock::time_point::max();
        if (!error) me->onRing();
    });
}

void RedisAsyncConnection::State::onRing() {
    if (!context) return;
    auto now = Clock::now();
    if (!connected && now >= connectBy) {
        return fail("no connection within " + std::to_string(settings.connectTimeout.count()) + " ms");
    }
    if (!deadlines.empty() && deadlines.front() <= now) {
        return fail("no reply within " + std::to_string(settings.commandTimeout.count()) + " ms");
    }
    armTimer();
}

RedisAsyncConnection::RedisAsyncConnection(asio::io_context& loop, Settings settings)
    : state_(std::make_shared<State>(loop, std::move(settings))) {
    state_->self = state_;
    state_->start();
}

RedisAsyncConnection::~RedisAsyncConnection() { state_->fail("the connection was closed"); }

void RedisAsyncConnection::command(std::vector<std::string> arguments, Callback done) {
    state_->send(std::move(arguments), std::move(done));
}

void RedisAsyncConnection::pipeline(std::vector<std::vector<std::string>> commands, PipelineCallback done) {
    struct Gathered {
        std::vector<RedisResult> results;
        std::size_t left;
        PipelineCallback done;
    };
    auto gathered = std::make_shared<Gathered>();
    gathered->results.resize(commands.size());
    gathered->left = commands.size();
    gathered->done = std::move(done);
    if (commands.empty()) {
        asio::post(state_->loop, [gathered] { gathered->done({}); });
        return;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        state_->send(std::move(commands[i]), [gathered, i](RedisResult result) {
            gathered->results[i] = std::move(result);
            if (--gathered->left == 0) gathered->done(std::move(gathered->results));
        });
    }
}

bool RedisAsyncConnection::broken() const { return !state_->failure.empty(); }

const std::string& RedisAsyncConnection::address() const { return state_->address; }

}  // namespace ranking
