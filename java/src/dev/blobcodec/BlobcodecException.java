// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

/**
 * A failure of libsqueezer or libexpander, or of this package's own checks
 * (a closed object, a path the C functions cannot take, bad RLP given to
 * {@link Blocks#split}). The message is the library's error text, unchanged,
 * so a host can show it; {@link #code} is the class of a library failure, the
 * value a host acts on.
 */
public class BlobcodecException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** The library's code, 0 for a failure of this package's own checks. */
    private final int rawCode;

    /**
     * Makes an exception carrying a text and no library code.
     *
     * @param message the error text
     */
    public BlobcodecException(String message) {
        this(message, 0);
    }

    /**
     * Makes an exception carrying a library's text and code.
     *
     * @param message the library's error text
     * @param rawCode the library's {@code blobcodec_error_code} (0: none)
     */
    public BlobcodecException(String message, int rawCode) {
        super(message);
        this.rawCode = rawCode;
    }

    /**
     * Makes an exception carrying a text and the failure that caused it.
     *
     * @param message the error text
     * @param cause the underlying failure (a library that did not load, an I/O error)
     */
    public BlobcodecException(String message, Throwable cause) {
        super(message, cause);
        this.rawCode = 0;
    }

    /**
     * The class of the failure as the library reported it.
     *
     * @return the library's code, or {@code null} for a failure of this
     *     package's own checks (a closed object, a library that does not
     *     load, bad RLP given to {@link Blocks#split})
     */
    public ErrorCode code() {
        return rawCode == 0 ? null : ErrorCode.of(rawCode);
    }

    /**
     * The library's code as its C value, for values newer than {@link ErrorCode}.
     *
     * @return the {@code blobcodec_error_code}, 0 when the library reported none
     */
    public int rawCode() {
        return rawCode;
    }
}
