/* SPDX-License-Identifier: Apache-2.0 */
/*
 * squeezer: the blob compressor's C interface.
 *
 * The library fills data blobs with RLP-encoded Ethereum blocks: each block is
 * re-encoded compactly, LZSS-compressed against a preset dictionary and
 * packed into 32-byte field-element words, under a byte limit the host sets.
 * It has two interfaces, both declared here:
 *
 *   - the context interface (squeezer_new, squeezer_write, ...): every
 *     squeezer_ctx is one independent blob maker, so a host may fill several
 *     blobs at once (two chains, two limits) and link this library together
 *     with libexpander;
 *   - the process-wide interface (Init, Write, ...): one blob maker per
 *     process behind one lock, for hosts that load the library with dlopen
 *     and look the functions up by name.
 *
 * Using both libraries in one program: libsqueezer and libexpander both
 * export functions named Init and Error, with different prototypes. A host
 * that includes both headers defines BLOBCODEC_NO_LEGACY_API before including
 * them; that hides the process-wide declarations of both headers and leaves
 * the prefixed ones, which share no name. Link with -lsqueezer -lexpander (or
 * pkg-config --libs squeezer expander). A host that includes only this header
 * sees every function.
 *
 * Threads (context interface): one context is used by one thread at a time;
 * different contexts run in parallel with no shared lock (the process-wide
 * read-only tables such as the secp256k1 context and the MiMC constants stay
 * shared). The functions that take no context (squeezer_version,
 * squeezer_string_free) may be called from any thread.
 *
 * Ownership: the host owns every buffer it passes; the library reads input
 * during the call only and copies results into host buffers. Texts the
 * library allocates for the host (the err argument of squeezer_new) are
 * released with squeezer_string_free (or free).
 *
 * Errors (context interface): a function that fails returns -1 (or NULL) and
 * records a text that squeezer_last_error(ctx) returns, and its class, a
 * blobcodec_error_code (blobcodec_errors.h) that squeezer_last_error_code(ctx)
 * returns. A full blob is not an error: squeezer_write returns 0 for it, so a
 * host never compares texts. A block that no blob of the context's limit can
 * hold is one (BLOBCODEC_ERROR_BLOCK_TOO_LARGE): -1, never 0 forever. No
 * exception leaves a function: out of memory, or any failure the library did
 * not foresee, is -1 (or NULL) with "squeezer: out of memory"
 * (BLOBCODEC_ERROR_OUT_OF_MEMORY) or "squeezer: internal error: ..."
 * (BLOBCODEC_ERROR_INTERNAL).
 *
 * Output: a context never prints. Its one warning (a block whose payload is
 * larger than the limit) goes to the sink the host sets with
 * squeezer_set_warning_sink, and nowhere by default. The process-wide
 * interface writes that warning to stderr.
 */
#ifndef SQUEEZER_H
#define SQUEEZER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "blobcodec_api.h"
#include "blobcodec_errors.h"
#include "blobcodec_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SQUEEZER_VERSION_MAJOR BLOBCODEC_VERSION_MAJOR
#define SQUEEZER_VERSION_MINOR BLOBCODEC_VERSION_MINOR
#define SQUEEZER_VERSION_PATCH BLOBCODEC_VERSION_PATCH

/* The smallest data limit squeezer_new and Init accept: the packed size of
 * the smallest blob that can hold a block (one batch, one block whose payload
 * the dictionary holds). A block that the dictionary does not hold needs more
 * (an empty block 96 bytes); squeezer_write tells when one fits no blob. */
#define SQUEEZER_MIN_DATA_LIMIT 64

/* ---- Context interface ------------------------------------------------- */

/* One blob maker: its dictionary, byte limit, the blob being filled and the
 * last error. Opaque; made by squeezer_new, released by squeezer_free. */
typedef struct squeezer_ctx squeezer_ctx;

/* The library's version, "MAJOR.MINOR.PATCH" (equal to the SQUEEZER_VERSION_*
 * macros the host was compiled with when header and library match).
 * Returns: a static NUL-terminated text; never NULL.
 * Threads: any. */
BLOBCODEC_API const char* squeezer_version(void);

