// How the server delivers the site's files, through real requests: the stored form by
// Accept-Encoding with Vary, the caching headers of hashed names and of the page, 304
// for a copy that is still current, ranges answered with the whole file, a compressed
// sibling asked for by its own name, and a file missing or cut short on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/server/ServerProcess.h"
#include "tests/server/http/RawConnection.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The leading slash makes this a request path; the fixture cuts it off with substr(1) to get the
// name on disk.
const std::string kHashedWasm = "/quarvo.0123456789abcdef.wasm";

// A reply that could not be parsed keeps status 0, so a status check on it fails.
struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool complete = false;  // the whole announced body arrived

    // An absent header and an empty one both read as "", which lets the tables write "" for a
    // header that must not be there.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// Takes all the bytes of one connection and splits them at the first blank line. The body is kept
// as it came, with no decoding, so the tests see exactly which stored form was sent.
RawReply parseReply(const std::string& bytes, bool headOnly) {
    RawReply reply;
    std::size_t end = bytes.find("\r\n\r\n");
    // The prefix is nine characters long, so the three status digits start at offset 9. Without a
    // blank line the head is not whole and nothing is read from it.
    if (end == std::string::npos || bytes.compare(0, 9, "HTTP/1.1 ") != 0) return reply;
    reply.status = std::stoi(bytes.substr(9, 3));
    std::size_t line = bytes.find("\r\n") + 2;
    // The last header's line end is where the blank line was found, so next equals end there, line
    // becomes end + 2 and the loop stops.
    while (line < end) {
        std::size_t next = bytes.find("\r\n", line);
        std::string text = bytes.substr(line, next - line);
        std::size_t colon = text.find(':');
        std::string name = text.substr(0, colon);
        // Header names ignore case, so they are stored in one case for lookup. The cast matters
        // because tolower() is undefined for negative char values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t value = text.find_first_not_of(' ', colon + 1);
        reply.headers[name] = value == std::string::npos ? "" : text.substr(value);
        line = next + 2;
    }
    reply.body = bytes.substr(end + 4);
    std::string length = reply.header("content-length");
    // A HEAD reply announces a length but must carry no body, so it is complete when nothing
    // follows the head. For other methods the test for an empty length comes first, because
    // stoul() throws on an empty string.
    reply.complete = headOnly ? reply.body.empty() : !length.empty() && std::stoul(length) == reply.body.size();
    return reply;
}

// Each test gets its own folder and its own server process, so one may rewrite or delete files
// without touching another.
class SiteDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs side by side apart; the folder is cleared first in
        // case an earlier run left one of the same name.
        base_ = fs::temp_directory_path() / ("quarvo-delivery-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(root());
        // The siblings are not real compressed data: each holds a text of its own, so the body
        // alone tells which form was sent.
        write("index.html", "<!doctype html>page");
        write("index.html.gz", "GZ page");
        write("index.html.br", "BR page");
        // The length 9 is needed because the text begins with a zero byte, and a string built from
        // the bare literal would end there and be empty.
        write(kHashedWasm.substr(1), std::string("\0asm wasm", 9));
        write(kHashedWasm.substr(1) + ".br", "BR wasm");
        write("page.css", "body {}");  // no siblings
        write("lonely.js.br", "BR of a file that is not there");
        // The database and the log lie beside the web root, not in it. A fatal failure here keeps
        // the test body from running against no server.
        ASSERT_TRUE(server_.start({"--database", (base_ / "ranking.db").string(), "--web-root", root().string(),
                                   "--quiet"},
                                  (base_ / "server.log").string()));
    }
    void TearDown() override {
        // The server goes first, since its database and log are in the folder about to be deleted.
        server_.stop(SIGTERM);
        fs::remove_all(base_);
    }

    fs::path root() const { return base_ / "site"; }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next request can ask for it.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(root() / name, std::ios::binary) << text;
    }

    // Extra headers must be whole lines, each ending in \r\n, because they are pasted in before
    // the last header. "Connection: close" makes the server end the connection, which is how the
    // read knows the reply is over. The method is passed on so that a HEAD reply is judged by its
    // own rule.
    RawReply get(const std::string& path, const std::string& headers = "", const std::string& method = "GET") {
        RawConnection connection(server_.port());
        EXPECT_TRUE(connection.connected());
        connection.send(method + " " + path + " HTTP/1.1\r\nHost: quarvo\r\n" + headers + "Connection: close\r\n\r\n");
        return parseReply(connection.readUntilClosed(10s), method == "HEAD");
    }

    fs::path base_;
    ServerProcess server_;
};

