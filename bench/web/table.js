// The web benches' one output: rows of [name, figure, note] printed as aligned columns.
"use strict";

function printTable(rows) {
  const width = Math.max(...rows.map((r) => r[0].length));
  const second = Math.max(...rows.map((r) => r[1].length));
  for (const [name, figure, note] of rows) console.log(`${name.padEnd(width)}  ${figure.padEnd(second)}  ${note}`);
}

module.exports = { printTable };
