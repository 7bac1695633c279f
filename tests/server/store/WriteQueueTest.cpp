// Group commit: under crowds of writers every write is committed exactly once, never
// two commits at once, a writer returns (or is answered) only after the commit that held
// its write and after that batch was published, batches are published in the order they
// were committed, one writer's writes land in the order they were handed in, and no
// batch is empty or larger than the bound. Writers that wait (write) and writers that
// hand in and go on (submit) are served alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/store/WriteQueue.h"

namespace {

using ranking::PendingWrite;
using ranking::WriteQueue;

struct Crowd {
    const char* why;
    int writers;
    int writesEach;
    bool submitted;  // handed in without waiting, else written and waited for
};

class WriteQueueCrowds : public ::testing::TestWithParam<Crowd> {};

TEST_P(WriteQueueCrowds, EveryWriteIsCommittedOnceBeforeItsWriterReturns) {
    const Crowd& crowd = GetParam();
    std::atomic<int> committing{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> emptyBatch{false};
    std::atomic<bool> oversized{false};
    std::atomic<int> commits{0};
    std::mutex seenMutex;
    std::multiset<std::string> committed;
    std::int64_t lastPublished = 0;

    WriteQueue queue(
        [&](const std::vector<PendingWrite*>& batch) {
            if (committing.fetch_add(1) != 0) overlapped = true;
            if (batch.empty()) emptyBatch = true;
            if (batch.size() > WriteQueue::kMaxBatch) oversized = true;
            std::this_thread::yield();  // let more writers pile up behind this commit
            {
                std::lock_guard<std::mutex> lock(seenMutex);
                for (PendingWrite* write : batch) {
                    EXPECT_EQ(write->moderated, ranking::ModerationResult::StoreError) << write->name << " committed twice";
                    write->moderated = ranking::ModerationResult::Done;
                    committed.insert(write->name);
                    write->score = commits.load() + 1;  // which commit held it
                }
            }
            ++commits;
            committing.fetch_sub(1);
        },
        [&](const std::vector<PendingWrite*>& batch) {
            // Only the answer thread publishes: the last batch seen needs no lock.
            for (PendingWrite* write : batch) {
                EXPECT_GT(write->score, lastPublished) << write->name << " was published out of commit order";
                write->reachedAt = 1;  // published
            }
            lastPublished = batch.back()->score;
        });

    std::vector<std::thread> writers;
    std::atomic<int> answered{0};
    for (int w = 0; w < crowd.writers; ++w) {
        writers.emplace_back([&, w] {
            auto lastCommit = std::make_shared<std::int64_t>(0);
            for (int n = 0; n < crowd.writesEach; ++n) {
                std::string name = std::to_string(w) + "/" + std::to_string(n);
                // Only the commit thread answers one writer's submits, one after the
                // other, so the last commit seen needs no lock.
                auto check = [name, lastCommit, &answered](const PendingWrite& write) {
                    EXPECT_EQ(write.moderated, ranking::ModerationResult::Done) << name << " came back uncommitted";
                    EXPECT_EQ(write.reachedAt, 1) << name << " came back before its batch was published";
                    EXPECT_GE(write.score, *lastCommit) << name << " was committed before an earlier write of its writer";
                    *lastCommit = write.score;
                    ++answered;
                };
                if (crowd.submitted) {
                    auto write = std::make_unique<PendingWrite>();
                    write->name = name;
                    write->committed = check;
                    queue.submit(std::move(write));
                } else {
                    PendingWrite write;
                    write.name = name;
                    queue.write(write);
                    EXPECT_GT(write.score, *lastCommit) << name << " came back before a later commit held it";
                    check(write);
                }
            }
        });
    }
    for (auto& writer : writers) writer.join();
    for (int attempt = 0; attempt < 10000 && answered < crowd.writers * crowd.writesEach; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answered.load(), crowd.writers * crowd.writesEach) << "a write was never answered";
    EXPECT_FALSE(oversized) << "a batch held more than the bound";
    EXPECT_FALSE(overlapped) << "two commits ran at once";
    EXPECT_FALSE(emptyBatch) << "a commit was asked to write nothing";
    ASSERT_EQ(committed.size(), static_cast<std::size_t>(crowd.writers * crowd.writesEach));
    for (int w = 0; w < crowd.writers; ++w) {
        for (int n = 0; n < crowd.writesEach; ++n) {
            EXPECT_EQ(committed.count(std::to_string(w) + "/" + std::to_string(n)), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, WriteQueueCrowds,
    ::testing::Values(Crowd{"OneWriter", 1, 200, false}, Crowd{"TwoWriters", 2, 200, false},
                      Crowd{"SixtyFourWriters", 64, 50, false}, Crowd{"FiveHundredWriters", 500, 4, false},
                      Crowd{"OneSubmitter", 1, 2000, true}, Crowd{"EightSubmitters", 8, 2000, true},
                      Crowd{"SubmittersPastTheBound", 4, 5000, true}),
    [](const ::testing::TestParamInfo<Crowd>& info) { return std::string(info.param.why); });

}  // namespace
