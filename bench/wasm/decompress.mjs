// SPDX-License-Identifier: Apache-2.0
// Expander.decompress of the npm package over blob files, the same passes as
// decompress_c.c (scripts/bench-js): every pass decompresses each blob once.
// Times are wall-clock (performance.now()), as on the C side.
// Prints the median and the fastest pass in milliseconds and the bytes of
// output (the blocks' RLP, as the C side counts its RLP list less the list's
// own header bytes) per pass.
//   node decompress.mjs DICT WARMUP PASSES BLOB...
import { readFileSync } from 'node:fs';
import { Expander } from '../../js/index.js';

const [dict, warmup, passes, ...files] = process.argv.slice(2);
const ex = await Expander.create({ defaultDictionary: false, dictionaries: [readFileSync(dict)] });
const blobs = files.map((f) => readFileSync(f));
const times = [];
let bytes = 0;
for (let p = 0; p < Number(warmup) + Number(passes); p++) {
  let n = 0;
  const t0 = performance.now();
  for (const b of blobs) for (const block of ex.decompress(b)) n += block.length;
  const t = performance.now() - t0;
  if (p >= Number(warmup)) times.push(t);
  bytes = n;
}
times.sort((a, b) => a - b);
console.log(`${times[times.length >> 1].toFixed(3)} ${times[0].toFixed(3)} ${bytes}`);
