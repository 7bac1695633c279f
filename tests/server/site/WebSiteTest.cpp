// The web page served by the ranking server: which request paths name a file of the
// site, that nothing outside the web root is ever read, CORS for named origins only,
// and one page load through the real server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "tests/server/ServerProcess.h"
#include "server/RankingService.h"
#include "server/site/SiteRouter.h"
#include "server/site/StaticSite.h"

namespace {

namespace fs = std::filesystem;
using ranking::Reply;
using ranking::Request;
using ranking::SitePathProblem;

// What a reply carries: its text, or the whole of the file it sends from disk.
std::string bodyOf(const Reply& reply) {
    // A reply carries either a text, such as "not found", or an open file; the tables compare both
    // in the same way through this helper.
    if (!reply.file) return reply.body;
    std::string content(reply.file->size(), '\0');
    // pread() reads from offset 0 and leaves the descriptor's own position alone, so the reply can
    // be read again.
    ssize_t got = ::pread(reply.file->descriptor(), content.data(), content.size(), 0);
    // A failed read returns -1, which becomes an empty string here; the sign is tested before the
    // cast, which would otherwise give a huge size.
    content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return content;
}

TEST(WebSitePath, RequestPathsNameFilesInsideTheRootOrAreRefused) {
    struct Case {
        std::string path;
        SitePathProblem problem;
        std::string relative;
    };
    // Escapes are decoded before the path is judged: %71 is "q", and "%2e%2e" is refused just like
    // "..". Climbing, backslashes, zero bytes, broken escapes and a missing leading slash are bad
    // requests, while names starting with a dot are reported as not found. The explicit length 16
    // keeps the zero byte and the ".png" behind it in the string.
    const std::vector<Case> cases = {
        {"/", SitePathProblem::None, "index.html"},
        {"/index.html", SitePathProblem::None, "index.html"},
        {"/quarvo.wasm?v=2", SitePathProblem::None, "quarvo.wasm"},
        {"/img//a.png", SitePathProblem::None, "img/a.png"},
        {"/./quarvo.js", SitePathProblem::None, "quarvo.js"},
        {"/img/", SitePathProblem::None, "img/index.html"},
        {"/%71uarvo.js", SitePathProblem::None, "quarvo.js"},
        {"/../etc/passwd", SitePathProblem::BadRequest, ""},
        {"/img/../../etc/passwd", SitePathProblem::BadRequest, ""},
        {"/..", SitePathProblem::BadRequest, ""},
        {"/%2e%2e/etc/passwd", SitePathProblem::BadRequest, ""},
        {"/%2E%2E%2fetc%2fpasswd", SitePathProblem::BadRequest, ""},
        {"/img%2f..%2f..%2fsecret", SitePathProblem::BadRequest, ""},
        {"/..%5c..%5csecret", SitePathProblem::BadRequest, ""},
        {"/a\\b", SitePathProblem::BadRequest, ""},
        {std::string("/index.html\0.png", 16), SitePathProblem::BadRequest, ""},
        {"/index.html%00.png", SitePathProblem::BadRequest, ""},
        {"/bad%zzescape", SitePathProblem::BadRequest, ""},
        {"/cut%4", SitePathProblem::BadRequest, ""},
        {"index.html", SitePathProblem::BadRequest, ""},
        {"", SitePathProblem::BadRequest, ""},
        {"/.git/config", SitePathProblem::NotFound, ""},
        {"/img/.hidden", SitePathProblem::NotFound, ""},
    };
    for (const auto& c : cases) {
        ranking::SitePath got = ranking::siteRelativePath(c.path);
        EXPECT_EQ(got.problem, c.problem) << c.path;
        // A refused path must leave relative empty, so no half-built name can be opened by
        // mistake.
        EXPECT_EQ(got.relative, c.relative) << c.path;
    }
}

// A site folder with a file, a sub-folder, symlinks that stay inside and one that leads
// out, next to a secret outside the root.
class WebSiteFolder : public ::testing::Test {
protected:
    // The secret lies beside the root and is reached by two links, one to the file and one to the
    // folder above.
    void SetUp() override {
        fs::create_directories(root() / "img");
        write(root() / "index.html", "<!doctype html>page");
        write(root() / "quarvo.wasm", std::string("\0asm", 4));
        write(root() / "img" / "a.png", "png");
        write(base_ / "secret.txt", "secret");
        fs::create_symlink(root() / "index.html", root() / "inside-link.html");
        fs::create_symlink(base_ / "secret.txt", root() / "outside-link.txt");
        // This link makes /up/secret.txt a path without any "..", so checking the text of the path
        // cannot stop it; only finding out where the link leads can.
        fs::create_directory_symlink(base_, root() / "up");
    }

