// A phone player's visit to the game's page, in headless Chromium against the real
// ranking server serving the built site: the title, a game with moves until a merge and
// on to game over, the best score kept over a reload, a name typed on the game's own
// keyboard and the player's rank on the board. Then the same page on a landscape
// desktop with a mouse, and in a browser that gives the page no storage.
"use strict";

const { describe, it, before } = require("node:test");
const assert = require("node:assert/strict");
const {
  useServerAndBrowser, phone, desktop, dump, waitForDump, findNode, tapNode, clickNode,
  pictureVariety, typeOnGameKeyboard, soundState, waitForSoundState, collectAlerts,
} = require("./support");

const screenshotDir = process.env.QUARVO_WEB_SHOTS || "";
const playerName = "phone42";
const onBoard = (p) => p.x > -500 && p.y < 700;  // the lanes, not the headers or the park

// Settled: no scene change running and the board open for a touch.
const gameIdle = (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy;

// The lane (1..3) a board point stands in, by the lanes' tap areas.
function laneOf(state, point) {
  for (let lane = 1; lane <= 3; ++lane) {
    const box = findNode(state, `columnZone[${lane}]`).worldBox;
    if (point.x >= box.x && point.x <= box.x + box.width) return lane;
  }
  return 0;
}

function blocksPerLane(state) {
  const counts = [0, 0, 0, 0];
  state.layer.blockPosition.forEach((p, k) => {
    if (k > 0 && p && onBoard(p)) counts[laneOf(state, p)] += 1;
  });
  return counts;
}

async function shot(page, name) {
  const png = await page.screenshot();
  if (screenshotDir) require("node:fs").writeFileSync(`${screenshotDir}/${name}.png`, png);
  return png;
}

describe("a phone player on the game's page", () => {
  const suite = useServerAndBrowser();
  let context;
  let page;
  const pageErrors = [];

  before(async () => {
    context = await suite.browser.newContext(phone);
    // The page's advertisement hook, as a host page would define it.
    await context.addInitScript(() => {
      window.interstitials = 0;
      window.quarvoShowInterstitial = () => { window.interstitials += 1; };
    });
    page = await context.newPage();
    page.on("pageerror", (error) => pageErrors.push(error.message));
  });

  it("shows the title on the first load, and the first tap starts the music", async () => {
    await page.goto(`${suite.server.url}/?seed=7`);
    const title = await waitForDump(page, (d) => d.scene.name === "title");
    assert.equal(findNode(title, "bestScoreLabel").text, "0");
    assert.deepEqual(title.prefs, {}, "a first visit has nothing saved");
    // Sharp on a high-density screen: one drawing pixel per device pixel.
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { css: c.getBoundingClientRect().width, pixels: c.width, ratio: window.devicePixelRatio };
    });
    assert.equal(canvas.pixels, Math.floor(canvas.css * canvas.ratio), JSON.stringify(canvas));
    // A phone's browser lets sound out only from a gesture: the music is asked for at
    // start-up, and the first tap lets it out.
    assert.ok(title.audio.some((call) => call.op === "playMusic"), JSON.stringify(title.audio));
    assert.equal(await soundState(page), "none", "no sound before the first tap");

    await tapNode(page, "stageButton[1]", title);
    await waitForDump(page, gameIdle);
    await waitForSoundState(page, "running");
  });

  it("plays moves until blocks merge, and on to game over with the best score saved", async () => {
    let state = await dump(page);
    // Faster blocks: the option bar's speed button.
    await tapNode(page, "speedButton", state);
    state = await waitForDump(page, (d) => d.layer.speedFactor > 1);

    let mergedAt = 0;
    let moves = 0;
    for (let turn = 1; turn <= 120 && !state.layer.gameOver; ++turn) {
      // Stack everything onto lane 1: lift the top block of a lane beside it and put it
      // there, or let the waiting block fall when the other lanes are empty.
      const counts = blocksPerLane(state);
      const from = counts[2] > 0 ? 2 : counts[3] > 0 ? 3 : 0;
      if (from) {
        await tapNode(page, `columnZone[${from}]`, state);
        await waitForDump(page, (d) => d.layer.liftedColumn > 0);
        await tapNode(page, "columnZone[1]", state);
        moves += 1;
      } else {
        await tapNode(page, "dropBar", state);
      }
      const before = state.layer.historyCount;
      state = await waitForDump(page, `(d) => d.layer.gameOver || ((${gameIdle})(d) && d.layer.historyCount !== ${before})`);
      if (!mergedAt && state.layer.score > 0) mergedAt = turn;
    }
    assert.ok(moves > 0, "the player moved blocks between lanes");
    assert.ok(mergedAt > 0, "two equal blocks merged and scored");
    assert.ok(state.layer.gameOver, "the game ended");
    state = await waitForDump(page, (d) => d.prefs.Data01 !== undefined);
    assert.equal(state.prefs.Data01, state.layer.score, "the best score is saved");
    assert.ok(state.log.some((line) => line.text === "게임오버!"));
    await shot(page, "phone-game-over");
  });

  it("asks the page's hook for an interstitial when the next game is set up", async () => {
    const state = await dump(page);
    await waitForDump(page, (d) => !d.scene.transitioning && d.layer.gameOver);
    // The game-over buttons pop over the board; wait for them to settle.
    await page.waitForTimeout(1200);
    await tapNode(page, "regameButton", await dump(page));
    const after = await waitForDump(page, (d) => d.scene.name === "game" && !d.layer.gameOver);
    assert.equal(await page.evaluate(() => window.interstitials), 1);
    assert.ok(after.log.some((line) => /quarvoShowInterstitial/.test(line.text)));
    assert.ok(state.prefs.Data01 > 0);
  });

  it("keeps the best score over a page reload", async () => {
    const best = (await dump(page)).prefs.Data01;
    await page.evaluate(() => Module.quarvoStorage.settled());
    await page.reload();
    const title = await waitForDump(page, (d) => d.scene.name === "title");
    assert.equal(title.prefs.Data01, best);
    assert.equal(title.shared.bestScore, best);
    const shown = best >= 1000 ? `${Math.floor(best / 1000)},${String(best % 1000).padStart(3, "0")}` : String(best);
    assert.equal(findNode(title, "bestScoreLabel").text, shown);
  });

  it("registers a name typed on the game's keyboard and shows the player's rank", async () => {
    let state = await dump(page);
    await tapNode(page, "stageButton[2]", state);
    state = await waitForDump(page, (d) => d.scene.name === "ranking" && !d.scene.transitioning);
    state = await typeOnGameKeyboard(page, playerName, state);
    assert.equal(findNode(state, "nameLabel").text, playerName);
    await shot(page, "phone-name-entry");

    await tapNode(page, "okButton", state);
    state = await waitForDump(page, (d) => d.prefs.MyNameCheck === true && d.scene.name === "ranking" &&
      !d.scene.transitioning && !d.layer.requestPending && d.layer.rankNames.length > 1, 30000);
    assert.equal(state.prefs.MyName, playerName);
    assert.ok(state.layer.rankNames.includes(playerName), "the player's name is on the board");
    assert.equal(findNode(state, "myRankLabel").text.replace(/[^0-9]/g, ""), "1");
    assert.deepEqual(state.messageBoxes, []);
    // The game tickets asked for at start-up are not the ranking's: this server hands out none.
    const ranking = state.http.filter((exchange) => !exchange.url.endsWith("/Ranking/Quarvo_newGame.php"));
    const replies = ranking.map((exchange) => exchange.reply && exchange.reply.succeeded);
    assert.ok(replies.length >= 2 && replies.every(Boolean), JSON.stringify(state.http));
  });

  it("draws a picture, not a blank canvas", async () => {
    const png = await shot(page, "phone-ranking");
    const variety = await pictureVariety(page, png);
    assert.ok(variety.colours > 20 && variety.otherShare > 0.05, JSON.stringify(variety));
    assert.deepEqual(pageErrors, []);
  });
});

