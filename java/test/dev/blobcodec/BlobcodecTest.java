// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import static dev.blobcodec.Fixtures.DICT;
import static dev.blobcodec.Fixtures.block;
import static dev.blobcodec.Fixtures.blocks;
import static dev.blobcodec.Fixtures.fill;
import static dev.blobcodec.Fixtures.list;
import static dev.blobcodec.Fixtures.rlp;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigInteger;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class BlobcodecTest {
    private static final long LIMIT = Squeezer.DEFAULT_LIMIT;

    @Test
    void mainnetRoundTripFieldByField() {
        List<String> files = Fixtures.roundTripFiles();
        List<byte[]> in = blocks(files);
        List<byte[]> blobs = fill(in, LIMIT, 1);
        assertTrue(blobs.size() >= 2, blobs.size() + " blobs, want several");
        List<byte[]> back = new ArrayList<>();
        try (Expander e = new Expander()) {
            e.loadDictionaries(DICT);
            for (byte[] blob : blobs) {
                assertTrue(blob.length > 0 && blob.length <= LIMIT, "blob of " + blob.length + " bytes");
                back.addAll(e.decompress(blob));
            }
        }
        assertEquals(files.size(), back.size());
        Map<String, List<Fixtures.TxSender>> senders = Fixtures.senders();
        for (int i = 0; i < files.size(); i++) {
            String file = files.get(i);
            List<Object> want = list(rlp(in.get(i)));
            List<Object> got = list(rlp(back.get(i)));
            assertArrayEquals((byte[]) list(want.get(0)).get(11), (byte[]) list(got.get(0)).get(11), file + ": timestamp");
            List<Object> txsWant = list(want.get(1));
            List<Object> txsGot = list(got.get(1));
            List<Fixtures.TxSender> txSenders = senders.get(file);
            assertEquals(txsWant.size(), txsGot.size(), file + ": transactions");
            assertEquals(txSenders.size(), txsGot.size(), file + ": transactions in senders.txt");
            for (int j = 0; j < txsGot.size(); j++) {
                String where = file + " tx " + j;
                int typeWant = txType(txsWant.get(j));
                assertEquals(typeWant, txType(txsGot.get(j)), where + ": type");
                assertEquals(txSenders.get(j).type(), typeWant, where + ": type in senders.txt");
                List<Object> fw = txFields(txsWant.get(j));
                List<Object> fg = txFields(txsGot.get(j));
                assertEquals(fw.size(), fg.size(), where + ": fields");
                int signed = fw.size() - 3;
                for (int k = 0; k < signed; k++) {
                    assertTrue(rlpEquals(fw.get(k), fg.get(k)), where + ": field " + k + " differs");
                }
                BigInteger r = new BigInteger(1, (byte[]) fg.get(signed + 1));
                assertEquals(new BigInteger(txSenders.get(j).sender().substring(2), 16), r, where + ": R is not the sender");
            }
        }
    }

    private static int txType(Object tx) {
        return tx instanceof List ? 0 : ((byte[]) tx)[0] & 0xff;
    }

    private static List<Object> txFields(Object tx) {
        if (tx instanceof List) {
            return list(tx);
        }
        byte[] b = (byte[]) tx;
        return list(rlp(java.util.Arrays.copyOfRange(b, 1, b.length)));
    }

    private static boolean rlpEquals(Object a, Object b) {
        if (a instanceof byte[] x) {
            return b instanceof byte[] y && java.util.Arrays.equals(x, y);
        }
        List<Object> x = list(a);
        if (!(b instanceof List) || list(b).size() != x.size()) {
            return false;
        }
        for (int i = 0; i < x.size(); i++) {
            if (!rlpEquals(x.get(i), list(b).get(i))) {
                return false;
            }
        }
        return true;
    }

    @Test
    void blobFullLeavesTheBlob() {
        byte[] small = block("14764013.rlp");
        byte[] big = block("17034870.rlp");
        try (Squeezer s = new Squeezer(DICT, 4096)) {
            assertTrue(s.canWrite(small));
            assertEquals(0, s.length());
            assertTrue(s.write(small));
            byte[] before = s.blob();
            assertFalse(s.canWrite(big));
            assertFalse(s.write(big));
            assertArrayEquals(before, s.blob());
            assertEquals(before.length, s.length());
            s.reset();
            assertEquals(0, s.length());
            assertEquals(0, s.blob().length);
        }
        try (Squeezer empty = new Squeezer(DICT, LIMIT)) {
            // A block that fits no blob of the limit is an error: "full" would loop forever.
            BlobcodecException e = assertThrows(BlobcodecException.class, () -> empty.write(block(Fixtures.TOO_BIG)));
            assertTrue(e.getMessage().startsWith("block does not fit an empty blob: it needs "), e.getMessage());
            assertEquals(ErrorCode.BLOCK_TOO_LARGE, e.code());
            assertEquals(0, empty.length());
        }
    }

    static List<Arguments> badBlocks() {
        return List.of(
                Arguments.of("empty", new byte[0], "when decoding input RLP block: EOF"),
                Arguments.of("not-a-block", new byte[] {(byte) 0xc3, 1, 2},
                        "when decoding input RLP block: rlp: value size exceeds available input length"),
                Arguments.of("blob-transaction", block(Fixtures.blobTxFiles().get(0)),
                        "when re-encoding block for compression: could not encode transaction #139: "
                                + "sender address recovery failed: tx.chainID=1,"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badBlocks")
    void writeErrorsCarryTheLibraryText(String name, byte[] bad, String text) {
        try (Squeezer s = new Squeezer(DICT, LIMIT)) {
            assertTrue(s.write(block("15537393.rlp")));
            byte[] before = s.blob();
            BlobcodecException e = assertThrows(BlobcodecException.class, () -> s.write(bad));
            assertTrue(e.getMessage().startsWith(text), e.getMessage());
            assertThrows(BlobcodecException.class, () -> s.canWrite(bad));
            assertArrayEquals(before, s.blob(), "a failed write changed the blob");
            assertTrue(s.write(block("14764013.rlp")), "usable after an error");
        }
    }

    @Test
    void constructorAndArgumentErrorsAreTheLibraryText() {
        record Case(String text, org.junit.jupiter.api.function.Executable call) {}
        List<Case> cases = List.of(
                new Case("blob limit 0 is too small: the smallest blob that can hold a block takes 64 bytes",
                        () -> new Squeezer(DICT, 0).close()),
                new Case("dict size must be <= 4194304",
                        () -> new Squeezer(new byte[(4 << 20) + 1], LIMIT).close()),
                new Case("recovery threads must be between 1 and 64, got 0",
                        () -> { try (Squeezer s = new Squeezer(DICT, LIMIT)) { s.setRecoveryThreads(0); } }),
                new Case("recovery threads must be between 1 and 64, got 65",
                        () -> { try (Squeezer s = new Squeezer(DICT, LIMIT)) { s.setRecoveryThreads(65); } }));
        for (Case c : cases) {
            BlobcodecException e = assertThrows(BlobcodecException.class, c.call());
            assertEquals(c.text(), e.getMessage());
        }
        Path missing = Path.of("/nonexistent/dict.bin");
        assertTrue(assertThrows(BlobcodecException.class, () -> new Squeezer(missing, LIMIT))
                .getMessage().contains(missing.toString()));
        try (Expander e = new Expander()) {
            assertTrue(assertThrows(BlobcodecException.class, () -> e.loadDictionaries(missing))
                    .getMessage().contains(missing.toString()));
        }
    }

    @Test
    void wrongDictionaryNamesTheChecksum() throws Exception {
        byte[] blob = fill(List.of(block("15537393.rlp")), LIMIT, 1).get(0);
        byte[] dict = Files.readAllBytes(DICT);
        byte[] other = new byte[dict.length];
        for (int i = 0; i < dict.length; i++) {
            other[dict.length - 1 - i] = dict[i];
        }
        String want = "dictionary not found: blob v1 needs the dictionary with checksum "
                + "036ced5403eea344ee6e3b2dc78f3555a71c9a1848dc693449d453252ccc692a";
        try (Expander e = new Expander()) {
            assertEquals(want, assertThrows(BlobcodecException.class, () -> e.decompress(blob)).getMessage());
            e.addDictionary(other);
            assertEquals(want, assertThrows(BlobcodecException.class, () -> e.decompress(blob)).getMessage());
            assertEquals(want, assertThrows(BlobcodecException.class, () -> e.inspect(blob)).getMessage());
            e.addDictionary(dict);
            assertEquals(1, e.decompress(blob).size());
            String doc = e.inspect(blob);
            String sender = Fixtures.senders().get("15537393.rlp").get(0).sender();
            assertTrue(doc.startsWith("{\"version\":1") && doc.contains("\"sender\":\"" + sender + "\""), doc);
            byte[] v1Head = new byte[64];
            v1Head[0] = 0x3f;
            v1Head[1] = (byte) 0xff;
            v1Head[2] = (byte) 0xc0;
            for (byte[] bad : List.of(new byte[0], v1Head, new byte[100])) {
                assertThrows(BlobcodecException.class, () -> e.decompress(bad), bad.length + " bytes");
            }
            assertEquals(1, e.decompress(blob).size(), "usable after an error");
        }
    }

    @Test
    void estimates() {
        byte[] b = block("15537394.rlp");
        try (Squeezer s = new Squeezer(DICT, LIMIT)) {
            long worst = s.worstCompressedBlockSize(b);
            assertTrue(s.write(b));
            assertTrue(s.length() > 0 && s.length() <= worst + 64, s.length() + " bytes, worst case " + worst);
            assertTrue(s.rawCompressedSize(new byte[10000]) < 200);
            byte[] tx = firstTx(b);
            long txSize = s.worstCompressedTxSize(tx);
            assertTrue(txSize > 0 && txSize < tx.length, txSize + " for a tx of " + tx.length);
            assertThrows(BlobcodecException.class, () -> s.worstCompressedBlockSize(new byte[] {1, 2}));
            assertThrows(BlobcodecException.class, () -> s.worstCompressedTxSize(new byte[] {(byte) 0xc1}));
        }
    }

    /** The first transaction of a block, the RLP item as it sits in the body. */
    private static byte[] firstTx(byte[] block) {
        int[] body = Fixtures.itemAt(block, 0);
        int[] header = Fixtures.itemAt(block, body[0]);
        int[] txs = Fixtures.itemAt(block, header[1]);
        int[] first = Fixtures.itemAt(block, txs[0]);
        return java.util.Arrays.copyOfRange(block, txs[0], first[1]);
    }

    @Test
    void warningsGoToTheSinkOnly() {
        byte[] small = block("14764013.rlp");
        List<String> warnings = new ArrayList<>();
        try (Squeezer s = new Squeezer(DICT, 4096)) {
            assertTrue(s.write(small), "no sink: the warning goes nowhere");
            s.reset();
            s.setWarningSink(warnings::add);
            assertTrue(s.write(small));
            assertEquals(1, warnings.size());
            assertTrue(warnings.get(0).startsWith("block size is larger than the blob Limit"), warnings.get(0));
            s.setWarningSink(w -> {
                throw new IllegalStateException("a sink that throws");
            });
            s.reset();
            Thread.UncaughtExceptionHandler saved = Thread.currentThread().getUncaughtExceptionHandler();
            List<Throwable> thrown = new ArrayList<>();
            Thread.currentThread().setUncaughtExceptionHandler((t, e) -> thrown.add(e));
            try {
                assertTrue(s.write(small), "the write goes on past a sink that throws");
            } finally {
                Thread.currentThread().setUncaughtExceptionHandler(saved);
            }
            assertEquals(1, thrown.size());
            s.setWarningSink(null);
            s.reset();
            assertTrue(s.write(small));
            assertEquals(1, warnings.size());
        }
    }

    @Test
    void dropBlobTxs() {
        String file = "22162263.rlp";
        byte[] withBlobTxs = block(file);
        byte[] plain = block("15537394.rlp");
        try (Squeezer s = new Squeezer(DICT, LIMIT); Expander e = new Expander()) {
            Squeezer.WithoutBlobTxs d = s.dropBlobTxs(withBlobTxs);
            assertEquals(2, d.dropped());
            assertTrue(s.write(d.block()));
            e.loadDictionaries(DICT);
            List<Object> back = list(rlp(e.decompress(s.blob()).get(0)));
            assertEquals(Fixtures.senders().get(file).size() - 2, list(back.get(1)).size());
            Squeezer.WithoutBlobTxs same = s.dropBlobTxs(plain);
            assertEquals(0, same.dropped());
            assertArrayEquals(plain, same.block());
            assertEquals(ErrorCode.INVALID_BLOCK,
                    assertThrows(BlobcodecException.class, () -> s.dropBlobTxs(new byte[] {(byte) 0xc3, 1, 2})).code());
        }
    }

    @Test
    void closedObjectsThrow() {
        Squeezer s = new Squeezer(DICT, LIMIT);
        s.close();
        s.close();
        assertEquals("use of a closed Squeezer",
                assertThrows(BlobcodecException.class, () -> s.write(block("15537393.rlp"))).getMessage());
        assertThrows(BlobcodecException.class, s::length);
        Expander e = new Expander();
        e.close();
        e.close();
        assertEquals("use of a closed Expander",
                assertThrows(BlobcodecException.class, () -> e.decompress(new byte[0])).getMessage());
    }

    @Test
    void splitBlocks() {
        List<String> files = Fixtures.roundTripFiles();
        List<byte[]> in = blocks(files.subList(0, 3));
        byte[] joined = concat(in);
        List<byte[]> got = Blocks.split(joined);
        assertEquals(3, got.size());
        for (int i = 0; i < 3; i++) {
            assertArrayEquals(in.get(i), got.get(i), files.get(i));
        }
        assertEquals(0, Blocks.split(new byte[0]).size());
        byte[] cut = java.util.Arrays.copyOf(joined, joined.length - 1);
        byte[] hugeLength = {(byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff, (byte) 0xff,
            (byte) 0xff, (byte) 0xff, (byte) 0xff};
        for (byte[] bad : List.of(cut, new byte[] {(byte) 0x82, 'a', 'b'}, hugeLength, new byte[] {(byte) 0xf9, 1})) {
            assertThrows(BlobcodecException.class, () -> Blocks.split(bad));
        }
    }

    private static byte[] concat(List<byte[]> parts) {
        int n = parts.stream().mapToInt(p -> p.length).sum();
        byte[] out = new byte[n];
        int off = 0;
        for (byte[] p : parts) {
            System.arraycopy(p, 0, out, off, p.length);
            off += p.length;
        }
        return out;
    }

    /** Two squeezers filled from two threads at once make the same blobs as one alone. */
    @Test
    void twoThreadsTwoSqueezersMakeTheSameBlobs() throws Exception {
        List<byte[]> in = blocks(Fixtures.roundTripFiles());
        List<byte[]> want = fill(in, LIMIT, 1);
        ExecutorService pool = Executors.newFixedThreadPool(2);
        try {
            List<Future<List<byte[]>>> runs = new ArrayList<>();
            for (int t = 0; t < 2; t++) {
                runs.add(pool.submit(() -> fill(in, LIMIT, 1)));
            }
            for (Future<List<byte[]>> run : runs) {
                List<byte[]> got = run.get();
                assertEquals(want.size(), got.size());
                for (int i = 0; i < want.size(); i++) {
                    assertArrayEquals(want.get(i), got.get(i), "blob " + i);
                }
            }
        } finally {
            pool.shutdown();
        }
        List<byte[]> threaded = fill(in, LIMIT, 4);
        assertEquals(want.size(), threaded.size());
        for (int i = 0; i < want.size(); i++) {
            assertArrayEquals(want.get(i), threaded.get(i), "blob " + i + " on 4 recovery threads");
        }
    }

    @Test
    void squeezerOverDictionaryBytesMakesTheSameBlob() throws Exception {
        byte[] b = block("14764013.rlp");
        byte[] want = fill(List.of(b), LIMIT, 1).get(0);
        try (Squeezer s = new Squeezer(Files.readAllBytes(DICT), LIMIT)) {
            assertTrue(s.write(b));
            assertArrayEquals(want, s.blob());
        }
    }

    @Test
    void versionsAndLocalSymbols() {
        assertEquals(Squeezer.version(), Expander.version());
        assertFalse(Squeezer.version().isEmpty());
        // Both libraries are loaded RTLD_LOCAL: their process-wide functions
        // of the same names do not become global symbols.
        for (String name : List.of("Init", "Error", "squeezer_new", "expander_new")) {
            assertThrows(UnsatisfiedLinkError.class, () -> com.sun.jna.NativeLibrary.getProcess().getFunction(name), name);
        }
    }
}
