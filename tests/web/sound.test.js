// What a player hears on the game's page, in headless Chromium against the real ranking
// server: nothing before the first touch, then the chosen track at its volume and each
// click on the right side only, at the levels the desktop's mixer plays them at; the
// music buttons switch and stop the track; and while nothing sounds the page's audio
// context is suspended, and the next sound wakes it.
"use strict";

const { describe, it, before } = require("node:test");
const assert = require("node:assert/strict");
const { useServerAndBrowser, phone, dump, waitForDump, tapNode, soundState, waitForSoundState } = require("./support");

const track1 = "(Loop)S_SLP01_Tr02 I'm Okey.mp3";
const track2 = "B_AB_Tr01_ALT03_Warm Thanks_Loop_Simple.mp3";
// The game plays its effects at full gain and pan 1 (the right end): the mixer's levels.
const click = { loop: false, level: 1, left: 0, right: 1 };

const sounding = (page) => page.evaluate(() => Module.quarvoSound.sounding());
const played = (page) => page.evaluate(() => Module.quarvoSound.played());

async function waitForMusic(page, file) {
  await page.waitForFunction((wanted) => {
    const music = Module.quarvoSound.sounding().music;
    return wanted === null ? music === null : music !== null && music.file === wanted;
  }, file, { timeout: 30000, polling: 50 });
  return (await sounding(page)).music;
}

// A finger on a button of the title as it shows now.
async function tapTitle(page, field) {
  await tapNode(page, field, await dump(page));
}

// The effects started since `count`, once there are `more` of them.
async function newPlays(page, count, more) {
  await page.waitForFunction((wanted) => Module.quarvoSound.played().length >= wanted, count + more, { timeout: 10000 });
  return (await played(page)).slice(count);
}

describe("the sound a player hears on the page", () => {
  const suite = useServerAndBrowser();
  let page;
  let effect1;  // the file of the game's click

  before(async () => {
    const context = await suite.browser.newContext(phone);
    page = await context.newPage();
    await page.goto(`${suite.server.url}/?seed=5`);
    const title = await waitForDump(page, (d) => d.scene.name === "title" && d.frame.drawn > 0 && d.frame.httpPending === 0);
    effect1 = title.audio.find((call) => call.op === "preloadEffect").file;
  });

  // In order, on one page: each step starts from where the one before left the title.
  const steps = [
    {
      name: "nothing sounds before the first touch, which lets track 1 out at volume 0.25",
      async run() {
        assert.equal(await soundState(page), "none");
        await page.waitForTimeout(300);
        assert.equal(await soundState(page), "none", "no audio context without a gesture");
        await page.touchscreen.tap(30, 30);
        await waitForSoundState(page, "running");
        assert.deepEqual(await waitForMusic(page, track1), { file: track1, loop: true, level: 0.25 });
      },
    },
    {
      name: "the sound switch's click, switched back on, plays on the right side only",
      async run() {
        const count = (await played(page)).length;
        await tapTitle(page, "soundButton");  // effects off: no click
        await waitForDump(page, (d) => d.shared.effectsMuted === true);
        await tapTitle(page, "soundButton");  // on again, with its click
        await waitForDump(page, (d) => d.shared.effectsMuted === false);
        assert.deepEqual(await newPlays(page, count, 1), [{ file: effect1, ...click }]);
      },
    },
    {
      name: "BGM 2 starts track 2 at volume 0.4, in the mixer's steps",
      async run() {
        const count = (await played(page)).length;
        await tapTitle(page, "bgmButton2");
        await waitForDump(page, (d) => d.shared.bgmNumber === 2 && d.shared.musicMuted === false);
        assert.deepEqual(await waitForMusic(page, track2), { file: track2, loop: true, level: 51 / 128 });
        assert.deepEqual(await newPlays(page, count, 1), [{ file: effect1, ...click }]);
      },
    },
    {
      name: "BGM 2 again stops the music, and the page's sound sleeps once the click is over",
      async run() {
        await tapTitle(page, "bgmButton2");
        await waitForDump(page, (d) => d.shared.musicMuted === true);
        assert.equal(await waitForMusic(page, null), null);
        await waitForSoundState(page, "suspended");
        assert.deepEqual((await sounding(page)).effects, []);
      },
    },
    {
      name: "a click wakes the sleeping sound, which sleeps again after it",
      async run() {
        const count = (await played(page)).length;
        await tapTitle(page, "soundButton");
        await waitForDump(page, (d) => d.shared.effectsMuted === true);
        await tapTitle(page, "soundButton");
        await waitForDump(page, (d) => d.shared.effectsMuted === false);
        assert.deepEqual(await newPlays(page, count, 1), [{ file: effect1, ...click }]);
        await waitForSoundState(page, "running");
        await waitForSoundState(page, "suspended");
      },
    },
    {
      name: "BGM 1 with the music off starts track 1 at volume 0.25 again",
      async run() {
        await tapTitle(page, "bgmButton1");
        await waitForDump(page, (d) => d.shared.bgmNumber === 1 && d.shared.musicMuted === false);
        assert.deepEqual(await waitForMusic(page, track1), { file: track1, loop: true, level: 0.25 });
        await waitForSoundState(page, "running");
        const state = await dump(page);
        assert.ok(!state.log.some((line) => /cannot (play|load)|no sound device/.test(line.text)), JSON.stringify(state.log));
      },
    },
  ];

  for (const step of steps) it(step.name, () => step.run());
});
