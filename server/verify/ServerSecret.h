// The secret the server signs its tickets with. It is made once, at the first start
// with verified scores, from the system's random source (32 bytes, written as 64 hex
// digits) into a file only the server's user may read (mode 0600), beside the database
// unless the operator names another file; every later start reads it back. Servers
// that share one Redis must share one secret file, or a ticket one of them issued is
// refused by the others.
//
// The secret is never logged, and its memory is wiped when it goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ranking {

inline constexpr std::size_t kMinSecretBytes = 32;

class ServerSecret {
public:
    using Log = std::function<void(const std::string& line)>;

    // Reads the secret in `path`, or makes it when the file does not exist. Nothing
    // when the file cannot be read or made, or holds fewer than kMinSecretBytes bytes,
    // with the reason in `error`. A file others may read is used, with a warning.
    static std::unique_ptr<ServerSecret> loadOrCreate(const std::string& path, const Log& log, std::string& error);

    // The file beside the database: "ranking.db" -> "ranking.db.secret".
    static std::string defaultPathFor(const std::string& databasePath) { return databasePath + ".secret"; }

    explicit ServerSecret(std::string bytes) : bytes_(std::move(bytes)) {}
    ~ServerSecret();
    ServerSecret(const ServerSecret&) = delete;
    ServerSecret& operator=(const ServerSecret&) = delete;

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace ranking
