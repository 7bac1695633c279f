// A load program for the ranking server: many kept-alive connections, each sending its
// next request as soon as the previous reply arrived, for a fixed time; every request's
// latency is kept. Built on Boost.Asio and Beast, so a thousand connections need a few
// threads, not a thousand.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

inline std::string formPost(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The whole request text that connection `connection` sends as its `n`th request.
using RequestMaker = std::function<std::string(int connection, long long n)>;

// Only a 200 counts as served, in the rate and in the latencies. A 429 or a 503 (the
// flood limit, the connection cap) is a request turned away: counted apart, as refused,
// so a server that refuses quickly never looks fast.
struct LoadResult {
    long long requests = 0;  // answered 200
    long long refused = 0;   // answered 429 or 503
    long long failures = 0;  // any other answer, or a connection that broke
    long long connects = 0;  // connections made (TLS: handshakes done)
    double seconds = 0;
    std::vector<double> latenciesMs;
    std::vector<std::vector<double>> latenciesByConnection;  // the same, kept apart by connection

    double percentile(double fraction) {
        if (latenciesMs.empty()) return 0.0;
        auto index = static_cast<std::size_t>(fraction * static_cast<double>(latenciesMs.size() - 1));
        std::nth_element(latenciesMs.begin(), latenciesMs.begin() + static_cast<std::ptrdiff_t>(index),
                         latenciesMs.end());
        return latenciesMs[index];
    }
};

class LoadRun {
public:
    // With `tls`, every connection speaks TLS with that client context.
    LoadRun(int port, int connections, RequestMaker make, asio::ssl::context* tls = nullptr)
        : port_(port), make_(std::move(make)), tls_(tls) {
        for (int i = 0; i < connections; ++i) connections_.push_back(std::make_unique<Connection>(io_, i));
    }

    LoadResult run(std::chrono::milliseconds duration, int threads) {
        end_ = Clock::now() + duration;
        auto started = Clock::now();
        for (auto& connection : connections_) connect(*connection);
        // A server that stops answering must not hold the benchmark: give up a while after the end.
        asio::steady_timer giveUp(io_, duration + std::chrono::seconds(5));
        giveUp.async_wait([this](boost::system::error_code) { io_.stop(); });
        std::vector<std::thread> others;
        for (int i = 1; i < threads; ++i) others.emplace_back([this] { io_.run(); });
        // The give-up timer keeps run() going; stop once every connection is done.
        doneCheck_ = std::make_unique<asio::steady_timer>(io_);
        watchForDone();
        io_.run();
        for (auto& thread : others) thread.join();
        LoadResult result;
        result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        for (auto& connection : connections_) {
            result.requests += connection->answered;
            result.refused += connection->refused;
            result.connects += connection->connects;
            // A connection still waiting when the run gave up waited in vain.
            result.failures += connection->failed + (connection->done ? 0 : 1);
            result.latenciesMs.insert(result.latenciesMs.end(), connection->latencies.begin(),
                                      connection->latencies.end());
            result.latenciesByConnection.push_back(connection->latencies);
        }
        return result;
    }

private:
    struct Connection {
        Connection(asio::io_context& io, int index) : socket(asio::make_strand(io)), index(index) {}
        asio::ip::tcp::socket socket;
        std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls;  // over `socket`, when TLS
        long long connects = 0;
        int index;
        long long next = 0;
        std::string request;
        boost::beast::flat_buffer buffer;
        std::optional<http::response_parser<http::string_body>> parser;
        Clock::time_point sent;
        std::vector<double> latencies;
        long long answered = 0;
        long long refused = 0;
        long long failed = 0;
        bool done = false;
    };

    void watchForDone() {
        doneCheck_->expires_after(std::chrono::milliseconds(20));
        doneCheck_->async_wait([this](boost::system::error_code) {
            if (finished_.load() == static_cast<int>(connections_.size())) return io_.stop();
            watchForDone();
        });
    }

    void finish(Connection& connection) {
        if (connection.done) return;
        connection.done = true;
        connection.tls.reset();
        boost::system::error_code ignored;
        connection.socket.close(ignored);
        ++finished_;
    }

    void connect(Connection& connection) {
        asio::ip::tcp::endpoint server(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_));
        connection.socket.async_connect(server, [this, &connection](boost::system::error_code error) {
            if (error) {
                ++connection.failed;
                return Clock::now() < end_ ? reconnect(connection) : finish(connection);
            }
            boost::system::error_code ignored;
            connection.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            if (tls_) return handshake(connection);
            ++connection.connects;
            send(connection);
        });
    }

    void handshake(Connection& connection) {
        connection.tls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(connection.socket, *tls_);
        connection.tls->async_handshake(asio::ssl::stream_base::client, [this, &connection](boost::system::error_code error) {
            if (error) {
                ++connection.failed;
                return Clock::now() < end_ ? reconnect(connection) : finish(connection);
            }
            ++connection.connects;
            send(connection);
        });
    }

    // Runs `step` on the connection's stream: the TLS one over the socket, or the socket.
    template <typename Step>
    void onStream(Connection& connection, Step step) {
        if (connection.tls) {
            step(*connection.tls);
        } else {
            step(connection.socket);
        }
    }

    void reconnect(Connection& connection) {
        connection.tls.reset();
        boost::system::error_code ignored;
        connection.socket.close(ignored);
        connection.buffer.clear();
        connect(connection);
    }

    void send(Connection& connection) {
        if (Clock::now() >= end_) return finish(connection);
        connection.request = make_(connection.index, connection.next++);
        connection.sent = Clock::now();
        auto written = [this, &connection](boost::system::error_code error, std::size_t) {
            if (error) {
                ++connection.failed;
                return reconnect(connection);
            }
            receive(connection);
        };
        onStream(connection, [&](auto& stream) { asio::async_write(stream, asio::buffer(connection.request), written); });
    }

    void receive(Connection& connection) {
        connection.parser.emplace();
        auto read = [this, &connection](boost::system::error_code error, std::size_t) {
                             if (error) {
                                 ++connection.failed;
                                 return Clock::now() < end_ ? reconnect(connection) : finish(connection);
                             }
                             auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - connection.sent);
                             unsigned status = connection.parser->get().result_int();
                             if (status == 200) {
                                 ++connection.answered;
                                 connection.latencies.push_back(elapsed.count());
                             } else if (status == 429 || status == 503) {
                                 ++connection.refused;
                             } else {
                                 ++connection.failed;
                             }
                             if (!connection.parser->get().keep_alive()) return reconnect(connection);
                             send(connection);
        };
        onStream(connection, [&](auto& stream) { http::async_read(stream, connection.buffer, *connection.parser, read); });
    }

    asio::io_context io_;
    int port_;
    RequestMaker make_;
    asio::ssl::context* tls_;
    std::vector<std::unique_ptr<Connection>> connections_;
    Clock::time_point end_;
    std::atomic<int> finished_{0};
    std::unique_ptr<asio::steady_timer> doneCheck_;
};

}  // namespace bench
