/* SPDX-License-Identifier: Apache-2.0 */
/*
 * expander: the blob decompressor's C interface.
 *
 * The library reads data blobs back into blocks: given the dictionaries that
 * blobs may refer to, it turns a blob into one RLP list whose items are byte
 * strings, each holding one standard RLP-encoded block; each transaction's
 * sender is carried in its signature value R (S is 1, V is 0). Both blob
 * versions are read: v1, and the legacy v0. It has two interfaces, both
 * declared here:
 *
 *   - the context interface (expander_new, expander_decompress, ...): every
 *     expander_ctx has its own dictionaries, so several threads may read
 *     blobs at once, and this library may be linked together with
 *     libsqueezer;
 *   - the process-wide interface (Init, LoadDictionaries, Decompress, Error):
 *     one dictionary store per process behind one lock, for hosts that load
 *     the library with dlopen and look the functions up by name.
 *
 * Using both libraries in one program: libexpander and libsqueezer both
 * export functions named Init and Error, with different prototypes. A host
 * that includes both headers defines BLOBCODEC_NO_LEGACY_API before including
 * them; that hides the process-wide declarations of both headers and leaves
 * the prefixed ones, which share no name. Link with -lsqueezer -lexpander (or
 * pkg-config --libs squeezer expander). A host that includes only this header
 * sees every function.
 *
 * Threads (context interface): one context is used by one thread at a time;
 * different contexts run in parallel with no shared lock (the process-wide
 * read-only tables such as the MiMC constants stay shared). The functions that take no context (expander_version,
 * expander_string_free) may be called from any thread.
 *
 * Ownership: the host owns every buffer it passes; the library reads input
 * during the call only and copies results into host buffers.
 *
 * Errors (context interface): a function that fails returns -1 (or NULL) and
 * records a text that expander_last_error(ctx) returns, and its class, a
 * blobcodec_error_code (blobcodec_errors.h) that expander_last_error_code(ctx)
 * returns: a host tells an unknown dictionary
 * (BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND) from a damaged blob
 * (BLOBCODEC_ERROR_CORRUPT_BLOB) without reading the text.
 *
 * What a decompressed block carries. Each block is rebuilt from what the blob
 * keeps (per block the timestamp and the block hash, per transaction the
 * sender and the signing payload); it is not the original block:
 *   - header: the parent-hash field holds the block's own hash (the hash of
 *     the original header) and the time field its timestamp (the low 32 bits
 *     in v1 blobs). Every other field is zero or empty: the original parent
 *     hash, coinbase, state root, logs bloom, difficulty, number, gas limit,
 *     gas used, extra data, mix digest, nonce; there is no base fee,
 *     withdrawals root or later field (15 header items). The uncle hash is
 *     that of the empty list, the receipts root the empty-trie root. The
 *     transactions root is not computed: 32 zero bytes (the empty-trie root
 *     for a block without transactions). A block of a v0 blob (the legacy
 *     format, which stores no block hash) has a zero parent-hash field.
 *   - body: no uncles, no withdrawals. Blob (type 3) transactions are absent
 *     when the compressing side dropped them; the compressor cannot carry them.
 *   - transactions: every field of the signing payload (type, chain id of
 *     typed transactions, nonce, gas price or fees, gas limit, recipient,
 *     value, data, access list) as it was; the signature is not kept. R holds
 *     the sender (its 20 bytes read as a big-endian number), S is 1 and V is 0,
 *     so a legacy transaction's chain id (which EIP-155 keeps in V) is not in
 *     the record. The original transaction hashes cannot be recomputed; read
 *     each sender from R.
 *
 * Dictionaries: a dictionary longer than 4194304 bytes, the most the
 * compressor accepts, is refused before it is read whole or checksummed
 * ("dictionary <path> is larger than 4194304 bytes, the most a compressor
 * accepts").
 *
 * What a successful read does not prove: a v1 blob carries no checksum of its
 * content. Its header names the dictionary and the batch sizes, and every
 * block payload carries the block's hash, but the rebuilt block is not the
 * original header (the payload holds only the timestamp, the hash and the
 * transactions), so that hash cannot be checked against it. A flipped bit in
 * the compressed body therefore often decodes, without error, to different
 * blocks; v0 blobs are no better. What protects the bytes is outside the
 * blob: the EIP-4844 versioned hash of the blob (the KZG commitment a chain
 * records for it), and the blob hashes that blobtool's manifest records.
 * Check a blob against one of those before trusting what it decodes to.
 */
