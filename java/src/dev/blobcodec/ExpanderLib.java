// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import com.sun.jna.Native;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.PointerByReference;

/** The context functions of libexpander, bound by JNA direct mapping (size_t is 64 bits). */
final class ExpanderLib {
    private static final BlobcodecException LOAD_ERROR;

    static {
        BlobcodecException err = null;
        try {
            Native.register(ExpanderLib.class, Libraries.load("expander"));
        } catch (BlobcodecException e) {
            err = e;
        } catch (UnsatisfiedLinkError | IllegalArgumentException e) {
            err = new BlobcodecException("libexpander lacks the context functions: " + e.getMessage(), e);
        }
        LOAD_ERROR = err;
    }

    private ExpanderLib() {}

    /** Throws the loading failure, if any; called before the first native call of an object. */
    static void check() {
        if (LOAD_ERROR != null) {
            throw new BlobcodecException(LOAD_ERROR.getMessage(), LOAD_ERROR);
        }
    }

    static native Pointer expander_version();
    static native Pointer expander_new();
    static native void expander_free(Pointer ctx);
    static native int expander_load_dictionaries(Pointer ctx, byte[] paths);
    static native int expander_add_dictionary(Pointer ctx, byte[] dict, long len);
    static native long expander_decompress(Pointer ctx, byte[] blob, long len, Pointer out, long cap);
    static native Pointer expander_inspect(Pointer ctx, byte[] blob, long len);
    static native void expander_string_free(Pointer s);
    static native Pointer expander_last_error(Pointer ctx);
    static native int expander_last_error_code(Pointer ctx);
    static native long expander_join_unit(byte[] blobs, long len, byte[] out, long cap, PointerByReference err,
            int[] code);
}
