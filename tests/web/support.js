// What the browser tests share: the real ranking server serving the built site on a free
// loopback port, Debian's Chromium driven by playwright-core, and taps on the game's
// nodes found through window.quarvoDump().
"use strict";

const { spawn } = require("node:child_process");
const { before, after } = require("node:test");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");

const repo = path.resolve(__dirname, "..", "..");
const serverBinary = process.env.QUARVO_SERVER || path.join(repo, "build", "server", "quarvo_server");
const siteDir = process.env.QUARVO_SITE || path.join(repo, "build-web", "site");
const chromiumBinary = process.env.QUARVO_CHROMIUM || "/usr/bin/chromium";
const design = { width: 640, height: 1136 };

// Starts quarvo_server on 127.0.0.1 with a free port, its own database and the site (or
// another folder) as its web root. Resolves once it listens; the returned object stops it.
async function startServer(extraArgs = [], webRoot = siteDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quarvo-web-"));
  const child = spawn(serverBinary, ["--address", "127.0.0.1", "--port", "0", "--database",
    path.join(dir, "ranking.sqlite"), "--web-root", webRoot, "--quiet", "--admin-address", "127.0.0.1:0",
    ...extraArgs],
    { stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => { errors += chunk; });
  const stopOnExit = () => child.kill("SIGKILL");
  process.on("exit", stopOnExit);
  const port = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("the ranking server did not start: " + errors)), 10000);
    timer.unref();
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /listening on [^:]+:(\d+)/.exec(out);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    child.on("exit", (code) => reject(new Error(`the ranking server ended (${code}): ${errors}`)));
  });
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    async stop() {
      process.removeListener("exit", stopOnExit);
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await ended;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// `extraArgs`: more Chromium flags (the HTTPS tests add the key it may trust).
async function launchBrowser(extraArgs = []) {
  const args = [
    "--headless=new",
    "--enable-unsafe-swiftshader",  // WebGL in software on machines without a GPU
    // Sound waits for a gesture, as on a phone.
    "--autoplay-policy=user-gesture-required",
    // Nothing but the page under test on the network.
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-domain-reliability", "--no-first-run",
    "--disable-client-side-phishing-detection", "--metrics-recording-only",
  ];
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  args.push(...extraArgs);
  const browser = await chromium.launch({ executablePath: chromiumBinary, headless: true, args });
  // A first visit opens the "How to play" panel over the game: tests play a returning
  // player unless they ask for the panel with { howToPlay: true }.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options = {}) => {
    const { howToPlay, ...contextOptions } = options;
    const context = await newContext(contextOptions);
    if (!howToPlay) {
      await context.addInitScript(() => {
        try { window.localStorage.setItem("quarvo.howToPlaySeen", "1"); } catch (error) { /* no storage */ }
      });
    }
    return context;
  };
  return browser;
}

// The set-up a suite of browser tests shares, called inside its describe(): one ranking
// server and one browser for all of its tests, both stopped after the last test even
// when one failed. Their handles are the returned object's `server` and `browser`, set
// once the suite starts (hooks the suite adds after this call run after it).
function useServerAndBrowser() {
  const suite = { server: null, browser: null };
  before(async () => {
    suite.server = await startServer();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    if (suite.browser) await suite.browser.close();
    if (suite.server) await suite.server.stop();
  });
  return suite;
}

// A portrait phone: small viewport, three device pixels per CSS pixel, touch.
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// A landscape desktop window with a mouse.
const desktop = { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 };

// The state of the page's audio context: "none" before the player's first gesture, then
// "running" while something sounds and "suspended" while nothing does or the page is hidden.
function soundState(page) {
  return page.evaluate(() => (window.Module && Module.quarvoSound ? Module.quarvoSound.state() : "none"));
}

// Waits until the page's audio context is in `state`.
async function waitForSoundState(page, state, timeout = 10000) {
  await page.waitForFunction((wanted) => window.Module && Module.quarvoSound && Module.quarvoSound.state() === wanted,
    state, { timeout, polling: 50 });
}