/* Creates a blob maker over a dictionary file.
 * Args:  data_limit: the largest packed blob, in bytes; at least
 *                    SQUEEZER_MIN_DATA_LIMIT (64).
 *        dict_path:  NUL-terminated path of the dictionary file (not NULL).
 *        err:        NULL, or where to store the reason of a failure.
 * Returns: a new context with an empty blob, or NULL on failure (a limit
 *        below 64, unreadable dictionary, a path that names no regular file
 *        (a FIFO, a device: refused without blocking), a dictionary over
 *        4194304 bytes, which is refused before it is read whole, NULL path,
 *        out of memory). When err is not NULL, *err
 *        is set to NULL on success and to a malloc'd text on failure, which
 *        the caller releases with squeezer_string_free.
 * Ownership: the caller releases the context with squeezer_free.
 * Threads: any; contexts are independent. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT squeezer_ctx* squeezer_new(int64_t data_limit, const char* dict_path,
                                                                      char** err);

/* Same as squeezer_new over dictionary bytes the host already holds.
 * Args:  dict, dict_len: the dictionary (copied; dict may be NULL only when
 *        dict_len is 0). Other arguments and result as for squeezer_new. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT squeezer_ctx* squeezer_new_from_dictionary(int64_t data_limit,
                                                                                      const uint8_t* dict,
                                                                                      size_t dict_len, char** err);

/* squeezer_new and squeezer_new_from_dictionary, telling also the class of a
 * failure. Args: code: NULL, or where to store 0 on success and the
 * blobcodec_error_code of the failure otherwise (BLOBCODEC_ERROR_DICTIONARY
 * for a dictionary file that is missing or too large, ...). Other arguments
 * and result as for squeezer_new. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT squeezer_ctx* squeezer_new_with_code(int64_t data_limit,
                                                                                const char* dict_path, char** err,
                                                                                int* code);
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT squeezer_ctx* squeezer_new_from_dictionary_with_code(int64_t data_limit,
                                                                                                const uint8_t* dict,
                                                                                                size_t dict_len,
                                                                                                char** err, int* code);

/* Releases a context and everything it holds. NULL is accepted (no-op). */
BLOBCODEC_API void squeezer_free(squeezer_ctx* ctx);

/* Releases a text the library allocated for the host (squeezer_new's *err).
 * NULL is accepted. Threads: any. */
BLOBCODEC_API void squeezer_string_free(char* s);

/* Adds one RLP-encoded block to the blob being filled.
 * Args:  block, len: the standard RLP encoding of one block (read during the
 *        call only; block may be NULL only when len is 0).
 * Returns: 1 the block was added;
 *          0 the blob is full: the block does not fit and nothing changed
 *            (read the blob with squeezer_len/squeezer_bytes, then
 *            squeezer_reset and write the block again);
 *         -1 error (bad block, NULL context or pointer, or a block that
 *            does not fit even an empty blob: "block does not fit an empty
 *            blob: it needs N bytes packed, the limit is M", or "...: its
 *            content takes N bytes, more than the 780000 a blob holds"); the
 *            blob is unchanged and squeezer_last_error(ctx) tells why.
 *            A block that a blob holding others refuses answers 0; written
 *            again after squeezer_reset it is added, or refused with -1. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int squeezer_write(squeezer_ctx* ctx, const uint8_t* block, size_t len);

/* Asks whether the block would fit, as squeezer_write would answer, but never
 * keeps it: the blob is left exactly as it was.
 * Returns: 1 would fit, 0 would not, -1 error (as for squeezer_write). */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int squeezer_can_write(squeezer_ctx* ctx, const uint8_t* block, size_t len);

/* Receives the context's warning text (NUL-terminated, valid during the call
 * only), with the user pointer given to squeezer_set_warning_sink. Called on
 * the thread of the squeezer_write or squeezer_can_write that warns. */
typedef void (*squeezer_warning_fn)(void* user, const char* text);

/* Sends the context's warnings to fn (NULL: nowhere, the default). The one
 * warning: "block size is larger than the blob Limit. ..." when a block's
 * payload is larger than the limit (the block may still fit, compressed).
 * Returns: 0, or -1 for a NULL context. */
BLOBCODEC_API int squeezer_set_warning_sink(squeezer_ctx* ctx, squeezer_warning_fn fn, void* user);

/* Drops the blob (type 3) transactions, which no blob can carry, from one
 * RLP-encoded block, as blobtool's --drop-blob-txs does: the block is
 * re-encoded without them (its header, and so its hash, unchanged); a block
 * without any comes back as it is.
 * Args:  block, len: the block (read during the call only).
 *        out, cap:   the host's buffer (out may be NULL when cap is 0).
 *        dropped:    NULL, or where to store the number of transactions dropped.
 * Returns: the size of the new block in bytes, written to out only when it is
 *        at most cap (call with cap 0 to learn the size); -1 for a block that
 *        does not decode (squeezer_last_error tells why) or a NULL context. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t squeezer_drop_blob_txs(squeezer_ctx* ctx, const uint8_t* block,
                                                                          size_t len, uint8_t* out, size_t cap,
                                                                          size_t* dropped);

/* Starts a new, empty blob with the same dictionary and limit, and clears the
 * last error. Returns: 0, or -1 for a NULL context. */
