// SPDX-License-Identifier: Apache-2.0
/**
 * Fills data blobs with Ethereum blocks and reads them back, over the C
 * libraries libsqueezer (compressor) and libexpander (decompressor) through
 * JNA.
 *
 * <p>A {@link dev.blobcodec.Squeezer} fills one blob under a byte limit with a
 * preset dictionary; an {@link dev.blobcodec.Expander} holds dictionaries and
 * turns blobs back into RLP blocks, each transaction's sender carried in R.
 * {@link dev.blobcodec.Blocks#split} cuts a file of RLP blocks into blocks.
 * Every failure is a {@link dev.blobcodec.BlobcodecException} with the
 * library's text.
 *
 * <p>The libraries are looked for in the directories of the system property
 * {@code blobcodec.library.path}, then through JNA's search
 * ({@code jna.library.path}, the system loader). Each object serves one call
 * at a time (its methods are synchronized); separate objects run in
 * parallel. Close them (try-with-resources) to free their contexts.
 */
package dev.blobcodec;
