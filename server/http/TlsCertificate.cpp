#include "server/http/TlsCertificate.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>

namespace ranking {

namespace ssl = boost::asio::ssl;

namespace {

// TLS 1.2's share: ECDHE key exchange with AEAD ciphers only. TLS 1.3's own suites are
// all of that kind and stay at OpenSSL's defaults.
constexpr const char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// The server speaks HTTP/1.1 only: a client that offers protocols without it is told
// so in the handshake rather than spoken to in a protocol it did not ask for.
int selectHttp11(SSL*, const unsigned char** selected, unsigned char* selectedLength, const unsigned char* offered,
                 unsigned int offeredLength, void*) {
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, selectedLength, kHttp11, sizeof kHttp11, offered, offeredLength) !=
        OPENSSL_NPN_NEGOTIATED) {
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    }
    *selected = chosen;
    return SSL_TLSEXT_ERR_OK;
}

// OpenSSL's reasons for the last failure, oldest first, then cleared.
std::string openSslReason() {
    std::string reason;
    while (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (!reason.empty()) reason += "; ";
        reason += text;
    }
    return reason.empty() ? "unknown reason" : reason;
}

std::string timeText(const ASN1_TIME* time) {
    BIO* memory = BIO_new(BIO_s_mem());
    if (!memory) return "?";
    ASN1_TIME_print(memory, time);
    char* data = nullptr;
    long length = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<std::size_t>(length > 0 ? length : 0));
    BIO_free(memory);
    return text;
}

bool applyPolicy(SSL_CTX* context, std::string& error) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // An idle connection gives its record buffers back; thousands of kept-alive phones
    // would otherwise hold them all.
    SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_alpn_select_cb(context, selectHttp11, nullptr);
    if (SSL_CTX_set_cipher_list(context, kTls12Ciphers) != 1) {
        error = "cannot set the TLS ciphers: " + openSslReason();
        return false;
    }
    return true;
}

bool usePair(SSL_CTX* context, const std::string& certificateFile, const std::string& keyFile, std::string& error) {
    // The key first: a certificate read after it that does not match is noticed below,
    // and said so in those words.
    if (SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = "cannot read the TLS key " + keyFile + ": " + openSslReason();
        return false;
    }
    if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1) {
        error = "cannot read the TLS certificate " + certificateFile + ": " + openSslReason();
        return false;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        error = "the TLS key " + keyFile + " does not belong to the certificate " + certificateFile;
        return false;
    }
    X509* certificate = SSL_CTX_get0_certificate(context);
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        error = "the TLS certificate " + certificateFile + " expired on " + timeText(X509_get0_notAfter(certificate));
        return false;
    }
    return true;
}

std::shared_ptr<ssl::context> makeContext(const std::string& certificateFile, const std::string& keyFile,
                                          std::string& error) {
    ERR_clear_error();
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    if (!applyPolicy(context->native_handle(), error)) return nullptr;
    if (!usePair(context->native_handle(), certificateFile, keyFile, error)) return nullptr;
    return context;
}

}  // namespace

TlsCertificate::TlsCertificate(std::string certificateFile, std::string keyFile,
                               std::shared_ptr<ssl::context> context)
    : certificateFile_(std::move(certificateFile)), keyFile_(std::move(keyFile)), context_(std::move(context)) {}

std::unique_ptr<TlsCertificate> TlsCertificate::load(const std::string& certificateFile, const std::string& keyFile,
                                                     std::string& error) {
    auto context = makeContext(certificateFile, keyFile, error);
    if (!context) return nullptr;
    return std::make_unique<TlsCertificate>(certificateFile, keyFile, std::move(context));
}

std::shared_ptr<ssl::context> TlsCertificate::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return context_;
}

bool TlsCertificate::reload(std::string& error) {
    auto context = makeContext(certificateFile_, keyFile_, error);
    if (!context) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = std::move(context);
    return true;
}

}  // namespace ranking
