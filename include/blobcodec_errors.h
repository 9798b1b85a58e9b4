/* SPDX-License-Identifier: Apache-2.0 */
/*
 * blobcodec_errors: the error codes of libsqueezer and libexpander.
 *
 * Every call on a context records the class of its outcome beside the text
 * of a failure: squeezer_last_error_code(ctx) and expander_last_error_code(ctx)
 * return BLOBCODEC_OK (0) after a call that succeeded and one of the codes
 * below after a call that failed, whose text squeezer_last_error(ctx) /
 * expander_last_error(ctx) return. A host acts on the code (load another
 * dictionary, drop a damaged blob, report a bad block) and shows the text.
 * Values are stable: a value never changes its meaning, and new classes get
 * new values, so a host treats an unknown value as a failure of some class
 * it does not know.
 *
 * This header is shared by squeezer.h and expander.h and may be included on
 * its own. It declares no library function: blobcodec_error_name is defined
 * here, so it needs neither library.
 */
#ifndef BLOBCODEC_ERRORS_H
#define BLOBCODEC_ERRORS_H

typedef enum blobcodec_error_code {
  /* The call succeeded. */
  BLOBCODEC_OK = 0,
  /* A caller's mistake: a NULL context or pointer, a limit below the
   * smallest blob, a thread count out of range, an output buffer too small. */
  BLOBCODEC_ERROR_INVALID_ARGUMENT = 1,
  /* The dictionary is missing or invalid: a path that cannot be opened or is
   * not a regular file, a dictionary over 4194304 bytes, or different bytes
   * under a checksum already loaded. */
  BLOBCODEC_ERROR_DICTIONARY = 2,
  /* The blob names a dictionary that is not loaded; the text names the
   * checksum it needs. */
  BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND = 3,
  /* The block cannot be carried: bad RLP, an unsupported transaction type,
   * a signature no sender is recovered from, a blob (type 3) transaction. */
  BLOBCODEC_ERROR_INVALID_BLOCK = 4,
  /* The block is larger than any blob can hold, under this limit or at all. */
  BLOBCODEC_ERROR_BLOCK_TOO_LARGE = 5,
  /* The blob does not decode. */
  BLOBCODEC_ERROR_CORRUPT_BLOB = 6,
  /* The blob (or its compressed stream) has a version this library does not
   * read. */
  BLOBCODEC_ERROR_UNSUPPORTED_VERSION = 7,
  /* Reading a file failed after it was opened. */
  BLOBCODEC_ERROR_IO = 8,
  /* Memory ran out; the context stays usable. */
  BLOBCODEC_ERROR_OUT_OF_MEMORY = 9,
  /* A failure of the library itself, such as a blob that does not read back
   * to what was written. */
  BLOBCODEC_ERROR_INTERNAL = 10
} blobcodec_error_code;

/* The name of a code, a short lower-case text ("corrupt blob"), or
 * "unknown error code" for a value this header does not know.
 * Returns: a static NUL-terminated text; never NULL. Threads: any. */
static inline const char* blobcodec_error_name(int code) {
  switch (code) {
    case BLOBCODEC_OK: return "ok";
    case BLOBCODEC_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case BLOBCODEC_ERROR_DICTIONARY: return "dictionary missing or invalid";
    case BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND: return "dictionary not found for the blob";
    case BLOBCODEC_ERROR_INVALID_BLOCK: return "invalid block";
    case BLOBCODEC_ERROR_BLOCK_TOO_LARGE: return "block larger than any blob";
    case BLOBCODEC_ERROR_CORRUPT_BLOB: return "corrupt blob";
    case BLOBCODEC_ERROR_UNSUPPORTED_VERSION: return "unsupported blob version";
    case BLOBCODEC_ERROR_IO: return "I/O error";
    case BLOBCODEC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case BLOBCODEC_ERROR_INTERNAL: return "internal error";
    default: return "unknown error code";
  }
}

#endif /* BLOBCODEC_ERRORS_H */
