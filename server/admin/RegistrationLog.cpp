/*
 * Keeps a bounded, mutex-guarded queue of registrations: additions go in at the front, so a reader
 * copies a prefix to get the newest first.
 */
#include "server/admin/RegistrationLog.h"

#include <ctime>

namespace ranking {

namespace {

std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

void RegistrationLog::add(const std::string& name, const std::string& address) {
    // Built before the lock, so formatting the time delays no other thread.
    Registration entry{utcNow(), name, address.empty() ? "-" : address};
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_front(std::move(entry));
    if (entries_.size() > kCapacity) entries_.pop_back();
}

std::vector<Registration> RegistrationLog::latest(std::size_t count) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A larger count would take the range past the end.
    count = std::min(count, entries_.size());
    return {entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace ranking
