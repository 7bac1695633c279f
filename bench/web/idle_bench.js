// What the page costs the machine while the player looks at it, in Debian's headless
// Chromium (software WebGL) on a phone-sized page: the CPU time of the browser's renderer
// and GPU processes (from /proc/PID/stat) over a window of QUARVO_BENCH_IDLE_SECONDS
// (default 20), as a share of one core. The title before the first touch (no sound may
// start yet), at rest with its music and with the music switched off, a game board at
// rest (its drop marker blinks), a game in play (a fall tapped as soon as the last one
// ended), a hidden page in the middle of a game, and as the floor a minimal SDL page
// built with the same emscripten (one picture, then nothing). Prints one table. Run
// through scripts/bench-web.sh.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const support = require("../../tests/web/support");
const { printTable } = require("./table");

const seconds = Number(process.env.QUARVO_BENCH_IDLE_SECONDS || 20);
const floorDir = process.env.QUARVO_FLOOR_SITE || path.join(__dirname, "..", "..", "build-web", "floor");
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim()) || 100;

function parentOf(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    return Number((/PPid:\s+(\d+)/.exec(status) || [])[1]);
  } catch {
    return 0;
  }
}

function descendsFrom(pid, ancestor) {
  for (let step = 0; step < 12 && pid > 1; ++step) {
    pid = parentOf(pid);
    if (pid === ancestor) return true;
  }
  return false;
}

// User and system ticks of every renderer and GPU process this script's browser runs.
function browserTicks() {
  let ticks = 0;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let cmdline;
    let stat;
    try {
      cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    if (!cmdline.includes("--type=renderer") && !cmdline.includes("--type=gpu-process")) continue;
    if (!descendsFrom(Number(entry), process.pid)) continue;
    // The fields after the command's closing parenthesis: utime and stime are 14 and 15.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks;
}

// Share of one core the browser spent while `during` ran for the measuring window.
async function cpuShare(during) {
  const startTicks = browserTicks();
  const start = process.hrtime.bigint();
  await during(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  return (browserTicks() - startTicks) / ticksPerSecond / wall;
}

const rest = (page) => (ms) => page.waitForTimeout(ms);

// Falls tapped one after the other, a new game after each game over.
const play = (page) => async (ms) => {
  const gameIdle = (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy;
  const end = Date.now() + ms;
  let state = await support.dump(page);
  while (Date.now() < end) {
    if (state.layer.gameOver) {
      await page.waitForTimeout(1500);
      await support.tapNode(page, "regameButton");
      state = await support.waitForDump(page, `(d) => (${gameIdle})(d) && !d.layer.gameOver`);
      continue;
    }
    const before = state.layer.historyCount;
    await support.tapNode(page, "dropBar", state);
    state = await support.waitForDump(page,
      `(d) => d.layer.gameOver || ((${gameIdle})(d) && d.layer.historyCount !== ${before})`);
  }
};

function hide(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
    Object.defineProperty(document, "hidden", { value: h, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

// The floor page from build-web/floor/, served by a plain static server on loopback.
async function serveFloor() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, "http://x").pathname) || "index.html";
    const file = path.join(floorDir, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

async function main() {
  const server = await support.startServer();
  const floor = await serveFloor();
  const browser = await support.launchBrowser();
  const rows = [];
  const figure = (share) => `${(share * 100).toFixed(1)} %`;
  try {
    let context = await browser.newContext(support.phone);
    let page = await context.newPage();
    await page.goto(`http://127.0.0.1:${floor.address().port}/`);
    await page.waitForFunction(() => window.floorDrawn === true, null, { timeout: 30000 });
    await page.waitForTimeout(2000);
    rows.push(["floor: minimal SDL page at rest", figure(await cpuShare(rest(page))), "one picture drawn, then nothing"]);
    await context.close();

    context = await browser.newContext(support.phone);
    page = await context.newPage();
    await page.goto(`${server.url}/?seed=7`);
    const title = await support.waitForDump(page, (d) => d.scene.name === "title" && d.frame.drawn > 0 && d.frame.httpPending === 0);
    await page.waitForTimeout(2000);
    rows.push(["title before the first touch", figure(await cpuShare(rest(page))), "no sound may start before a gesture"]);
    // A tap beside the buttons: the first gesture lets the music out.
    await page.touchscreen.tap(30, 30);
    await support.waitForSoundState(page, "running");
    await page.waitForTimeout(2000);
    rows.push(["title at rest", figure(await cpuShare(rest(page))), "nothing moves on the title; the music plays"]);

    await support.tapNode(page, "stageButton[1]", title);
    await support.waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy);
    await page.waitForTimeout(1000);
    rows.push(["game board at rest", figure(await cpuShare(rest(page))), "a game waiting for the player's move"]);
    const drawnBefore = (await support.dump(page)).frame.drawn;
    rows.push(["game in play", figure(await cpuShare(play(page))), "falls tapped one after the other"]);
    const drawnAfter = (await support.dump(page)).frame.drawn;
    rows[rows.length - 1][2] += `; ${drawnAfter - drawnBefore} pictures drawn in ${seconds} s`;

    let state = await support.dump(page);
    if (state.layer.gameOver) {
      await page.waitForTimeout(1500);
      await support.tapNode(page, "regameButton", state);
      state = await support.waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.gameOver);
    }
    await support.tapNode(page, "dropBar", state);
    await support.waitForDump(page, (d) => d.layer.boardBusy);
    await hide(page, true);
    rows.push(["hidden page mid-turn", figure(await cpuShare(rest(page))), "clock, music and loop stopped"]);
    await hide(page, false);
    await context.close();

    // The same title with the music switched off (its track's button): what drawing costs.
    context = await browser.newContext(support.phone);
    page = await context.newPage();
    await page.goto(`${server.url}/?seed=7`);
    const playing = await support.waitForDump(page, (d) => d.scene.name === "title" && d.frame.drawn > 0 && d.frame.httpPending === 0);
    await support.tapNode(page, `bgmButton${playing.shared.bgmNumber}`, playing);
    await support.waitForDump(page, (d) => d.shared.musicMuted === true);
    await page.waitForTimeout(2000);
    rows.push(["title at rest, music off", figure(await cpuShare(rest(page))), "nothing moves and nothing sounds"]);
    await context.close();
  } finally {
    await browser.close();
    await server.stop();
    floor.close();
  }
  console.log(`CPU of Chromium's renderer and GPU processes, share of one core over ${seconds} s:`);
  printTable(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