TEST_F(SiteDelivery, EachClientGetsTheStoredFormItAccepts) {
    struct Case {
        std::string name;
        std::string path;
        std::string headers;
        std::string body;
        std::string encoding;
        std::string contentType;
    };
    const std::string wasm("\0asm wasm", 9);
    // An empty contentType means the type is not checked in that row, while an empty encoding
    // means that no Content-Encoding may be sent. A sibling asked for by its own name is an
    // ordinary file: it has no encoding, even though its bytes are the same as the negotiated
    // reply's.
    const std::vector<Case> cases = {
        {"no Accept-Encoding", "/", "", "<!doctype html>page", "", "text/html; charset=utf-8"},
        {"a browser", "/", "Accept-Encoding: gzip, deflate, br\r\n", "BR page", "br", "text/html; charset=utf-8"},
        {"gzip only", "/index.html", "Accept-Encoding: gzip\r\n", "GZ page", "gzip", "text/html; charset=utf-8"},
        {"gzip preferred", "/", "Accept-Encoding: br;q=0.2, gzip;q=0.9\r\n", "GZ page", "gzip", ""},
        {"any coding", "/", "Accept-Encoding: *\r\n", "BR page", "br", ""},
        {"brotli refused", "/", "Accept-Encoding: *, br;q=0\r\n", "GZ page", "gzip", ""},
        {"every coding refused", "/", "Accept-Encoding: *;q=0\r\n", "<!doctype html>page", "", ""},
        {"garbage", "/", "Accept-Encoding: \xc3\xa9t\xc3\xa9;;q=x,,\" =br{}\r\n", "<!doctype html>page", "", ""},
        {"a weight out of range", "/", "Accept-Encoding: br;q=7\r\n", "<!doctype html>page", "", ""},
        {"no gzip stored", kHashedWasm, "Accept-Encoding: gzip\r\n", wasm, "", "application/wasm"},
        {"brotli stored", kHashedWasm, "Accept-Encoding: gzip, br\r\n", "BR wasm", "br", "application/wasm"},
        {"no sibling at all", "/page.css", "Accept-Encoding: gzip, br\r\n", "body {}", "", "text/css; charset=utf-8"},
        {"a sibling by its name", "/index.html.br", "Accept-Encoding: br\r\n", "BR page", "", "application/octet-stream"},
        {"a gzip sibling by its name", "/index.html.gz", "Accept-Encoding: gzip\r\n", "GZ page", "", "application/gzip"},
        {"a range", "/", "Range: bytes=0-3\r\n", "<!doctype html>page", "", ""},
        {"a range of a sibling", "/", "Accept-Encoding: br\r\nRange: bytes=2-\r\n", "BR page", "br", ""},
        {"several ranges", kHashedWasm, "Range: bytes=0-1,4-5\r\n", wasm, "", ""},
    };
    for (const auto& c : cases) {
        RawReply reply = get(c.path, c.headers);
        // This holds for the range rows too: the answer is 200 with the whole file, not 206 with a
        // part.
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        EXPECT_TRUE(reply.complete) << c.name;
        EXPECT_EQ(reply.header("content-encoding"), c.encoding) << c.name;
        EXPECT_EQ(reply.header("content-range"), "") << c.name << ": parts are never sent";
        if (!c.contentType.empty()) {
            EXPECT_EQ(reply.header("content-type"), c.contentType) << c.name;
        }
        // A sibling's own name has just one form, so its reply does not vary. All the other paths
        // carry Vary even when the plain file was sent, as for /page.css, so that a shared cache
        // does not hand one client's form to another.
        bool sibling = c.path.ends_with(".br") || c.path.ends_with(".gz");
        EXPECT_EQ(reply.header("vary"), sibling ? "" : "Accept-Encoding") << c.name;
    }
}

TEST_F(SiteDelivery, HashedNamesAreKeptForGoodAndThePageIsAskedAgainCheaply) {
    RawReply wasm = get(kHashedWasm, "Accept-Encoding: br\r\n");
    // 31536000 seconds is 365 days. Such a long life suits only a name that changes with its
    // content.
    EXPECT_EQ(wasm.header("cache-control"), "public, max-age=31536000, immutable");
    RawReply page = get("/", "Accept-Encoding: br\r\n");
    // "no-cache" lets the client store the page but makes it ask again before each use; the tag
    // and date below make that question cheap.
    EXPECT_EQ(page.header("cache-control"), "no-cache");
    // The rows below build their headers from these two values, so going on without them would
    // test nothing.
    ASSERT_FALSE(page.header("etag").empty());
    ASSERT_FALSE(page.header("last-modified").empty());
    RawReply plain = get("/");
    EXPECT_NE(plain.header("etag"), page.header("etag")) << "each stored form has its own tag";

    struct Case {
        std::string name;
        std::string headers;
        int status;
        std::string body = "BR page";
    };
    const std::string br = "Accept-Encoding: br\r\n";
    // The row with another form's tag leaves out Accept-Encoding: the plain page is chosen, and
    // the Brotli tag does not match it. In the last row the date alone would give 304, but the
    // stale tag decides and the page is sent.
    const std::vector<Case> cases = {
        {"its tag", br + "If-None-Match: " + page.header("etag") + "\r\n", 304},
        {"its tag among others", br + "If-None-Match: \"x\", W/" + page.header("etag") + "\r\n", 304},
        {"any tag", br + "If-None-Match: *\r\n", 304},
        {"the tag of another form", "If-None-Match: " + page.header("etag") + "\r\n", 200, "<!doctype html>page"},
        {"a stale tag", br + "If-None-Match: \"old\"\r\n", 200},
        {"its date", br + "If-Modified-Since: " + page.header("last-modified") + "\r\n", 304},
        {"an old date", br + "If-Modified-Since: Thu, 01 Jan 1970 00:00:01 GMT\r\n", 200},
        {"a garbage date", br + "If-Modified-Since: soon\r\n", 200},
        {"a stale tag beats a good date",
         br + "If-None-Match: \"old\"\r\nIf-Modified-Since: " + page.header("last-modified") + "\r\n", 200},
    };
    for (const auto& c : cases) {
        RawReply reply = get("/", c.headers);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // A 304 has no body but repeats the tag and the caching rule, so the client can go on
        // using its stored copy under them.
        if (c.status == 304) {
            EXPECT_EQ(reply.body, "") << c.name;
            EXPECT_EQ(reply.header("etag"), page.header("etag")) << c.name;
            EXPECT_EQ(reply.header("cache-control"), "no-cache") << c.name;
        } else {
            EXPECT_EQ(reply.body, c.body) << c.name;
        }
    }

    // A rebuilt page gets a new tag: the old one no longer answers 304.
    write("index.html.br", "BR new page");
    // Only the Brotli sibling was rewritten and index.html stayed as it was, so the tag has to
    // come from the file actually sent. The server was already running, so it must also notice the
    // change on disk.
    RawReply rebuilt = get("/", br + "If-None-Match: " + page.header("etag") + "\r\n");
    EXPECT_EQ(rebuilt.status, 200);
    EXPECT_EQ(rebuilt.body, "BR new page");
}

