// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/** The mainnet fixtures (run from the repository's root), and an RLP reader for checking blocks. */
final class Fixtures {
    static final Path ROOT = Path.of(System.getProperty("blobcodec.root", "."));
    static final Path DICT = ROOT.resolve("tests/fixtures/dict/dict.bin");
    static final Path MAINNET = ROOT.resolve("tests/fixtures/mainnet");
    /** Larger than the compressor takes in one piece: it fits no blob. */
    static final String TOO_BIG = "19426586.rlp";

    private Fixtures() {}

    /** One transaction of senders.txt: its type and sender. */
    record TxSender(int type, String sender) {}

    /** senders.txt: per block file, the type and sender of each transaction. */
    static Map<String, List<TxSender>> senders() {
        Map<String, List<TxSender>> out = new TreeMap<>();
        for (String line : lines(MAINNET.resolve("senders.txt"))) {
            if (line.startsWith("#") || line.isBlank()) {
                continue;
            }
            String[] f = line.trim().split("\\s+");
            out.computeIfAbsent(f[0], k -> new ArrayList<>()).add(new TxSender(Integer.parseInt(f[2]), f[3]));
        }
        return out;
    }

    /** The block files the compressor carries whole: no blob (type 3) or EIP-7702 (type 4) transactions. */
    static List<String> plainFiles() {
        return filesWithMaxType(false);
    }

    /** The block files with blob transactions. */
    static List<String> blobTxFiles() {
        return filesWithMaxType(true);
    }

    private static List<String> filesWithMaxType(boolean blobTxs) {
        List<String> out = new ArrayList<>();
        for (Map.Entry<String, List<TxSender>> e : senders().entrySet()) {
            int max = e.getValue().stream().mapToInt(TxSender::type).max().orElse(0);
            if (blobTxs ? max == 3 : max < 3) {
                out.add(e.getKey());
            }
        }
        return out;
    }

    /** The plain block files that fit a blob. */
    static List<String> roundTripFiles() {
        List<String> out = new ArrayList<>(plainFiles());
        out.remove(TOO_BIG);
        return out;
    }

    static byte[] block(String file) {
        try {
            return Files.readAllBytes(MAINNET.resolve(file));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static List<byte[]> blocks(List<String> files) {
        List<byte[]> out = new ArrayList<>();
        for (String f : files) {
            out.add(block(f));
        }
        return out;
    }

    static List<String> lines(Path p) {
        try {
            return Files.readAllLines(p);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /**
     * Fills blobs with the blocks as a batcher does, closing a batch after the
     * second block: a full blob is taken, the squeezer reset and the block
     * written again.
     */
    static List<byte[]> fill(List<byte[]> blocks, long limit, int threads) {
        List<byte[]> blobs = new ArrayList<>();
        try (Squeezer s = new Squeezer(DICT, limit)) {
            if (threads != 1) {
                s.setRecoveryThreads(threads);
            }
            for (int i = 0; i < blocks.size(); i++) {
                if (i == 2) {
                    s.startNewBatch();
                }
                if (s.write(blocks.get(i))) {
                    continue;
                }
                blobs.add(s.blob());
                s.reset();
                if (!s.write(blocks.get(i))) {
                    throw new AssertionError("block " + i + " does not fit an empty blob");
                }
            }
            blobs.add(s.blob());
        }
        return blobs;
    }

    /** The RLP item at off: {payload start, item end}. */
    static int[] itemAt(byte[] b, int off) {
        int p = b[off] & 0xff;
        if (p < 0x80) {
            return new int[] {off, off + 1};
        }
        int len = p - (p >= 0xc0 ? 0xc0 : 0x80);
        int start = off + 1;
        if (len >= 56) {
            int size = len - 55;
            len = 0;
            for (int i = 0; i < size; i++) {
                len = len << 8 | (b[off + 1 + i] & 0xff);
            }
            start += size;
        }
        return new int[] {start, start + len};
    }

    /** A decoded RLP value: byte[] or List of values. */
    static Object rlp(byte[] b) {
        int[] end = new int[1];
        Object v = rlpAt(b, 0, b.length, end);
        if (end[0] != b.length) {
            throw new AssertionError((b.length - end[0]) + " bytes after the RLP value");
        }
        return v;
    }

    private static Object rlpAt(byte[] b, int off, int limit, int[] end) {
        int p = b[off] & 0xff;
        if (p < 0x80) {
            end[0] = off + 1;
            return new byte[] {b[off]};
        }
        boolean list = p >= 0xc0;
        int base = list ? 0xc0 : 0x80;
        int start = off + 1;
        int len = p - base;
        if (len >= 56) {
            int size = len - 55;
            len = 0;
            for (int i = 0; i < size; i++) {
                len = len << 8 | (b[off + 1 + i] & 0xff);
            }
            start += size;
        }
        int stop = start + len;
        if (stop > limit) {
            throw new AssertionError("RLP item at " + off + " runs past its end");
        }
        end[0] = stop;
        if (!list) {
            return java.util.Arrays.copyOfRange(b, start, stop);
        }
        List<Object> items = new ArrayList<>();
        for (int q = start; q < stop; ) {
            int[] e = new int[1];
            items.add(rlpAt(b, q, stop, e));
            q = e[0];
        }
        return items;
    }

    /** The list value of an RLP item. */
    @SuppressWarnings("unchecked")
    static List<Object> list(Object v) {
        return (List<Object>) v;
    }
}
