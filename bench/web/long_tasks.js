// The page's long tasks in a saved trace (QUARVO_LIGHTHOUSE_TRACES of
// lighthouse_bench.js): every task of the page's main thread that ran at least MS
// milliseconds (default 12.5, the most a task may take here before Lighthouse's 4x
// slower phone counts it as blocking), with its start after the navigation and the
// larger steps inside it.
//   node bench/web/long_tasks.js TRACE.json [MS]
"use strict";

const fs = require("node:fs");

function main() {
  const [file, least] = [process.argv[2], Number(process.argv[3] || 12.5)];
  if (!file) {
    console.error("usage: node bench/web/long_tasks.js TRACE.json [MS]");
    process.exit(2);
  }
  const events = JSON.parse(fs.readFileSync(file, "utf8")).traceEvents || [];
  const start = events.find((e) => e.name === "navigationStart" && e.args && e.args.data && e.args.data.isLoadingMainFrame);
  if (!start) {
    console.error(`${file}: no page navigation in this trace`);
    process.exit(1);
  }
  const mine = events.filter((e) => e.pid === start.pid && e.tid === start.tid && e.ph === "X")
    .sort((a, b) => a.ts - b.ts);
  let blocking = 0;
  for (const task of mine.filter((e) => e.name === "RunTask")) {
    const ms = task.dur / 1000;
    blocking += Math.max(0, 4 * ms - 50);
    if (ms < least) continue;
    const inside = mine.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur && e.dur >= 1000)
      .slice(0, 8).map((e) => {
        const data = (e.args && e.args.data) || {};
        const what = data.functionName || (data.url ? String(data.url).split("/").pop().slice(0, 24) : "");
        return `${e.name}${what ? `(${what})` : ""} ${(e.dur / 1000).toFixed(1)}`;
      });
    console.log(`${((task.ts - start.ts) / 1000).toFixed(0).padStart(6)} ms  ${ms.toFixed(1).padStart(6)} ms  ${inside.join(", ")}`);
  }
  console.log(`every task at 4x, from the navigation on (Lighthouse counts only those between its first paint and interactive): ${Math.round(blocking)} ms blocking`);
}

main();
