// The page's loader: downloads the game (quarvo.js, .wasm, .data) with one progress bar
// over all of their bytes, starts it from what arrived, then brings the music and keeps
// the site for offline visits (sw.js). A download that fails or stalls never leaves the
// page waiting: it says what happened and offers Retry, which fetches again only what
// had not arrived.
//
// Reads window.quarvoSite (written into index.html by the build: each file's hashed
// name and size) and the Module object of the page's own script. Test hook:
// window.quarvoStallSeconds, the seconds without progress that count as a stall (15).
(function () {
  "use strict";
  var site = window.quarvoSite;
  var stallSeconds = Number(window.quarvoStallSeconds) > 0 ? Number(window.quarvoStallSeconds) : 15;

  var box = document.getElementById("loading");
  var sentence = document.getElementById("loading-text");
  var bar = document.getElementById("loading-bar");
  var done = document.getElementById("loading-done");
  var retry = document.getElementById("loading-retry");

  var files = [site.js, site.wasm, site.data].map(function (file) {
    return { url: file.url, bytes: file.bytes, received: 0, content: null };
  });
  var totalBytes = files.reduce(function (sum, file) { return sum + file.bytes; }, 0);

  function showProgress() {
    var received = files.reduce(function (sum, file) { return sum + file.received; }, 0);
    var fraction = totalBytes > 0 ? Math.min(1, received / totalBytes) : 1;
    done.style.width = (100 * fraction).toFixed(1) + "%";
    bar.setAttribute("aria-valuenow", String(Math.round(100 * fraction)));
  }

  // Why a download ended early, for the player.
  function Problem(text) { this.text = text; }

  // One file into memory, counting its bytes as they come; `watch` is told of each chunk.
  function download(file, signal, watch) {
    file.received = 0;
    return fetch(file.url, { signal: signal, credentials: "same-origin" }).then(function (response) {
      if (!response.ok) throw new Problem("the server answered " + response.status + " for a file of the game");
      if (!response.body || !response.body.getReader) return response.arrayBuffer();
      // Each chunk goes straight to its place in one buffer of the file's size: no copy
      // of the whole file at the end, in one long moment, when the game should start.
      var reader = response.body.getReader();
      var whole = new Uint8Array(file.bytes);
      function next() {
        return reader.read().then(function (step) {
          if (step.done && file.received !== file.bytes) throw new Problem("a file of the game arrived incomplete");
          if (step.done) return whole.buffer;
          if (file.received + step.value.length <= whole.length) whole.set(step.value, file.received);
          file.received += step.value.length;
          watch();
          return next();
        });
      }
      return next();
    }).then(function (content) {
      if (content.byteLength !== file.bytes) throw new Problem("a file of the game arrived incomplete");
      file.received = file.bytes;
      file.content = content;
    });
  }

  // Every file not yet here, at once; a stall of any aborts them all.
  function downloadMissing() {
    var controller = typeof AbortController === "function" ? new AbortController() : null;
    var lastProgress = Date.now();
    var stalled = false;
    var watchdog = setInterval(function () {
      if (Date.now() - lastProgress < stallSeconds * 1000) return;
      stalled = true;
      if (controller) controller.abort();
    }, 250);
    function watch() {
      lastProgress = Date.now();
      showProgress();
    }
    var missing = files.filter(function (file) { return !file.content; });
    var all = missing.map(function (file) {
      return download(file, controller && controller.signal, watch);
    });
    return Promise.all(all).then(function () {
      clearInterval(watchdog);
    }, function (error) {
      clearInterval(watchdog);
      if (controller) controller.abort();
      if (stalled) throw new Problem("the download stopped: nothing arrived for " + stallSeconds + " seconds");
      throw error;
    });
  }

  function failed(error) {
    var reason = error instanceof Problem ? error.text : "the connection to the server was lost";
    sentence.textContent = "Quarvo could not be loaded: " + reason + ". Check the connection and try again.";
    files.forEach(function (file) { if (!file.content) file.received = 0; });
    showProgress();
    retry.hidden = false;
    retry.focus();
  }

  function attempt() {
    retry.hidden = true;
    sentence.textContent = "Loading Quarvo…";
    showProgress();
    downloadMissing().then(startGame, failed);
  }
  retry.addEventListener("click", attempt);

  // The game's script runs with the wasm and the data already in memory, so it fetches
  // nothing itself.
  function startGame() {
    var js = files[0];
    var wasm = files[1];
    var data = files[2];
    Module.wasmBinary = wasm.content;
    Module.getPreloadedPackage = function () { return data.content; };
    var started = Module.onRuntimeInitialized;
    Module.onRuntimeInitialized = function () {
      box.hidden = true;
      if (started) started();
      // Two frames on: the title is drawn, the music may come.
      requestAnimationFrame(function () { requestAnimationFrame(bringMusic); });
    };
    sentence.textContent = "Starting Quarvo…";
    var script = document.createElement("script");
    script.src = URL.createObjectURL(new Blob([js.content], { type: "text/javascript" }));
    document.body.appendChild(script);
    js.content = new ArrayBuffer(0);  // the script holds it now
  }

  // The music tracks one after the other, each handed to the game when it is here; the
  // game starts a track it was asked to play before it arrived. A track that cannot be
  // fetched stays silent.
  function bringMusic() {
    var tracks = site.music.slice();
    function next() {
      var track = tracks.shift();
      if (!track) return Promise.resolve();
      return fetch(track.url, { credentials: "same-origin" }).then(function (response) {
        if (!response.ok) throw new Error("status " + response.status);
        return response.arrayBuffer();
      }).then(function (content) {
        Module.FS.writeFile("/resources/" + track.resource, new Uint8Array(content));
        Module.ccall("quarvo_music_arrived", null, ["string"], [track.resource]);
      }).catch(function (error) {
        console.log("the music " + track.resource + " could not be fetched: " + (error && error.message || error));
      }).then(next);
    }
    next().then(keepForOffline);
  }

  // The service worker keeps this build for the next visits, also without a network.
  // Without one (an old browser, storage denied, plain http to another host) the page
  // works as before, from the network.
  function keepForOffline() {
    if (!("serviceWorker" in navigator)) return;
    try {
      // Each start also asks whether the server has a newer build: its worker then keeps
      // that build beside this one and takes over for the next start.
      var container = navigator.serviceWorker;
      container.getRegistration().then(function (registration) {
        if (registration) return registration.update();
        return container.register("sw.js", { updateViaCache: "none" });
      }).catch(function (error) {
        console.log("the site is not kept for offline use: " + (error && error.message || error));
      });
    } catch (error) {
      console.log("the site is not kept for offline use: " + (error && error.message || error));
    }
  }

  attempt();
})();
