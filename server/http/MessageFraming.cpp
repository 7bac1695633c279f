#include "server/http/MessageFraming.h"

#include <boost/beast/core/string.hpp>

#include <iterator>
#include <string_view>

#include "server/http/HeaderText.h"

namespace ranking {

namespace http = boost::beast::http;

namespace {

constexpr int kBadRequest = 400;
constexpr int kNotImplemented = 501;

// The one coding, as Beast's comparison takes it.
boost::beast::string_view soleCoding(boost::beast::string_view value) {
    std::string_view coding = withoutOptionalWhitespace(std::string_view(value.data(), value.size()));
    return {coding.data(), coding.size()};
}

}  // namespace

int framingRefusal(const http::request_header<>& head) {
    auto codings = head.equal_range(http::field::transfer_encoding);
    if (codings.first == codings.second) return 0;
    // HTTP/1.0 has no transfer codings, and a length beside one says something else.
    if (head.version() < 11 || head.count(http::field::content_length) > 0) return kBadRequest;
    if (std::next(codings.first) != codings.second) return kNotImplemented;
    if (!boost::beast::iequals(soleCoding(codings.first->value()), "chunked")) return kNotImplemented;
    return 0;
}

}  // namespace ranking
