/* SPDX-License-Identifier: Apache-2.0 */
/* squeezer_write from C: the reference for the Java and Rust bindings'
 * figures (scripts/bench-bindings). Each file is one RLP block; every pass
 * resets the squeezer and writes all blocks, taking a full blob out (not
 * timed) and writing the refused block again into the next one. Times are
 * the calling thread's CPU time, which other loads on the machine disturb
 * less than the clock; prints the median and the fastest pass in
 * milliseconds, and the CPU time of one squeezer_len call in nanoseconds
 * (the cost of a call into the library).
 *   write_c DICT WARMUP PASSES BLOCK.rlp... */
#define _POSIX_C_SOURCE 199309L
#define BLOBCODEC_NO_LEGACY_API 1
#include <squeezer.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int cmp(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static unsigned char* read_file(const char* path, size_t* len) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* b = malloc(n > 0 ? (size_t)n : 1);
  if (b && fread(b, 1, (size_t)n, f) != (size_t)n) {
    free(b);
    b = NULL;
  }
  fclose(f);
  *len = (size_t)n;
  return b;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: write_c DICT WARMUP PASSES BLOCK.rlp...\n");
    return 2;
  }
  int warmup = atoi(argv[2]), passes = atoi(argv[3]), n = argc - 4;
  unsigned char** blocks = calloc((size_t)n, sizeof *blocks);
  size_t* lens = calloc((size_t)n, sizeof *lens);
  for (int i = 0; i < n; i++) {
    blocks[i] = read_file(argv[4 + i], &lens[i]);
    if (!blocks[i]) {
      fprintf(stderr, "cannot read %s\n", argv[4 + i]);
      return 1;
    }
  }
  char* err = NULL;
  squeezer_ctx* s = squeezer_new(131072, argv[1], &err);
  if (!s) {
    fprintf(stderr, "%s\n", err);
    return 1;
  }
  double* times = calloc((size_t)passes, sizeof *times);
  unsigned char* blob = malloc(1 << 20);
  for (int p = 0; p < warmup + passes; p++) {
    squeezer_reset(s);
    double t = 0;
    for (int i = 0; i < n; i++) {
      double t0 = now_ms();
      int r = squeezer_write(s, blocks[i], lens[i]);
      t += now_ms() - t0;
      if (r == 0) {
        if (squeezer_bytes(s, blob, 1 << 20) != 0) return 1;
        squeezer_reset(s);
        t0 = now_ms();
        r = squeezer_write(s, blocks[i], lens[i]);
        t += now_ms() - t0;
      }
      if (r != 1) {
        fprintf(stderr, "write: %s\n", squeezer_last_error(s));
        return 1;
      }
    }
    if (p >= warmup) times[p - warmup] = t;
  }
  qsort(times, (size_t)passes, sizeof *times, cmp);
  /* The cost of one call into the library: squeezer_len, which does no work. */
  double t0 = now_ms();
  int64_t sum = 0;
  for (int i = 0; i < 1000000; i++) sum += squeezer_len(s);
  double call_ns = (now_ms() - t0) * 1e6 / 1000000;
  if (sum < 0) return 1;
  printf("%.3f %.3f %.1f\n", times[passes / 2], times[0], call_ns);
  squeezer_free(s);
  return 0;
}
