// The proof field and the action log as bytes: what the game writes reads back the same,
// and anything cut, foreign or malformed is no proof.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameTickets.h"
#include "proof/ActionLog.h"
#include "proof/ProofCodec.h"
#include "support/TestNames.h"

namespace {

// A ticket and a log that must survive encoding and decoding unchanged, whatever bytes the log
// holds.
struct RoundTripCase {
    std::string name;
    std::string ticket;
    std::string actions;
};

class ProofRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ProofRoundTrip, DecodesToWhatWasEncoded) {
    const RoundTripCase& c = GetParam();
    const std::string field = encodeProof(c.ticket, c.actions);
    // The field may hold only the URL-safe base64 letters, so no plus, slash, padding or line
    // break can appear in it.
    EXPECT_EQ(field.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << field;
    const auto proof = decodeProof(field);
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(proof.has_value());
    EXPECT_EQ(proof->ticket, c.ticket);
    EXPECT_EQ(proof->actions, c.actions);
}

// Ticket and log are joined by one newline before encoding, and the cases end at different places
// in a three-byte group: "ab", the newline and one log byte make 4 bytes, one past a group. The
// largest case has 256 + 1 + (kMaxProofBytes - 257) bytes, exactly the limit.
INSTANTIATE_TEST_SUITE_P(
    Fields, ProofRoundTrip,
    ::testing::Values(RoundTripCase{"empty ticket and log", "", ""},
                      RoundTripCase{"ticket only", "v1.AAAA.bbbb-cc_d", ""},
                      RoundTripCase{"log of every byte value", "t", [] {
                                        // These bytes include zero and newline, so the log can't
                                        // be treated as a C string, and the split has to be at the
                                        // first newline only.
                                        std::string all;
                                        // The counter is an int because a char could never reach
                                        // 256 and the loop would not end.
                                        for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
                                        return all;
                                    }()},
                      RoundTripCase{"one byte past a group", "ab", "\x01"},
                      RoundTripCase{"two bytes past a group", "ab", "\x01\x77"},
                      RoundTripCase{"newline inside the log", "ticket", "\x01\n\n\x77"},
                      RoundTripCase{"largest allowed", std::string(256, 'T'), std::string(kMaxProofBytes - 257, 'x')}),
    [](const auto& info) { return caseName(info.param.name); });

struct BadFieldCase {
    std::string name;
    std::string field;
};

class ProofRefused : public ::testing::TestWithParam<BadFieldCase> {};

// A bad field gives an empty optional; unlike a bad action log, it comes with no reason.
TEST_P(ProofRefused, IsNoProof) { EXPECT_FALSE(decodeProof(GetParam().field).has_value()); }

// Nine characters are two groups of four and one left over, whose 6 bits can't make a byte. In an
// 11-character field the last group has 18 bits for 2 bytes, and the 2 spare bits must be zero, or
// several fields would stand for one proof. The case one byte too large is 1 + 1 + (kMaxProofBytes
// - 1), one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Fields, ProofRefused,
    ::testing::Values(BadFieldCase{"empty", ""},
                      BadFieldCase{"no newline", encodeBase64Url("ticket-without-log")},
                      BadFieldCase{"cut to one character of a group", encodeProof("ticket", "\x01\x77").substr(0, 9)},
                      BadFieldCase{"plain base64 plus", "dGlj+2V0CgE"},
                      BadFieldCase{"plain base64 slash", "dGlj/2V0CgE"},
                      BadFieldCase{"padding", encodeProof("ticket", "\x01") + "="},
                      BadFieldCase{"blank inside", "dGlj a2V0CgE"},
                      BadFieldCase{"stray bits in the last character", "dGlja2V0CgF"},
                      BadFieldCase{"one byte too large", encodeProof("t", std::string(kMaxProofBytes - 1, 'x'))},
                      BadFieldCase{"far too large", std::string(10 * kMaxProofBytes, 'A')}),
    [](const auto& info) { return caseName(info.param.name); });

TEST(ActionLogBytes, ReadBackAsWritten) {
    const std::vector<proof::PlayerAction> actions = {
        proof::liftAction(1),  proof::placeAction(3), proof::dropAction(),  proof::undoAction(),
        proof::speedAction(),  proof::liftAction(2),  proof::placeAction(2), proof::liftAction(3),
        proof::placeAction(1),
    };
    // Each length from 0 to 9 is tried, so logs ending in a full byte and in a half-filled one are
    // both read back.
    for (std::size_t count = 0; count <= actions.size(); ++count) {
        proof::ActionLog log;
        for (std::size_t i = 0; i < count; ++i) log.append(actions[i]);
        const std::string bytes = log.bytes();
        // The division rounds up: 8 actions take 1 + 4 = 5 bytes, 9 take 1 + 5 = 6, and an empty
        // log is the format byte alone.
        EXPECT_EQ(bytes.size(), 1 + (count + 1) / 2) << "two actions a byte after the format byte";
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), proof::kActionLogFormat);
        const proof::DecodedActions decoded = proof::decodeActions(bytes);
        EXPECT_EQ(decoded.refusal, "");
        EXPECT_EQ(decoded.actions, std::vector<proof::PlayerAction>(actions.begin(), actions.begin() + count));
        // Looks up actions in the log itself, counting from 0, while refusals number them from 1.
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(log.at(i), actions[i]);
    }
}