TEST_F(SiteDelivery, HeadSendsTheHeadersOfTheFormAGetWouldSend) {
    RawReply head = get(kHashedWasm, "Accept-Encoding: br\r\n", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // "BR wasm" is 7 bytes and the plain file 9, so the length shows that HEAD went through the
    // same choice of form as GET.
    EXPECT_EQ(head.header("content-length"), "7");
    EXPECT_EQ(head.header("content-encoding"), "br");
}

TEST_F(SiteDelivery, AMissingOrVanishedFileIsA404AndTheServerGoesOn) {
    struct Case {
        std::string name;
        std::string path;
        std::string headers;
    };
    // The file was there when the server started, so a 404 shows that the disk is consulted after
    // start.
    fs::remove(root() / "page.css");
    // /lonely.js has a .br sibling and the client accepts br, yet the answer is 404: a sibling
    // never stands in for a missing plain file.
    const std::vector<Case> cases = {
        {"never there", "/missing.js", "Accept-Encoding: br\r\n"},
        {"removed", "/page.css", ""},
        {"only its sibling left", "/lonely.js", "Accept-Encoding: br\r\n"},
    };
    for (const auto& c : cases) {
        RawReply reply = get(c.path, c.headers);
        EXPECT_EQ(reply.status, 404) << c.name;
        EXPECT_EQ(reply.body, "not found") << c.name;
    }
    // The same server process must still answer after the failed requests.
    EXPECT_EQ(get("/").status, 200);
}

// A file cut short on disk while a client is reading it: the client gets fewer bytes
// than announced and the connection ends; the server serves the next request.
TEST_F(SiteDelivery, AFileCutShortWhileSentEndsThatReplyOnly) {
    // 64u << 20 is 67108864 bytes. The size makes sure the server is still in the middle of
    // sending when the file is cut.
    const std::size_t size = 64u << 20;  // far more than the socket buffers hold
    {
        // The inner block closes the stream before the request, so the server sees the full size.
        // The loop writes 64 blocks of 1 MiB.
        std::ofstream big(root() / "big.data", std::ios::binary);
        std::string block(1 << 20, 'x');
        for (std::size_t written = 0; written < size; written += block.size()) big << block;
    }
    RawConnection reader(server_.port());
    ASSERT_TRUE(reader.connected());
    reader.send("GET /big.data HTTP/1.1\r\nHost: quarvo\r\nConnection: close\r\n\r\n");
    // Reading stops after the head, so the socket buffers fill up and the server has to wait with
    // most of the file unsent.
    std::string start = reader.readUntil("\r\n\r\n", 5s);
    // The full length must have been announced before the cut, or the short reply below would
    // prove nothing.
    ASSERT_NE(start.find("Content-Length: " + std::to_string(size)), std::string::npos) << start.substr(0, 300);
    // Shortening the file in place affects a descriptor that is already open; deleting it would
    // leave the server reading the old content to the end.
    fs::resize_file(root() / "big.data", 1024);
    bool closed = false;
    // closed starts out false and must be set by this read, so a server that leaves the client
    // hanging fails the test.
    std::string rest = reader.readUntilClosed(30s, &closed);
    EXPECT_TRUE(closed);
    // start may hold body bytes that arrived with the head, so both parts are counted. The head is
    // included as well, which only makes the limit stricter.
    EXPECT_LT(start.size() + rest.size(), size);

    RawReply next = get("/");
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "<!doctype html>page");
}

}  // namespace
