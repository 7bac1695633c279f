// The page as a phone's battery and a phone's player see it, in headless Chromium against
// the real ranking server: a screen that stays the same is drawn once and then costs no
// frames; a hidden page stops the game's clock and its music and goes on where it was; the
// first gesture lets the sound out; a tall phone gets the layout the headless game makes
// for the same screen; the dump shows the sounds and the message boxes.
"use strict";

const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {
  useServerAndBrowser, phone, desktop, dump, waitForDump, findNode, tapNode, typeOnGameKeyboard,
  soundState, waitForSoundState, collectAlerts,
} = require("./support");

const headlessGame = process.env.QUARVO_GAME || path.join(__dirname, "..", "..", "build", "quarvo");

const gameIdle = (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy;

// Counts the animation frames the page asks for, so a stopped loop shows as no new ones.
function countAnimationFrames() {
  window.animationFrames = 0;
  const original = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => original((now) => {
    window.animationFrames += 1;
    callback(now);
  });
}

// What the page and the game have done so far: frames asked for, steps, pictures, time.
const progress = (page) => page.evaluate(() => {
  const frame = JSON.parse(window.quarvoDump()).frame;
  return { animationFrames: window.animationFrames, steps: frame.frames, drawn: frame.drawn, elapsed: frame.elapsed };
});

// The same state the page shows, from the headless game with the same seed and screen.
function headlessDump(screen, scriptLines) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quarvo-web-headless-"));
  try {
    const out = path.join(dir, "state.json");
    fs.writeFileSync(path.join(dir, "script.txt"), [...scriptLines, `dump ${out}`, ""].join("\n"));
    execFileSync(headlessGame, ["--headless", "--screen", screen, "--seed", "7", "--prefs",
      path.join(dir, "prefs.json"), "--script", path.join(dir, "script.txt")], { stdio: "ignore", timeout: 30000 });
    return JSON.parse(fs.readFileSync(out, "utf8"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Ways a page is hidden and shown again, as the browser tells it.
const hidings = [
  {
    name: "switched to another tab",
    set: (hidden) => {
      Object.defineProperty(document, "visibilityState", { value: hidden ? "hidden" : "visible", configurable: true });
      Object.defineProperty(document, "hidden", { value: hidden, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    },
  },
  {
    name: "left for another page and come back to",
    set: (hidden) => {
      window.dispatchEvent(new PageTransitionEvent(hidden ? "pagehide" : "pageshow", { persisted: true }));
    },
  },
];

// Gestures that let a phone's browser start sound, each on an empty part of the title.
const gestures = [
  { name: "a key", make: (page) => page.keyboard.press("a") },
  { name: "a finger lifted", make: (page) => page.touchscreen.tap(30, 30) },
  { name: "a mouse click", make: (page) => page.mouse.click(30, 30) },
];

describe("a page that rests while nothing moves", () => {
  const suite = useServerAndBrowser();

  async function openTitle(options = phone, seed = 7) {
    const context = await suite.browser.newContext(options);
    await context.addInitScript(countAnimationFrames);
    const page = await context.newPage();
    await page.goto(`${suite.server.url}/?seed=${seed}`);
    // At rest: drawn, and the launch's own requests (the game tickets) answered.
    const title = await waitForDump(page, (d) => d.scene.name === "title" && d.frame.drawn > 0 && d.frame.httpPending === 0);
    return { context, page, title };
  }

  it("draws the title once, then asks for no frames until a tap changes it", async () => {
    const { context, page, title } = await openTitle();
    const resting = await progress(page);
    await page.waitForTimeout(1000);
    const later = await progress(page);
    assert.equal(later.drawn, resting.drawn, "no picture while the title stays the same");
    assert.equal(later.steps, resting.steps, "no steps of the game");
    assert.ok(later.animationFrames - resting.animationFrames <= 1, JSON.stringify({ resting, later }));

    await tapNode(page, "soundButton", title);
    // The switch changes its picture and the setting.
    await waitForDump(page, `(d) => d.frame.drawn > ${later.drawn} && d.prefs.Sound !== undefined`);
    await context.close();
  });

  for (const hiding of hidings) {
    it(`holds the game's clock and its music while ${hiding.name}, and goes on from there`, async () => {
      const { context, page, title } = await openTitle();
      await tapNode(page, "stageButton[1]", title);
      let state = await waitForDump(page, gameIdle);
      await waitForSoundState(page, "running");  // the tap on Play let the music out

      // A block falls when the page goes away.
      const turns = state.layer.historyCount;
      await tapNode(page, "dropBar", state);
      await waitForDump(page, (d) => d.layer.boardBusy);
      await page.evaluate(hiding.set, true);
      const held = await progress(page);
      const heldBoard = (await dump(page)).layer.blockPosition;
      await page.waitForTimeout(800);
      const away = await progress(page);
      assert.equal(away.elapsed, held.elapsed, "the game's clock stands");
      assert.equal(away.steps, held.steps);
      assert.equal(away.drawn, held.drawn, "nothing drawn while hidden");
      assert.ok(away.animationFrames - held.animationFrames <= 1, JSON.stringify({ held, away }));
      assert.deepEqual((await dump(page)).layer.blockPosition, heldBoard, "the falling block waits where it was");
      await waitForSoundState(page, "suspended");

      await page.evaluate(hiding.set, false);
      state = await waitForDump(page, `(d) => (${gameIdle})(d) && d.layer.historyCount !== ${turns}`);
      assert.ok(state.frame.elapsed > held.elapsed, "the clock goes on");
      await waitForSoundState(page, "running");
      const lines = state.log.map((line) => line.text);
      assert.ok(lines.includes("window in the background: the game waits"), JSON.stringify(lines));
      assert.ok(lines.includes("window in the foreground: the game goes on"));
      await context.close();
    });
  }

  for (const gesture of gestures) {
    it(`lets the sound out on the first gesture: ${gesture.name}`, async () => {
      const { context, page } = await openTitle({ ...phone, hasTouch: true });
      const before = await soundState(page);
      await gesture.make(page);
      await waitForSoundState(page, "running");
      assert.equal(before, "none", "no sound before the gesture");
      await context.close();
    });
  }

  it("lays a tall phone's title out as the headless game does for its 1170x2532 screen, and keeps it when turned", async () => {
    const { context, page, title } = await openTitle();
    assert.deepEqual(title.frame.screen, { width: 1170, height: 2532 });
    const expected = headlessDump("1170x2532", []);
    assert.deepEqual(title.frame.visible, expected.frame.visible);
    assert.deepEqual(title.nodes, expected.nodes, "the same nodes at the same places");
    const canvas = await page.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return { width: r.width, height: r.height };
    });
    assert.deepEqual(canvas, { width: 390, height: 844 }, "the whole screen");

    // Turned to landscape: the same shape, letterboxed, and taps still land on their buttons.
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForFunction(() => Math.round(document.getElementById("canvas").getBoundingClientRect().height) === 390);
    const turned = await dump(page);
    assert.deepEqual(turned.frame.screen, title.frame.screen);
    await tapNode(page, "stageButton[1]", turned);
    await waitForDump(page, gameIdle);
    await context.close();
  });

  it("keeps the design's shape on a window wider than it", async () => {
    const { context, title } = await openTitle(desktop);
    const { width, height } = title.frame.screen;
    assert.ok(Math.abs(height / width - 1136 / 640) < 0.01, JSON.stringify(title.frame));
    await context.close();
  });

  it("shows in its dump the sounds the game asked for and the message box the player saw", async () => {
    const { context, page, title } = await openTitle();
    const expected = headlessDump("1170x2532", []);
    assert.ok(title.audio.length > 0, "the title's sounds are in the dump");
    assert.deepEqual(title.audio, expected.audio, "the same calls as the headless game's");

    const alerts = collectAlerts(page);
    await page.route("**/Ranking/Quarvo_NameCheck.php", (route) => route.fulfill({ status: 501, body: "no" }));
    await tapNode(page, "stageButton[2]", title);
    let state = await waitForDump(page, (d) => d.scene.name === "ranking" && !d.scene.transitioning);
    state = await typeOnGameKeyboard(page, "box7", state);
    await tapNode(page, "okButton", state);
    state = await waitForDump(page, (d) => d.messageBoxes.length === 1 && !d.layer.requestPending);
    assert.equal(alerts.length, 1);
    const box = state.messageBoxes[0];
    assert.ok(alerts[0].includes(box.message), JSON.stringify({ alerts, box }));
    assert.ok(state.audio.some((call) => call.op === "playEffect"), "the key clicks are in the dump");
    await context.close();
  });
});
