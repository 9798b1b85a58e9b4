// SPDX-License-Identifier: Apache-2.0
/*
 * A host linked directly against both libraries (no dlopen): fills blobs from
 * files of RLP blocks back to back, reads every blob back and checks that it
 * holds the blocks that went in.
 *
 *   linked_host DICT LIMIT BLOCKS...
 *   cc linked_host.c $(pkg-config --cflags --libs squeezer expander)
 *
 * BLOBCODEC_NO_LEGACY_API hides the process-wide functions (both libraries
 * export an Init and an Error), which leaves the prefixed context interface:
 * a squeezer_ctx fills blobs under LIMIT bytes, an expander_ctx reads them.
 * squeezer_write answers 1 (added), 0 (blob full: read it, reset, write the
 * block again) or -1 (error). expander_decompress returns the size it needs,
 * so the host sizes its buffer with one retry.
 *
 * Each BLOCKS file is cut into its top-level RLP values (a block is an RLP
 * list). Exit status: 0 when every block came back, 1 on any error, 2 on
 * usage errors.
 */
#define BLOBCODEC_NO_LEGACY_API
#include <expander.h>
#include <squeezer.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct buffer {
  uint8_t* data;
  size_t len;
};

static int read_file(const char* path, struct buffer* out) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return -1;
  size_t cap = 1 << 16;
  out->data = malloc(cap);
  out->len = 0;
  size_t n = 0;
  while (out->data != NULL && (n = fread(out->data + out->len, 1, cap - out->len, f)) > 0) {
    out->len += n;
    if (out->len == cap) {
      cap *= 2;
      uint8_t* grown = realloc(out->data, cap);
      if (grown == NULL) free(out->data);
      out->data = grown;
    }
  }
  const int failed = out->data == NULL || ferror(f);
  fclose(f);
  return failed ? -1 : 0;
}

/* Length of the RLP value at p (prefix included), or 0 when it is cut short
 * or malformed. *payload receives the offset of its content. */
static size_t rlp_item(const uint8_t* p, size_t avail, size_t* payload) {
  if (avail == 0) return 0;
  const uint8_t b = p[0];
  size_t head = 1, body = 0;
  if (b < 0x80) {
    head = 0, body = 1;
  } else if (b < 0xB8 || (b >= 0xC0 && b < 0xF8)) {
    body = (size_t)(b - (b < 0xC0 ? 0x80 : 0xC0));
  } else {
    const size_t n = (size_t)(b - (b < 0xC0 ? 0xB7 : 0xF7));
    if (n > 8 || avail < 1 + n) return 0;
    for (size_t i = 0; i < n; ++i) body = body << 8 | p[1 + i];
    head = 1 + n;
  }
  if (body > avail - head) return 0;
  *payload = head;
  return head + body;
}

/* Number of items in the RLP list that makes up buf, or -1. */
static long list_items(const uint8_t* buf, size_t len) {
  size_t off = 0;
  if (len == 0 || buf[0] < 0xC0 || rlp_item(buf, len, &off) != len) return -1;
  long n = 0;
  while (off < len) {
    size_t inner = 0;
    const size_t item = rlp_item(buf + off, len - off, &inner);
    if (item == 0) return -1;
    off += item;
    ++n;
  }
  return n;
}

/* Reads the current blob back and checks its block count; resets the maker. */
static int flush(squeezer_ctx* sq, expander_ctx* ex, long blocks, int index) {
  if (blocks == 0) return 0;
  const int64_t len = squeezer_len(sq);
  uint8_t* blob = malloc((size_t)len);
  if (blob == NULL || squeezer_bytes(sq, blob, (size_t)len) != 0) {
    fprintf(stderr, "blob %d: %s\n", index, blob ? squeezer_last_error(sq) : "out of memory");
    free(blob);
    return -1;
  }
  int64_t need = expander_decompress(ex, blob, (size_t)len, NULL, 0);
  uint8_t* out = need > 0 ? malloc((size_t)need) : NULL;
  if (out != NULL) need = expander_decompress(ex, blob, (size_t)len, out, (size_t)need);
  const long got = out != NULL && need > 0 ? list_items(out, (size_t)need) : -1;
  free(blob);
  free(out);
  if (got != blocks) {
    fprintf(stderr, "blob %d: %ld blocks in, %ld back: %s\n", index, blocks, got,
            need < 0 ? expander_last_error(ex) : "wrong count");
    return -1;
  }
  printf("blob %d: %lld bytes, %ld blocks read back\n", index, (long long)len, blocks);
  return squeezer_reset(sq);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s DICT LIMIT BLOCKS...\n", argv[0]);
    return 2;
  }
  printf("squeezer %s, expander %s (built against %d.%d.%d)\n", squeezer_version(), expander_version(),
         SQUEEZER_VERSION_MAJOR, SQUEEZER_VERSION_MINOR, SQUEEZER_VERSION_PATCH);
  char* err = NULL;
  squeezer_ctx* sq = squeezer_new(strtoll(argv[2], NULL, 10), argv[1], &err);
  if (sq == NULL) {
    fprintf(stderr, "squeezer_new: %s\n", err ? err : "?");
    squeezer_string_free(err);
    return 1;
  }
  expander_ctx* ex = expander_new();
  if (ex == NULL || expander_load_dictionaries(ex, argv[1]) < 0) {
    fprintf(stderr, "expander: %s\n", ex ? expander_last_error(ex) : "out of memory");
    squeezer_free(sq);
    expander_free(ex);
    return 1;
  }
  int status = 0, blobs = 0;
  long inBlob = 0, total = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    struct buffer file = {NULL, 0};
    if (read_file(argv[i], &file) != 0) {
      fprintf(stderr, "cannot read %s\n", argv[i]);
      status = 1;
    }
    for (size_t off = 0, payload = 0; status == 0 && off < file.len;) {
      const size_t n = rlp_item(file.data + off, file.len - off, &payload);
      if (n == 0) {
        fprintf(stderr, "%s: not an RLP value at byte %zu\n", argv[i], off);
        status = 1;
        break;
      }
      int r = squeezer_write(sq, file.data + off, n);
      if (r == 0) {
        if (flush(sq, ex, inBlob, blobs++) != 0) {
          status = 1;
          break;
        }
        inBlob = 0;
        r = squeezer_write(sq, file.data + off, n);
        if (r == 0) {
          fprintf(stderr, "%s: the block at byte %zu does not fit an empty blob\n", argv[i], off);
          status = 1;
          break;
        }
      }
      if (r < 0) {
        fprintf(stderr, "%s: block at byte %zu: %s\n", argv[i], off, squeezer_last_error(sq));
        status = 1;
        break;
      }
      ++inBlob, ++total, off += n;
    }
    free(file.data);
  }
  if (status == 0 && flush(sq, ex, inBlob, blobs++) != 0) status = 1;
  if (status == 0) printf("%ld blocks in %d blobs, all read back\n", total, blobs);
  squeezer_free(sq);
  expander_free(ex);
  return status;
}
