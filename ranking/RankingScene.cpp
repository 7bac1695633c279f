// Set-up of the ranking screen and its waiting overlay.
#include "ranking/RankingScene.h"

#include "ranking/RankingLayout.h"
#include "state/SingleTon.h"

bool RankingScene::setUp() {
    if (!initColorLayer(engine::kWhite, 255)) return false;
    const engine::Size size = contentSize();
    SingleTon* shared = SingleTon::getInstance();

    // The overlay sits above everything and stays hidden until an exchange starts.
    auto shade = rankview::makeSquare({7.0f, 13.0f}, engine::kBlack, 0);
    shade->setPosition(size.width / 2, size.height / 2);
    loadingShade = add(std::move(shade), 100);
    auto loading = rankview::makeText("Loading...", 40, engine::kWhite);
    loading->setOpacity(0);
    loading->setPosition(loadingShade->position());
    loadingLabel = add(std::move(loading), 101);

    engine::log(kGameLogTag, "유저이름: %s", shared->myName.c_str());

    if (shared->myNameRegistered) {
        auto title = rankview::makeText("Global Ranking", 25, {51, 127, 242});
        const engine::Size t = title->contentSize();
        title->setPosition(size.width - t.width / 2 - 5, size.height - t.height / 2 - 5);
        add(std::move(title), 1);

        userScore = shared->bestScore;
        userName = shared->myName;
        showLoading();
        // The reply comes in a later frame, when the board below already exists.
        Insert_HttpRequest();
        RankingBoardMake();
    } else {
        NameMake();
    }
    OptionMake();
    return true;
}

void RankingScene::showLoading() {
    loadingLabel->setOpacity(255);
    loadingShade->setOpacity(127);
}

void RankingScene::hideLoading() {
    loadingLabel->setOpacity(0);
    loadingShade->setOpacity(0);
}
