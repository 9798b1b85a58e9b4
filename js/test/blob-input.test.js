// SPDX-License-Identifier: Apache-2.0
// readBlobs: the raw, hex and sidecar forms and their errors, the same table
// as blobtool's (tests/blobtool/blob_forms_test.cpp).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readBlobs, BlobcodecError } from '../blob-input.js';

const hex = (blobs) => blobs.map((b) => Buffer.from(b).toString('hex')).join(' ');
const bytes = (s) => new TextEncoder().encode(s);

test('forms', () => {
  const cases = [
    [new Uint8Array([0x3f, 0xff, 0xc0]), '3fffc0'],
    [new Uint8Array([0, 1, 0x20]), '000120'],
    [bytes('0x3fFFc0'), '3fffc0'],
    ['0x3fFFc0', '3fffc0'],
    [bytes('  \n0X3f\r\n'), '3f'],
    ['0x', ''],
    [bytes('{"data":[{"index":"1","blob":"0x01"},{"index":"0","blob":"0x02"}]}'), '01 02'],
    [' {"data":[{"blob":"0xab"}]} ', 'ab'],
    [new Uint8Array([0x3f, 0xff, 0xc0]).buffer, '3fffc0'],
  ];
  for (const [input, want] of cases) assert.equal(hex(readBlobs(input)), want, String(input));
});

test('errors', () => {
  const cases = [
    ['0x3f f', 'invalid hex blob: not a hex digit at offset 4'],
    [bytes('0x3ff'), 'invalid hex blob: an odd number of hex digits (3)'],
    ['3fff', 'invalid hex blob: no 0x prefix'],
    ['{"data":[]}', 'not a blob sidecar: its "data" list is empty'],
    ['{"blobs":[]}', 'not a blob sidecar: no "data" list'],
    ['{"data":[{"index":"0"}]}', 'not a blob sidecar: entry 0 has no "blob" string'],
    ['{"data":[{"blob":"0xab"},{"blob":"ab"}]}', 'not a blob sidecar: entry 1: invalid hex blob: no 0x prefix'],
  ];
  for (const [input, want] of cases) {
    assert.throws(() => readBlobs(input), (e) => e instanceof BlobcodecError && e.message === want, String(input));
  }
  assert.throws(() => readBlobs('{"data":'), /^BlobcodecError: not a blob sidecar: /);
  assert.throws(() => readBlobs(42), TypeError);
});
