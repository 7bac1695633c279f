// The web page's figures, measured in Debian's headless Chromium (software WebGL) against
// the real ranking server: download sizes, page load to the first drawn frame, the
// busiest frame of a game with merges, and the page's peak memory. Prints one table.
// Run through scripts/bench-web.sh; QUARVO_BENCH_LOADS sets the number of page loads.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const support = require("../../tests/web/support");
const { printTable } = require("./table");

const loads = Number(process.env.QUARVO_BENCH_LOADS || 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

function downloadSizes() {
  const rows = [];
  // The game's files carry their content's hash in their names (quarvo.<hash>.wasm).
  const files = fs.readdirSync(support.siteDir);
  for (const pattern of [/^quarvo\.[0-9a-f]+\.wasm$/, /^quarvo\.[0-9a-f]+\.data$/, /^quarvo\.[0-9a-f]+\.js$/, /^index\.html$/]) {
    const name = files.find((file) => pattern.test(file));
    if (!name) continue;
    const bytes = fs.readFileSync(path.join(support.siteDir, name));
    const label = name.replace(/\.[0-9a-f]{16}\./, ".");
    rows.push([`download ${label}`, `${(bytes.length / 1024).toFixed(0)} KiB`,
      `gzip ${(zlib.gzipSync(bytes, { level: 9 }).length / 1024).toFixed(0)} KiB`]);
  }
  return rows;
}

// Times every animation-frame call-back of the page (the game's loop runs in them) and
// notes the first one after which the game has drawn a frame.
function frameTimer() {
  window.frameTimes = [];
  window.setUpTimes = [];
  window.firstFrameAt = 0;
  const original = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => original((now) => {
    const start = performance.now();
    callback(now);
    const spent = performance.now() - start;
    if (window.timingFrames) window.frameTimes.push(spent);
    if (window.timingSetUp) window.setUpTimes.push(spent);
    if (!window.firstFrameAt && window.Module && window.Module.calledRun) {
      const dump = JSON.parse(window.quarvoDump());
      if (dump && dump.frame.drawn > 0) window.firstFrameAt = performance.now();
    }
  });
}

// Peak resident memory (VmHWM) of the renderer and GPU processes of the browser this
// script started (its descendants); the game's page is the largest renderer.
function peakMemory(browserPid) {
  const peaks = { renderer: 0, gpu: 0 };
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let cmdline;
    let status;
    try {
      cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      status = fs.readFileSync(`/proc/${entry}/status`, "utf8");
    } catch {
      continue;
    }
    if (!cmdline.includes("--type=")) continue;
    const hwm = Number((/VmHWM:\s+(\d+)/.exec(status) || [0, 0])[1]) * 1024;
    if (!isDescendant(Number(entry), browserPid)) continue;
    if (cmdline.includes("--type=renderer")) peaks.renderer = Math.max(peaks.renderer, hwm);
    if (cmdline.includes("--type=gpu-process")) peaks.gpu = Math.max(peaks.gpu, hwm);
  }
  return peaks;
}

function isDescendant(pid, ancestor) {
  for (let step = 0; step < 12 && pid > 1; ++step) {
    let status;
    try {
      status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    } catch {
      return false;
    }
    pid = Number((/PPid:\s+(\d+)/.exec(status) || [])[1]);
    if (pid === ancestor) return true;
  }
  return false;
}

// One whole game of falls only (a tap on the drop bar per turn): the lanes fill evenly,
// so a game runs long, with merges and chains on the way. Returns turns and score.
async function playOneGame(page) {
  const gameIdle = (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy;
  let state = await support.dump(page);
  let turns = 0;
  for (; turns < 200 && !state.layer.gameOver; ++turns) {
    await support.tapNode(page, "dropBar", state);
    const before = state.layer.historyCount;
    state = await support.waitForDump(page,
      `(d) => d.layer.gameOver || ((${gameIdle})(d) && d.layer.historyCount !== ${before})`);
  }
  return { turns, score: state.layer.score };
}

async function main() {
  const server = await support.startServer();
  const browser = await support.launchBrowser();
  const rows = downloadSizes();
  try {
    const firstFrames = [];
    const started = [];
    for (let n = 0; n < loads; ++n) {
      // A fresh context each time: nothing cached, nothing saved.
      const context = await browser.newContext(support.phone);
      await context.addInitScript(frameTimer);
      const page = await context.newPage();
      await page.goto(`${server.url}/?seed=7`);
      await page.waitForFunction(() => window.firstFrameAt > 0, null, { timeout: 30000, polling: 20 });
      const timing = await page.evaluate(() => ({
        firstFrame: window.firstFrameAt,
        domLoaded: performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd,
      }));
      firstFrames.push(timing.firstFrame);
      started.push(timing.domLoaded);
      await context.close();
    }
    rows.push(["load to first drawn frame", `${median(firstFrames).toFixed(0)} ms median`,
      `${loads} cold loads, min ${Math.min(...firstFrames).toFixed(0)} / max ${Math.max(...firstFrames).toFixed(0)} ms; HTML parsed at ${median(started).toFixed(0)} ms`]);

    const context = await browser.newContext(support.phone);
    await context.addInitScript(frameTimer);
    const page = await context.newPage();
    await page.goto(`${server.url}/?seed=7`);
    const title = await support.waitForDump(page, (d) => d.scene.name === "title");
    await support.tapNode(page, "stageButton[1]", title);
    await support.waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning);
    await page.evaluate(() => { window.timingFrames = true; });
    const game = { games: 0, turns: 0, best: 0 };
    for (let round = 1; round <= 3; ++round) {
      const played = await playOneGame(page);
      game.games += 1;
      game.turns += played.turns;
      game.best = Math.max(game.best, played.score);
      // The game-over presentation runs for a while after the last turn.
      await page.waitForTimeout(1500);
      if (round < 3) {
        // The restart builds a new game layer: timed apart from the turns.
        await page.evaluate(() => { window.timingFrames = false; window.timingSetUp = true; });
        await support.tapNode(page, "regameButton");
        await support.waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.gameOver);
        await page.evaluate(() => { window.timingFrames = true; window.timingSetUp = false; });
      }
    }
    const frames = await page.evaluate(() => { window.timingFrames = false; return window.frameTimes; });
    const setUp = await page.evaluate(() => window.setUpTimes);
    rows.push(["busiest game frame", `${Math.max(...frames).toFixed(1)} ms`,
      `p99 ${percentile(frames, 0.99).toFixed(1)} ms, median ${median(frames).toFixed(2)} ms over ${frames.length} frames ` +
      `of ${game.games} games (${game.turns} falls with merges and game overs, best score ${game.best})`]);
    rows.push(["busiest restart frame", `${Math.max(...setUp).toFixed(1)} ms`,
      `the frames of ${setUp.length > 0 ? game.games - 1 : 0} restarts (a new game layer is built)`]);
    const heap = await page.evaluate(() => ({ wasm: Module.HEAP8.length, js: performance.memory ? performance.memory.usedJSHeapSize : 0 }));
    const peaks = peakMemory(process.pid);
    rows.push(["peak page memory", `${(peaks.renderer / 1048576).toFixed(0)} MiB renderer RSS`,
      `GPU process (SwiftShader) ${(peaks.gpu / 1048576).toFixed(0)} MiB; wasm memory ${(heap.wasm / 1048576).toFixed(0)} MiB, JS heap ${(heap.js / 1048576).toFixed(1)} MiB`]);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
  printTable(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
