#include "server/http/MessageFraming.h"

#include <boost/beast/core/string.hpp>

#include <iterator>

namespace ranking {

namespace http = boost::beast::http;

namespace {

constexpr int kBadRequest = 400;
constexpr int kNotImplemented = 501;

bool isOptionalWhitespace(char c) { return c == ' ' || c == '\t'; }

boost::beast::string_view trimmed(boost::beast::string_view text) {
    while (!text.empty() && isOptionalWhitespace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isOptionalWhitespace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

int framingRefusal(const http::request_header<>& head) {
    auto codings = head.equal_range(http::field::transfer_encoding);
    if (codings.first == codings.second) return 0;
    // HTTP/1.0 has no transfer codings, and a length beside one says something else.
    if (head.version() < 11 || head.count(http::field::content_length) > 0) return kBadRequest;
    if (std::next(codings.first) != codings.second) return kNotImplemented;
    if (!boost::beast::iequals(trimmed(codings.first->value()), "chunked")) return kNotImplemented;
    return 0;
}

}  // namespace ranking
