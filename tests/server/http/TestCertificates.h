// Certificates for the TLS tests, made in the test's own folder: key pairs and
// self-signed certificates for 127.0.0.1 from the openssl command line, and one that
// has already expired (the command line cannot date one in the past, so it is signed
// here through libcrypto).
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace test_tls {

struct CertificatePair {
    std::string certificate;  // PEM file
    std::string key;          // PEM file
};

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string shellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A new P-256 key and a certificate for it, valid from now for `days`, named `name`
// (it becomes the certificate's CN, so tests can tell certificates apart).
inline CertificatePair makeCertificate(const std::filesystem::path& dir, const std::string& name, int days = 2) {
    CertificatePair pair{(dir / (name + ".crt")).string(), (dir / (name + ".key")).string()};
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days " + std::to_string(days) +
        " -subj /CN=" + name + " -addext subjectAltName=IP:127.0.0.1 -keyout " + shellQuoted(pair.key) + " -out " +
        shellQuoted(pair.certificate));
    return pair;
}

// A certificate for the key in `keyFile` that expired yesterday.
inline std::string makeExpiredCertificate(const std::filesystem::path& dir, const std::string& keyFile,
                                          const std::string& name) {
    std::string path = (dir / (name + ".crt")).string();
    std::unique_ptr<FILE, int (*)(FILE*)> keyIn(std::fopen(keyFile.c_str(), "r"), std::fclose);
    if (!keyIn) return path;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(PEM_read_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr),
                                                       EVP_PKEY_free);
    std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
    if (!key || !certificate) return path;
    constexpr long kDay = 24 * 60 * 60;
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -2 * kDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), -kDay);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(certificate.get(), subject);
    X509_set_pubkey(certificate.get(), key.get());
    X509_sign(certificate.get(), key.get(), EVP_sha256());
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "w"), std::fclose);
    if (out) PEM_write_X509(out.get(), certificate.get());
    return path;
}

}  // namespace test_tls
