// SPDX-License-Identifier: Apache-2.0
/*
 * A minimal host: fills one blob from RLP block files with squeezer, reads it
 * back with expander, and prints what came back.
 *
 *   host DICT BLOCK.rlp...
 *
 * Both libraries export Init and Error, so a host loads them side by side
 * with dlopen(RTLD_LOCAL) and looks each function up by name, as a JVM, Go or
 * Python host does. SQUEEZER_LIB and EXPANDER_LIB are the installed library
 * paths (given by the build). The two headers declare functions of the same
 * names, so one translation unit cannot include both: the function types below
 * are those of squeezer.h and expander.h. (linked_host.c links both libraries
 * directly and uses their prefixed context functions instead.)
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <stdbool.h>
#include <stdint.h>

static char* readAll(const char* path, long* len) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *len = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* buf = malloc((size_t)*len);
  if (buf && fread(buf, 1, (size_t)*len, f) != (size_t)*len) {
    free(buf);
    buf = NULL;
  }
  fclose(f);
  return buf;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DICT BLOCK.rlp...\n", argv[0]);
    return 2;
  }
  void* sq = dlopen(SQUEEZER_LIB, RTLD_NOW | RTLD_LOCAL);
  void* ex = dlopen(EXPANDER_LIB, RTLD_NOW | RTLD_LOCAL);
  if (!sq || !ex) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  typedef bool (*init_t)(int64_t, char*);
  typedef bool (*write_t)(char*, int);
  typedef int64_t (*len_t)(void);
  typedef void (*bytes_t)(char*);
  typedef char* (*error_t)(void);
  typedef void (*xinit_t)(void);
  typedef int (*load_t)(char*);
  typedef int (*decompress_t)(char*, int, char*, int);
  init_t sqInit = (init_t)dlsym(sq, "Init");
  write_t sqWrite = (write_t)dlsym(sq, "Write");
  len_t sqLen = (len_t)dlsym(sq, "Len");
  bytes_t sqBytes = (bytes_t)dlsym(sq, "Bytes");
  error_t sqError = (error_t)dlsym(sq, "Error");
  xinit_t exInit = (xinit_t)dlsym(ex, "Init");
  load_t exLoad = (load_t)dlsym(ex, "LoadDictionaries");
  decompress_t exDecompress = (decompress_t)dlsym(ex, "Decompress");
  error_t exError = (error_t)dlsym(ex, "Error");

  if (!sqInit(131072, argv[1])) {
    char* e = sqError();
    fprintf(stderr, "squeezer Init: %s\n", e ? e : "?");
    free(e);
    return 1;
  }
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    long len = 0;
    char* block = readAll(argv[i], &len);
    if (!block) {
      fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    bool ok = sqWrite(block, (int)len);
    free(block);
    char* e = sqError();
    if (!ok) {
      fprintf(stderr, "%s: %s\n", argv[i], e ? e : "blob full");
      free(e);
      break;
    }
    ++written;
  }
  int64_t n = sqLen();
  char* blob = malloc((size_t)n);
  sqBytes(blob);
  printf("blob: %d blocks in %lld bytes\n", written, (long long)n);

  exInit();
  if (exLoad(argv[1]) < 0) {
    char* e = exError();
    fprintf(stderr, "expander LoadDictionaries: %s\n", e ? e : "?");
    free(e);
    return 1;
  }
  int outMax = 16 << 20;
  char* out = malloc((size_t)outMax);
  int m = exDecompress(blob, (int)n, out, outMax);
  if (m < 0) {
    char* e = exError();
    fprintf(stderr, "expander Decompress: %s\n", e ? e : "?");
    free(e);
    return 1;
  }
  printf("read back: an RLP list of %d bytes holding the blocks\n", m);
  free(out);
  free(blob);
  return 0;
}
