// The certificate the TLS listener presents, with its key: read from PEM files at start
// and again on SIGHUP (a renewed certificate), without dropping a connection. Each
// connection keeps the context it was opened with; new ones get the newest. A pair that
// cannot be used (unreadable, expired, key not matching) is refused and the old one kept.
//
// What every context allows: TLS 1.2 and 1.3 only, forward-secret AEAD ciphers only,
// no renegotiation, no compression, ALPN "http/1.1" only.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace ranking {

class TlsCertificate {
public:
    // Nothing, with the reason in `error`, when the pair cannot be used.
    static std::unique_ptr<TlsCertificate> load(const std::string& certificateFile, const std::string& keyFile,
                                                std::string& error);

    // The context for a new connection.
    std::shared_ptr<boost::asio::ssl::context> current() const;
    // Reads both files again; false (and the old pair still in use) when they cannot be used.
    bool reload(std::string& error);

    const std::string& certificateFile() const { return certificateFile_; }

    TlsCertificate(std::string certificateFile, std::string keyFile, std::shared_ptr<boost::asio::ssl::context> context);

private:
    std::string certificateFile_;
    std::string keyFile_;
    mutable std::mutex mutex_;
    std::shared_ptr<boost::asio::ssl::context> context_;
};

}  // namespace ranking
