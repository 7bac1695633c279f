// The server's side of proven scores under any input: the ticket reader, and a server
// with verified scores over a real store taking any form at any script. Nothing but a
// ticket this server signed reads as good, a changed byte of a signed ticket never does,
// and no upload is ever taken without a replay that proved it (here no replay proves
// anything, so "ok" must never come).
//
// Input: byte 0 picks what is fed (0: a ticket, 1: a signed ticket with one byte changed
// at byte 1 to byte 2, else: the body of a request to the script byte 0 picks).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "FuzzStore.h"
#include "server/RankingService.h"
#include "server/verify/GameRules.h"
#include "server/verify/ScoreProof.h"
#include "server/verify/Ticket.h"

namespace {

constexpr std::int64_t kNow = 1'766'000'000'000;

const ranking::TicketSigner& signer() {
    static ranking::TicketSigner signer(std::string(32, 'f'), 30LL * 24 * 3600 * 1000);
    return signer;
}

ranking::RankingService& service() {
    static ranking::SqliteRankingStore& store = []() -> ranking::SqliteRankingStore& {
        ranking::SqliteRankingStore& opened = fuzzstore::runStore("quarvo-proof-fuzz");
        FUZZ_CHECK(opened.registerName("kim1") == ranking::RegisterResult::Registered);
        return opened;
    }();
    static ranking::ScoreProofChecker proofs(signer(), ranking::GameRules{}, 1);
    static ranking::VerifiedScores verified{&signer(), &proofs, [] { return kNow; }, {}};
    static ranking::RankingService handler = [] {
        ranking::RankingService made(store, ranking::MaintenanceSettings{});
        made.setVerifiedScores(&verified);
        return made;
    }();
    return handler;
}

const char* const kPaths[] = {ranking::kNameCheckPath, ranking::kInsertRankingPath, ranking::kLoadRankingPath,
                              ranking::kNewGamePath};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0) {
        FUZZ_CHECK(signer().read(rest, kNow).check != ranking::TicketCheck::Good);
        return 0;
    }
    if (data[0] == 1) {
        if (size < 3) return 0;
        std::string ticket = signer().sign({data[1], kNow - 1000, "00112233445566778899aabbccddeeff"});
        const std::size_t at = data[1] % ticket.size();
        const bool changed = ticket[at] != static_cast<char>(data[2]);
        ticket[at] = static_cast<char>(data[2]);
        FUZZ_CHECK((signer().read(ticket, kNow).check == ranking::TicketCheck::Good) == !changed);
        return 0;
    }
    ranking::Request request{"POST", kPaths[data[0] % std::size(kPaths)], rest};
    const ranking::Reply reply = service().handleRequest(request);
    static const std::set<int> kKnownStatus = {200, 413, 500};
    FUZZ_CHECK(kKnownStatus.count(reply.status) == 1);
    if (request.path == ranking::kInsertRankingPath) FUZZ_CHECK(reply.body != "ok");
    const ranking::Reply list = service().handleRequest({"POST", ranking::kLoadRankingPath, "UserName=kim1"});
    FUZZ_CHECK(list.status == 200);
    FUZZ_CHECK(list.body.rfind("kim1 0\n", 0) == 0);  // kim1 was never raised
    return 0;
}