// The texts of every alert the page shows from now on, each dismissed as a player would.
function collectAlerts(page) {
  const texts = [];
  page.on("dialog", (dialog) => {
    texts.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  return texts;
}

async function dump(page) {
  const text = await page.evaluate(() => window.quarvoDump());
  return text ? JSON.parse(text) : null;
}

// Waits until `predicate(dump)` holds, running it in the page on each animation frame's
// dump; returns that dump.
async function waitForDump(page, predicateSource, timeout = 30000) {
  await page.waitForFunction((source) => {
    const text = window.quarvoDump && window.quarvoDump();
    if (!text) return false;
    return new Function("d", "return (" + source + ")(d);")(JSON.parse(text));
  }, predicateSource.toString(), { timeout, polling: 50 });
  return dump(page);
}

function findNode(state, field) {
  let found = null;
  const walk = (node) => {
    if (!node || found) return;
    if (node.field === field) found = node;
    (node.children || []).forEach(walk);
  };
  walk(state.nodes);
  return found;
}

// Page coordinates (CSS pixels) of a point in design units (origin bottom-left) of the
// game's visible design area (taller than the design's on a tall phone).
async function pagePoint(page, point, visible = design) {
  const box = await page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return {
    x: box.left + (point.x / visible.width) * box.width,
    y: box.top + ((visible.height - point.y) / visible.height) * box.height,
  };
}

async function nodeCentre(page, field, state) {
  const shown = state || (await dump(page));
  const node = findNode(shown, field);
  if (!node) throw new Error(`no node ${field} on the screen`);
  const b = node.worldBox;
  return pagePoint(page, { x: b.x + b.width / 2, y: b.y + b.height / 2 }, shown.frame.visible);
}

// A finger on a node of the screen, as a phone player taps.
async function tapNode(page, field, state) {
  const at = await nodeCentre(page, field, state);
  await page.touchscreen.tap(at.x, at.y);
}

// The same with the mouse, which plays as one finger.
async function clickNode(page, field, state) {
  const at = await nodeCentre(page, field, state);
  await page.mouse.click(at.x, at.y);
}

// Fraction of pixels that differ from the most common colour in a PNG of the page,
// counted by the page itself (no image library needed here).
async function pictureVariety(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const counts = new Map();
    for (let i = 0; i < pixels.length; i += 4) {
      const key = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const most = Math.max(...counts.values());
    return { colours: counts.size, otherShare: 1 - most / (pixels.length / 4) };
  }, png.toString("base64"));
}

// Types `text` on the ranking screen's own keyboard, key by key, switching to the
// shifted set for characters the normal set does not show. Returns the last dump.
async function typeOnGameKeyboard(page, text, state) {
  const keyShowing = (c) => {
    for (let n = 1; n <= state.layer.keyCount; ++n) {
      const label = findNode(state, `keyLabels[${n}]`);
      if (label && label.text === c) return n;
    }
    return 0;
  };
  for (const c of text) {
    let key = keyShowing(c);
    if (!key) {
      await tapNode(page, "shiftKey", state);
      state = await waitForDump(page, `(d) => d.layer.shiftOn !== ${state.layer.shiftOn}`);
      key = keyShowing(c);
    }
    if (!key) throw new Error(`no key of the game's keyboard shows '${c}'`);
    const length = state.layer.nameLength;
    await tapNode(page, `keyLabels[${key}]`, state);
    state = await waitForDump(page, `(d) => d.layer.nameLength === ${length + 1}`);
  }
  return state;
}

module.exports = {
  typeOnGameKeyboard,
  startServer, launchBrowser, useServerAndBrowser, phone, desktop, dump, waitForDump, findNode, nodeCentre, tapNode,
  clickNode, pictureVariety, siteDir, soundState, waitForSoundState, collectAlerts,
};
