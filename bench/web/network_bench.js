// The page over a phone's slow network, in Debian's headless Chromium against the real
// server: the bytes on the wire of a first visit and of a revisit, and the time from the
// start of the navigation to the game's first drawn frame on Chromium's emulated link
// (1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip) for a first visit, a revisit and an
// offline start. The music may arrive after the first frame; when it is in is noted too.
// The bytes are counted by a small proxy in front of the server, so the service worker's
// own downloads count as well. Run through scripts/bench-web.sh.
"use strict";

const net = require("node:net");
const support = require("../../tests/web/support");
const { printTable } = require("./table");

const slowLink = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };

// Every byte the server sends to the browser passes here and is counted.
function countingProxy(target) {
  const proxy = { bytes: 0, sockets: new Set() };
  proxy.server = net.createServer((client) => {
    const upstream = net.connect(target, "127.0.0.1");
    proxy.sockets.add(client);
    proxy.sockets.add(upstream);
    upstream.on("data", (chunk) => { proxy.bytes += chunk.length; });
    client.pipe(upstream);
    upstream.pipe(client);
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on("error", end);
    upstream.on("error", end);
    client.on("close", end);
    upstream.on("close", end);
  });
  return new Promise((resolve) => proxy.server.listen(0, "127.0.0.1", () => {
    proxy.port = proxy.server.address().port;
    resolve(proxy);
  }));
}

// Notes the time of the first animation frame after which the game has drawn.
function firstFrameWatch() {
  window.firstFrameAt = 0;
  const original = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => original((now) => {
    callback(now);
    if (!window.firstFrameAt && window.quarvoDump && window.Module && window.Module.calledRun) {
      const dump = JSON.parse(window.quarvoDump());
      if (dump && dump.frame.frames > 0) window.firstFrameAt = performance.now();
    }
  });
}

async function visit(page, url, waitForWorker) {
  await page.goto(url);
  await page.waitForFunction(() => window.firstFrameAt > 0, null, { timeout: 120000, polling: 20 });
  const firstFrame = await page.evaluate(() => window.firstFrameAt);
  await page.waitForFunction(() => window.quarvoSite.music.every((track) =>
    Module.FS.analyzePath("/resources/" + track.resource).exists), null, { timeout: 120000, polling: 50 });
  const musicIn = await page.evaluate(() => performance.now());
  if (waitForWorker) {
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 120000 });
  }
  return { firstFrame, musicIn };
}

async function main() {
  const server = await support.startServer();
  const proxy = await countingProxy(server.port);
  const browser = await support.launchBrowser();
  const url = `http://127.0.0.1:${proxy.port}/?seed=7`;
  const rows = [];
  try {
    const context = await browser.newContext(support.phone);
    await context.addInitScript(firstFrameWatch);
    let page = await context.newPage();
    let cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", slowLink);

    proxy.bytes = 0;
    const first = await visit(page, url, true);
    // The service worker's copy of the build is part of the first visit.
    await page.waitForTimeout(3000);
    const firstBytes = proxy.bytes;
    rows.push(["first visit on the wire", `${(firstBytes / 1024).toFixed(0)} KiB`,
      "the page, the game, the music and the service worker's copy of the build"]);
    rows.push(["first visit, first frame", `${(first.firstFrame / 1000).toFixed(2)} s`,
      `1.6 Mbit/s, 150 ms; the music was in at ${(first.musicIn / 1000).toFixed(2)} s`]);
    await page.close();

    page = await context.newPage();
    cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", slowLink);
    proxy.bytes = 0;
    const again = await visit(page, url, false);
    await page.waitForTimeout(3000);
    rows.push(["revisit on the wire", `${(proxy.bytes / 1024).toFixed(1)} KiB`, "the same browser, the page from its service worker"]);
    rows.push(["revisit, first frame", `${(again.firstFrame / 1000).toFixed(2)} s`,
      `the music was in at ${(again.musicIn / 1000).toFixed(2)} s`]);
    await page.close();

    await context.setOffline(true);
    page = await context.newPage();
    const offline = await visit(page, url, false);
    rows.push(["offline start, first frame", `${(offline.firstFrame / 1000).toFixed(2)} s`, "no network at all"]);
    await context.close();
  } finally {
    await browser.close();
    for (const socket of proxy.sockets) socket.destroy();
    proxy.server.close();
    await server.stop();
  }
  printTable(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
