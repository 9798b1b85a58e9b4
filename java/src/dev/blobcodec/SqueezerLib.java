// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import com.sun.jna.Callback;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.PointerByReference;

/** The context functions of libsqueezer, bound by JNA direct mapping (size_t is 64 bits). */
final class SqueezerLib {
    private static final BlobcodecException LOAD_ERROR;

    static {
        BlobcodecException err = null;
        try {
            Native.register(SqueezerLib.class, Libraries.load("squeezer"));
        } catch (BlobcodecException e) {
            err = e;
        } catch (UnsatisfiedLinkError | IllegalArgumentException e) {
            err = new BlobcodecException("libsqueezer lacks the context functions: " + e.getMessage(), e);
        }
        LOAD_ERROR = err;
    }

    private SqueezerLib() {}

    /** Throws the loading failure, if any; called before the first native call of an object. */
    static void check() {
        if (LOAD_ERROR != null) {
            throw new BlobcodecException(LOAD_ERROR.getMessage(), LOAD_ERROR);
        }
    }

    static native Pointer squeezer_version();
    static native Pointer squeezer_new_with_code(long limit, byte[] path, PointerByReference err, int[] code);
    static native Pointer squeezer_new_from_dictionary_with_code(long limit, byte[] dict, long len,
            PointerByReference err, int[] code);
    static native void squeezer_free(Pointer ctx);
    static native void squeezer_string_free(Pointer s);
    static native int squeezer_write(Pointer ctx, byte[] block, long len);
    static native int squeezer_can_write(Pointer ctx, byte[] block, long len);
    /** squeezer_warning_fn: a context's warning text with the user pointer. */
    interface WarningFn extends Callback {
        void invoke(Pointer user, Pointer text);
    }

    static native int squeezer_set_warning_sink(Pointer ctx, WarningFn fn, Pointer user);
    static native long squeezer_drop_blob_txs(Pointer ctx, byte[] block, long len, byte[] out, long cap, long[] dropped);
    static native int squeezer_reset(Pointer ctx);
    static native int squeezer_set_recovery_threads(Pointer ctx, int n);
    static native int squeezer_start_new_batch(Pointer ctx);
    static native long squeezer_len(Pointer ctx);
    static native int squeezer_bytes(Pointer ctx, byte[] out, long cap);
    static native long squeezer_worst_compressed_block_size(Pointer ctx, byte[] block, long len);
    static native long squeezer_worst_compressed_tx_size(Pointer ctx, byte[] tx, long len);
    static native long squeezer_raw_compressed_size(Pointer ctx, byte[] data, long len);
    static native Pointer squeezer_last_error(Pointer ctx);
    static native int squeezer_last_error_code(Pointer ctx);
    static native long squeezer_split_unit(byte[] blob, long len, int k, byte[] out, long cap,
            PointerByReference err, int[] code);
}
