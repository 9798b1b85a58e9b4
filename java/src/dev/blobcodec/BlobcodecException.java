// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

/**
 * A failure of libsqueezer or libexpander, or of this package's own checks
 * (a closed object, a path the C functions cannot take, bad RLP given to
 * {@link Blocks#split}). The message is the library's error text, unchanged,
 * so a host can match it as it would from C.
 */
public class BlobcodecException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception carrying a text.
     *
     * @param message the library's error text (or this package's own)
     */
    public BlobcodecException(String message) {
        super(message);
    }

    /**
     * Makes an exception carrying a text and the failure that caused it.
     *
     * @param message the error text
     * @param cause the underlying failure (a library that did not load, an I/O error)
     */
    public BlobcodecException(String message, Throwable cause) {
        super(message, cause);
    }
}
