// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import com.sun.jna.Pointer;
import com.sun.jna.ptr.PointerByReference;
import java.lang.ref.Cleaner;
import java.lang.ref.Reference;
import java.nio.file.Path;
import java.util.function.Consumer;

/**
 * One blob being filled with RLP-encoded blocks under a byte limit,
 * compressed against a preset dictionary (a libsqueezer context).
 *
 * <p>{@link #write} adds blocks until it answers {@code false}: the blob is
 * full and unchanged. {@link #blob} then hands out the blob once the library
 * has checked that it reads back exactly, and {@link #reset} starts the next
 * one, into which the refused block is written again.
 *
 * <p>Threads: every method is {@code synchronized}, so one object may be
 * shared between threads but serves one call at a time. Separate objects
 * run in parallel with no shared lock (make one per thread to fill blobs in
 * parallel). {@link #close} frees the library context; every later call
 * throws {@link BlobcodecException}, and closing twice is fine. An object
 * dropped without {@code close} is freed once the garbage collector finds it
 * unreachable, but a context holds several megabytes: use
 * try-with-resources.
 *
 * <p>Failures throw {@link BlobcodecException} carrying the library's text;
 * the object stays usable after one.
 */
public final class Squeezer implements AutoCloseable {
    /** The size limit of one EIP-4844 blob, in bytes. */
    public static final long DEFAULT_LIMIT = 131072;

    private final Context state;
    private final Cleaner.Cleanable cleanable;

    /** The library context, freed once by close() or by the cleaner, and the warning sink it calls. */
    private static final class Context implements Runnable {
        Pointer ctx;
        SqueezerLib.WarningFn sink;

        Context(Pointer ctx) {
            this.ctx = ctx;
        }

        @Override
        public void run() {
            if (ctx != null) {
                SqueezerLib.squeezer_free(ctx);
                ctx = null;
                sink = null;
            }
        }
    }

    /**
     * Reads the dictionary file and prepares an empty blob of at most
     * {@code limit} bytes.
     *
     * @param dictionary the dictionary file
     * @param limit the largest packed blob in bytes (at least 64;
     *     {@link #DEFAULT_LIMIT} is one EIP-4844 blob)
     * @throws BlobcodecException with the library's text when the file cannot
     *     be read or is too large, or the limit is too small
     */
    public Squeezer(Path dictionary, long limit) {
        SqueezerLib.check();
        byte[] path = Libraries.cPath(dictionary);
        PointerByReference err = new PointerByReference();
        int[] code = new int[1];
        this.state = new Context(made(SqueezerLib.squeezer_new_with_code(limit, path, err, code), err, code));
        this.cleanable = Libraries.CLEANER.register(this, state);
    }

    /**
     * Prepares an empty blob of at most {@code limit} bytes over dictionary
     * bytes the host holds (the library keeps its own copy).
     *
     * @param dictionary the dictionary's bytes
     * @param limit the largest packed blob in bytes (at least 64)
     * @throws BlobcodecException with the library's text when the dictionary
     *     is too large or the limit too small
     */
    public Squeezer(byte[] dictionary, long limit) {
        SqueezerLib.check();
        byte[] dict = Libraries.buffer(dictionary, "dictionary");
        PointerByReference err = new PointerByReference();
        int[] code = new int[1];
        Pointer ctx = SqueezerLib.squeezer_new_from_dictionary_with_code(limit, dict, dictionary.length, err, code);
        this.state = new Context(made(ctx, err, code));
        this.cleanable = Libraries.CLEANER.register(this, state);
    }

    private static Pointer made(Pointer ctx, PointerByReference err, int[] code) {
        if (ctx != null) {
            return ctx;
        }
        Pointer text = err.getValue();
        String message = Libraries.text(text, "squeezer_new failed");
        SqueezerLib.squeezer_string_free(text);
        throw new BlobcodecException(message, code[0] != 0 ? code[0] : ErrorCode.INTERNAL.value());
    }

    /**
     * The version of the loaded libsqueezer, "MAJOR.MINOR.PATCH".
     *
     * @return the library's version text
     * @throws BlobcodecException when the library cannot be loaded
     */
    public static String version() {
        SqueezerLib.check();
        return Libraries.text(SqueezerLib.squeezer_version(), "");
    }

    private Pointer ctx() {
        Pointer ctx = state.ctx;
        if (ctx == null) {
            throw new BlobcodecException("use of a closed Squeezer");
        }
        return ctx;
    }

