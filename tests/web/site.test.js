// The page around the game, as a phone player meets it: the "How to play" panel of a
// first visit, the loading bar with Retry after a broken or stalled download, the music
// that comes after the first picture, the app's manifest and icons, offline play after
// one visit, a new build taking over from an old service worker, and a browser that
// gives the page no service worker.
"use strict";

const { describe, it } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {
  startServer, useServerAndBrowser, phone, waitForDump, tapNode, typeOnGameKeyboard, siteDir, collectAlerts,
} = require("./support");

const onTitle = (d) => d.scene.name === "title" && !d.scene.transitioning;

// Every file of the build is kept once the worker has taken over the page.
async function serviceWorkerReady(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
}

// Waits until the page's caches are exactly `names` (the worker's copy of one build).
async function keptBuilds(page, names) {
  let kept = [];
  for (let attempt = 0; attempt < 300; ++attempt) {
    kept = await page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith("quarvo-")));
    if (JSON.stringify(kept) === JSON.stringify(names)) return;
    await page.waitForTimeout(100);
  }
  assert.deepEqual(kept, names, "the builds kept by the service worker");
}

async function musicArrived(page) {
  await page.waitForFunction(() => window.quarvoSite.music.every((track) =>
    window.Module && Module.FS && Module.FS.analyzePath("/resources/" + track.resource).exists), null, { timeout: 30000 });
}

