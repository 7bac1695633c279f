/*
 * Turns a request path into an open file below the web root and builds the reply around it. serve
 * has the path checked as text by siteRelativePath, has resolve follow it on disk, and then opens
 * the result and its compressed siblings. Size, tag and date describe the very file that is sent,
 * because they are read from its open descriptor. Descriptors are plain integers until OpenFile
 * receives one, so serve must itself close those it does not send.
 */
#include "server/site/StaticSite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "server/http/PercentDecoding.h"
#include "server/site/ContentCoding.h"
#include "server/site/Validators.h"

namespace ranking {

namespace {

SitePath refused(SitePathProblem problem) { return {problem, {}}; }

Reply plainReply(int status, const std::string& body) { return {status, body, "text/plain; charset=utf-8", {}}; }

bool endsWith(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A regular file opened without following a last symlink, with what identifies it on
// disk; nothing when it is missing or not one.
struct OpenedFile {
    int descriptor = -1;
    FileIdentity identity;
};

// The checks are made on the open descriptor, so type, size and times belong to the file that will
// be read, even if its name is given to another file meanwhile. The caller owns the descriptor
// returned.
std::optional<OpenedFile> openRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Reads of a regular file do not block; the flag only kept a FIFO from hanging the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenedFile{fd, {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec}};
}

// A build's hashed name ("quarvo.0123456789abcdef.wasm"): its content never changes.
bool isHashedName(const std::string& relative) {
    std::size_t slash = relative.rfind('/');
    std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    std::size_t at = 0;
    while ((at = name.find('.', at)) != std::string::npos) {
        // A run of lowercase hex digits is measured from each dot: in
        // "quarvo.0123456789abcdef.wasm" the dot is at 6 and the run ends at 23, so 23 - 6 - 1 =
        // 16, and a dot follows.
        std::size_t end = at + 1;
        while (end < name.size() && std::isxdigit(static_cast<unsigned char>(name[end])) &&
               !std::isupper(static_cast<unsigned char>(name[end])))
            ++end;
        if (end - at - 1 == 16 && end < name.size() && name[end] == '.') return true;
        // The search resumes at the end of the run and not behind it, as a dot there may open the
        // next run.
        at = end;
    }
    return false;
}

// A compressed sibling asked for by its own name: a file of its own, never a coding.
bool isSiblingName(const std::string& relative) { return endsWith(relative, ".gz") || endsWith(relative, ".br"); }

}  // namespace

SitePath siteRelativePath(const std::string& requestPath) {
    // The query is cut off before decoding, so a "%3F" in a file name stays part of the name.
    std::string raw = requestPath.substr(0, requestPath.find_first_of("?#"));
    // Decoding comes before the split, so "%2e%2e" and "%2f" meet the same checks as ".." and "/".
    std::optional<std::string> path = percentDecoded(raw, BrokenEscape::Refuse);
    if (!path || path->empty() || (*path)[0] != '/') return refused(SitePathProblem::BadRequest);
    if (path->find('\0') != std::string::npos || path->find('\\') != std::string::npos)
        return refused(SitePathProblem::BadRequest);

    std::vector<std::string> segments;
    std::size_t start = 1;
    // A start equal to the size is allowed: after a final slash it reads one last empty segment,
    // which is dropped like those between double slashes.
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
    // "/a//b/./" leaves "a" and "b" and becomes "a/b/index.html". A folder asked for without the
    // slash gets no page added and ends as 404, since openRegularFile takes regular files only.
    if (folder) segments.push_back("index.html");
    if (segments.empty()) return refused(SitePathProblem::NotFound);
    std::string relative;
    for (const auto& segment : segments) {
        if (!relative.empty()) relative += '/';
        relative += segment;
    }
    return {SitePathProblem::None, relative};
}

// Case matters in the comparison, so "A.PNG" is sent as plain bytes, like names whose suffix is
// not in the table, ".br" among them.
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
        {".webmanifest", "application/manifest+json"},
        {".mp3", "audio/mpeg"},
        {".gz", "application/gzip"},
    };
    for (const Type& type : types) {
        if (endsWith(fileName, type.suffix)) return type.type;
    }
    return "application/octet-stream";
}

// The root is made canonical here because resolve compares its text with canonical paths; a
// relative root, or one reached through a symlink, would not match them.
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
    // The character after the root must be a slash: with the root "/srv/web", the path
    // "/srv/web2/a" shares the prefix but has a "2" there. The size is tested first so that this
    // character exists.
    if (text.size() <= root_.size() || text.compare(0, root_.size(), root_) != 0 || text[root_.size()] != '/')
        return std::nullopt;
    return text;
}

Reply StaticSite::serve(const Request& request) const {
    SitePath site = siteRelativePath(request.path);
    if (site.problem == SitePathProblem::BadRequest) return plainReply(400, "bad path");
    std::optional<std::string> file = resolve(request.path);
    std::optional<OpenedFile> original = file ? openRegularFile(*file) : std::nullopt;
    if (!original) return plainReply(404, "not found");

    // The stored form: the file itself, or a sibling made at build time beside it.
    OpenedFile sent = *original;
    ContentCoding coding = ContentCoding::Identity;
    if (!isSiblingName(site.relative)) {
        // Siblings are looked for beside the resolved file. They do not pass through resolve, so
        // it matters that openRegularFile refuses a name that is itself a symlink.
        std::optional<OpenedFile> brotli = openRegularFile(*file + ".br");
        std::optional<OpenedFile> gzip = openRegularFile(*file + ".gz");
        coding = chooseContentCoding(request.acceptEncoding, {gzip.has_value(), brotli.has_value()});
        std::optional<OpenedFile>& chosen = coding == ContentCoding::Brotli ? brotli : gzip;
        if (coding != ContentCoding::Identity) {
            ::close(original->descriptor);
            sent = *chosen;
            // Clearing the chosen one keeps the loop below from closing the descriptor that is
            // about to be sent. With identity nothing is cleared and both siblings are closed.
            chosen.reset();
        }
        for (auto* unused : {&brotli, &gzip})
            if (*unused) ::close((*unused)->descriptor);
    }
    auto body = std::make_shared<const OpenFile>(sent.descriptor, static_cast<std::uint64_t>(sent.identity.size));

    const std::string codingName = contentCodingName(coding);
    // Tag and date come from the form sent, but the content type comes from the original's name:
    // "quarvo.wasm" sent as its brotli sibling is still application/wasm.
    const std::string tag = entityTag(sent.identity, codingName);
    Reply reply{200, "", contentTypeFor(*file), {}};
    // A hashed name is this content for good; any other name (the page, the service
    // worker, the manifest) is asked again at every use, cheaply thanks to the tag.
    reply.headers.push_back({"Cache-Control", isHashedName(site.relative) ? "public, max-age=31536000, immutable" : "no-cache"});
    reply.headers.push_back({"ETag", tag});
    reply.headers.push_back({"Last-Modified", httpDate(sent.identity.modifiedSeconds)});
    if (!isSiblingName(site.relative)) reply.headers.push_back({"Vary", "Accept-Encoding"});
    reply.headers.push_back({"X-Content-Type-Options", "nosniff"});
    // A 304 keeps the headers set so far, tag and caching rules included, but carries no file and
    // no Content-Encoding.
    if (clientCopyIsCurrent(request.ifNoneMatch, request.ifModifiedSince, tag, sent.identity.modifiedSeconds)) {
        reply.status = 304;
        return reply;
    }
    if (coding != ContentCoding::Identity) reply.headers.push_back({"Content-Encoding", codingName});
    reply.file = std::move(body);
    return reply;
}

}  // namespace ranking
