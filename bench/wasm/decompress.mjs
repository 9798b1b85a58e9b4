// SPDX-License-Identifier: Apache-2.0
// Expander.decompress of the npm package over blob files, the same passes as
// decompress_c.c (scripts/bench-js): every pass decompresses each blob once.
// With --module-only it calls the module's expander_decompress directly
// (blobs already in its memory, output left there), which shows what the
// JavaScript wrapper adds. Times are wall-clock (performance.now()), as on the
// C side. Prints the median and the fastest pass in milliseconds and the
// bytes of output per pass (the package: the blocks; the module: the RLP list).
//   node decompress.mjs [--module-only] DICT WARMUP PASSES BLOB...
import { readFileSync } from 'node:fs';
import { Expander } from '../../js/index.js';
import createExpanderModule from '../../js/dist/expander.mjs';

let args = process.argv.slice(2);
const moduleOnly = args[0] === '--module-only';
if (moduleOnly) args = args.slice(1);
const [dict, warmup, passes, ...files] = args;
const blobs = files.map((f) => readFileSync(f));

let run;
if (moduleOnly) {
  const wasmBinary = readFileSync(new URL('../../js/dist/expander.wasm', import.meta.url));
  const m = await createExpanderModule({ wasmBinary, print() {}, printErr() {} });
  const ctx = m._expander_new();
  const copyIn = (b) => {
    const p = m._malloc(b.length);
    m.HEAPU8.set(b, p);
    return [p, b.length];
  };
  const [dp, dn] = copyIn(readFileSync(dict));
  if (m._expander_add_dictionary(ctx, dp, dn) < 0) throw new Error('dictionary refused');
  const inputs = blobs.map(copyIn);
  const cap = 32 << 20;
  const out = m._malloc(cap);
  run = () => {
    let n = 0;
    for (const [p, len] of inputs) n += Number(m._expander_decompress(ctx, p, len, out, cap));
    return n;
  };
} else {
  const ex = await Expander.create({ defaultDictionary: false, dictionaries: [readFileSync(dict)] });
  run = () => {
    let n = 0;
    for (const b of blobs) for (const block of ex.decompress(b)) n += block.length;
    return n;
  };
}
const times = [];
let bytes = 0;
for (let p = 0; p < Number(warmup) + Number(passes); p++) {
  const t0 = performance.now();
  bytes = run();
  const t = performance.now() - t0;
  if (p >= Number(warmup)) times.push(t);
}
times.sort((a, b) => a - b);
console.log(`${times[times.length >> 1].toFixed(3)} ${times[0].toFixed(3)} ${bytes}`);