describe("the page around the game", () => {
  const suite = useServerAndBrowser();

  it("shows How to play once on the first visit, and again from the ? button", async () => {
    const context = await suite.browser.newContext({ ...phone, howToPlay: true });
    const page = await context.newPage();
    await page.goto(`${suite.server.url}/?seed=7`);
    await waitForDump(page, onTitle);
    assert.equal(await page.title(), "Quarvo", "the tab keeps the page's title");
    const panel = page.locator("#howto");
    assert.ok(await panel.isVisible(), "a first visit opens the panel");
    const pictures = await page.$$eval("#howto img", (images) => images.map((i) => i.complete && i.naturalWidth > 0));
    assert.deepEqual(pictures, [true, true, true], "three pictures of the game");
    await page.locator("#howto-close").tap();
    assert.ok(!(await panel.isVisible()));

    await page.reload();
    await waitForDump(page, onTitle);
    assert.ok(!(await panel.isVisible()), "a later visit goes straight to the game");
    await page.locator("#howto-open").tap();
    assert.ok(await panel.isVisible(), "the ? button opens it");
    await page.keyboard.press("Escape");
    assert.ok(!(await panel.isVisible()), "Escape closes it");
    await context.close();
  });

  it("names the app, its colours and its icons in the manifest", async () => {
    const context = await suite.browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(`${suite.server.url}/`);
    const href = await page.getAttribute("link[rel=manifest]", "href");
    const manifest = await (await page.request.get(new URL(href, suite.server.url + "/").href)).json();
    assert.equal(manifest.name, "Quarvo");
    assert.equal(manifest.display, "standalone");
    assert.equal(manifest.orientation, "portrait");
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    const icons = manifest.icons.map((icon) => `${icon.sizes} ${icon.purpose}`);
    assert.deepEqual(icons.sort(), ["192x192 any", "512x512 any", "512x512 maskable"]);
    for (const icon of manifest.icons) {
      const reply = await page.request.get(new URL(icon.src, suite.server.url + "/").href);
      assert.equal(reply.headers()["content-type"], "image/png", icon.src);
      const png = await reply.body();
      const side = Number(icon.sizes.split("x")[0]);
      assert.equal(png.readUInt32BE(16), side, `${icon.src} width`);
      assert.equal(png.readUInt32BE(20), side, `${icon.src} height`);
    }
    const favicon = await page.getAttribute("link[rel=icon]", "href");
    assert.equal((await page.request.get(new URL(favicon, suite.server.url + "/").href)).status(), 200);
    await context.close();
  });

  const brokenDownloads = [
    { name: "the wasm aborted", file: /quarvo\.[0-9a-f]+\.wasm$/, fail: (route) => route.abort("connectionreset"),
      sentence: /connection to the server was lost/ },
    { name: "the data answered 503", file: /quarvo\.[0-9a-f]+\.data$/,
      fail: (route) => route.fulfill({ status: 503, body: "busy" }), sentence: /server answered 503/ },
    { name: "the data cut short", file: /quarvo\.[0-9a-f]+\.data$/,
      fail: (route) => route.fulfill({ status: 200, body: "short", contentType: "application/octet-stream" }),
      sentence: /arrived incomplete/ },
    // Never answered: the page gives up after the stall time (one second here).
    { name: "the js stalled", file: /quarvo\.[0-9a-f]+\.js$/, fail: () => {}, sentence: /nothing arrived for 1 seconds/ },
  ];
  for (const broken of brokenDownloads) {
    it(`offers Retry after ${broken.name}, and Retry starts the game`, async () => {
      const context = await suite.browser.newContext(phone);
      await context.addInitScript(() => { window.quarvoStallSeconds = 1; });
      const page = await context.newPage();
      let failures = 0;
      await page.route(broken.file, (route) => {
        if (failures++ === 0) return broken.fail(route);
        return route.continue();
      });
      await page.goto(`${suite.server.url}/?seed=3`);
      const retry = page.locator("#loading-retry");
      await retry.waitFor({ state: "visible", timeout: 30000 });
      assert.match(await page.locator("#loading-text").textContent(), broken.sentence);
      await retry.tap();
      await waitForDump(page, onTitle);
      assert.ok(!(await page.locator("#loading").isVisible()), "the loading box is gone");
      assert.equal(failures, 2, "the broken file was asked for again");
      await context.close();
    });
  }

  it("fills one progress bar over all files, and brings the music after the first picture", async () => {
    const context = await suite.browser.newContext(phone);
    const page = await context.newPage();
    const widths = [];
    await page.exposeFunction("noteProgress", (width) => widths.push(width));
    await context.addInitScript(() => {
      new MutationObserver(() => window.noteProgress(document.getElementById("loading-done").style.width))
        .observe(document, { subtree: true, attributes: true, attributeFilter: ["style"] });
    });
    await page.goto(`${suite.server.url}/?seed=3`);
    const state = await waitForDump(page, onTitle);
    await musicArrived(page);
    const fractions = widths.map((w) => parseFloat(w)).filter((w) => !Number.isNaN(w));
    assert.equal(fractions[fractions.length - 1], 100);
    assert.ok(fractions.some((f) => f > 0 && f < 100), `partial progress: ${fractions.join(" ")}`);
    assert.ok(!state.log.some((line) => /cannot play the music/.test(line.text)), JSON.stringify(state.log));
    await context.close();
  });

  it("starts and plays offline after one visit, with the ranking's usual network error", async () => {
    const context = await suite.browser.newContext(phone);
    const page = await context.newPage();
    const boxes = collectAlerts(page);
    await page.goto(`${suite.server.url}/?seed=4`);
    await waitForDump(page, onTitle);
    await musicArrived(page);
    await serviceWorkerReady(page);
    await keptBuilds(page, [`quarvo-${await page.evaluate(() => window.quarvoSite.build)}`]);

    await context.setOffline(true);
    await page.reload();
    let state = await waitForDump(page, onTitle);
    await musicArrived(page);
    await tapNode(page, "stageButton[1]", state);
    state = await waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning && !d.layer.boardBusy);
    await tapNode(page, "dropBar", state);
    const turns = state.layer.historyCount;
    state = await waitForDump(page, `(d) => d.layer.historyCount !== ${turns} && !d.layer.boardBusy`);

    await page.keyboard.press("Escape");
    state = await waitForDump(page, onTitle);
    await tapNode(page, "stageButton[2]", state);
    state = await waitForDump(page, (d) => d.scene.name === "ranking" && !d.scene.transitioning);
    state = await typeOnGameKeyboard(page, "away1", state);
    const boxesBefore = boxes.length;
    await tapNode(page, "okButton", state);
    // Only the name check counts here, not the game tickets the game asks for at start-up.
    state = await waitForDump(page, (d) =>
      d.http.filter((e) => e.url.endsWith("/Quarvo_NameCheck.php")).length === 1 && !d.layer.requestPending);
    const nameCheck = state.http.filter((e) => e.url.endsWith("/Quarvo_NameCheck.php"))[0];
    assert.equal(nameCheck.reply.succeeded, false, JSON.stringify(nameCheck));
    assert.equal(boxes.length, boxesBefore + 1, "the player is told the ranking cannot be reached");
    const kept = await page.evaluate(async () => {
      const urls = [];
      for (const name of await caches.keys()) {
        for (const request of await (await caches.open(name)).keys()) urls.push(new URL(request.url).pathname);
      }
      return urls;
    });
    assert.ok(kept.includes("/") && kept.some((p) => /\.wasm$/.test(p)), JSON.stringify(kept));
    assert.deepEqual(kept.filter((p) => p.startsWith("/Ranking/")), [], "the ranking scripts are never kept");
    await context.close();
  });

  it("keeps playing an old build until the next start, then uses the new one whole", async () => {
    // A copy of the site whose page and worker become those of another build.
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "quarvo-site-"));
    fs.cpSync(siteDir, root, { recursive: true });
    const own = await startServer([], root);
    const context = await suite.browser.newContext(phone);
    try {
      const page = await context.newPage();
      await page.goto(`${own.url}/?seed=2`);
      await waitForDump(page, onTitle);
      const oldBuild = await page.evaluate(() => window.quarvoSite.build);
      await serviceWorkerReady(page);
      await keptBuilds(page, [`quarvo-${oldBuild}`]);

      const newBuild = "0123456789abcdef";
      for (const name of ["index.html", "sw.js"]) {
        const file = path.join(root, name);
        fs.writeFileSync(file, fs.readFileSync(file, "utf8").replaceAll(oldBuild, newBuild));
        for (const sibling of [".gz", ".br"]) fs.rmSync(file + sibling, { force: true });
      }
      await page.reload();
      await waitForDump(page, onTitle);
      assert.equal(await page.evaluate(() => window.quarvoSite.build), oldBuild, "this start is the old build's");
      // The browser looks for a new worker on its own schedule; the test asks at once.
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      await keptBuilds(page, [`quarvo-${newBuild}`]);

      await page.reload();
      await waitForDump(page, onTitle);
      assert.equal(await page.evaluate(() => window.quarvoSite.build), newBuild, "the next start is the new build's");
    } finally {
      await context.close();
      await own.stop();
      fs.rmSync(root, { recursive: true, force: true });
    }
  });

  it("works without a service worker when the browser allows none", async () => {
    const context = await suite.browser.newContext({ ...phone, serviceWorkers: "block" });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${suite.server.url}/?seed=6`);
    const state = await waitForDump(page, onTitle);
    await musicArrived(page);
    await tapNode(page, "stageButton[1]", state);
    await waitForDump(page, (d) => d.scene.name === "game" && !d.scene.transitioning);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
