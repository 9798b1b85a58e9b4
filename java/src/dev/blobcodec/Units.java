// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import com.sun.jna.Pointer;
import com.sun.jna.ptr.PointerByReference;
import java.io.ByteArrayOutputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Units of EIP-4844 blobs: a blob made with a limit of up to six EIP-4844
 * blobs, cut into them for one transaction and joined back. Both need no
 * context and may be called from any thread.
 */
public final class Units {
    /** The size of one EIP-4844 blob: 4096 field elements of 32 bytes. */
    public static final int EIP4844_BLOB_SIZE = 131072;

    private Units() {}

    /**
     * Cuts a blob (a {@link Squeezer}'s blob made with a limit of at most
     * {@code k * EIP4844_BLOB_SIZE}) into the {@code k} EIP-4844 blobs of one
     * transaction: the blob followed by zero bytes. Every 32-byte word is
     * checked to be below the BLS12-381 scalar field modulus.
     *
     * @param blob the blob
     * @param k blobs in the unit, 1 to 6
     * @return the {@code k} blobs, {@link #EIP4844_BLOB_SIZE} bytes each
     * @throws BlobcodecException with the library's text and code for a
     *     {@code k} out of range, a blob that does not fit, or a word not below the modulus
     */
    public static List<byte[]> split(byte[] blob, int k) {
        SqueezerLib.check();
        int size = k >= 1 && k <= 6 ? k * EIP4844_BLOB_SIZE : 0;
        byte[] out = new byte[Math.max(size, 1)];
        PointerByReference err = new PointerByReference();
        int[] code = new int[1];
        long n = SqueezerLib.squeezer_split_unit(Libraries.buffer(blob, "blob"), blob.length, k, out, size, err, code);
        if (n < 0) {
            Pointer text = err.getValue();
            String message = Libraries.text(text, "squeezer_split_unit failed");
            SqueezerLib.squeezer_string_free(text);
            throw new BlobcodecException(message, code[0] != 0 ? code[0] : ErrorCode.INTERNAL.value());
        }
        List<byte[]> parts = new ArrayList<>();
        for (int i = 0; i < k; i++) {
            parts.add(Arrays.copyOfRange(out, i * EIP4844_BLOB_SIZE, (i + 1) * EIP4844_BLOB_SIZE));
        }
        return parts;
    }

    /**
     * The blob a unit's EIP-4844 blobs carry, given in order: their bytes
     * without the trailing zero words, which {@link Expander#decompress}
     * reads. Every 32-byte word is checked to be below the BLS12-381 scalar
     * field modulus.
     *
     * @param parts the unit's blobs, 1 to 6 of {@link #EIP4844_BLOB_SIZE} bytes
     * @return the blob
     * @throws BlobcodecException with the library's text and code for a unit
     *     of the wrong size or a word not below the modulus
     */
    public static byte[] join(List<byte[]> parts) {
        ExpanderLib.check();
        ByteArrayOutputStream joined = new ByteArrayOutputStream();
        for (byte[] p : parts) {
            joined.writeBytes(p);
        }
        byte[] in = joined.toByteArray();
        byte[] out = new byte[Math.max(in.length, 1)];
        PointerByReference err = new PointerByReference();
        int[] code = new int[1];
        long n = ExpanderLib.expander_join_unit(Libraries.buffer(in, "parts"), in.length, out, in.length, err, code);
        if (n < 0) {
            Pointer text = err.getValue();
            String message = Libraries.text(text, "expander_join_unit failed");
            ExpanderLib.expander_string_free(text);
            throw new BlobcodecException(message, code[0] != 0 ? code[0] : ErrorCode.INTERNAL.value());
        }
        return Arrays.copyOf(out, (int) n);
    }
}
