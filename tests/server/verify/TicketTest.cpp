// The signed ticket of a deal and the name key's hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/verify/NameKey.h"
#include "server/verify/Ticket.h"

namespace {

using ranking::TicketCheck;

// Checks tickets in both directions: what a signer issues must read back with the same facts, and
// altered, foreign, cut or outdated ones must each give their own TicketCheck value. Time is
// passed in as milliseconds, so expiry is tested without waiting. The last test covers which name
// keys are valid and pins the hash of one.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::int64_t kNow = 1'766'000'000'000;  // a December morning in 2025
const std::string kSecret(32, 's');

TEST(Ticket, ReadsBackWhatItIssued) {
    ranking::TicketSigner signer(kSecret, 30 * kDayMs);
    auto issued = signer.issue(kNow);
    ASSERT_TRUE(issued);
    EXPECT_LE(issued->ticket.size(), ranking::kMaxTicketLength);
    // Neither a blank nor a '|' may occur: the reply below separates seed and ticket by a blank,
    // and the ticket must stay one piece there.
    EXPECT_EQ(issued->ticket.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
              std::string::npos);
    ranking::ReadTicket read = signer.read(issued->ticket, kNow + 1000);
    EXPECT_EQ(read.check, TicketCheck::Good);
    EXPECT_EQ(read.facts.seed, issued->seed);
    EXPECT_EQ(read.facts.issuedAtMs, kNow);
    EXPECT_EQ(read.facts.id.size(), 32u);
    EXPECT_EQ(ranking::newGameReply(*issued), std::to_string(issued->seed) + " " + issued->ticket);

    // Two deals never share an id.
    auto other = signer.issue(kNow);
    // Both were issued at the same kNow, so the time alone cannot be what tells their ids apart.
    ASSERT_TRUE(other);
    EXPECT_NE(signer.read(other->ticket, kNow).facts.id, read.facts.id);
}

TEST(Ticket, RefusesEveryTicketItDidNotSignAsItIs) {
    ranking::TicketSigner signer(kSecret, 30 * kDayMs);
    ranking::TicketFacts facts{4242, kNow, "00112233445566778899aabbccddeeff"};
    const std::string good = signer.sign(facts);
    const auto dot = good.find('.');
    std::string otherSeed = signer.sign({4243, kNow, facts.id});
    std::string flipped = good;
    // Picks B when the character is already A, so the payload really changes whatever was signed.
    flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
    struct Case {
        const char* why;
        std::string ticket;
        std::int64_t now;
        TicketCheck expected;
    };
    // The lifetime is inclusive: at exactly 30 days the ticket is still good, at 31 it is expired.
    // The spliced row joins the payload for seed 4242 to the genuine signature for 4243, so a
    // signature must belong to its own payload. A shortened signature counts as forged, a
    // shortened payload as malformed.
    const std::vector<Case> cases = {
        {"as signed", good, kNow, TicketCheck::Good},
        {"on its last day", good, kNow + 30 * kDayMs, TicketCheck::Good},
        {"a day too old", good, kNow + 31 * kDayMs, TicketCheck::Expired},
        {"another secret", ranking::TicketSigner(std::string(32, 't'), 30 * kDayMs).sign(facts), kNow,
         TicketCheck::Forged},
        {"a payload character changed", flipped, kNow, TicketCheck::Forged},
        {"another ticket's signature", good.substr(0, dot) + otherSeed.substr(otherSeed.find('.')), kNow,
         TicketCheck::Forged},
        {"signature cut", good.substr(0, good.size() - 1), kNow, TicketCheck::Forged},
        {"payload cut", good.substr(1), kNow, TicketCheck::Malformed},
        {"no signature", good.substr(0, dot), kNow, TicketCheck::Malformed},
        {"empty", "", kNow, TicketCheck::Malformed},
        {"a dot alone", ".", kNow, TicketCheck::Malformed},
        {"longer than any ticket", good + std::string(300, 'A'), kNow, TicketCheck::Malformed},
    };
    for (const auto& c : cases) EXPECT_EQ(signer.read(c.ticket, c.now).check, c.expected) << c.why;
}

TEST(NameKey, OnlyThirtyTwoLowercaseHexDigitsAreAKey) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789ABCDEF0123456789abcdef", false},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdeg0123456789abcdef", false},
        {"", false},
    };
    for (const auto& [key, valid] : cases) {
        EXPECT_EQ(ranking::isNameKey(key), valid) << key;
        // The hash must refuse exactly the keys that isNameKey refuses, by returning no value.
        EXPECT_EQ(ranking::nameKeyHash(key).has_value(), valid) << key;
    }
    // A fixed result catches a changed hash, which comparing two calls with each other would not.
    // An empty optional compares unequal to the text, so a refused key fails here without
    // throwing.
    EXPECT_EQ(ranking::nameKeyHash("0123456789abcdef0123456789abcdef"),
              "3eb1bd439947eb762998e566ccc2e099c791118b2f40579cc4f7da2b5061b7f9");
}

}  // namespace
