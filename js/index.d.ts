// SPDX-License-Identifier: Apache-2.0
import { BlobcodecError, BlobInput, readBlobs } from './blob-input.js';

export { BlobcodecError, BlobInput, readBlobs };

export interface InspectTransaction {
  type: number;
  /** "0x" and 40 lower-case hex digits. */
  sender: string;
  /** null for a contract creation. */
  to: string | null;
  nonce: number;
  /** Wei, as a decimal string. */
  value: string;
  gasLimit: number;
  dataLength: number;
}

export interface InspectBlock {
  payloadSize: number;
  transactions?: number;
  timestamp?: number;
  /** "0x" and 64 hex digits (zero for v0 blobs). */
  hash?: string;
  txs?: InspectTransaction[];
  /** Set instead of the fields above when the block does not decode. */
  error?: string;
}

/** The library's inspect document: what `blobtool inspect --json` prints. */
export interface InspectDocument {
  version: 0 | 1;
  dictChecksum: string;
  packedSize: number;
  headerSize: number;
  streamSize: number;
  contentSize: number;
  streamForm?: 'compressed' | 'raw';
  batches: { size: number; blocks?: number }[];
  blocks: InspectBlock[];
}

export interface CreateOptions {
  /** The bytes of dist/expander.wasm, for hosts that load it themselves. */
  wasmBinary?: Uint8Array | ArrayBuffer;
  /** Dictionaries to add, as bytes. */
  dictionaries?: (Uint8Array | ArrayBuffer)[];
  /** false: leave out the packaged default dictionary. */
  defaultDictionary?: boolean;
}

export class Expander {
  private constructor();
  static create(options?: CreateOptions): Promise<Expander>;
  readonly version: string;
  addDictionary(bytes: Uint8Array | ArrayBuffer): void;
  /** The blocks of the blob(s), each one RLP-encoded block with its transactions' senders in R. */
  decompress(blob: BlobInput): Uint8Array[];
  /** The inspect document; an array of them for a sidecar document of several blobs. */
  inspect(blob: BlobInput): InspectDocument | InspectDocument[];
  close(): void;
}