// A log that can't be read and how its refusal must begin.
struct BadLogCase {
    std::string name;
    std::string bytes;
    std::string refusalStart;
};

class ActionLogRefused : public ::testing::TestWithParam<BadLogCase> {};

TEST_P(ActionLogRefused, SaysWhy) {
    const proof::DecodedActions decoded = proof::decodeActions(GetParam().bytes);
    // Nothing is handed out from a bad log, not even the good actions before the bad code.
    EXPECT_TRUE(decoded.actions.empty());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(decoded.refusal.rfind(GetParam().refusalStart, 0), 0u) << decoded.refusal;
}

// The high half of a byte is the earlier action: 0x7a holds code 7 as action 1 and the unknown
// code 10 as action 2. Code 0 fills the unused half after an odd count and is refused anywhere
// else. The lengths are given because a string built from a pointer alone would stop at a zero
// byte.
INSTANTIATE_TEST_SUITE_P(
    Logs, ActionLogRefused,
    ::testing::Values(BadLogCase{"empty", "", "empty action log"},
                      BadLogCase{"another format", std::string("\x02\x77", 2), "action log of another format (2)"},
                      BadLogCase{"format zero", std::string("\x00\x77", 2), "action log of another format (0)"},
                      BadLogCase{"unknown code", std::string("\x01\x7a", 2), "unknown action code 10 at action 2"},
                      BadLogCase{"padding in the middle", std::string("\x01\x70\x77", 3), "unknown action code 0 at action 2"},
                      BadLogCase{"padding first", std::string("\x01\x07", 2), "unknown action code 0 at action 1"}),
    [](const auto& info) { return caseName(info.param.name); });

}  // namespace

namespace {

// The seed and ticket are looked at only for good replies; bad ones leave them at 0 and empty.
struct TicketCase {
    std::string name;
    std::string body;
    bool good;
    std::uint32_t seed;
    std::string ticket;
};

class TicketReplies : public ::testing::TestWithParam<TicketCase> {};

TEST_P(TicketReplies, AreASeedAndATicketOrNothing) {
    const TicketCase& c = GetParam();
    const auto reply = tickets::parseTicketReply(c.body);
    // Must stop the test on a mismatch, since the reply is dereferenced below when a good one is
    // expected.
    ASSERT_EQ(reply.has_value(), c.good);
    if (!c.good) return;
    EXPECT_EQ(reply->seed, c.seed);
    EXPECT_EQ(reply->ticket, c.ticket);
}

// Seeds fill 32 bits: 4294967295 is the last one, and 4294967296 must be refused rather than wrap
// to 0. Signs and leading zeros are refused, so a seed has one spelling, though 0 itself is good.
// A ticket has 1 to 256 characters, and one line end may follow it.
INSTANTIATE_TEST_SUITE_P(
    Replies, TicketReplies,
    ::testing::Values(TicketCase{"one line", "4242 v1.AbC-_9", true, 4242, "v1.AbC-_9"},
                      TicketCase{"with a newline", "0 t\n", true, 0, "t"},
                      TicketCase{"with CR LF", "7 t\r\n", true, 7, "t"},
                      TicketCase{"largest seed", "4294967295 t", true, 4294967295u, "t"},
                      TicketCase{"longest ticket", "1 " + std::string(256, 'x'), true, 1, std::string(256, 'x')},
                      TicketCase{"seed too large", "4294967296 t", false, 0, ""},
                      TicketCase{"negative seed", "-1 t", false, 0, ""},
                      TicketCase{"plus sign", "+1 t", false, 0, ""},
                      TicketCase{"leading zero", "01 t", false, 0, ""},
                      TicketCase{"no ticket", "12 ", false, 0, ""},
                      TicketCase{"no blank", "12", false, 0, ""},
                      TicketCase{"ticket too long", "1 " + std::string(257, 'x'), false, 0, ""},
                      TicketCase{"blank in the ticket", "1 a b", false, 0, ""},
                      TicketCase{"odd character", "1 a=b", false, 0, ""},
                      TicketCase{"two lines", "1 a\n2 b", false, 0, ""},
                      TicketCase{"an error page", "<html>404</html>", false, 0, ""},
                      TicketCase{"empty", "", false, 0, ""}),
    [](const auto& info) { return caseName(info.param.name); });

}  // namespace
