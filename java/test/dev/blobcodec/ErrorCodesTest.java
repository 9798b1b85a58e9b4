// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import static dev.blobcodec.Fixtures.DICT;
import static dev.blobcodec.Fixtures.block;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** The libraries' error codes on BlobcodecException: one table of real failures. */
class ErrorCodesTest {
    private static final long LIMIT = Squeezer.DEFAULT_LIMIT;

    private record Case(String name, ErrorCode want, Executable call) {}

    private static void withSqueezer(java.util.function.Consumer<Squeezer> use) {
        try (Squeezer s = new Squeezer(DICT, LIMIT)) {
            use.accept(s);
        }
    }

    private static void decompress(byte[] blob, Path... dicts) {
        try (Expander e = new Expander()) {
            e.loadDictionaries(dicts);
            e.decompress(blob);
        }
    }

    private static byte[] fixture(String name) throws Exception {
        return Files.readAllBytes(Fixtures.ROOT.resolve("tests/fixtures").resolve(name));
    }

    @Test
    void codesOfRealFailures() throws Exception {
        byte[] blob = Fixtures.fill(List.of(block(Fixtures.plainFiles().get(0))), LIMIT, 1).get(0);
        byte[] corrupt = fixture("blobs/corrupt.bin");
        byte[] streamV2 = fixture("blobs/stream-v2.bin");
        List<Case> cases = new ArrayList<>(List.of(
                new Case("limit below the smallest blob", ErrorCode.INVALID_ARGUMENT, () -> new Squeezer(DICT, 10)),
                new Case("recovery threads out of range", ErrorCode.INVALID_ARGUMENT,
                        () -> withSqueezer(s -> s.setRecoveryThreads(0))),
                new Case("missing dictionary file", ErrorCode.DICTIONARY,
                        () -> new Squeezer(Path.of("/nonexistent/dict.bin"), LIMIT)),
                new Case("dictionary path is a folder", ErrorCode.DICTIONARY, () -> new Squeezer(Path.of("/"), LIMIT)),
                new Case("dictionary bytes too large", ErrorCode.DICTIONARY,
                        () -> new Squeezer(new byte[4194305], LIMIT)),
                new Case("expander: missing dictionary file", ErrorCode.DICTIONARY,
                        () -> decompress(blob, Path.of("/nonexistent/dict.bin"))),
                new Case("blob names an unknown dictionary", ErrorCode.DICTIONARY_NOT_FOUND, () -> decompress(blob)),
                new Case("bad RLP", ErrorCode.INVALID_BLOCK,
                        () -> withSqueezer(s -> s.write(new byte[] {(byte) 0xc3, 1, 2}))),
                new Case("blob transaction", ErrorCode.INVALID_BLOCK,
                        () -> withSqueezer(s -> s.write(block(Fixtures.blobTxFiles().get(0))))),
                new Case("block larger than any blob", ErrorCode.BLOCK_TOO_LARGE,
                        () -> withSqueezer(s -> s.write(block(Fixtures.TOO_BIG)))),
                new Case("estimate of a bad transaction", ErrorCode.INVALID_BLOCK,
                        () -> withSqueezer(s -> s.worstCompressedTxSize(new byte[] {5, (byte) 0xc0}))),
                new Case("estimate input larger than any blob", ErrorCode.BLOCK_TOO_LARGE,
                        () -> withSqueezer(s -> s.rawCompressedSize(new byte[262145]))),
                new Case("corrupt blob", ErrorCode.CORRUPT_BLOB, () -> decompress(corrupt, DICT)),
                new Case("stream of another version", ErrorCode.UNSUPPORTED_VERSION, () -> decompress(streamV2, DICT))));
        if (System.getProperty("os.name").equals("Linux")) {
            // /proc/self/mem opens but cannot be read at offset 0.
            cases.add(new Case("dictionary read fails", ErrorCode.IO, () -> decompress(blob, Path.of("/proc/self/mem"))));
        }
        for (Case c : cases) {
            BlobcodecException e = assertThrows(BlobcodecException.class, c.call(), c.name());
            assertEquals(c.want(), e.code(), c.name() + ": " + e.getMessage());
            assertEquals(c.want().value(), e.rawCode(), c.name());
        }
    }

    @Test
    void ownFailuresHaveNoCodeAndNamesAreTheHeaders() {
        Squeezer s = new Squeezer(DICT, LIMIT);
        s.close();
        assertNull(assertThrows(BlobcodecException.class, s::blob).code());
        assertNull(assertThrows(BlobcodecException.class, () -> Blocks.split(new byte[] {(byte) 0x82})).code());
        assertEquals("dictionary not found for the blob", ErrorCode.DICTIONARY_NOT_FOUND.description());
        assertEquals(ErrorCode.CORRUPT_BLOB, ErrorCode.of(6));
        assertEquals(ErrorCode.UNKNOWN, ErrorCode.of(99));
        assertTrue(ErrorCode.of(0) == ErrorCode.UNKNOWN);
    }
}
