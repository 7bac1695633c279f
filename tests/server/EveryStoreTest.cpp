// The server test table runs on every store, each case named after its store
// ("Stores/RankingServerTest.UploadKeepsTheBestScore/Redis"), with the same expected
// replies: the game cannot tell the stores apart.
#include "tests/server/RankingServerFixture.h"

INSTANTIATE_TEST_SUITE_P(Stores, RankingServerTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Redis, StoreKind::RedisCluster),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });
