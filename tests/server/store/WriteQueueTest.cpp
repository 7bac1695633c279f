// Group commit without a commit thread: under crowds of writers every write is
// committed exactly once, never two commits at once, a writer returns only after the
// commit that held its write (so one writer's writes land in order), and no batch is
// empty.
#include <gtest/gtest.h>

#include <atomic>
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
};

class WriteQueueCrowds : public ::testing::TestWithParam<Crowd> {};

TEST_P(WriteQueueCrowds, EveryWriteIsCommittedOnceBeforeItsWriterReturns) {
    const Crowd& crowd = GetParam();
    std::atomic<int> committing{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> emptyBatch{false};
    std::atomic<int> commits{0};
    std::mutex seenMutex;
    std::multiset<std::string> committed;

    WriteQueue queue(
        [&](const std::vector<PendingWrite*>& batch) {
            if (committing.fetch_add(1) != 0) overlapped = true;
            if (batch.empty()) emptyBatch = true;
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
        });

    std::vector<std::thread> writers;
    for (int w = 0; w < crowd.writers; ++w) {
        writers.emplace_back([&, w] {
            std::int64_t lastCommit = 0;
            for (int n = 0; n < crowd.writesEach; ++n) {
                PendingWrite write;
                write.name = std::to_string(w) + "/" + std::to_string(n);
                queue.write(write);
                EXPECT_EQ(write.moderated, ranking::ModerationResult::Done) << write.name << " came back uncommitted";
                EXPECT_GT(write.score, lastCommit) << write.name << " came back before a later commit held it";
                lastCommit = write.score;
            }
        });
    }
    for (auto& writer : writers) writer.join();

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
    ::testing::Values(Crowd{"OneWriter", 1, 200}, Crowd{"TwoWriters", 2, 200}, Crowd{"SixtyFourWriters", 64, 50},
                      Crowd{"FiveHundredWriters", 500, 4}),
    [](const ::testing::TestParamInfo<Crowd>& info) { return std::string(info.param.why); });

}  // namespace
