/* SPDX-License-Identifier: Apache-2.0 */
/*
 * blobcodec_api: the attributes of the functions of squeezer.h and
 * expander.h, defined once for both libraries.
 *
 *   BLOBCODEC_API                 marks a function of a library's interface.
 *                                 While a library is built (BLOBCODEC_BUILD,
 *                                 which only the libraries' own build sets)
 *                                 it gives the function default visibility:
 *                                 the libraries build everything else
 *                                 hidden, and their export lists name exactly
 *                                 these functions. For a host it is empty.
 *   BLOBCODEC_WARN_UNUSED_RESULT  a result that must not be dropped, because
 *                                 it carries the answer or the only sign of
 *                                 a failure (squeezer_write's "full", a size).
 */
#ifndef BLOBCODEC_API_H
#define BLOBCODEC_API_H

#if defined(BLOBCODEC_BUILD) && defined(__GNUC__)
#define BLOBCODEC_API __attribute__((visibility("default")))
#else
#define BLOBCODEC_API
#endif

#if defined(__GNUC__)
#define BLOBCODEC_WARN_UNUSED_RESULT __attribute__((warn_unused_result))
#else
#define BLOBCODEC_WARN_UNUSED_RESULT
#endif

#endif /* BLOBCODEC_API_H */