BLOBCODEC_API int squeezer_reset(squeezer_ctx* ctx);

/* Recovers the senders of each later block's transactions on n threads in
 * all, the calling one included (the others are started here and kept until
 * squeezer_free or the next call), and parses a block payload of 4 KiB or
 * more on them in ranges. The blobs and error texts are the same for every
 * n; n = 1, the default, starts no thread.
 * Args:  n: 1..64.
 * Returns: 0, or -1 for n out of range ("recovery threads must be between 1
 *        and 64, got N") or a NULL context.
 *        squeezer_worst_compressed_block_size recovers on them too, with
 *        the same answers.
 * Threads: as every call on ctx; the workers only run inside squeezer_write,
 *        squeezer_can_write and squeezer_worst_compressed_block_size. */
BLOBCODEC_API int squeezer_set_recovery_threads(squeezer_ctx* ctx, int n);

/* Closes the current batch of blocks; the next block opens a new batch.
 * Returns: 0, or -1 for a NULL context. */
BLOBCODEC_API int squeezer_start_new_batch(squeezer_ctx* ctx);

/* Returns: the size in bytes of the current packed blob (0 while it holds no
 * block), or -1 for a NULL context. */
BLOBCODEC_API int64_t squeezer_len(const squeezer_ctx* ctx);

/* Checks that the current blob reads back to exactly what was written, then
 * copies it (squeezer_len(ctx) bytes) to the start of out.
 * Args:  out, cap: the host's buffer and its size in bytes (out may be NULL
 *        when the blob is empty).
 * Returns: 0 copied (nothing to copy for an empty blob); -1 when the
 *        read-back check fails, or when cap is smaller than the blob
 *        ("output buffer too small: need N bytes, have M"), or for a NULL
 *        context or buffer. On -1, out is not written. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int squeezer_bytes(squeezer_ctx* ctx, uint8_t* out, size_t cap);

/* Size estimates, each input compressed on its own against the context's
 * dictionary (no references into earlier blocks). They leave the blob alone.
 *   squeezer_worst_compressed_block_size: packed bytes of one RLP-encoded block;
 *   squeezer_worst_compressed_tx_size:    compressed bytes (stream header
 *                                         included, not packed) of one
 *                                         RLP-encoded transaction;
 *   squeezer_raw_compressed_size:         packed bytes of arbitrary data.
 * Args:  the input and its length (read during the call only; NULL only with
 *        length 0).
 * Returns: the estimate, or -1 on error (squeezer_last_error tells why). */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t squeezer_worst_compressed_block_size(squeezer_ctx* ctx,
                                                                                        const uint8_t* block,
                                                                                        size_t len);
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t squeezer_worst_compressed_tx_size(squeezer_ctx* ctx,
                                                                                     const uint8_t* tx, size_t len);
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t squeezer_raw_compressed_size(squeezer_ctx* ctx, const uint8_t* data,
                                                                                size_t len);

/* The text of the most recent failed call on ctx, or NULL when no call has
 * failed since the context was made or last reset (successful calls leave
 * it). For a NULL context: a static text saying so.
 * Ownership: owned by the context; valid until the next call on ctx. */
BLOBCODEC_API const char* squeezer_last_error(const squeezer_ctx* ctx);

/* The class of the outcome of the most recent call on ctx (other than
 * squeezer_last_error and this function): 0 (BLOBCODEC_OK) when it succeeded
 * (squeezer_write's 0, a full blob, is a success), otherwise the
 * blobcodec_error_code of its failure, whose text squeezer_last_error(ctx)
 * returns. For a NULL context: BLOBCODEC_ERROR_INVALID_ARGUMENT.
 * Threads: as every call on ctx. */
BLOBCODEC_API int squeezer_last_error_code(const squeezer_ctx* ctx);

/* Cuts a blob (squeezer_bytes' result, made with a limit of at most
 * k * 131072) into a unit of k EIP-4844 blobs for one transaction: the blob
 * followed by zero bytes, k * 131072 bytes in all; blob i is bytes
 * [i * 131072, (i + 1) * 131072). Every 32-byte word is checked to be below
 * the BLS12-381 scalar field modulus. expander_join_unit reverses it. Needs
 * no context.
 * Args:  blob, len: the blob (read during the call only; NULL only with len 0);
 *        k: blobs in the unit, 1 to 6;
 *        out, cap: the host's buffer and its size (out may be NULL when cap is 0);
 *        err: NULL, or where a text on failure goes (NULL on success), which
 *        the host releases with squeezer_string_free;
 *        code: NULL, or where the outcome's blobcodec_error_code goes (0 on
 *        success).
 * Returns: k * 131072, written to out only when it is <= cap; or -1 when k is
 *        out of range, the blob is not whole 32-byte words, does not fit
 *        k * 131072 bytes, or holds a word not below the modulus. */