    private BlobcodecException fail(Pointer ctx, String op) {
        int code = SqueezerLib.squeezer_last_error_code(ctx);
        return new BlobcodecException(Libraries.text(SqueezerLib.squeezer_last_error(ctx), op + " failed"),
                code != 0 ? code : ErrorCode.INTERNAL.value());
    }

    private boolean answer(Pointer ctx, int r, String op) {
        if (r < 0) {
            throw fail(ctx, op);
        }
        return r == 1;
    }

    /**
     * Adds one RLP-encoded block to the blob.
     *
     * @param block the standard RLP encoding of one block (read during the call only)
     * @return {@code true} when the block was added; {@code false} when the
     *     blob is full (the blob is then unchanged: take {@link #blob}, then
     *     {@link #reset} and write the block again)
     * @throws BlobcodecException when the block cannot be carried (bad RLP, a
     *     sender that cannot be recovered, a blob transaction); the blob is
     *     then unchanged
     */
    public synchronized boolean write(byte[] block) {
        Pointer ctx = ctx();
        try {
            return answer(ctx, SqueezerLib.squeezer_write(ctx, Libraries.buffer(block, "block"), block.length),
                    "squeezer_write");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Asks whether the block would fit now, as {@link #write} would answer,
     * without keeping it: the blob is never changed.
     *
     * @param block the standard RLP encoding of one block
     * @return whether {@link #write} would add the block
     * @throws BlobcodecException as for {@link #write}
     */
    public synchronized boolean canWrite(byte[] block) {
        Pointer ctx = ctx();
        try {
            return answer(ctx, SqueezerLib.squeezer_can_write(ctx, Libraries.buffer(block, "block"), block.length),
                    "squeezer_can_write");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Closes the current batch of blocks; the next block opens a new one.
     *
     * @throws BlobcodecException when the object is closed
     */
    public synchronized void startNewBatch() {
        Pointer ctx = ctx();
        try {
            answer(ctx, SqueezerLib.squeezer_start_new_batch(ctx), "squeezer_start_new_batch");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Checks that the blob reads back to exactly the blocks written, then
     * returns a copy of it.
     *
     * @return the packed blob ({@link #length} bytes; empty while it holds no block)
     * @throws BlobcodecException when the read-back check fails
     */
    public synchronized byte[] blob() {
        Pointer ctx = ctx();
        try {
            long n = SqueezerLib.squeezer_len(ctx);
            if (n < 0 || n > Integer.MAX_VALUE - 8) {
                throw fail(ctx, "squeezer_len");
            }
            byte[] out = new byte[(int) n];
            if (SqueezerLib.squeezer_bytes(ctx, Libraries.buffer(out, "out"), n) < 0) {
                throw fail(ctx, "squeezer_bytes");
            }
            return out;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Sends the context's warnings to {@code sink}, on the thread of the
     * {@link #write} or {@link #canWrite} that warns; by default they go
     * nowhere. The one warning: a block whose payload is larger than the
     * limit (it may still fit, compressed). What the sink throws is handed to
     * the thread's uncaught-exception handler, not thrown from the write. A
     * sink that holds this squeezer keeps it from being freed without
     * {@link #close}.
     *
     * @param sink receives each warning text; {@code null} sends them nowhere again
     * @throws BlobcodecException when the object is closed
     */
    public synchronized void setWarningSink(Consumer<String> sink) {
        Pointer ctx = ctx();
        try {
            SqueezerLib.WarningFn fn = sink == null ? null : (user, text) -> {
                try {
                    sink.accept(text.getString(0, "UTF-8"));
                } catch (RuntimeException | Error e) {
                    Thread t = Thread.currentThread();
                    t.getUncaughtExceptionHandler().uncaughtException(t, e);
                }
            };
            answer(ctx, SqueezerLib.squeezer_set_warning_sink(ctx, fn, null), "squeezer_set_warning_sink");
            state.sink = fn;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * A block re-encoded without its blob (type 3) transactions.
     *
     * @param block the new block's RLP encoding
     * @param dropped how many transactions were dropped (0: the block as it was)
     */
    public record WithoutBlobTxs(byte[] block, long dropped) {}

    /**
     * Re-encodes one RLP block without its blob (type 3) transactions, which
     * no blob can carry, as {@code blobtool --drop-blob-txs} does: the
     * header, and so the block's hash, stay. The blob is left alone.
     *
     * @param block the standard RLP encoding of one block
     * @return the new block and the number of transactions dropped
     * @throws BlobcodecException with the library's text for a block that does not decode
     */
    public synchronized WithoutBlobTxs dropBlobTxs(byte[] block) {
        Pointer ctx = ctx();
        try {
            byte[] in = Libraries.buffer(block, "block");
            byte[] out = new byte[Math.max(block.length, 1)];
            for (int attempt = 0; attempt < 2; attempt++) {
                long[] dropped = new long[1];
                long n = SqueezerLib.squeezer_drop_blob_txs(ctx, in, block.length, out, out.length, dropped);
                if (n < 0) {
                    throw fail(ctx, "squeezer_drop_blob_txs");
                }
                if (n <= out.length) {
                    return new WithoutBlobTxs(java.util.Arrays.copyOf(out, (int) n), dropped[0]);
                }
                if (n > Integer.MAX_VALUE - 8) {
                    throw new BlobcodecException("squeezer_drop_blob_txs: block of " + n + " bytes is too large");
                }
                out = new byte[(int) n];
            }
            throw new BlobcodecException("squeezer_drop_blob_txs: the block grew past the size it reported");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Starts a new, empty blob with the same dictionary and limit.
     *
     * @throws BlobcodecException when the object is closed
     */
    public synchronized void reset() {
        Pointer ctx = ctx();
        try {
            answer(ctx, SqueezerLib.squeezer_reset(ctx), "squeezer_reset");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * The size of the current packed blob.
     *
     * @return bytes, 0 while the blob holds no block
     * @throws BlobcodecException when the object is closed
     */
    public synchronized long length() {
        Pointer ctx = ctx();
        try {
            long n = SqueezerLib.squeezer_len(ctx);
            if (n < 0) {
                throw fail(ctx, "squeezer_len");
            }
            return n;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    private long estimate(Pointer ctx, long r, String op) {
        if (r < 0) {
            throw fail(ctx, op);
        }
        return r;
    }

    /**
     * The packed size of one block compressed on its own against the
     * dictionary: a worst case, with no references into earlier blocks. The
     * blob is left alone.
     *
     * @param block the standard RLP encoding of one block
     * @return packed bytes
     * @throws BlobcodecException with the library's text for a bad block
     */
    public synchronized long worstCompressedBlockSize(byte[] block) {
        Pointer ctx = ctx();
        try {
            return estimate(ctx, SqueezerLib.squeezer_worst_compressed_block_size(ctx,
                    Libraries.buffer(block, "block"), block.length), "squeezer_worst_compressed_block_size");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * The compressed size (stream header included, not packed) of one
     * transaction compressed on its own against the dictionary.
     *
     * @param tx one transaction in its RLP form (typed ones as type byte and payload)
     * @return compressed bytes
     * @throws BlobcodecException with the library's text for a bad transaction
     */
    public synchronized long worstCompressedTxSize(byte[] tx) {
        Pointer ctx = ctx();
        try {
            return estimate(ctx, SqueezerLib.squeezer_worst_compressed_tx_size(ctx,
                    Libraries.buffer(tx, "tx"), tx.length), "squeezer_worst_compressed_tx_size");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * The packed size of arbitrary data compressed on its own against the dictionary.
     *
     * @param data any bytes
     * @return packed bytes
     * @throws BlobcodecException with the library's text on failure
     */
    public synchronized long rawCompressedSize(byte[] data) {
        Pointer ctx = ctx();
        try {
            return estimate(ctx, SqueezerLib.squeezer_raw_compressed_size(ctx,
                    Libraries.buffer(data, "data"), data.length), "squeezer_raw_compressed_size");
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * Recovers the senders of each later block's transactions on {@code n}
     * threads in all, the calling one included, and parses large blocks on
     * them in ranges; {@link #worstCompressedBlockSize} uses them too. The
     * blobs, answers and error texts are the same for every {@code n}; 1, the
     * default, starts no thread.
     *
     * @param n 1 to 64
     * @throws BlobcodecException with the library's text for {@code n} out of range
     */
    public synchronized void setRecoveryThreads(int n) {
        Pointer ctx = ctx();
        try {
            answer(ctx, SqueezerLib.squeezer_set_recovery_threads(ctx, n), "squeezer_set_recovery_threads");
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
