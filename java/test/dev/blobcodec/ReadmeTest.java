// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/** The README's "From Java and Kotlin" example, run from the repository's root, and checked word for word. */
class ReadmeTest {
    private static void readmeExample() throws Exception {
        // README: From Java
        byte[] blob;
        try (Squeezer squeezer = new Squeezer(Path.of("tests/fixtures/dict/dict.bin"), 131072)) {
            for (String name : List.of("14764013.rlp", "15537394.rlp")) {
                for (byte[] block : Blocks.split(Files.readAllBytes(Path.of("tests/fixtures/mainnet", name)))) {
                    if (!squeezer.write(block)) {
                        throw new IllegalStateException("blob full: take squeezer.blob(), then reset() and write the block again");
                    }
                }
            }
            blob = squeezer.blob();
        }
        List<byte[]> blocks;
        try (Expander expander = new Expander()) {
            expander.loadDictionaries(Path.of("tests/fixtures/dict/dict.bin"));
            blocks = expander.decompress(blob);
        }
        System.out.printf("%d blocks in a blob of %d bytes%n", blocks.size(), blob.length);
        // README end
    }

    @Test
    void readmeExampleRuns() throws Exception {
        PrintStream saved = System.out;
        ByteArrayOutputStream captured = new ByteArrayOutputStream();
        System.setOut(new PrintStream(captured, true, StandardCharsets.UTF_8));
        try {
            readmeExample();
        } finally {
            System.setOut(saved);
        }
        assertEquals("2 blocks in a blob of 11584 bytes" + System.lineSeparator(),
                captured.toString(StandardCharsets.UTF_8));
    }

    @Test
    void readmeShowsTheExample() throws Exception {
        String source = Files.readString(Fixtures.ROOT.resolve("java/test/dev/blobcodec/ReadmeTest.java"));
        String readme = Files.readString(Fixtures.ROOT.resolve("README.md"));
        Matcher body = Pattern.compile("(?s)// README: From Java\n(.*?)        // README end").matcher(source);
        Matcher snippet = Pattern.compile("(?s)## From Java and Kotlin\n.*?```java\n(.*?)```").matcher(readme);
        assertTrue(body.find() && snippet.find(), "README snippet or example not found");
        assertEquals(body.group(1).replaceAll("(?m)^ {8}", ""), snippet.group(1));
    }
}
