// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

/**
 * The class of a library failure, the {@code blobcodec_error_code} of
 * {@code blobcodec_errors.h}: what a host acts on (load another dictionary,
 * drop a damaged blob, report a bad block), while the exception's message is
 * what it shows. Values are stable; a value this package does not know is
 * {@link #UNKNOWN}.
 */
public enum ErrorCode {
    /** A caller's mistake: a limit below the smallest blob, a thread count out of range. */
    INVALID_ARGUMENT(1, "invalid argument"),
    /** The dictionary is missing or invalid (unopenable, not a regular file, too large, conflicting). */
    DICTIONARY(2, "dictionary missing or invalid"),
    /** The blob names a dictionary that is not loaded; the message names the checksum it needs. */
    DICTIONARY_NOT_FOUND(3, "dictionary not found for the blob"),
    /** The block cannot be carried: bad RLP, an unsupported transaction type, no sender, a blob transaction. */
    INVALID_BLOCK(4, "invalid block"),
    /** The block is larger than any blob can hold. */
    BLOCK_TOO_LARGE(5, "block larger than any blob"),
    /** The blob does not decode. */
    CORRUPT_BLOB(6, "corrupt blob"),
    /** The blob or its compressed stream has a version the library does not read. */
    UNSUPPORTED_VERSION(7, "unsupported blob version"),
    /** Reading a file failed after it was opened. */
    IO(8, "I/O error"),
    /** Memory ran out; the object stays usable. */
    OUT_OF_MEMORY(9, "out of memory"),
    /** A failure of the library itself, such as a blob that does not read back to what was written. */
    INTERNAL(10, "internal error"),
    /** A value newer than this package: a failure of a class it does not know. */
    UNKNOWN(-1, "unknown error code");

    private final int value;
    private final String description;

    ErrorCode(int value, String description) {
        this.value = value;
        this.description = description;
    }

    /**
     * The C value of the code.
     *
     * @return the {@code BLOBCODEC_ERROR_*} value, -1 for {@link #UNKNOWN}
     */
    public int value() {
        return value;
    }

    /**
     * The short lower-case name the C header gives the code ("corrupt blob").
     *
     * @return the name
     */
    public String description() {
        return description;
    }

    /**
     * The code of a C value.
     *
     * @param value a {@code blobcodec_error_code} other than 0
     * @return its code, {@link #UNKNOWN} for a value this package does not know
     */
    public static ErrorCode of(int value) {
        for (ErrorCode c : values()) {
            if (c.value == value && c != UNKNOWN) {
                return c;
            }
        }
        return UNKNOWN;
    }
}
