// The game's page over HTTPS, as a phone gets it on the internet: the ranking server
// serves the site and the scripts with a certificate made for the test, which the
// browser checks (it trusts that certificate's key and nothing else), and plain HTTP on
// the redirect port lands on the HTTPS page.
"use strict";

const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { startServer, launchBrowser, phone, waitForDump, findNode, tapNode, typeOnGameKeyboard } = require("./support");

// A P-256 key and a self-signed certificate for 127.0.0.1, and the base64 SHA-256 of
// its public key, by which Chromium is told to trust it.
function makeCertificate(dir) {
  const key = path.join(dir, "site.key");
  const certificate = path.join(dir, "site.crt");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
    "-keyout", key, "-out", certificate], { stdio: "ignore" });
  const publicKey = execFileSync("openssl", ["pkey", "-in", key, "-pubout", "-outform", "DER"]);
  const pin = require("node:crypto").createHash("sha256").update(publicKey).digest("base64");
  return { key, certificate, pin };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

describe("the game's page over HTTPS", () => {
  let dir;
  let server;
  let browser;
  let redirectPort;
  let origin;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "quarvo-https-"));
    const tls = makeCertificate(dir);
    redirectPort = await freePort();
    server = await startServer(["--tls-cert", tls.certificate, "--tls-key", tls.key,
      "--http-redirect-port", String(redirectPort)]);
    origin = `https://127.0.0.1:${server.port}`;
    browser = await launchBrowser([`--ignore-certificate-errors-spki-list=${tls.pin}`]);
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it("loads the page and registers a name on the ranking, all over HTTPS", async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const insecure = [];
    page.on("request", (request) => {
      // The game's script runs from a blob of this https page: as secure as the page.
      const url = request.url();
      if (!url.startsWith("https:") && !url.startsWith("data:") && !url.startsWith("blob:https:")) insecure.push(url);
    });
    await page.goto(`${origin}/?seed=11`);
    let state = await waitForDump(page, (d) => d.scene.name === "title");
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    await tapNode(page, "stageButton[2]", state);
    state = await waitForDump(page, (d) => d.scene.name === "ranking" && !d.scene.transitioning);
    state = await typeOnGameKeyboard(page, "tls4u", state);
    await tapNode(page, "okButton", state);
    state = await waitForDump(page, (d) => d.prefs.MyNameCheck === true && d.scene.name === "ranking" &&
      !d.scene.transitioning && d.layer.rankNames.length > 1, 30000);
    assert.ok(state.layer.rankNames.includes("tls4u"), JSON.stringify(state.layer.rankNames));
    assert.equal(findNode(state, "myRankLabel").text.replace(/[^0-9]/g, ""), "1");
    assert.deepEqual(insecure, []);
    await context.close();
  });

  it("sends a visit on the plain HTTP port on to the HTTPS page", async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${redirectPort}/?seed=12`);
    assert.equal(page.url(), `${origin}/?seed=12`);
    await waitForDump(page, (d) => d.scene.name === "title");
    await context.close();
  });
});
