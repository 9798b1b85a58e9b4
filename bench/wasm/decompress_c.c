/* SPDX-License-Identifier: Apache-2.0 */
/* expander_decompress from C over blob files: the reference for the
 * WebAssembly package's figure (scripts/bench-js runs both on the same blobs
 * in one go). Every pass decompresses each blob once into a buffer kept from
 * pass to pass; times are wall-clock (CLOCK_MONOTONIC), as on the JavaScript
 * side, whose engine works on helper threads too. Prints the median
 * and the fastest pass in milliseconds and the bytes of output per pass.
 *   decompress_c DICT WARMUP PASSES BLOB... */
#define _POSIX_C_SOURCE 199309L
#define BLOBCODEC_NO_LEGACY_API 1
#include <expander.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static unsigned char* readAll(const char* path, size_t* len) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* buf = malloc(n > 0 ? (size_t)n : 1);
  *len = fread(buf, 1, (size_t)n, f);
  fclose(f);
  return buf;
}

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int cmp(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: decompress_c DICT WARMUP PASSES BLOB...\n");
    return 2;
  }
  expander_ctx* ex = expander_new();
  if (ex == NULL || expander_load_dictionaries(ex, argv[1]) < 0) {
    fprintf(stderr, "decompress_c: %s\n", ex ? expander_last_error(ex) : "out of memory");
    return 1;
  }
  int warmup = atoi(argv[2]), passes = atoi(argv[3]), nb = argc - 4;
  unsigned char** blobs = calloc((size_t)nb, sizeof *blobs);
  size_t* lens = calloc((size_t)nb, sizeof *lens);
  for (int i = 0; i < nb; i++) {
    blobs[i] = readAll(argv[4 + i], &lens[i]);
    if (blobs[i] == NULL) {
      fprintf(stderr, "decompress_c: cannot read %s\n", argv[4 + i]);
      return 1;
    }
  }
  size_t cap = 32u << 20;
  unsigned char* out = malloc(cap);
  double* times = calloc((size_t)passes, sizeof *times);
  long long outBytes = 0;
  for (int p = 0; p < warmup + passes; p++) {
    long long bytes = 0;
    double t0 = nowMs();
    for (int i = 0; i < nb; i++) {
      int64_t n = expander_decompress(ex, blobs[i], lens[i], out, cap);
      if (n < 0 || (size_t)n > cap) {
        fprintf(stderr, "decompress_c: %s: %s\n", argv[4 + i], expander_last_error(ex));
        return 1;
      }
      bytes += n;
    }
    double t = nowMs() - t0;
    if (p >= warmup) times[p - warmup] = t;
    outBytes = bytes;
  }
  qsort(times, (size_t)passes, sizeof *times, cmp);
  printf("%.3f %.3f %lld\n", times[passes / 2], times[0], outBytes);
  expander_free(ex);
  return 0;
}
