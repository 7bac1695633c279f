/*
 * Sends one blocking HTTP request to the admin listener and hands back the status and body.
 * Failures to resolve, connect, write or read come back as status 0 with a reason, while an HTTP
 * error status is passed on like any other answer.
 */
#include "server/admin/AdminClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>

namespace ranking {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string formEscaped(const std::string& value) {
    std::string out;
    // The unsigned type matters: a negative char is not a valid argument for isalnum, and would
    // print as more than two hex digits. The UTF-8 bytes C3 A9 become %C3%A9, and a blank becomes
    // %20.
    for (unsigned char c : value) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

AdminAnswer askAdmin(const std::string& host, int port, const std::string& path, const std::string& form,
                     int seconds) {
    // Declared first because the stream and the resolver refer to it and must be destroyed before
    // it.
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code error;
    asio::ip::tcp::resolver resolver(io);
    auto endpoints = resolver.resolve(host, std::to_string(port), error);
    if (error) return {0, "cannot find " + host + ": " + error.message()};
    stream.expires_after(std::chrono::seconds(seconds));
    stream.connect(endpoints, error);
    if (error) return {0, "no admin listener on " + host + ":" + std::to_string(port) + ": " + error.message()};

    http::request<http::string_body> request(form.empty() ? http::verb::get : http::verb::post, path, 11);
    request.set(http::field::host, host);
    if (!form.empty()) {
        request.set(http::field::content_type, "application/x-www-form-urlencoded");
        request.body() = form;
    }
    // Sets the length header from the body, so it has to come after the body is filled in.
    request.prepare_payload();
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    if (!error) http::read(stream, buffer, response, error);
    if (error) return {0, "the admin listener did not answer: " + error.message()};
    // The answer is already complete here, so an error from closing is ignored.
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, error);
    return {static_cast<int>(response.result_int()), response.body()};
}

}  // namespace ranking
