// SPDX-License-Identifier: Apache-2.0
// The package against the native blobtool of the same run (scripts/test-js
// writes its outputs to $BLOBCODEC_REF): for every blob there - made from the
// mainnet and real fixture blocks, the committed fixture blobs and fuzz
// seeds, and damaged blobs - decompress gives the native blocks byte for
// byte, or the native error text; inspect gives the native document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { Expander, BlobcodecError } from '../index.js';

const ref = process.env.BLOBCODEC_REF;
const skip = ref ? false : 'BLOBCODEC_REF not set (scripts/test-js sets it)';

// The items of an RLP list of byte strings (the native output).
function items(rlp) {
  const len = (at) => {
    const b = rlp[at];
    if (b < 0x80) return [at, 1];
    if (b < 0xb8) return [at + 1, b - 0x80];
    if (b < 0xc0 || b >= 0xf8) {
      const n = b < 0xc0 ? b - 0xb7 : b - 0xf7;
      let v = 0;
      for (let i = 1; i <= n; i++) v = v * 256 + rlp[at + i];
      return [at + 1 + n, v];
    }
    return [at + 1, b - 0xc0];
  };
  const [start, total] = len(0);
  const out = [];
  for (let at = start; at < start + total; ) {
    const [body, n] = len(at);
    out.push(rlp.subarray(body, body + n));
    at = body + n;
  }
  return out;
}

// The library text of blobtool's "blobtool decompress: <file>[<i>]: <text>".
function nativeText(err, file) {
  const line = err.split('\n').find((l) => l.startsWith('blobtool decompress: '));
  assert.ok(line, `no error line in ${err}`);
  const rest = line.slice('blobtool decompress: '.length);
  const named = rest.match(/^(.*?)(\[[^\]]*\])?: (.*)$/s);
  return named && named[1] === file ? named[3] : rest;
}

const withoutPaths = (doc) => {
  const { file, dictionary, ...rest } = doc;
  return rest;
};

test('decompress and inspect agree with the native expander on every reference blob', { skip }, async () => {
  const ex = await Expander.create();
  const dir = join(ref, 'blobs');
  const names = readdirSync(dir).sort();
  let decoded = 0;
  let failed = 0;
  for (const name of names) {
    const path = join(dir, name);
    const blob = readFileSync(path);
    const out = join(ref, 'out', name);
    if (existsSync(`${out}.rlp`)) {
      const want = items(readFileSync(`${out}.rlp`));
      const got = ex.decompress(blob);
      assert.equal(got.length, want.length, `${name}: block count`);
      for (let i = 0; i < want.length; i++) assert.ok(Buffer.from(got[i]).equals(want[i]), `${name}: block ${i}`);
      const native = JSON.parse(readFileSync(`${out}.json`, 'utf8'));
      const doc = ex.inspect(blob);
      const docs = Array.isArray(native) ? native.map(withoutPaths) : withoutPaths(native);
      assert.deepEqual(doc, docs, `${name}: inspect`);
      decoded++;
    } else {
      const want = nativeText(readFileSync(`${out}.err`, 'utf8'), path);
      assert.throws(
        () => ex.decompress(blob),
        (e) => {
          assert.ok(e instanceof BlobcodecError, `${name}: ${e}`);
          const missing = want.match(/has the checksum ([0-9a-f]{64}) this v(\d) blob/);
          if (missing) {
            assert.equal(e.message, `dictionary not found: blob v${missing[2]} needs the dictionary with checksum ${missing[1]}`);
          } else {
            assert.equal(e.message, want, name);
          }
          return true;
        },
      );
      failed++;
    }
  }
  assert.ok(decoded >= 20 && failed >= 6, `${decoded} decoded, ${failed} failed`);
  ex.close();
});

test('errors carry the library text and code; the Expander stays usable', async () => {
  const ex = await Expander.create();
  assert.throws(() => ex.decompress(new Uint8Array(33)), { name: 'BlobcodecError', message: 'invalid data length; expected multiple of 32', code: 6 });
  assert.throws(() => ex.inspect(new Uint8Array(33)), { message: 'invalid data length; expected multiple of 32' });
  assert.throws(() => ex.addDictionary(new Uint8Array(4194305)), BlobcodecError);
  assert.throws(() => ex.decompress(42), TypeError);
  ex.close();
  assert.throws(() => ex.decompress(new Uint8Array(32)), { message: 'the Expander is closed' });
});

test('a dictionary given as bytes reads blobs made with it', { skip }, async () => {
  const blob = readFileSync(join(ref, 'blobs', 'mainnet-blob-000.bin'));
  const bare = await Expander.create({ defaultDictionary: false });
  assert.throws(() => bare.decompress(blob), { code: 3 });
  bare.addDictionary(readFileSync(new URL('../dist/dict.bin', import.meta.url)));
  assert.ok(bare.decompress(blob).length > 0);
  // The sidecar form of two blobs: the blocks of both, and a document each.
  const b1 = readFileSync(join(ref, 'blobs', 'mainnet-blob-001.bin'));
  const sidecar = JSON.stringify({ data: [blob, b1].map((b, i) => ({ index: String(i), blob: `0x${b.toString('hex')}` })) });
  assert.equal(bare.decompress(sidecar).length, bare.decompress(blob).length + bare.decompress(b1).length);
  assert.equal(bare.inspect(sidecar).length, 2);
  assert.deepEqual(bare.inspect(`0x${blob.toString('hex')}`), bare.inspect(blob));
});