    fs::path root() const { return base_ / "site"; }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    TempFolder folder_{"site"};
    // Members are initialised in the order they are declared, so folder_ must stay above this
    // reference to its path.
    const fs::path& base_ = folder_.path();
};

TEST_F(WebSiteFolder, ServesFilesOfTheRootAndNothingElse) {
    std::string error;
    auto site = ranking::StaticSite::open(root().string(), error);
    // A null site must end the test here, since the loop below calls through the pointer.
    ASSERT_NE(site, nullptr) << error;
    struct Case {
        std::string method;
        std::string path;
        int status;
        std::string body;
        std::string contentType;
    };
    // A link that stays inside the root is served, while one that leads out gets the same 404 as a
    // missing file, so the reply does not tell that something is there. For HEAD, serve() still
    // returns the file; the body is left out only when the reply is sent.
    const std::vector<Case> cases = {
        {"GET", "/", 200, "<!doctype html>page", "text/html; charset=utf-8"},
        {"HEAD", "/index.html", 200, "<!doctype html>page", "text/html; charset=utf-8"},
        {"GET", "/quarvo.wasm", 200, std::string("\0asm", 4), "application/wasm"},
        {"GET", "/img/a.png", 200, "png", "image/png"},
        {"GET", "/inside-link.html", 200, "<!doctype html>page", "text/html; charset=utf-8"},
        {"GET", "/outside-link.txt", 404, "not found", ""},
        {"GET", "/up/secret.txt", 404, "not found", ""},
        {"GET", "/img", 404, "not found", ""},  // a folder is never listed
        {"GET", "/missing.js", 404, "not found", ""},
        {"GET", "/../secret.txt", 400, "bad path", ""},
        {"GET", "/%2e%2e/secret.txt", 400, "bad path", ""},
    };
    for (const auto& c : cases) {
        Reply reply = site->serve({c.method, c.path, ""});
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(bodyOf(reply), c.body) << c.path;
        if (!c.contentType.empty()) {
            EXPECT_EQ(reply.contentType, c.contentType) << c.path;
        }
    }
    // A root must be an existing folder: a plain file and a missing path both give null.
    EXPECT_EQ(ranking::StaticSite::open((base_ / "secret.txt").string(), error), nullptr);
    EXPECT_EQ(ranking::StaticSite::open((base_ / "none").string(), error), nullptr);
}

TEST_F(WebSiteFolder, RoutesScriptsToTheRankingAndAddsCorsForNamedOriginsOnly) {
    std::string error;
    auto site = ranking::StaticSite::open(root().string(), error);
    ASSERT_NE(site, nullptr) << error;
    // The router is given a bare pointer, so site has to outlive it; being declared first, it is
    // destroyed last.
    ranking::SiteRouter router(site.get(), {"https://games.example.com"}, ranking::isScriptPath);
    // This handler puts the method in its text, so the body of each reply shows whether the
    // request got as far as the scripts.
    auto scripts = [](const Request& request) { return Reply{200, "script " + request.method}; };
    auto header = [](const Reply& reply, const std::string& name) {
        for (const auto& [key, value] : reply.headers)
            if (key == name) return value;
        return std::string();
    };
    struct Case {
        std::string method;
        std::string path;
        std::string origin;
        int status;
        std::string body;
        std::string allowedOrigin;
    };
    const std::string list = ranking::kLoadRankingPath;
    const std::vector<Case> cases = {
        {"POST", list, "", 200, "script POST", ""},
        {"POST", list, "https://games.example.com", 200, "script POST", "https://games.example.com"},
        {"POST", list, "https://evil.example.com", 200, "script POST", ""},
        {"POST", list, "https://games.example.com.evil.net", 200, "script POST", ""},
        {"OPTIONS", list, "https://games.example.com", 204, "", "https://games.example.com"},
        {"OPTIONS", list, "https://evil.example.com", 200, "script OPTIONS", ""},
        {"GET", "/", "", 200, "<!doctype html>page", ""},
        {"POST", "/index.html", "", 200, "script POST", ""},  // the scripts' own 404 / 405
    };
    for (const auto& c : cases) {
        Reply reply = router.route({c.method, c.path, "", c.origin}, scripts);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.origin;
        EXPECT_EQ(bodyOf(reply), c.body) << c.method << " " << c.path;
        EXPECT_EQ(header(reply, "Access-Control-Allow-Origin"), c.allowedOrigin) << c.method << " " << c.origin;
    }
}

TEST(CorsOrigin, OnlyWholeOriginsAreNamed) {
    // An origin is a scheme, a host and perhaps a port; an IPv6 host stands in brackets.
    for (const char* good : {"https://games.example.com", "http://127.0.0.1:8080", "http://[::1]:9000"})
        EXPECT_TRUE(ranking::isCorsOrigin(good)) << good;
    // Browsers send an origin without a path, so an entry with even a trailing slash could never
    // match. "*" is refused too, as only named origins are let in, and so is "null", which
    // browsers send for pages with no origin of their own.
    for (const char* bad : {"*", "", "https://", "games.example.com", "https://games.example.com/",
                            "https://a.com/page", "ftp://a.com", "https://a.com:", "https://a b.com", "null"})
        EXPECT_FALSE(ranking::isCorsOrigin(bad)) << bad;
}

// The cases above call the classes directly; this one checks that the real program joins page and
// scripts on one port.
TEST_F(WebSiteFolder, TheServerServesThePageBesideTheScripts) {
    ServerProcess server;
    std::string database = (base_ / "ranking.db").string();
    ASSERT_TRUE(server.start({"--database", database, "--web-root", root().string(), "--quiet"},
                             (base_ / "server.log").string()));
    httplib::Client client = server.client();
    auto page = client.Get("/");
    // The result is empty when the request itself failed, so it is tested before it is
    // dereferenced.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<!doctype html>page");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    auto head = client.Head("/quarvo.wasm");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Type"), "application/wasm");
    // Sent as it stands on the wire: no client-side clean-up of the path.
    auto escape = client.Get("/%2e%2e/secret.txt");
    // Here it is enough that the request does not succeed and the secret does not leak; the exact
    // 400 is checked on serve() above.
    ASSERT_TRUE(escape);
    EXPECT_NE(escape->status, 200);
    EXPECT_EQ(escape->body.find("secret"), std::string::npos);
    // The database is new, so this user has no entry; the answer shows that the scripts still work
    // while a web root is being served.
    auto list = client.Post(ranking::kLoadRankingPath, "UserName=nobody1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->body, "0");
}

}  // namespace
