// A TLS client connection driven step by step, for what a browser does not let a test
// choose: protocol versions, ALPN offers, a renegotiation. Blocking, with every wait
// bounded by socket time-outs. Verifies the server against `caFile` when one is given.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

// The first flight of a TLS client (its ClientHello), as bytes, for tests that send it
// whole or in part over a raw connection.
inline std::string clientHelloBytes() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);  // the connection owns both
    SSL_connect(ssl);           // stops, waiting for the server's reply
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    std::string bytes(data, static_cast<std::size_t>(length > 0 ? length : 0));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return bytes;
}

struct TlsClientOptions {
    int minVersion = TLS1_2_VERSION;
    int maxVersion = TLS1_3_VERSION;
    std::string alpn = std::string("\x08http/1.1", 9);  // ALPN wire form; empty: offer none
    std::string caFile;                                 // empty: no verification
};

class TlsClient {
public:
    TlsClient(int port, const TlsClientOptions& options) {
        context_ = SSL_CTX_new(TLS_client_method());
        // Willing to speak old versions, so that refusing them is the server's doing.
        SSL_CTX_set_security_level(context_, 0);
        SSL_CTX_set_min_proto_version(context_, options.minVersion);
        SSL_CTX_set_max_proto_version(context_, options.maxVersion);
        if (!options.caFile.empty()) {
            SSL_CTX_load_verify_locations(context_, options.caFile.c_str(), nullptr);
            SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        }
        if (!options.alpn.empty()) {
            SSL_CTX_set_alpn_protos(context_, reinterpret_cast<const unsigned char*>(options.alpn.data()),
                                    static_cast<unsigned>(options.alpn.size()));
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
    }
    ~TlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(context_);
        if (fd_ >= 0) ::close(fd_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool handshake() {
        ERR_clear_error();
        return connected_ && SSL_connect(ssl_) == 1;
    }

    std::string selectedProtocol() const {
        const unsigned char* data = nullptr;
        unsigned length = 0;
        SSL_get0_alpn_selected(ssl_, &data, &length);
        return std::string(reinterpret_cast<const char*>(data), length);
    }
    int version() const { return SSL_version(ssl_); }

    // The common name of the certificate the server showed.
    std::string serverName() const {
        X509* certificate = SSL_get1_peer_certificate(ssl_);
        if (!certificate) return "";
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
        X509_free(certificate);
        return name;
    }

    bool send(const std::string& bytes) {
        return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }

    // Reads until `text` has arrived, the connection ends or a read times out.
    std::string readUntil(const std::string& text) {
        std::string got;
        while (got.find(text) == std::string::npos) {
            char buffer[4096];
            int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Asks for a new handshake on the open connection; true only if one completed.
    bool renegotiate() {
        ERR_clear_error();
        return SSL_renegotiate(ssl_) == 1 && SSL_do_handshake(ssl_) == 1;
    }

private:
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};
