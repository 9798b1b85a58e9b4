// SPDX-License-Identifier: Apache-2.0
// blobcodec for JavaScript: libexpander, the blob decompressor, compiled to
// WebAssembly from the same C++ as the native library, behind a small class.
//
//   const ex = await Expander.create();      // the default dictionary is loaded
//   const blocks = ex.decompress(blob);      // Uint8Array[]: one RLP block each
//   const doc = ex.inspect(blob);            // what the blob holds, as an object
//
// Blobs may be given as raw bytes, as hex ("0x..."), or as a beacon API blob
// sidecar document (see blob-input.js). Every call runs the library's C
// functions (expander_decompress, expander_inspect, ...); nothing here decodes
// the format itself. The module prints nothing: its output hooks are empty.
import createExpanderModule from './dist/expander.mjs';
import { BlobcodecError, readBlobs } from './blob-input.js';

export { BlobcodecError, readBlobs };

const isNode = typeof process !== 'undefined' && process.versions != null && process.versions.node != null;

// The bytes of a file shipped beside this module.
async function packaged(name) {
  const url = new URL(name, import.meta.url);
  if (isNode) {
    const { readFile } = await import('node:fs/promises');
    const { fileURLToPath } = await import('node:url');
    return new Uint8Array(await readFile(fileURLToPath(url)));
  }
  const res = await fetch(url);
  if (!res.ok) throw new BlobcodecError(`cannot load ${url}: HTTP ${res.status}`);
  return new Uint8Array(await res.arrayBuffer());
}

function bytesOf(input, what) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError(`${what} must be a Uint8Array or an ArrayBuffer`);
}

// The items of the RLP list the library returns: each a byte string holding
// one block's RLP encoding, as views into one copy of the list.
function listItems(rlp) {
  const header = (at) => {
    const b = rlp[at];
    if (b < 0x80) return [at, 1];
    if (b < 0xb8) return [at + 1, b - 0x80];
    if (b < 0xc0) return lengthOf(at, b - 0xb7);
    if (b < 0xf8) return [at + 1, b - 0xc0];
    return lengthOf(at, b - 0xf7);
  };
  const lengthOf = (at, n) => {
    let len = 0;
    for (let i = 1; i <= n; i++) len = len * 256 + rlp[at + i];
    return [at + 1 + n, len];
  };
  const [start, len] = header(0);
  const out = [];
  for (let at = start; at < start + len; ) {
    const [body, n] = header(at);
    out.push(rlp.subarray(body, body + n));
    at = body + n;
  }
  return out;
}

export class Expander {
  #m;
  #ctx;
  #out = 0;
  #outCap = 0;

  constructor(module, ctx) {
    this.#m = module;
    this.#ctx = ctx;
  }

  /**
   * A new Expander. Options: `wasmBinary` (the bytes of expander.wasm, for
   * hosts that load it themselves), `dictionaries` (an array of dictionary
   * bytes to add), `defaultDictionary` (false: do not load the packaged
   * dictionary, samples/dict.bin of the project).
   */
  static async create(options = {}) {
    const [wasmBinary, dict] = await Promise.all([
      options.wasmBinary != null ? bytesOf(options.wasmBinary, 'wasmBinary') : packaged('./dist/expander.wasm'),
      options.defaultDictionary === false ? null : packaged('./dist/dict.bin'),
    ]);
    const m = await createExpanderModule({ wasmBinary, print() {}, printErr() {} });
    const ctx = m._expander_new();
    if (ctx === 0) throw new BlobcodecError('expander_new failed: out of memory', 9);
    const ex = new Expander(m, ctx);
    if (dict !== null) ex.addDictionary(dict);
    for (const d of options.dictionaries ?? []) ex.addDictionary(d);
    return ex;
  }

  /** The version of the library, "MAJOR.MINOR.PATCH". */
  get version() {
    return this.#m.UTF8ToString(this.#m._expander_version());
  }

  /** Files a dictionary given as bytes, as the library files a dictionary file. */
  addDictionary(bytes) {
    const d = bytesOf(bytes, 'a dictionary');
    this.#call((ptr) => this.#m._expander_add_dictionary(this.#live(), ptr, d.length), d, (r) => r < 0);
  }

  /**
   * The blocks of a blob, each one RLP-encoded block (Uint8Array) whose
   * transactions carry their sender in R. A sidecar document's blobs are
   * read one after another and their blocks returned together.
   */
  decompress(blob) {
    const out = [];
    for (const b of readBlobs(blob)) out.push(...this.#decompressOne(b));
    return out;
  }

  /**
   * What a blob holds: the library's inspect document (the JSON that
   * `blobtool inspect --json` prints), parsed. For a sidecar document of
   * several blobs: an array of documents.
   */
  inspect(blob) {
    const docs = readBlobs(blob).map((b) => this.#inspectOne(b));
    return docs.length === 1 ? docs[0] : docs;
  }

  /** Releases the library context; later calls throw. */
  close() {
    if (this.#ctx !== 0) {
      this.#m._expander_free(this.#ctx);
      if (this.#out !== 0) this.#m._free(this.#out);
      this.#ctx = 0;
      this.#out = 0;
    }
  }

  #live() {
    if (this.#ctx === 0) throw new BlobcodecError('the Expander is closed');
    return this.#ctx;
  }

  #error(fallback) {
    const p = this.#m._expander_last_error(this.#ctx);
    const code = this.#m._expander_last_error_code(this.#ctx);
    return new BlobcodecError(p !== 0 ? this.#m.UTF8ToString(p) : fallback, code === 0 ? undefined : code);
  }

  // Copies input into the module's memory for the length of fn(ptr); throws
  // the library's error when failed(result).
  #call(fn, input, failed) {
    this.#live();
    const ptr = this.#m._malloc(Math.max(1, input.length));
    if (ptr === 0) throw new BlobcodecError('out of memory', 9);
    try {
      this.#m.HEAPU8.set(input, ptr);
      const r = fn(ptr);
      if (failed(r)) throw this.#error('the call failed');
      return r;
    } finally {
      this.#m._free(ptr);
    }
  }

  #decompressOne(blob) {
    return this.#call(
      (ptr) => {
        const want = Math.max(1 << 16, 8 * blob.length);
        for (let attempt = 0; attempt < 2; attempt++) {
          if (this.#outCap < want) this.#grow(want);
          const n = Number(this.#m._expander_decompress(this.#live(), ptr, blob.length, this.#out, this.#outCap));
          if (n < 0) throw this.#error('decompress failed');
          if (n <= this.#outCap) return listItems(this.#m.HEAPU8.slice(this.#out, this.#out + n));
          this.#grow(n);
        }
        throw new BlobcodecError('decompress: the result grew past the size it reported');
      },
      blob,
      () => false,
    );
  }

  #grow(cap) {
    if (this.#out !== 0) this.#m._free(this.#out);
    this.#out = this.#m._malloc(cap);
    this.#outCap = this.#out === 0 ? 0 : cap;
    if (this.#out === 0) throw new BlobcodecError('out of memory', 9);
  }

  #inspectOne(blob) {
    const text = this.#call(
      (ptr) => {
        const p = this.#m._expander_inspect(this.#live(), ptr, blob.length);
        if (p === 0) throw this.#error('inspect failed');
        try {
          return this.#m.UTF8ToString(p);
        } finally {
          this.#m._expander_string_free(p);
        }
      },
      blob,
      () => false,
    );
    return JSON.parse(text);
  }
}
