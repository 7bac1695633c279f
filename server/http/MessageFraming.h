// Where a request's body ends must be beyond doubt: a front that reads a body one way
// while a proxy before it reads it another way would take the rest of that body for a
// second request (one the proxy never saw). So the only transfer coding taken is a
// lone `chunked`, and never together with a Content-Length.
#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

namespace ranking {

// 0 when the body of a request with this head can be read safely; otherwise the status
// to refuse it with (the connection is closed after it): 501 for a transfer coding
// other than exactly `chunked`, 400 for framing that contradicts itself.
int framingRefusal(const boost::beast::http::request_header<>& head);

}  // namespace ranking
