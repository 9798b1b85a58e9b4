/* SPDX-License-Identifier: Apache-2.0 */
/* oom_probe DICT: makes a squeezer with squeezer_new_with_code in an address
 * space with little more room than the fresh process maps already (Linux), and
 * exits with the code it got; 100 when the squeezer was made anyway. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#define BLOBCODEC_NO_LEGACY_API
#include "squeezer.h"

static unsigned long long mappedBytes(void) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  unsigned long long kb = 0;
  while (f != NULL && fgets(line, sizeof line, f) != NULL) {
    if (strncmp(line, "VmSize:", 7) == 0) kb = strtoull(line + 7, NULL, 10);
  }
  if (f != NULL) fclose(f);
  return kb << 10;
}

int main(int argc, char** argv) {
  if (argc != 2) return 101;
  const rlim_t room = (rlim_t)(mappedBytes() + (4u << 20));
  const struct rlimit lim = {room, room};
  if (setrlimit(RLIMIT_AS, &lim) != 0) return 102;
  char* err = NULL;
  int code = -1;
  squeezer_ctx* c = squeezer_new_with_code(131072, argv[1], &err, &code);
  if (c != NULL) return 100;
  printf("%s\n", err != NULL ? err : "");
  return code;
}