#ifndef EXPANDER_H
#define EXPANDER_H

#include <stddef.h>
#include <stdint.h>

#include "blobcodec_api.h"
#include "blobcodec_errors.h"
#include "blobcodec_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EXPANDER_VERSION_MAJOR BLOBCODEC_VERSION_MAJOR
#define EXPANDER_VERSION_MINOR BLOBCODEC_VERSION_MINOR
#define EXPANDER_VERSION_PATCH BLOBCODEC_VERSION_PATCH

/* ---- Context interface ------------------------------------------------- */

/* A dictionary store and the last error. Opaque; made by expander_new,
 * released by expander_free. */
typedef struct expander_ctx expander_ctx;

/* The library's version, "MAJOR.MINOR.PATCH".
 * Returns: a static NUL-terminated text; never NULL. Threads: any. */
BLOBCODEC_API const char* expander_version(void);

/* Creates a context with no dictionaries.
 * Returns: the context, or NULL when memory runs out.
 * Ownership: the caller releases it with expander_free. Threads: any. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT expander_ctx* expander_new(void);

/* Releases a context and its dictionaries. NULL is accepted (no-op). */
BLOBCODEC_API void expander_free(expander_ctx* ctx);

/* Releases a text the library allocated for the host (expander_inspect's
 * document). NULL is accepted. Threads: any. */
BLOBCODEC_API void expander_string_free(char* s);

/* Loads dictionary files. Each is filed under its version-0 and version-1
 * checksums, and when it lacks one of the bytes FE FF also in the augmented
 * form a compressor records.
 * Args:  paths: NUL-terminated, colon-separated list of paths (not NULL); an
 *        empty entry ("", "a:", "a::b") names no file and fails.
 * Returns: the number of entries (not of distinct dictionaries), or -1 on
 *        failure (an unreadable file, a path that names no regular file (a
 *        FIFO, a device: refused without blocking), a file over 4194304
 *        bytes, or different bytes under a checksum already filed), each
 *        failure told once; dictionaries filed before the failure stay. */
BLOBCODEC_API int expander_load_dictionaries(expander_ctx* ctx, const char* paths);

/* Files a dictionary the host holds in memory, exactly as a loaded file.
 * Args:  dict, len: the dictionary bytes (copied; NULL only with len 0).
 * Returns: 0, or -1 on failure (as for expander_load_dictionaries). */
BLOBCODEC_API int expander_add_dictionary(expander_ctx* ctx, const uint8_t* dict, size_t len);

/* Decompresses one blob (v1 or v0) into the RLP list of its blocks.
 * Args:  blob, len: the blob (read during the call only; NULL only with len 0).
 *        out, cap:  the host's buffer and its size (out may be NULL when cap is 0).
 * Returns: -1 on error (corrupt blob, unknown dictionary: the text names the
 *        checksum the blob needs, NULL context or pointer); otherwise the
 *        size of the result, which is written to out only when it is <= cap.
 *        A host whose buffer was too small calls again with a buffer of the
 *        returned size (snprintf style); the context keeps the result of the
 *        last call that did not fit, so that retry with the same blob does
 *        not decompress again. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t expander_decompress(expander_ctx* ctx, const uint8_t* blob,
                                                                       size_t len, uint8_t* out, size_t cap);

/* What a blob holds, as one line of JSON (the document blobtool inspect
 * --json prints): {"version", "dictChecksum" (64 hex digits), "packedSize",
 * "headerSize", "streamSize", "contentSize", "streamForm" (v1: "compressed"
 * or "raw"), "batches": [{"size"} or, v0, {"size", "blocks"}], "blocks":
 * [{"payloadSize", "transactions" (count), "timestamp", "hash", "txs":
 * [{"type", "sender", "to" (null: contract creation), "nonce", "value"
 * (decimal string), "gasLimit", "dataLength"}]}]}. Addresses and hashes are
 * "0x" and lower-case hex. A block that does not decode is listed as
 * {"payloadSize", "error"} and the others still are.
 * Args:  blob, len: the blob (read during the call only; NULL only with len 0).
 * Returns: a NUL-terminated text the caller releases with
 *        expander_string_free, or NULL on error: the blob's header, its
 *        dictionary, stream or batch table fail as expander_decompress
 *        fails, with the same text. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT char* expander_inspect(expander_ctx* ctx, const uint8_t* blob, size_t len);

/* The text of the most recent failed call on ctx, or NULL when none has
 * failed (successful calls leave it). For a NULL context: a static text.
 * Ownership: owned by the context; valid until the next call on ctx. */
