// The latest registrations this server made, with the address each came from, for the
// admin desk's list (the moderator's first look at a wave of abusive names).
//
// Kept in memory, the last kCapacity of them: an operator's view of what is happening
// now, not an archive (the log lines keep the rest).
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ranking {

struct Registration {
    std::string time;     // "2026-12-25T08:15:02Z"
    std::string name;
    std::string address;  // the client's address as the server saw it
};

class RegistrationLog {
public:
    static constexpr std::size_t kCapacity = 1000;

    void add(const std::string& name, const std::string& address);
    // The newest first, at most `count`.
    std::vector<Registration> latest(std::size_t count) const;

private:
    mutable std::mutex mutex_;
    std::deque<Registration> entries_;  // the newest at the front
};

}  // namespace ranking
