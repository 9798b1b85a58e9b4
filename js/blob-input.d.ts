// SPDX-License-Identifier: Apache-2.0
/** A failure of the library or of this package. */
export class BlobcodecError extends Error {
  constructor(message: string, code?: number);
  readonly name: 'BlobcodecError';
  /** The library's error code (blobcodec_errors.h), when the library reported the failure. */
  readonly code: number | undefined;
}

/** Raw blob bytes, or a file's bytes or text holding hex ("0x...") or a blob sidecar document. */
export type BlobInput = Uint8Array | ArrayBuffer | ArrayBufferView | string;

/** The blobs an input holds: one for raw bytes or hex, every entry of a sidecar document. */
export function readBlobs(input: BlobInput): Uint8Array[];
