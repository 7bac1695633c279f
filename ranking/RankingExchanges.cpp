// The three exchanges with the ranking server: name check, score upload, list download.
// Each request is tied to this scene, so a reply that comes after the player has left
// is dropped by the HTTP client and never reaches a freed scene.
#include <string>

#include "game/SceneChange.h"
#include "game/Scenes.h"
#include "game/ScriptPaths.h"
#include "game/Settings.h"
#include "ranking/RankingScene.h"
#include "ranking/ReplyParsing.h"
#include "state/PreferenceKeys.h"
#include "state/SingleTon.h"

namespace {

constexpr const char* kMessageTitle = "Quarvo";
constexpr const char* kMaintenanceLine = "SeverChecking";
constexpr long kTooManyRequests = 429;
constexpr const char* kTooManyRequestsMessage =
    "The ranking server is busy right now. Please wait a minute and try again.";
constexpr const char* kUnreadableNameCheck = "The ranking server's answer could not be read. Please try again.";

void logResponseCode(const engine::HttpResponse& response) {
    engine::log(kGameLogTag, "response code:%ld", response.responseCode);
}

// Text that came with a reply (the server's message, or the client's error, which can
// quote the server) is shown in a message box as one reply line at most.
void showReplyMessage(const std::string& text) {
    engine::systemUi().showMessageBox(kMessageTitle, rankreply::shownReplyText(text));
}

}  // namespace

void RankingScene::postToServer(const char* scriptPath,
                                void (RankingScene::*handler)(engine::HttpClient*, engine::HttpResponse*),
                                CarriesBest best) {
    const std::string url = gameSettings().rankingBaseUrl + scriptPath;
    std::string body = rankreply::rankingRequestBody(userName, userScore);
    // Only a server that handed out a ticket knows these fields; to any other the
    // request stays exactly as it always was.
    const SingleTon* shared = SingleTon::getInstance();
    if (best == CarriesBest::Yes && shared->ticketsOffered)
        body += rankreply::proofFields(shared->bestProofField(), shared->myNameKey);
    engine::httpClient().post(
        url, body,
        [this, handler](engine::HttpClient* client, engine::HttpResponse* response) {
            (this->*handler)(client, response);
        },
        this);
}

void RankingScene::reportFailedRequest(const char* exchangeTag, const engine::HttpResponse& response) {
    engine::log(kGameLogTag, "response failed_%s", exchangeTag);
    engine::log(kGameLogTag, "error buffer: %s", response.errorText.c_str());
    // A server holding back a flood tells the player in words, not as a status line.
    if (response.responseCode == kTooManyRequests) {
        engine::systemUi().showMessageBox(kMessageTitle, kTooManyRequestsMessage);
    } else {
        showReplyMessage(response.errorText);
    }
    hideLoading();
}

// --- name check ---------------------------------------------------------------------

void RankingScene::NameCheck_HttpRequest() {
    postToServer(ranking::kNameCheckPath, &RankingScene::NameCheck_onHttpRequestCompleted, CarriesBest::Yes);
}

void RankingScene::NameCheck_onHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!response) return;
    logResponseCode(*response);
    if (!response->succeeded) {
        reportFailedRequest("namecheck", *response);
        requestPending = false;
        return;
    }

    const rankreply::SplitReply reply = rankreply::splitReplyLines(response->body);
    engine::log(kGameLogTag, "%s", reply.trailingText.c_str());

    if (reply.lastCompleteLine == kMaintenanceLine) {
        engine::log(kGameLogTag, "서버점검");
        showReplyMessage(reply.trailingText);
        hideLoading();
        requestPending = false;
    } else if (reply.trailingText == "success") {
        engine::log(kGameLogTag, "등록성공");
        SingleTon* shared = SingleTon::getInstance();
        shared->myName = userName;
        shared->myNameRegistered = true;
        // Name and flag in one save: the file never says "registered" without the name.
        engine::preferences().setAll({{pref::kMyName, shared->myName}, {pref::kMyNameCheck, true}});
        // The fresh scene comes up registered: it uploads the score and loads the list.
        changeScene(createRankingScene, kFadeFromTitle);
    } else if (reply.trailingText == "fail") {
        engine::log(kGameLogTag, "중복된 이름. 등록실패");
        engine::systemUi().showMessageBox(kMessageTitle, "This name is not available.");
        hideLoading();
        requestPending = false;
    } else {
        // Not an answer to the check (a proxy's page, a cut reply): the exchange failed,
        // and the player can press OK again instead of waiting for ever.
        engine::HttpResponse unreadable = *response;
        unreadable.succeeded = false;
        unreadable.errorText = kUnreadableNameCheck;
        reportFailedRequest("namecheck", unreadable);
        requestPending = false;
    }
}

// --- score upload -------------------------------------------------------------------

void RankingScene::Insert_HttpRequest() {
    postToServer(ranking::kInsertRankingPath, &RankingScene::Insert_onHttpRequestCompleted, CarriesBest::Yes);
}

void RankingScene::Insert_onHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!response) return;
    logResponseCode(*response);
    if (!response->succeeded) {
        reportFailedRequest("insert", *response);
        requestPending = false;
        return;
    }

    const rankreply::SplitReply reply = rankreply::splitReplyLines(response->body);
    if (reply.lastCompleteLine == kMaintenanceLine) {
        engine::log(kGameLogTag, "서버점검");
        showReplyMessage(reply.trailingText);
        hideLoading();
        return;
    }
    engine::log(kGameLogTag, "랭킹 로드");
    Load_HttpRequest();
}

// --- list download ------------------------------------------------------------------

void RankingScene::Load_HttpRequest() {
    postToServer(ranking::kLoadRankingPath, &RankingScene::Load_onHttpRequestCompleted, CarriesBest::No);
}

void RankingScene::Load_onHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!response) return;
    logResponseCode(*response);
    if (!response->succeeded) {
        reportFailedRequest("load", *response);
        return;
    }

    const rankreply::RankingList list = rankreply::parseRankingList(response->body);
    for (int k = 1; k <= rankreply::kMaxRecords; ++k) {
        rankNames[k] = list.names[k];
        rankScores[k] = list.scores[k];
    }
    rankScores[0] = list.scores[0];

    hideLoading();
    // The upload-and-load pair only runs on the board face, so the rows exist here.
    if (!boardPanel) return;
    for (int row = 1; row <= kShownRows; ++row) {
        nameLabels[row]->setOpacity(255);
        nameLabels[row]->setText(rankNames[row]);
        scoreLabels[row]->setOpacity(255);
        scoreLabels[row]->setText(rankScores[row]);
    }
    myRankLabel->setText(list.rankText);

    const int rank = rankreply::rankNumber(list.rankText);
    if (rank >= 1 && rank <= kShownRows)
        myRowMarker->setPosition(myRowMarker->position().x, rankLabels[rank]->position().y);
}
