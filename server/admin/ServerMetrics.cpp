/*
 * Turns events of the server into counters and histograms of one shared registry, converting
 * millisecond timings to seconds on the way. Request counts take a shortcut: each thread remembers
 * the metrics it has already looked up, and goes to the registry only for a new pair of script and
 * status. The rarer events look their metric up by name and labels on every call.
 */
#include "server/admin/ServerMetrics.h"

#include <string>
#include <vector>

#include "server/admin/Metrics.h"

namespace ranking {

namespace {

// Seconds (the format's base unit), from a list answered from memory in a tenth of a
// millisecond to a write waiting for a slow disk.
const std::vector<double> kLatencyBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                            0.05,   0.1,     0.25,   0.5,   1,      2.5,   10};
const std::vector<double> kBatchBounds = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
const std::vector<double> kSyncBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                         0.01,   0.025,   0.05,   0.1,   0.25,   1};

const char* refusalName(Refusal kind) {
    switch (kind) {
        case Refusal::HeadCap: return "head_cap";
        case Refusal::BodyCap: return "body_cap";
        case Refusal::Deadline: return "deadline";
        case Refusal::ConnectionCap: return "connection_cap";
        case Refusal::RateLimit: return "rate_limit";
        case Refusal::Malformed: return "malformed";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "malformed";
}

// The counter and histogram of one script and status, found in the registry once per
// thread: every request counts without taking the registry's lock.
struct RequestMetrics {
    std::string script;
    int status = 0;
    Counter* answered = nullptr;
    Histogram* duration = nullptr;
};

// The returned reference lasts until this thread adds another entry, because growing the vector
// may move its elements; the pointers inside are copied along unchanged.
RequestMetrics& requestMetrics(std::string_view script, int status) {
    thread_local std::vector<RequestMetrics> known;
    for (RequestMetrics& entry : known) {
        if (entry.status == status && entry.script == script) return entry;
    }
    // An owned copy, as the entry outlives the caller's view.
    std::string name(script);
    Counter& answered = metrics().counter("quarvo_requests_total", "Requests answered, by script and status.",
                                          {{"script", name}, {"status", std::to_string(status)}});
    // Labelled by script alone: entries for 200 and 404 of one script ask for the same histogram,
    // while their counters differ.
    Histogram& duration = metrics().histogram("quarvo_request_duration_seconds", "Time to answer a request, by script.",
                                              kLatencyBounds, {{"script", name}});
    return known.emplace_back(RequestMetrics{name, status, &answered, &duration});
}

}  // namespace

void countRequest(std::string_view script, int status, double milliseconds) {
    RequestMetrics& entry = requestMetrics(script, status);
    entry.answered->add();
    // 2.5 ms is observed as 0.0025, matching bounds given in seconds.
    entry.duration->observe(milliseconds / 1000);
}

void countRefusal(Refusal kind) {
    metrics()
        .counter("quarvo_refusals_total", "Clients refused before the ranking saw their request, by kind.",
                 {{"kind", refusalName(kind)}})
        .add();
}

void countCommit(std::size_t writes, double syncMilliseconds) {
    metrics()
        .histogram("quarvo_store_commit_writes", "Writes that shared one commit of the store.", kBatchBounds)
        .observe(static_cast<double>(writes));
    metrics()
        .histogram("quarvo_store_sync_seconds", "Time one commit of the store took to reach the disk.", kSyncBounds)
        .observe(syncMilliseconds / 1000);
}

void countProof(bool verified) {
    metrics()
        .counter("quarvo_proofs_total", "Score proofs checked, by outcome.",
                 {{"outcome", verified ? "verified" : "refused"}})
        .add();
}

}  // namespace ranking
