// Runs inside the game's module before main(): the launch options from the page (the
// saved settings are web/storage.js's).

// Options: ?seed=N (the same blocks every time, for tests), else a fresh seed per visit;
// the ranking server is the page's own server unless the page names another one in
// window.quarvoRankingUrl; window.quarvoMoreGamesUrl replaces the More games address.
// The game reads them from here (app/WebMain.cpp): the page has no command line.
Module.quarvoLaunch = (function () {
  var launch = {};
  var query = new URLSearchParams(window.location.search);
  var seed = query.get("seed");
  if (seed === null || !/^[0-9]{1,10}$/.test(seed) || Number(seed) > 4294967295) {
    var random = new Uint32Array(1);
    window.crypto.getRandomValues(random);
    seed = String(random[0]);
  }
  launch.seed = seed;
  var ranking = window.quarvoRankingUrl;
  if (typeof ranking !== "string" && /^https?:$/.test(window.location.protocol)) ranking = window.location.origin;
  if (typeof ranking === "string") launch.rankingUrl = ranking;
  if (typeof window.quarvoMoreGamesUrl === "string") launch.moreGamesUrl = window.quarvoMoreGamesUrl;
  return launch;
})();
