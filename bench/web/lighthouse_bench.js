// An independent audit of the page: Lighthouse 11 (npm, installed into
// bench/web/lighthouse/ by scripts/bench-web.sh) against the real server, in Debian's
// Chromium, as a phone on its simulated slow 4G. Prints the installable-app checks, the
// accessibility score, time to interactive, total blocking time and the page's weight.
// The timings swing with what else the machine runs: QUARVO_LIGHTHOUSE_RUNS audits
// (default 3) are made and the one with the median blocking time is shown, with every
// run's blocking time and time to interactive beside it. QUARVO_LIGHTHOUSE_FLAGS adds
// Chromium flags, e.g. "--ignore-gpu-blocklist --use-angle=swiftshader
// --enable-gpu-compositing --enable-gpu-rasterization" for the GPU compositor on the
// software GPU (as a phone composites), in place of this machine's software compositor.
// QUARVO_LIGHTHOUSE_TRACES=DIR keeps each run's trace there (run-N.trace.json, for
// Chromium's performance panel or bench/web/long_tasks.js) to see which tasks are long.
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const support = require("../../tests/web/support");
const { printTable } = require("./table");

const lighthouse = path.join(__dirname, "lighthouse", "node_modules", ".bin", "lighthouse");
const runs = Math.max(1, Number(process.env.QUARVO_LIGHTHOUSE_RUNS || 3));
const traces = process.env.QUARVO_LIGHTHOUSE_TRACES || "";

// Lighthouse writes the trace beside the report; it goes where it is asked for.
function keepTrace(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

async function main() {
  const server = await support.startServer();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quarvo-lighthouse-"));
  const report = path.join(dir, "report.json");
  const flags = ["--headless=new", "--enable-unsafe-swiftshader"];
  if (typeof process.getuid === "function" && process.getuid() === 0) flags.push("--no-sandbox");
  flags.push(...(process.env.QUARVO_LIGHTHOUSE_FLAGS || "").split(" ").filter(Boolean));
  try {
    const results = [];
    for (let run = 0; run < runs; ++run) {
      execFileSync(lighthouse, [`${server.url}/`, "--form-factor=mobile", "--throttling-method=simulate",
        "--only-categories=pwa,accessibility,performance", "--output=json", `--output-path=${report}`, "--quiet",
        ...(traces ? ["--save-assets"] : []),
        `--chrome-flags=${flags.join(" ")}`], { env: { ...process.env, CHROME_PATH: process.env.QUARVO_CHROMIUM || "/usr/bin/chromium" }, stdio: "inherit" });
      results.push(JSON.parse(fs.readFileSync(report, "utf8")));
      if (traces) keepTrace(path.join(dir, "report-0.trace.json"), path.join(traces, `run-${run + 1}.trace.json`));
    }
    const blocking = (r) => r.audits["total-blocking-time"].numericValue;
    const byBlocking = [...results].sort((a, b) => blocking(a) - blocking(b));
    const result = byBlocking[Math.floor((byBlocking.length - 1) / 2)];
    const rows = [];
    const checks = result.categories.pwa.auditRefs.map((ref) => result.audits[ref.id])
      .filter((audit) => audit.scoreDisplayMode !== "manual");
    const passed = checks.filter((audit) => audit.score === 1);
    rows.push(["installable-app checks", `${passed.length} of ${checks.length} passed`,
      checks.filter((audit) => audit.score !== 1).map((audit) => audit.id).join(", ") || checks.map((a) => a.id).join(", ")]);
    rows.push(["accessibility", result.categories.accessibility.score.toFixed(2),
      result.categories.accessibility.auditRefs.map((ref) => result.audits[ref.id])
        .filter((audit) => audit.score !== null && audit.score < 1).map((audit) => audit.id).join(", ") || "every check passed"]);
    const figure = (id) => result.audits[id].displayValue;
    rows.push(["time to interactive", figure("interactive"), "simulated slow 4G, 4x slower CPU" +
      (process.env.QUARVO_LIGHTHOUSE_FLAGS ? `, Chromium flags ${process.env.QUARVO_LIGHTHOUSE_FLAGS}` : "")]);
    rows.push(["total blocking time", figure("total-blocking-time"),
      `speed index ${figure("speed-index")}, first contentful paint ${figure("first-contentful-paint")}`]);
    rows.push(["page weight", figure("total-byte-weight"), `performance score ${result.categories.performance.score}`]);
    rows.push([`each of ${runs} runs`, "TBT / TTI", results.map((r) =>
      `${Math.round(blocking(r))} ms / ${(r.audits.interactive.numericValue / 1000).toFixed(1)} s`).join(", ")]);
    // Where the blocking time comes from: the main thread's longest tasks, by script.
    const longTasks = (result.audits["long-tasks"].details || { items: [] }).items;
    for (const task of longTasks.slice(0, 8)) {
      rows.push(["  long task", `${Math.round(task.duration)} ms`,
        `at ${Math.round(task.startTime)} ms, ${path.basename(String(task.url)) || "(no script)"}`]);
    }
    printTable(rows);
  } finally {
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