BLOBCODEC_API const char* expander_last_error(const expander_ctx* ctx);

/* The class of the outcome of the most recent call on ctx (other than
 * expander_last_error and this function): 0 (BLOBCODEC_OK) when it
 * succeeded (an expander_decompress whose result did not fit the buffer
 * succeeded), otherwise the blobcodec_error_code of its failure, whose text
 * expander_last_error(ctx) returns. For a NULL context:
 * BLOBCODEC_ERROR_INVALID_ARGUMENT. Threads: as every call on ctx. */
BLOBCODEC_API int expander_last_error_code(const expander_ctx* ctx);

/* Joins a unit of EIP-4844 blobs (squeezer_split_unit's k blobs, in order)
 * back into the blob they carry: their bytes without the trailing zero
 * words, which expander_decompress and expander_inspect read. Every 32-byte
 * word is checked to be below the BLS12-381 scalar field modulus. Needs no
 * context.
 * Args:  blobs, len: the unit's blobs back to back, 1 to 6 times 131072
 *        bytes (read during the call only);
 *        out, cap: the host's buffer and its size (out may be NULL when cap
 *        is 0; a buffer of len bytes always suffices);
 *        err: NULL, or where a text on failure goes (NULL on success), which
 *        the host releases with expander_string_free;
 *        code: NULL, or where the outcome's blobcodec_error_code goes (0 on
 *        success).
 * Returns: the size of the blob, written to out only when it is <= cap; or
 *        -1 when len is not 1 to 6 blobs, or a word is not below the modulus. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t expander_join_unit(const uint8_t* blobs, size_t len, uint8_t* out,
                                                                      size_t cap, char** err, int* code);

#ifndef BLOBCODEC_NO_LEGACY_API

/* ---- Process-wide interface -------------------------------------------- */
/*
 * A host calls Init, names the dictionaries that blobs may refer to with
 * LoadDictionaries, then hands blobs one at a time to Decompress.
 *
 * Every function runs under one lock. The string returned by Error is a fresh
 * malloc'd copy: release it with free(). The last error is only ever replaced
 * by a newer one; successful calls leave it.
 *
 * Cheap caller mistakes fail with -1 and a last error saying so: a NULL
 * pointer, a negative length, LoadDictionaries before Init ("LoadDictionaries
 * called before Init"). Decompress before Init finds no dictionaries at all:
 * a blob whose header reads fails at its dictionary lookup with
 * "unrecognized blob version".
 */

/* Creates a new, empty dictionary store; dictionaries loaded before are forgotten. */
BLOBCODEC_API void Init(void);

/* Loads the dictionaries named by a colon-separated list of paths (NULL reads
 * as ""; an empty entry names no file and fails). Returns the number of path
 * entries, or -1 on failure (dictionaries loaded before the failure stay). */
BLOBCODEC_API int LoadDictionaries(char* dictPaths);

/* Decompresses the blobLength bytes at blob and writes the RLP list of blocks
 * to out. Returns the number of bytes written, or -1 on failure; out is only
 * written on success. A result longer than outMaxLength fails with
 * "decoded blob does not fit in output buffer". */
BLOBCODEC_API int Decompress(char* blob, int blobLength, char* out, int outMaxLength);

/* A new NUL-terminated copy of the last error text, or NULL when none was
 * recorded. The caller releases it with free(). */
BLOBCODEC_API char* Error(void);

#endif /* BLOBCODEC_NO_LEGACY_API */

#ifdef __cplusplus
}
#endif

#endif /* EXPANDER_H */
