// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import com.sun.jna.Memory;
import com.sun.jna.Pointer;
import java.io.IOException;
import java.lang.ref.Cleaner;
import java.lang.ref.Reference;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * Holds dictionaries and reads blobs (v1, or the legacy v0) back into
 * RLP-encoded blocks (a libexpander context). Each block comes back as a
 * standard RLP block whose transactions carry their sender in the signature
 * value R (S is 1, V is 0).
 *
 * <p>Threads: every method is {@code synchronized}, so one object may be
 * shared between threads but serves one call at a time. Separate objects
 * run in parallel with no shared lock. {@link #close} frees the library
 * context; every later call throws {@link BlobcodecException}, and closing
 * twice is fine. An object dropped without {@code close} is freed once the
 * garbage collector finds it unreachable.
 *
 * <p>Failures throw {@link BlobcodecException} carrying the library's text;
 * the object stays usable after one.
 */
public final class Expander implements AutoCloseable {
    private final Context state;
    private final Cleaner.Cleanable cleanable;

    /** The library context and the result buffer, freed once by close() or by the cleaner. */
    private static final class Context implements Runnable {
        Pointer ctx;
        Memory out;

        Context(Pointer ctx) {
            this.ctx = ctx;
        }

        @Override
        public void run() {
            if (ctx != null) {
                ExpanderLib.expander_free(ctx);
                ctx = null;
            }
            if (out != null) {
                out.close();
                out = null;
            }
        }
    }

    /**
     * Makes an expander with no dictionaries: add them with
     * {@link #loadDictionaries} or {@link #addDictionary}.
     *
     * @throws BlobcodecException when the library cannot be loaded or is out of memory
     */
    public Expander() {
        ExpanderLib.check();
        Pointer ctx = ExpanderLib.expander_new();
        if (ctx == null) {
            throw new BlobcodecException("expander_new failed: out of memory", ErrorCode.OUT_OF_MEMORY.value());
        }
        this.state = new Context(ctx);
        this.cleanable = Libraries.CLEANER.register(this, state);
    }

    /**
     * The version of the loaded libexpander, "MAJOR.MINOR.PATCH".
     *
     * @return the library's version text
     * @throws BlobcodecException when the library cannot be loaded
     */
    public static String version() {
        ExpanderLib.check();
        return Libraries.text(ExpanderLib.expander_version(), "");
    }

    private Pointer ctx() {
        Pointer ctx = state.ctx;
        if (ctx == null) {
            throw new BlobcodecException("use of a closed Expander");
        }
        return ctx;
    }

    private BlobcodecException fail(Pointer ctx, String op) {
        int code = ExpanderLib.expander_last_error_code(ctx);
        return new BlobcodecException(Libraries.text(ExpanderLib.expander_last_error(ctx), op + " failed"),
                code != 0 ? code : ErrorCode.INTERNAL.value());
    }

    /**
     * Loads dictionary files, one after another, each filed under its
     * checksums; the first failure stops it (dictionaries loaded before it
     * stay).
     *
     * @param paths the dictionary files
     * @throws BlobcodecException with the library's text for a file that cannot be
     *     read, is too large, or conflicts with a dictionary already filed
     */
    public synchronized void loadDictionaries(Path... paths) {
        for (Path path : paths) {
            if (path.toString().indexOf(':') >= 0) {
                // The library takes a colon-separated list, so such a path is
                // read here and its bytes added.
                byte[] dict;
                try {
                    dict = Files.readAllBytes(path);
                } catch (IOException e) {
                    throw new BlobcodecException("cannot read dictionary " + path + ": " + e.getMessage(), e);
                }
                addDictionary(dict);
                continue;
            }
            Pointer ctx = ctx();
            try {
                if (ExpanderLib.expander_load_dictionaries(ctx, Libraries.cPath(path)) < 0) {
                    throw fail(ctx, "expander_load_dictionaries");
                }
            } finally {
                Reference.reachabilityFence(this);
            }
        }
    }

    /**
     * Files a dictionary given as bytes, exactly as a loaded file.
     *
     * @param dictionary the dictionary's bytes (copied)
     * @throws BlobcodecException with the library's text on failure
     */
    public synchronized void addDictionary(byte[] dictionary) {
        Pointer ctx = ctx();
        try {
            byte[] dict = Libraries.buffer(dictionary, "dictionary");
            if (ExpanderLib.expander_add_dictionary(ctx, dict, dictionary.length) < 0) {
                throw fail(ctx, "expander_add_dictionary");
            }
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Reads a blob back into its blocks.
     *
     * @param blob a v1 or v0 blob
     * @return the blocks in blob order, each the standard RLP encoding of one
     *     rebuilt block (fresh arrays)
     * @throws BlobcodecException with the library's text for a corrupt blob or
     *     one whose dictionary was not loaded (the text names its checksum)
     */
    public synchronized List<byte[]> decompress(byte[] blob) {
        Pointer ctx = ctx();
        try {
            byte[] in = Libraries.buffer(blob, "blob");
            // A first guess at the result's size, bounded so that a large
            // bad input costs no large buffer; a larger result is asked for
            // again with the size the library reports (it keeps the result).
            long want = Math.min(8L * blob.length + (1 << 16), 4L << 20);
            for (int attempt = 0; attempt < 2; attempt++) {
                if (state.out == null || state.out.size() < want) {
                    if (state.out != null) {
                        state.out.close();
                    }
                    state.out = null;
                    state.out = new Memory(want);
                }
                long n = ExpanderLib.expander_decompress(ctx, in, blob.length, state.out, state.out.size());
                if (n < 0) {
                    throw fail(ctx, "expander_decompress");
                }
                if (n <= state.out.size()) {
                    if (n > Integer.MAX_VALUE - 8) {
                        throw new BlobcodecException("expander_decompress: result of " + n + " bytes is too large");
                    }
                    return Blocks.splitList(state.out.getByteArray(0, (int) n));
                }
                want = n;
            }
            throw new BlobcodecException("expander_decompress: the result grew past the size it reported");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * What a blob holds, as one line of JSON (the document {@code blobtool
     * inspect --json} prints): version, dictionary checksum, sizes, batches,
     * and per block its transactions (type, sender, recipient, nonce, value,
     * gas limit, data length). A block that does not decode is listed with
     * its error.
     *
     * @param blob a v1 or v0 blob
     * @return the JSON document
     * @throws BlobcodecException as {@link #decompress} for a blob whose
     *     header, dictionary or stream fails
     */
    public synchronized String inspect(byte[] blob) {
        Pointer ctx = ctx();
        try {
            Pointer doc = ExpanderLib.expander_inspect(ctx, Libraries.buffer(blob, "blob"), blob.length);
            if (doc == null) {
                throw fail(ctx, "expander_inspect");
            }
            try {
                return doc.getString(0, "UTF-8");
            } finally {
                ExpanderLib.expander_string_free(doc);
            }
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Frees the library context; later calls throw {@link BlobcodecException}. Closing twice is fine. */
    @Override
    public synchronized void close() {
        cleanable.clean();
    }
}
