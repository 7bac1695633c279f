// Runs inside the game's module before main(): the game's sound, played by the browser's
// own Web Audio. The game's side is platform/web/WebAudio.cpp: it hands over the file of
// each track and effect (in the game's resource folder) with the levels to play it at.
//
// - The files are decoded natively (decodeAudioData, off the page's thread), each once.
// - The music is one looping buffer source behind one gain (the music volume); each
//   effect a one-shot source with its gain and its left and right levels, as the game's
//   mixer plays them on the desktop. At most `channels` effects sound at once.
// - The audio context is made on the player's first touchend, click or keydown, from
//   inside that gesture: phones let sound out only there, and making it is a long moment
//   the loading page should not pay. Before it nothing sounds; the music asked for starts
//   with it.
// - While nothing sounds (no music, or the music at volume 0, and no effect under way)
//   for a moment the context is suspended, and a hidden page holds it where it is: a
//   quiet page costs the machine nothing.
//
// Test hooks: quarvoSound.state() ("none" before the first gesture, else the context's
// state), quarvoSound.sounding() (the music and the effects sounding now) and
// quarvoSound.played() (the latest effects started, with their levels).
Module.quarvoSound = (function () {
  "use strict";
  var quietMs = 1000;      // silence kept before the context is suspended
  var keptPlays = 50;      // effects remembered by played()
  var channels = 16;       // set by the game
  var context = null;
  var decoder = null;      // decodes the files before the context is there
  var decoded = {};        // path -> promise of its AudioBuffer (null: cannot be played)
  var held = false;        // the page is hidden
  var running = false;     // what was last asked of the context
  var quietTimer = null;
  var musicLevel = 1;
  var musicGain = null;
  var music = null;        // { file, path, loop, buffer, source } while a track is asked for
  var effects = [];        // { file, loop, level, left, right, source } under way
  var plays = [];
  var gestures = ["touchend", "click", "keydown"];

  function tellGame(file, reason, isMusic) {
    try {
      Module.ccall("quarvo_sound_failed", null, ["string", "string", "number"], [file, reason, isMusic ? 1 : 0]);
    } catch (error) {
      console.log("sound: " + file + ": " + reason);
    }
  }

  function reasonOf(error) {
    return error && (error.message || error.name) || "the browser cannot decode it";
  }

  function decodingContext() {
    if (context) return context;
    if (!decoder) {
      var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
      if (!Offline) return null;
      decoder = new Offline(2, 1, 44100);
    }
    return decoder;
  }

  // The file's sound, decoded once; null when it cannot be played (told to the game once).
  function decode(file, path, isMusic) {
    if (decoded[path]) return decoded[path];
    decoded[path] = new Promise(function (resolve) {
      var bytes;
      try {
        bytes = FS.readFile(path);
      } catch (error) {
        tellGame(file, "no such file", isMusic);
        return resolve(null);
      }
      var decoding = decodingContext();
      if (!decoding) return resolve(null);
      // decodeAudioData takes the buffer over: it gets a copy of exactly the file.
      var copy = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
      var failed = function (error) {
        tellGame(file, reasonOf(error), isMusic);
        resolve(null);
      };
      try {
        var promise = decoding.decodeAudioData(copy, resolve, failed);
        if (promise && promise.catch) promise.catch(function () { /* told through failed */ });
      } catch (error) {
        failed(error);
      }
    });
    return decoded[path];
  }

  function somethingSounds() {
    return effects.length > 0 || (music !== null && musicLevel > 0);
  }

  // Runs the context while something sounds and the page is shown; suspends it at once
  // when hidden, after a quiet moment otherwise.
  function settle() {
    if (!context) return;
    var wanted = !held && somethingSounds();
    if (wanted || held) {
      clearTimeout(quietTimer);
      quietTimer = null;
      ask(wanted);
    } else if (running && quietTimer === null) {
      quietTimer = setTimeout(function () {
        quietTimer = null;
        if (!held && !somethingSounds()) ask(false);
      }, quietMs);
    }
  }

  function ask(run) {
    if (run === running) return;
    running = run;
    var step = run ? context.resume() : context.suspend();
    if (step && step.catch) step.catch(function () { /* the next gesture asks again */ });
  }

  function makeContext() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      tellGame("", "this browser has no Web Audio", false);
      stopListening();
      return;
    }
    try {
      // "playback" asks the browser for longer audio buffers: in Chromium a playing track
      // then costs the page about half the CPU of the "interactive" default, and a click
      // still starts within a tenth of a second.
      context = new Context({ latencyHint: "playback" });
    } catch (error) {
      tellGame("", reasonOf(error), false);
      stopListening();
      return;
    }
    musicGain = context.createGain();
    musicGain.gain.value = musicLevel;
    musicGain.connect(context.destination);
    running = context.state === "running";
    ask(true);
    if (music) startMusic(music);
    settle();
  }

  // Inside the gesture's own handler: a later promise would no longer count as it.
  function onGesture() {
    if (held) return;
    if (!context) return makeContext();
    if (running && context.state !== "running") {
      var step = context.resume();
      if (step && step.catch) step.catch(function () { /* the next gesture asks again */ });
    }
  }

  function stopListening() {
    gestures.forEach(function (type) { window.removeEventListener(type, onGesture, true); });
  }

  function startMusic(track) {
    if (!context || !track.buffer || track.source) return;
    var source = context.createBufferSource();
    source.buffer = track.buffer;
    source.loop = track.loop;
    source.connect(musicGain);
    source.onended = function () {
      if (music !== track) return;
      music = null;
      settle();
    };
    track.source = source;
    source.start();
  }

  function stopMusic() {
    if (!music) return;
    var track = music;
    music = null;
    if (track.source) {
      track.source.onended = null;
      track.source.stop();
      track.source.disconnect();
    }
    settle();
  }

  function startEffect(effect, buffer) {
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = effect.loop;
    // Mono or stereo, both sides first, then each side at its own level.
    var gain = context.createGain();
    gain.channelCount = 2;
    gain.channelCountMode = "explicit";
    gain.channelInterpretation = "speakers";
    gain.gain.value = effect.level;
    var split = context.createChannelSplitter(2);
    var merge = context.createChannelMerger(2);
    var left = context.createGain();
    var right = context.createGain();
    left.gain.value = effect.left;
    right.gain.value = effect.right;
    source.connect(gain);
    gain.connect(split);
    split.connect(left, 0);
    split.connect(right, 1);
    left.connect(merge, 0, 0);
    right.connect(merge, 0, 1);
    merge.connect(context.destination);
    source.onended = function () {
      merge.disconnect();
      finishEffect(effect);
    };
    effect.source = source;
    source.start();
    plays.push({ file: effect.file, loop: effect.loop, level: effect.level, left: effect.left, right: effect.right });
    if (plays.length > keptPlays) plays.shift();
  }

  function finishEffect(effect) {
    var at = effects.indexOf(effect);
    if (at >= 0) effects.splice(at, 1);
    settle();
  }

  return {
    begin: function (effectChannels) {
      channels = effectChannels;
      gestures.forEach(function (type) {
        window.addEventListener(type, onGesture, { capture: true, passive: true });
      });
    },
    end: function () {
      stopListening();
      stopMusic();
      effects.forEach(function (effect) { if (effect.source) effect.source.stop(); });
      effects = [];
      if (context) context.close();
      context = null;
    },
    // Each in a task of its own, after the one that asked: reading a file and handing it
    // to the decoder (the first one makes the decoding context) would otherwise all
    // happen in the game's start.
    preload: function (file, path) {
      setTimeout(function () { decode(file, path, false); }, 0);
    },
    playMusic: function (file, path, loop) {
      stopMusic();
      var track = { file: file, path: path, loop: loop, buffer: null, source: null };
      music = track;
      decode(file, path, true).then(function (buffer) {
        if (music !== track) return;
        if (!buffer) {
          music = null;
          settle();
          return;
        }
        track.buffer = buffer;
        startMusic(track);
      });
      settle();
    },
    stopMusic: stopMusic,
    setMusicLevel: function (level) {
      musicLevel = level;
      if (musicGain) musicGain.gain.value = level;
      settle();
    },
    playEffect: function (file, path, loop, level, left, right) {
      // Before the first gesture nothing may sound; a hidden page makes no sound.
      if (!context || held || effects.length >= channels) return;
      var effect = { file: file, loop: loop, level: level, left: left, right: right, source: null };
      effects.push(effect);
      decode(file, path, false).then(function (buffer) {
        if (buffer && context && effects.indexOf(effect) >= 0) startEffect(effect, buffer);
        else finishEffect(effect);
      });
      settle();
    },
    hold: function (hidden) {
      held = hidden;
      settle();
    },
    state: function () {
      return context ? context.state : "none";
    },
    sounding: function () {
      return {
        music: music && music.source ? { file: music.file, loop: music.loop, level: musicLevel } : null,
        effects: effects.filter(function (e) { return e.source; }).map(function (e) {
          return { file: e.file, loop: e.loop, level: e.level, left: e.left, right: e.right };
        }),
      };
    },
    played: function () {
      return plays.slice();
    },
  };
})();
