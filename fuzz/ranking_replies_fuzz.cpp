// The ranking screen's handling of server replies: any bytes at all, as the body of a
// name-check, upload or list reply, leave a screen that still works. The list's rows
// show what the reply held (cut to the line limit), and the player's row marker only
// ever stands on a shown row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzGame.h"
#include "game/Scenes.h"
#include "ranking/RankingScene001.h"
#include "ranking/ReplyParsing.h"
#include "state/SingleTon.h"

namespace {

RankingScene* openRanking(bool registered) {
    SingleTon* shared = SingleTon::getInstance();
    shared->myNameRegistered = registered;
    shared->myName = registered ? "kim1" : "";
    shared->bestScore = 2048;
    engine::eventDispatcher().removeAll();
    engine::director().runWithScene(createRankingScene());
    auto* scene = engine::director().runningScene();
    FUZZ_CHECK(scene != nullptr && !scene->children().empty());
    auto* layer = dynamic_cast<RankingScene*>(scene->children().front().get());
    FUZZ_CHECK(layer != nullptr);
    return layer;
}

engine::HttpResponse replyWith(const std::string& body) {
    engine::HttpResponse response;
    response.succeeded = true;
    response.responseCode = 200;
    response.body = body;
    return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzgame::startGame();
    const std::string body(reinterpret_cast<const char*>(data), size);

    // The name entry face: the reply to a name check.
    {
        RankingScene* layer = openRanking(false);
        layer->userName = "kim1";
        engine::HttpResponse response = replyWith(body);
        layer->NameCheck_onHttpRequestCompleted(&engine::httpClient(), &response);
        fuzzgame::settle();
    }

    // The board face: the upload's reply, then the list.
    RankingScene* layer = openRanking(true);
    engine::HttpResponse upload = replyWith(body);
    layer->Insert_onHttpRequestCompleted(&engine::httpClient(), &upload);
    engine::HttpResponse list = replyWith(body);
    layer->Load_onHttpRequestCompleted(&engine::httpClient(), &list);

    const rankreply::RankingList expected = rankreply::parseRankingList(body);
    FUZZ_CHECK(layer->myRankLabel->text() == expected.rankText);
    for (int row = 1; row <= RankingScene::kShownRows; ++row) {
        FUZZ_CHECK(layer->nameLabels[row]->text() == expected.names[row]);
        FUZZ_CHECK(layer->scoreLabels[row]->text() == expected.scores[row]);
    }
    const int rank = rankreply::rankNumber(expected.rankText);
    if (rank >= 1 && rank <= RankingScene::kShownRows)
        FUZZ_CHECK(layer->myRowMarker->position().y == layer->rankLabels[rank]->position().y);
    fuzzgame::settle();
    return 0;
}
