// Runs inside the game's module before main(): the launch options from the page, and the
// saved settings read back from the browser's storage (IndexedDB) into /quarvo.

// Options: ?seed=N (the same blocks every time, for tests), else a fresh seed per visit;
// the ranking server is the page's own server unless the page names another one in
// window.quarvoRankingUrl; window.quarvoMoreGamesUrl replaces the More games address.
Module.arguments = (function () {
  var args = [];
  var query = new URLSearchParams(window.location.search);
  var seed = query.get("seed");
  if (seed === null || !/^[0-9]{1,10}$/.test(seed) || Number(seed) > 4294967295) {
    var random = new Uint32Array(1);
    window.crypto.getRandomValues(random);
    seed = String(random[0]);
  }
  args.push("--seed", seed);
  var ranking = window.quarvoRankingUrl;
  if (typeof ranking !== "string" && /^https?:$/.test(window.location.protocol)) ranking = window.location.origin;
  if (typeof ranking === "string") args.push("--ranking-url", ranking);
  if (typeof window.quarvoMoreGamesUrl === "string") args.push("--more-games-url", window.quarvoMoreGamesUrl);
  return args;
})();

// The storage: one IDBFS folder. Copies into IndexedDB run one at a time (a save made
// while one runs is copied right after it); each copy is one IndexedDB transaction.
Module.quarvoStorage = (function () {
  var folder = "/quarvo";
  var problem = null;      // met while reading back, reported by the game once it runs
  var failed = false;      // a copy failed: later ones are not tried, nor reported again
  var running = false;
  var again = false;
  var waiting = [];        // resolvers of settled()

  function text(error) {
    if (!error) return "unknown problem";
    return error.message || error.name || String(error);
  }
  function settle() {
    var done = waiting;
    waiting = [];
    done.forEach(function (resolve) { resolve(); });
  }
  function copyOut() {
    running = true;
    FS.syncfs(false, function (error) {
      running = false;
      if (error && !failed) {
        failed = true;
        Module.ccall("quarvo_storage_failed", null, ["string"], [text(error)]);
      }
      if (again && !failed) {
        again = false;
        copyOut();
        return;
      }
      again = false;
      settle();
    });
  }
  return {
    readBack: function () {
      FS.mkdir(folder);
      if (typeof indexedDB === "undefined" || !indexedDB) {
        problem = "this browser gives the page no IndexedDB";
        failed = true;
        return;
      }
      try {
        FS.mount(IDBFS, {}, folder);
      } catch (error) {
        problem = text(error);
        failed = true;
        return;
      }
      addRunDependency("quarvo-storage");
      try {
        FS.syncfs(true, function (error) {
          if (error) {
            problem = text(error);
            failed = true;
          }
          removeRunDependency("quarvo-storage");
        });
      } catch (error) {
        problem = text(error);
        failed = true;
        removeRunDependency("quarvo-storage");
      }
    },
    takeProblem: function () {
      var taken = problem;
      problem = null;
      return taken;
    },
    persist: function () {
      if (failed) return;
      if (running) {
        again = true;
        return;
      }
      copyOut();
    },
    // A promise that resolves once no copy is running or due (tests reload after it).
    settled: function () {
      if (!running) return Promise.resolve();
      return new Promise(function (resolve) { waiting.push(resolve); });
    },
  };
})();

Module.preRun = Module.preRun || [];
Module.preRun.push(function () { Module.quarvoStorage.readBack(); });
