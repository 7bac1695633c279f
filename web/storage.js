// Runs inside the game's module before main(): the saved settings in the browser's
// storage (IndexedDB). They are read back into the /quarvo folder before the game starts
// (emscripten's IDBFS); after each save of the settings file one IndexedDB transaction
// reads the stored copy, lets the game merge its own changes over it (the same rules as
// two games on one file: the higher best score stays, a registered name stays) and
// writes the result, so two tabs never lower the best or drop a name.
//
// A copy that is refused (storage full, storage gone) or does not settle within a few
// seconds is told to the game, which tells the player once; the next save tries again.
Module.quarvoStorage = (function () {
  var folder = "/quarvo";
  var file = folder + "/preferences.json";
  var storeName = "FILE_DATA";  // IDBFS's database layout, so saved settings read back
  var version = 21;
  var longestCopy = 5000;  // ms
  var problem = null;      // met while reading back, reported by the game once it runs
  var unavailable = null;  // why no copy can ever be made on this page
  var db = null;
  var running = false;
  var again = false;
  var waiting = [];        // resolvers of settled()
  var copiedTimes = {};    // the aside copies (".corrupt", ...) already stored, by name

  function text(error) {
    if (!error) return "unknown problem";
    if (error.name === "QuotaExceededError") return "the browser's storage for this site is full";
    var message = error.message || error.name || String(error);
    return error.name && error.message && message.indexOf(error.name) < 0 ? error.name + ": " + message : message;
  }
  function settle() {
    var done = waiting;
    waiting = [];
    done.forEach(function (resolve) { resolve(); });
  }

  // The database, opened once and again after the browser closed it (site data cleared).
  function openDatabase(then) {
    if (db) return then(null, db);
    var request;
    try {
      request = indexedDB.open(folder, version);
    } catch (error) {
      return then(error);
    }
    request.onupgradeneeded = function () {
      var upgrade = request.result;
      var files = upgrade.objectStoreNames.contains(storeName)
        ? request.transaction.objectStore(storeName) : upgrade.createObjectStore(storeName);
      if (!files.indexNames.contains("timestamp")) files.createIndex("timestamp", "timestamp", { unique: false });
    };
    request.onsuccess = function () {
      db = request.result;
      db.onclose = function () { db = null; };
      db.onversionchange = function () { db.close(); db = null; };
      then(null, db);
    };
    request.onerror = function (event) {
      event.preventDefault();
      then(request.error);
    };
    request.onblocked = function () { then(new Error("another tab keeps the storage from opening")); };
  }

  function entryOf(path, contents) {
    var stat = FS.stat(path);
    return { timestamp: stat.mtime, mode: stat.mode, contents: contents };
  }

  // The game's kept-aside copies go along, so nothing the game set aside is lost.
  function putAsideCopies(files, stored) {
    FS.readdir(folder).forEach(function (name) {
      var path = folder + "/" + name;
      if (name === "." || name === ".." || path === file || /\.lock$|\.tmp-/.test(name)) return;
      var stat = FS.stat(path);
      if (!FS.isFile(stat.mode) || copiedTimes[name] === stat.mtime.getTime()) return;
      files.put(entryOf(path, FS.readFile(path)), path);
      stored[name] = stat.mtime.getTime();
    });
  }

  function copyOut(retried) {
    running = true;
    var finished = false;
    var timer = setTimeout(function () {
      finish("the browser's storage did not answer within " + longestCopy / 1000 + " seconds");
    }, longestCopy);
    var stored = {};
    function finish(failure) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      running = false;
      if (!failure) Object.keys(stored).forEach(function (name) { copiedTimes[name] = stored[name]; });
      Module.ccall("quarvo_storage_copy_done", null, ["number", "string"], [failure ? 0 : 1, failure || ""]);
      if (again) {
        again = false;
        copyOut(false);
        return;
      }
      settle();
    }
    openDatabase(function (error, opened) {
      if (error) return finish(text(error));
      var transaction;
      try {
        transaction = opened.transaction([storeName], "readwrite");
      } catch (closed) {
        // The browser dropped the database under the game (site data cleared): open it
        // afresh once and write everything this game knows.
        db = null;
        if (!retried) {
          finished = true;
          clearTimeout(timer);
          Module.ccall("quarvo_storage_copy_done", null, ["number", "string"], [0, ""]);
          return copyOut(true);
        }
        return finish(text(closed));
      }
      transaction.oncomplete = function () { finish(null); };
      transaction.onabort = function () { finish(text(transaction.error) || "the browser's storage refused the copy"); };
      transaction.onerror = function (event) { event.preventDefault(); };  // the abort that follows reports it
      var files = transaction.objectStore(storeName);
      var read = files.get(file);
      read.onsuccess = function () {
        var entry = read.result;
        var had = entry && entry.contents ? 1 : 0;
        var before = had ? new TextDecoder().decode(entry.contents) : "";
        var merged = Module.ccall("quarvo_storage_merge", "string", ["string", "number"], [before, had]);
        files.put(entryOf(file, new TextEncoder().encode(merged)), file);
        putAsideCopies(files, stored);
      };
    });
  }

  return {
    readBack: function () {
      FS.mkdir(folder);
      if (typeof indexedDB === "undefined" || !indexedDB) {
        problem = unavailable = "this browser gives the page no IndexedDB";
        return;
      }
      try {
        FS.mount(IDBFS, {}, folder);
      } catch (error) {
        problem = unavailable = text(error);
        return;
      }
      addRunDependency("quarvo-storage");
      try {
        FS.syncfs(true, function (error) {
          if (error) problem = text(error);
          removeRunDependency("quarvo-storage");
        });
      } catch (error) {
        problem = text(error);
        removeRunDependency("quarvo-storage");
      }
    },
    takeProblem: function () {
      var taken = problem;
      problem = null;
      return taken;
    },
    // Why no save can be kept on this page at all, or null.
    unavailable: function () { return unavailable; },
    persist: function () {
      if (unavailable) return;
      if (running) {
        again = true;
        return;
      }
      copyOut(false);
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
