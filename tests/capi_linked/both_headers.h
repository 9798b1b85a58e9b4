// SPDX-License-Identifier: Apache-2.0
/* The C side of the linked test: a round trip written in C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One block through a squeezer and an expander context; the expander's
 * result size (written to out when <= cap), or -1 on any failure. */
int64_t linked_c_round_trip(const char* dict_path, const uint8_t* block, size_t len, uint8_t* out, size_t cap);

#ifdef __cplusplus
}
#endif
