// SPDX-License-Identifier: Apache-2.0
// The README's example ("In the browser and in Node"), run as written, with
// the package imported by its name, on a blob of the mainnet fixtures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, rmSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';

const js = fileURLToPath(new URL('..', import.meta.url));
const ref = process.env.BLOBCODEC_REF;

test('the README example runs', { skip: ref ? false : 'BLOBCODEC_REF not set (scripts/test-js sets it)' }, () => {
  const readme = readFileSync(join(js, '..', 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('## In the browser and in Node'));
  const example = section.match(/```js\n([\s\S]*?)```/)[1];
  const file = join(js, 'test', 'readme-example.tmp.mjs');
  writeFileSync(file, example);
  try {
    const blob = join(ref, 'blobs', readdirSync(join(ref, 'blobs')).find((n) => n.startsWith('mainnet-blob-')));
    const out = execFileSync(process.execPath, [file, blob], { cwd: js, encoding: 'utf8' });
    assert.match(out, /^\d+ 0x[0-9a-f]{64} 0x[0-9a-f]{40}/m);
    assert.match(out, /\d+ blocks, v1 blob of \d+ bytes\n$/);
  } finally {
    rmSync(file, { force: true });
  }
});
