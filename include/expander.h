/*
 * expander: the blob decompressor's C interface.
 *
 * A host calls Init, names the dictionaries that blobs may refer to with
 * LoadDictionaries, then hands blobs one at a time to Decompress, which writes
 * the blob's blocks as one RLP list whose items are byte strings, each holding
 * one standard RLP-encoded block; each transaction's sender is carried in its
 * signature value R (S is 1, V is 0). Both blob versions are read: v1, and the
 * legacy v0.
 *
 * State is process-wide and every function runs under one lock. The string
 * returned by Error is a fresh malloc'd copy: release it with free(). The last
 * error is only ever replaced by a newer one; successful calls leave it.
 *
 * Cheap caller mistakes (a call before Init, a NULL pointer, a negative length)
 * fail with -1 and a last error saying so.
 */
#ifndef EXPANDER_H
#define EXPANDER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a new, empty dictionary store; dictionaries loaded before are forgotten. */
void Init(void);

/* Loads the dictionaries named by a colon-separated list of paths (NULL reads
 * as ""; an empty entry names no file and fails). Returns the number of path
 * entries, or -1 on failure (dictionaries loaded before the failure stay). */
int LoadDictionaries(char* dictPaths);

/* Decompresses the blobLength bytes at blob and writes the RLP list of blocks
 * to out. Returns the number of bytes written, or -1 on failure; out is only
 * written on success. A result longer than outMaxLength fails with
 * "decoded blob does not fit in output buffer". */
int Decompress(char* blob, int blobLength, char* out, int outMaxLength);

/* A new NUL-terminated copy of the last error text, or NULL when none was
 * recorded. The caller releases it with free(). */
char* Error(void);

#ifdef __cplusplus
}
#endif

#endif /* EXPANDER_H */