BLOBCODEC_API BLOBCODEC_WARN_UNUSED_RESULT int64_t squeezer_split_unit(const uint8_t* blob, size_t len, int k,
                                                                       uint8_t* out, size_t cap, char** err, int* code);

#ifndef BLOBCODEC_NO_LEGACY_API

/* ---- Process-wide interface -------------------------------------------- */
/*
 * One blob maker per process. A host calls Init once with a byte limit and a
 * dictionary file, then feeds blocks with Write. Write answers 1 while the
 * block still fits in the blob being filled; 0 means the blob is full (no new
 * error) or the call failed (Error() shows a new text). The host then reads
 * the blob with Len and Bytes and starts the next one with Reset.
 *
 * Every function except the three estimates runs under one lock, so calls
 * from several threads are serialised. The estimates may run concurrently
 * with each other and with every other call, Init included: an estimate
 * finishes on the maker it started with, even when an Init replaces it.
 *
 * Ownership: Write and CanWrite read the block in place during the call; the
 * estimates copy their input first. The string returned by Error is a fresh
 * malloc'd copy: release it with free().
 *
 * Cheap caller mistakes are reported, not crashed on: a call before a
 * successful Init, a NULL pointer or a negative length makes the call fail
 * (0 or -1) with a last error saying so.
 */

/* Creates the blob maker: reads the dictionary at dictPath (NULL reads as ""),
 * records its checksum and prepares the compressor. dataLimit is the largest
 * packed blob, in bytes, at least SQUEEZER_MIN_DATA_LIMIT (a smaller limit
 * fails: no blob could hold a block); a dictionary over 4194304 bytes fails
 * before it is read whole, and a path that names no regular file fails
 * without blocking. A block whose payload is larger than the limit is
 * logged as a warning on stderr. Returns true on success (and clears the last error);
 * on failure there is no maker and Error() returns the reason. A later Init
 * replaces the maker and drops the blob being filled. */
BLOBCODEC_API bool Init(int64_t dataLimit, char* dictPath);

/* Starts a new, empty blob with the same dictionary and limit; clears the last error. */
BLOBCODEC_API void Reset(void);

/* Adds one RLP-encoded block (inputLength bytes at input). Returns true when the
 * block was added; false when the blob is full (the last error is unchanged) or
 * on error (the last error is replaced). A block refused as full leaves the blob
 * exactly as it was. */
BLOBCODEC_API bool Write(char* input, int inputLength);

/* Same question as Write, but the block is never kept: the blob is left as it was. */
BLOBCODEC_API bool CanWrite(char* input, int inputLength);

/* A new NUL-terminated copy of the last error text, or NULL when none is
 * recorded. The caller releases it with free(). */
BLOBCODEC_API char* Error(void);

/* Closes the current batch of blocks; the next block starts a new batch. */
BLOBCODEC_API void StartNewBatch(void);

/* Size in bytes of the current packed blob (0 when there is none). */
BLOBCODEC_API int64_t Len(void);

/* Checks that the current blob reads back to exactly what was written, then
 * copies it (Len() bytes) to dataOut, which must hold Len() bytes. When the
 * check fails nothing is written and Error() returns the reason. */
BLOBCODEC_API void Bytes(char* dataOut);

/* Estimated packed size in bytes of one RLP-encoded block compressed on its own
 * against the dictionary (a worst case: no references into earlier blocks), or
 * -1 on error. Errors of the estimates accumulate in the last error, one line
 * each, until Reset or Init; only the newest 1,000 are kept, behind a first
 * line "(N earlier errors dropped)". */
BLOBCODEC_API int WorstCompressedBlockSize(char* input, int inputLength);

/* Estimated compressed size in bytes (stream header included, not packed) of
 * one RLP-encoded transaction, or -1 on error. */
BLOBCODEC_API int WorstCompressedTxSize(char* input, int inputLength);

/* Estimated packed size in bytes of arbitrary data compressed on its own, or -1 on error. */
BLOBCODEC_API int RawCompressedSize(char* input, int inputLength);

#endif /* BLOBCODEC_NO_LEGACY_API */

#ifdef __cplusplus
}
#endif

#endif /* SQUEEZER_H */
