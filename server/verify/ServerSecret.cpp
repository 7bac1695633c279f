/*
 * Hands the server the bytes it signs tickets with. Loading first tries to create the file and
 * then reads it back, whether it was just made or already there, so both paths pass the same size
 * and file type checks. Problems travel back as a null result with a reason in the caller's error
 * string, while the log gets notices only.
 */
#include "server/verify/ServerSecret.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/verify/HexText.h"

namespace ranking {

namespace {

constexpr std::size_t kMaxSecretFileBytes = 4096;

std::string systemError() { return std::strerror(errno); }

// Empty when the random source fails. Hex text holds no line breaks, so the trimming in
// readSecretFile() cannot eat into a generated secret.
std::string freshSecretText() {
    unsigned char random[kMinSecretBytes];
    if (RAND_bytes(random, sizeof random) != 1) return {};
    std::string text = hexText(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
    OPENSSL_cleanse(random, sizeof random);
    return text;
}

// write() may take only part of the text, so this goes on from where it stopped; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The folder's entry must reach the disk too, or a crash right after the first start
// could leave tickets signed with a secret that is gone.
void syncFolderOf(const std::string& path) {
    // "ranking.db.secret" gives ".", "/x.secret" gives "/" and "/data/x.secret" gives "/data".
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Made with O_EXCL: when two servers start at once, one makes it and the other reads it.
enum class Made { Yes, Exists, Failed };
// Exists is no failure and leaves `error` untouched: the caller goes on to read the file.
Made createSecretFile(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return Made::Exists;
        error = "cannot make the ticket secret " + path + ": " + systemError();
        return Made::Failed;
    }
    std::string text = freshSecretText();
    bool ok = !text.empty() && writeAll(fd, text + "\n") && ::fsync(fd) == 0;
    OPENSSL_cleanse(text.data(), text.size());
    ::close(fd);
    // The unfinished file is removed, or the next start would find it, take the Exists path and
    // refuse it as too short.
    if (!ok) {
        error = "cannot write the ticket secret " + path;
        ::unlink(path.c_str());
        return Made::Failed;
    }
    syncFolderOf(path);
    return Made::Yes;
}

std::unique_ptr<ServerSecret> readSecretFile(const std::string& path, const ServerSecret::Log& log,
                                             std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the ticket secret " + path + ": " + systemError();
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        error = "the ticket secret " + path + " is not a regular file";
        return nullptr;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && log) {
        log("warning: the ticket secret " + path + " can be read by other users; make it chmod 600");
    }
    // One byte of room beyond the limit tells a file of exactly 4096 bytes from a longer one
    // without reading the rest.
    std::string bytes(kMaxSecretFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    ::close(fd);
    bytes.resize(got);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    // The upper limit counts the bytes read, the lower one what is left after trimming: 64 digits
    // and a newline are 65 read and 64 kept.
    if (got > kMaxSecretFileBytes || bytes.size() < kMinSecretBytes) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        error = "the ticket secret " + path + " must hold " + std::to_string(kMinSecretBytes) + " to " +
                std::to_string(kMaxSecretFileBytes) + " bytes";
        return nullptr;
    }
    return std::make_unique<ServerSecret>(std::move(bytes));
}

}  // namespace

std::unique_ptr<ServerSecret> ServerSecret::loadOrCreate(const std::string& path, const Log& log,
                                                         std::string& error) {
    Made made = createSecretFile(path, error);
    if (made == Made::Failed) return nullptr;
    if (made == Made::Yes && log) log("made a new ticket secret in " + path);
    return readSecretFile(path, log, error);
}

ServerSecret::~ServerSecret() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

}  // namespace ranking
