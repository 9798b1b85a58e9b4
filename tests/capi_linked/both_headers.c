// SPDX-License-Identifier: Apache-2.0
/*
 * Both headers in one C translation unit, as a host that links both libraries
 * writes it: BLOBCODEC_NO_LEGACY_API hides the process-wide declarations
 * (their Init prototypes differ), the prefixed ones share no name. Compiled
 * as C with the project's warnings; linked_c_round_trip fills one blob with
 * one block and reads it back through the two context interfaces.
 */
#define BLOBCODEC_NO_LEGACY_API
#include "expander.h"
#include "squeezer.h"

#include <stdlib.h>

#include "both_headers.h"

#if SQUEEZER_VERSION_MAJOR != EXPANDER_VERSION_MAJOR || SQUEEZER_VERSION_MINOR != EXPANDER_VERSION_MINOR
#error "squeezer.h and expander.h disagree on the version"
#endif

int64_t linked_c_round_trip(const char* dict_path, const uint8_t* block, size_t len, uint8_t* out, size_t cap) {
  char* err = NULL;
  squeezer_ctx* sq = squeezer_new(131072, dict_path, &err);
  if (sq == NULL) {
    squeezer_string_free(err);
    return -1;
  }
  int64_t result = -1;
  expander_ctx* ex = expander_new();
  if (ex != NULL && squeezer_write(sq, block, len) == 1 && expander_load_dictionaries(ex, dict_path) == 1) {
    const int64_t n = squeezer_len(sq);
    uint8_t* blob = malloc((size_t)n);
    if (blob != NULL && squeezer_bytes(sq, blob, (size_t)n) == 0) result = expander_decompress(ex, blob, (size_t)n, out, cap);
    free(blob);
  }
  expander_free(ex);
  squeezer_free(sq);
  return result;
}
