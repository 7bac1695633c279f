// The settings a player keeps in the browser: two tabs of the game on one site, a site
// whose storage is full, and site data cleared while the game runs. Nothing saved may
// be lowered or lost without the player being told.
"use strict";

const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const { useServerAndBrowser, phone, dump, waitForDump, tapNode, collectAlerts } = require("./support");

const gameIdle = (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy;

// A tab on the title screen, with every message box it shows collected.
async function openTitle(context, url) {
  const page = await context.newPage();
  const boxes = collectAlerts(page);
  await page.goto(url);
  const state = await waitForDump(page, (d) => d.scene.name === "title" && !d.scene.transitioning);
  return { page, boxes, state };
}

const settled = (page) => page.evaluate(() => Module.quarvoStorage.settled());

// Drops waiting blocks until the game ends; returns the final dump.
async function playToGameOver(page, title) {
  await tapNode(page, "stageButton[1]", title);
  let state = await waitForDump(page, gameIdle);
  await tapNode(page, "speedButton", state);
  state = await waitForDump(page, (d) => d.layer.speedFactor > 1);
  for (let turn = 1; turn <= 80 && !state.layer.gameOver; ++turn) {
    const before = state.layer.historyCount;
    await tapNode(page, "dropBar", state);
    state = await waitForDump(page, `(d) => d.layer.gameOver || ((${gameIdle})(d) && d.layer.historyCount !== ${before})`);
  }
  assert.ok(state.layer.gameOver, "the game ended");
  return waitForDump(page, (d) => d.prefs.Data01 !== undefined);
}

async function toggleSound(page) {
  const state = await dump(page);
  const before = state.shared.effectsMuted;
  await tapNode(page, "soundButton", state);
  return waitForDump(page, `(d) => d.prefs.Sound === ${!before}`);
}

describe("the settings in the browser's storage", () => {
  const suite = useServerAndBrowser();

  it("keep the best of one tab when another tab saves after it", { timeout: 120000 }, async () => {
    const context = await suite.browser.newContext(phone);
    const first = await openTitle(context, `${suite.server.url}/?seed=11`);
    const second = await openTitle(context, `${suite.server.url}/?seed=12`);
    assert.equal(second.state.shared.bestScore, 0);

    const over = await playToGameOver(first.page, first.state);
    const best = over.prefs.Data01;
    assert.ok(best > 0, "the game scored");
    await settled(first.page);

    // The second tab still holds best 0 and no sound setting; it switches the sound.
    await toggleSound(second.page);
    await settled(second.page);

    const third = await openTitle(context, `${suite.server.url}/?seed=13`);
    assert.equal(third.state.prefs.Data01, best, "the first tab's best stays");
    assert.equal(third.state.shared.bestScore, best);
    assert.equal(third.state.prefs.Sound, true, "the second tab's switch is kept too");
    assert.deepEqual([...first.boxes, ...second.boxes, ...third.boxes], []);
    await context.close();
  });

  it("tell the player once when the site's storage is full, and the game goes on", { timeout: 60000 }, async () => {
    const context = await suite.browser.newContext(phone);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Storage.overrideQuotaForOrigin", { origin: suite.server.url, quotaSize: 1000 });  // already over it
    const boxes = collectAlerts(page);
    await page.goto(`${suite.server.url}/?seed=14`);
    await waitForDump(page, (d) => d.scene.name === "title" && !d.scene.transitioning);

    await toggleSound(page);
    await settled(page);  // the copy settles, refused, instead of hanging
    await toggleSound(page);
    await settled(page);
    const state = await dump(page);
    assert.deepEqual(boxes, ["Quarvo\n\nYour best score could not be saved on this device: " +
      "the browser's storage for this site is full"]);
    assert.equal(state.shared.effectsMuted, false, "the game goes on with this run's settings");
    assert.ok(state.log.some((line) => /browser's storage for this site is full/.test(line.text)));
    await context.close();
  });

  it("write everything again when the site's data is cleared while the game runs", { timeout: 60000 }, async () => {
    const context = await suite.browser.newContext(phone);
    const tab = await openTitle(context, `${suite.server.url}/?seed=15`);
    await toggleSound(tab.page);
    await settled(tab.page);

    const cdp = await context.newCDPSession(tab.page);
    await cdp.send("Storage.clearDataForOrigin", { origin: suite.server.url, storageTypes: "all" });
    const state = await dump(tab.page);
    await tapNode(tab.page, "bgmButton2", state);
    await waitForDump(tab.page, (d) => d.prefs.BGMNumData2 === 2);
    await settled(tab.page);

    await tab.page.reload();
    const again = await waitForDump(tab.page, (d) => d.scene.name === "title" && !d.scene.transitioning);
    assert.equal(again.prefs.BGMNumData2, 2, "the setting made after the clear");
    assert.equal(again.prefs.Sound, true, "and the one before it, which this game still knew");
    assert.deepEqual(tab.boxes, []);
    await context.close();
  });
});
