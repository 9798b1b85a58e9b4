/*
 * squeezer: the blob compressor's C interface.
 *
 * A host calls Init once with a byte limit and a dictionary file, then feeds
 * RLP-encoded Ethereum blocks one at a time with Write. Write answers 1 while
 * the block still fits in the blob being filled; 0 means the blob is full (no
 * new error) or the call failed (Error() shows a new text). The host then reads
 * the blob with Len and Bytes and starts the next one with Reset.
 *
 * State is process-wide: one blob is filled at a time, and every function
 * except the three estimates runs under one lock, so calls from several
 * threads are serialised. The estimates may run concurrently with each other
 * and with the other calls (but not with an Init that replaces the maker).
 *
 * Ownership: the host owns every buffer it passes. Write and CanWrite read the
 * block in place during the call; the estimates copy their input first. The
 * string returned by Error is a fresh malloc'd copy: release it with free().
 *
 * Cheap caller mistakes are reported, not crashed on: a call before a
 * successful Init, a NULL pointer or a negative length makes the call fail
 * (0 or -1) with a last error saying so.
 */
#ifndef SQUEEZER_H
#define SQUEEZER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the blob maker: reads the dictionary at dictPath (NULL reads as ""),
 * records its checksum and prepares the compressor. dataLimit is the largest
 * packed blob, in bytes. Returns true on success (and clears the last error);
 * on failure there is no maker and Error() returns the reason. A later Init
 * replaces the maker and drops the blob being filled. */
bool Init(int64_t dataLimit, char* dictPath);

/* Starts a new, empty blob with the same dictionary and limit; clears the last error. */
void Reset(void);

/* Adds one RLP-encoded block (inputLength bytes at input). Returns true when the
 * block was added; false when the blob is full (the last error is unchanged) or
 * on error (the last error is replaced). A block refused as full leaves the blob
 * exactly as it was. */
bool Write(char* input, int inputLength);

/* Same question as Write, but the block is never kept: the blob is left as it was. */
bool CanWrite(char* input, int inputLength);

/* A new NUL-terminated copy of the last error text, or NULL when none is
 * recorded. The caller releases it with free(). */
char* Error(void);

/* Closes the current batch of blocks; the next block starts a new batch. */
void StartNewBatch(void);

/* Size in bytes of the current packed blob (0 when there is none). */
int64_t Len(void);

/* Checks that the current blob reads back to exactly what was written, then
 * copies it (Len() bytes) to dataOut, which must hold Len() bytes. When the
 * check fails nothing is written and Error() returns the reason. */
void Bytes(char* dataOut);

/* Estimated packed size in bytes of one RLP-encoded block compressed on its own
 * against the dictionary (a worst case: no references into earlier blocks), or
 * -1 on error. Errors of the estimates accumulate in the last error, one line
 * each, until Reset or Init. */
int WorstCompressedBlockSize(char* input, int inputLength);

/* Estimated compressed size in bytes (stream header included, not packed) of
 * one RLP-encoded transaction, or -1 on error. */
int WorstCompressedTxSize(char* input, int inputLength);

/* Estimated packed size in bytes of arbitrary data compressed on its own, or -1 on error. */
int RawCompressedSize(char* input, int inputLength);

#ifdef __cplusplus
}
#endif

#endif /* SQUEEZER_H */
