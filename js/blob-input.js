// SPDX-License-Identifier: Apache-2.0
// Blobs in the forms people hold them, read the way blobtool reads a blob
// file (tools/blobtool/blob_forms.hpp): what the input holds is told by its
// first character that is not ASCII white space:
//   "{"          a beacon API blob sidecar document, {"data": [{"index": "0",
//                "blob": "0x..."}, ...]}: every entry's blob, in the order listed;
//   "0x" / "0X"  one blob as hex digits (either case, an even number), with
//                white space allowed only around it;
//   otherwise    the raw blob, byte for byte.
// Input is a Uint8Array (or ArrayBuffer, or another typed array view) of a
// file's bytes, or a string of text (hex or a sidecar document).

/** A failure of this package or of the library; `.code` is the library's error code when it has one. */
export class BlobcodecError extends Error {
  constructor(message, code = undefined) {
    super(message);
    this.name = 'BlobcodecError';
    this.code = code;
  }
}

const isSpace = (c) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
const isHex = (c) => (c >= 0x30 && c <= 0x39) || (c >= 0x61 && c <= 0x66) || (c >= 0x41 && c <= 0x46);

function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError('a blob is a Uint8Array, an ArrayBuffer or a string');
}

// "0x" and an even number of hex digits, as character codes in s[from, to).
function hexBlob(codes, from, to) {
  const at = (i) => codes(i);
  if (to - from < 2 || at(from) !== 0x30 || (at(from + 1) !== 0x78 && at(from + 1) !== 0x58)) {
    throw new BlobcodecError('invalid hex blob: no 0x prefix');
  }
  for (let i = from + 2; i < to; i++) {
    if (!isHex(at(i))) throw new BlobcodecError(`invalid hex blob: not a hex digit at offset ${i - from}`);
  }
  const digits = to - from - 2;
  if (digits % 2 !== 0) throw new BlobcodecError(`invalid hex blob: an odd number of hex digits (${digits})`);
  const out = new Uint8Array(digits / 2);
  const nibble = (c) => (c <= 0x39 ? c - 0x30 : (c | 0x20) - 0x57);
  for (let i = 0; i < out.length; i++) {
    out[i] = (nibble(at(from + 2 + 2 * i)) << 4) | nibble(at(from + 3 + 2 * i));
  }
  return out;
}

function sidecar(text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    throw new BlobcodecError(`not a blob sidecar: ${e.message}`);
  }
  const data = doc !== null && typeof doc === 'object' && !Array.isArray(doc) ? doc.data : undefined;
  if (!Array.isArray(data)) throw new BlobcodecError('not a blob sidecar: no "data" list');
  if (data.length === 0) throw new BlobcodecError('not a blob sidecar: its "data" list is empty');
  return data.map((entry, i) => {
    const hex = entry !== null && typeof entry === 'object' ? entry.blob : undefined;
    if (typeof hex !== 'string') throw new BlobcodecError(`not a blob sidecar: entry ${i} has no "blob" string`);
    try {
      return hexBlob((k) => hex.charCodeAt(k), 0, hex.length);
    } catch (e) {
      throw new BlobcodecError(`not a blob sidecar: entry ${i}: ${e.message}`);
    }
  });
}

/**
 * The blobs an input holds (see above), each a Uint8Array; raw input comes
 * back as a view of the same bytes. Throws BlobcodecError for malformed hex
 * or a malformed sidecar document.
 */
export function readBlobs(input) {
  if (typeof input === 'string') {
    let from = 0;
    let to = input.length;
    while (from < to && isSpace(input.charCodeAt(from))) from++;
    while (to > from && isSpace(input.charCodeAt(to - 1))) to--;
    if (input.charCodeAt(from) === 0x7b) return sidecar(input.slice(from, to));
    return [hexBlob((k) => input.charCodeAt(k), from, to)];
  }
  const bytes = asBytes(input);
  let from = 0;
  let to = bytes.length;
  while (from < to && isSpace(bytes[from])) from++;
  while (to > from && isSpace(bytes[to - 1])) to--;
  if (bytes[from] === 0x7b) return sidecar(new TextDecoder().decode(bytes.subarray(from, to)));
  if (to - from >= 2 && bytes[from] === 0x30 && (bytes[from + 1] === 0x78 || bytes[from + 1] === 0x58)) {
    return [hexBlob((k) => bytes[k], from, to)];
  }
  return [bytes];
}
