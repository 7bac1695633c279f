// The proof field, its action log and the new-game reply: any bytes at all decode to
// nothing or to exactly what encodes back to them, within the size limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "game/GameTickets.h"
#include "proof/ActionLog.h"
#include "proof/ProofCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const auto proof = decodeProof(bytes)) {
        FUZZ_CHECK(proof->ticket.size() + 1 + proof->actions.size() <= kMaxProofBytes);
        FUZZ_CHECK(proof->ticket.find('\n') == std::string::npos);
        // One spelling per proof: what decodes encodes back to the very same field.
        FUZZ_CHECK(encodeProof(proof->ticket, proof->actions) == bytes);
    }

    const proof::DecodedActions decoded = proof::decodeActions(bytes);
    FUZZ_CHECK(decoded.refusal.empty() != decoded.actions.empty() || (decoded.refusal.empty() && size == 1));
    if (decoded.refusal.empty()) {
        proof::ActionLog log;
        for (const auto& action : decoded.actions) {
            FUZZ_CHECK(action.kind == proof::ActionKind::Lift || action.kind == proof::ActionKind::Place
                           ? action.lane >= 1 && action.lane <= 3
                           : action.lane == 0);
            log.append(action);
        }
        FUZZ_CHECK(log.bytes() == bytes);
    }

    if (const auto ticket = tickets::parseTicketReply(bytes)) {
        FUZZ_CHECK(!ticket->ticket.empty() && ticket->ticket.size() <= tickets::kMaxTicketLength);
        FUZZ_CHECK(ticket->ticket.find_first_not_of(
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") == std::string::npos);
    }
    return 0;
}