describe("the page on a landscape desktop, without storage, and on a flaky network", () => {
  const suite = useServerAndBrowser();

  it("letterboxes the canvas sharply, opens More games in a tab, plays with the mouse, and Escape goes back and ends", async () => {
    const context = await suite.browser.newContext(desktop);
    await context.addInitScript((url) => { window.quarvoMoreGamesUrl = url; }, `${suite.server.url}/more-games.html`);
    const page = await context.newPage();
    await page.goto(`${suite.server.url}/?seed=3`);
    let state = await waitForDump(page, (d) => d.scene.name === "title");
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      const r = c.getBoundingClientRect();
      return { width: r.width, height: r.height, left: r.left, top: r.top, pixels: c.width, scroll: document.scrollingElement.scrollHeight };
    });
    assert.ok(Math.abs(canvas.width / canvas.height - 640 / 1136) < 0.01, JSON.stringify(canvas));
    assert.equal(canvas.height, 800);
    assert.ok(canvas.left > 0, "bars left and right");
    assert.equal(canvas.pixels, Math.floor(canvas.width), "one drawing pixel per device pixel");
    assert.ok(canvas.scroll <= 800, "nothing to scroll");
    const menuBlocked = await page.evaluate(() => {
      const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      return !document.getElementById("canvas").dispatchEvent(menu);
    });
    assert.ok(menuBlocked, "no context menu over the game");

    // More games opens its address in a new tab (here one on the test server).
    const newTab = context.waitForEvent("page");
    await clickNode(page, "stageButton[3]", state);
    const tab = await newTab;
    await tab.waitForLoadState("domcontentloaded").catch(() => null);
    assert.equal(tab.url(), `${suite.server.url}/more-games.html`);
    await tab.close();

    await clickNode(page, "stageButton[1]", state);
    await waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning);
    const variety = await pictureVariety(page, await shot(page, "desktop-game"));
    assert.ok(variety.colours > 20, JSON.stringify(variety));
    await page.keyboard.press("Escape");
    state = await waitForDump(page, (d) => d.scene.name === "title" && !d.scene.transitioning);

    // A rotation of a phone, or a resized window: the canvas follows.
    await page.setViewportSize({ width: 600, height: 1200 });
    await page.waitForFunction(() => {
      const c = document.getElementById("canvas");
      return Math.round(c.getBoundingClientRect().width) === 600 && c.width === 600;
    }, null, { timeout: 5000 });

    // Back on the title ends the game, as on a phone; the page offers a fresh start.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => /Quarvo has ended/.test(document.getElementById("message").textContent));
    await context.close();
  });

  it("goes on with one log line when the browser gives the page no storage", async () => {
    const context = await suite.browser.newContext(phone);
    await context.addInitScript(() => {
      Object.defineProperty(window, "indexedDB", { value: undefined, configurable: true });
    });
    const page = await context.newPage();
    await page.goto(`${suite.server.url}/?seed=5`);
    let state = await waitForDump(page, (d) => d.scene.name === "title");
    await tapNode(page, "soundButton", state);
    state = await waitForDump(page, (d) => d.prefs.Sound !== undefined);
    const storageLines = state.log.filter((line) => /browser's storage/.test(line.text));
    assert.equal(storageLines.length, 1, JSON.stringify(state.log));
    await context.close();
  });

  it("reports a refused or failed ranking request as a failure with a readable text, and drops a reply to a left screen", async () => {
    const context = await suite.browser.newContext(phone);
    const page = await context.newPage();
    const boxes = collectAlerts(page);
    const host = `127.0.0.1:${suite.server.port}`;
    const cases = [
      { answer: (route) => route.fulfill({ status: 501, body: "no" }), error: `HTTP 501 Not Implemented from ${host}`, code: 501 },
      { answer: (route) => route.abort("connectionrefused"), error: `could not reach ${host}`, code: 0 },
    ];
    await page.goto(`${suite.server.url}/?seed=9`);
    let state = await waitForDump(page, (d) => d.scene.name === "title");
    await tapNode(page, "stageButton[2]", state);
    state = await waitForDump(page, (d) => d.scene.name === "ranking" && !d.scene.transitioning);
    state = await typeOnGameKeyboard(page, "flaky7", state);
    for (const [n, c] of cases.entries()) {
      await page.unrouteAll();
      await page.route("**/Ranking/Quarvo_NameCheck.php", c.answer);
      await tapNode(page, "okButton", state);
      state = await waitForDump(page, `(d) => d.http.filter((e) => e.url.endsWith("/Quarvo_NameCheck.php")).length === ${n + 1} && !d.layer.requestPending`);
      const reply = state.http.filter((e) => e.url.endsWith("/Quarvo_NameCheck.php"))[n].reply;
      assert.equal(reply.succeeded, false, JSON.stringify(reply));
      assert.equal(reply.responseCode, c.code);
      assert.ok(reply.errorText.startsWith(c.error), reply.errorText);
      assert.equal(boxes.length, n + 1, "the player is told");
    }
    assert.equal(state.prefs.MyNameCheck, undefined, "no name is taken for registered");

    // A slow reply to a screen the player has left reaches nothing of it.
    await page.unrouteAll();
    await page.route("**/Ranking/Quarvo_NameCheck.php", async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await route.fulfill({ status: 200, body: "success" }).catch(() => null);
    });
    await tapNode(page, "okButton", state);
    await waitForDump(page, (d) => d.frame.httpPending === 1);
    await page.keyboard.press("Escape");
    const nameChecks = (d) => d.http.filter((e) => e.url.endsWith("/Quarvo_NameCheck.php"));
    state = await waitForDump(page, (d) => d.scene.name === "title" &&
      d.http.filter((e) => e.url.endsWith("/Quarvo_NameCheck.php")).length === 3, 15000);
    assert.equal(nameChecks(state)[2].delivered, false, JSON.stringify(nameChecks(state)[2]));
    assert.equal(state.prefs.MyNameCheck, undefined);
    assert.equal(boxes.length, cases.length);
    await context.close();
  });
});
