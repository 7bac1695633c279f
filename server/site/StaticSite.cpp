#include "server/site/StaticSite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "server/http/PercentDecoding.h"

namespace ranking {

namespace {

SitePath refused(SitePathProblem problem) { return {problem, {}}; }

Reply plainReply(int status, const std::string& body) { return {status, body, "text/plain; charset=utf-8", {}}; }

bool endsWith(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Reads a whole regular file opened without following a last symlink; nothing when it
// is not one or is too large.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

}  // namespace

SitePath siteRelativePath(const std::string& requestPath) {
    std::string raw = requestPath.substr(0, requestPath.find_first_of("?#"));
    std::optional<std::string> path = percentDecoded(raw, BrokenEscape::Refuse);
    if (!path || path->empty() || (*path)[0] != '/') return refused(SitePathProblem::BadRequest);
    if (path->find('\0') != std::string::npos || path->find('\\') != std::string::npos)
        return refused(SitePathProblem::BadRequest);

    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path->size()) {
        std::size_t end = path->find('/', start);
        if (end == std::string::npos) end = path->size();
        std::string segment = path->substr(start, end - start);
        if (segment == "..") return refused(SitePathProblem::BadRequest);
        // Hidden names (".git", ".env") are never part of a site.
        if (!segment.empty() && segment != "." && segment[0] == '.') return refused(SitePathProblem::NotFound);
        if (!segment.empty() && segment != ".") segments.push_back(segment);
        start = end + 1;
    }
    bool folder = path->back() == '/' || endsWith(*path, "/.");
    if (folder) segments.push_back("index.html");
    if (segments.empty()) return refused(SitePathProblem::NotFound);
    std::string relative;
    for (const auto& segment : segments) {
        if (!relative.empty()) relative += '/';
        relative += segment;
    }
    return {SitePathProblem::None, relative};
}

std::string contentTypeFor(const std::string& fileName) {
    struct Type {
        const char* suffix;
        const char* type;
    };
    static const Type types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const Type& type : types) {
        if (endsWith(fileName, type.suffix)) return type.type;
    }
    return "application/octet-stream";
}

std::unique_ptr<StaticSite> StaticSite::open(const std::string& root, std::string& error) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(root, ec);
    if (ec) {
        error = "the web root " + root + " cannot be used: " + ec.message();
        return nullptr;
    }
    if (!std::filesystem::is_directory(canonical, ec)) {
        error = "the web root " + root + " is not a folder";
        return nullptr;
    }
    return std::make_unique<StaticSite>(canonical.string());
}

std::optional<std::string> StaticSite::resolve(const std::string& path) const {
    SitePath site = siteRelativePath(path);
    if (site.problem != SitePathProblem::None) return std::nullopt;
    std::error_code ec;
    // Symlinks are followed here, and the place they lead to must still be in the root.
    std::filesystem::path real = std::filesystem::canonical(root_ + "/" + site.relative, ec);
    if (ec) return std::nullopt;
    std::string text = real.string();
    if (text.size() <= root_.size() || text.compare(0, root_.size(), root_) != 0 || text[root_.size()] != '/')
        return std::nullopt;
    return text;
}

Reply StaticSite::serve(const Request& request) const {
    if (siteRelativePath(request.path).problem == SitePathProblem::BadRequest) return plainReply(400, "bad path");
    std::optional<std::string> file = resolve(request.path);
    std::optional<std::string> data = file ? readRegularFile(*file, kMaxFileBytes) : std::nullopt;
    if (!data) return plainReply(404, "not found");
    Reply reply{200, std::move(*data), contentTypeFor(*file), {}};
    // A rebuilt page is picked up at the next load; the browser asks again each time.
    reply.headers.push_back({"Cache-Control", "no-cache"});
    reply.headers.push_back({"X-Content-Type-Options", "nosniff"});
    return reply;
}

}  // namespace ranking
