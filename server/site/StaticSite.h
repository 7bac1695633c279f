// The built web page's files, served read-only from one folder (the web root), so the
// page and the ranking scripts share one origin.
//
// GET and HEAD only; a path ending in "/" means its index.html, and there is never a
// listing of a folder. Nothing outside the root is ever read: the path is
// percent-decoded once, then a NUL byte, a backslash, a ".." segment or a hidden
// (dot) name refuses it, and the file found must resolve (through any symlinks) to a
// regular file inside the root.
//
// A file is sent from disk as it is read (never whole in memory), or its gzip or brotli
// sibling when the client accepts that coding (ContentCoding.h), with Vary:
// Accept-Encoding. Names that carry a content hash ("quarvo.<16 hex>.wasm") may be kept
// by browsers for a year and never asked again; all others are asked again at each use.
// Every file has an ETag and a Last-Modified date, and a request whose validators still
// hold is answered 304 (Validators.h). Range requests get the whole file (200): parts
// are never sent. A sibling asked for by its own name ("quarvo.wasm.br") is a plain file
// of its own: no Content-Encoding, no coding chosen for it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "server/http/HttpMessage.h"

namespace ranking {

// Why a path of a request does not name a file of the site.
enum class SitePathProblem { None, BadRequest, NotFound };

struct SitePath {
    SitePathProblem problem = SitePathProblem::None;
    std::string relative;  // "index.html", "img/a.png": safe to join to the root
};

// The file a request path names, relative to the root, or why it names none (no file
// system access: exposed for tests).
SitePath siteRelativePath(const std::string& requestPath);

// The content type sent for a file name.
std::string contentTypeFor(const std::string& fileName);

class StaticSite {
public:
    // Nothing when `root` is not a readable folder, with the reason in `error`.
    static std::unique_ptr<StaticSite> open(const std::string& root, std::string& error);

    // The reply to a GET or HEAD of `path`; 404 for anything that is not a file of the site.
    Reply serve(const Request& request) const;

    // The file `path` resolves to inside the root, or nothing (exposed for tests).
    std::optional<std::string> resolve(const std::string& path) const;

    const std::string& root() const { return root_; }

    explicit StaticSite(std::string canonicalRoot) : root_(std::move(canonicalRoot)) {}

private:
    std::string root_;  // canonical, no trailing slash
};

}  // namespace ranking
