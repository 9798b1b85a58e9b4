// SPDX-License-Identifier: Apache-2.0
import dev.blobcodec.BlobcodecException;
import dev.blobcodec.Blocks;
import dev.blobcodec.Expander;
import dev.blobcodec.Squeezer;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Fills blobs from RLP block files with the dev.blobcodec package, reads
 * each one back and checks that every block came back.
 *
 * <pre>java -cp blobcodec.jar:jna.jar:. RoundTrip DICT BLOCKS.rlp...</pre>
 */
public final class RoundTrip {
    public static void main(String[] args) throws IOException {
        if (args.length < 2) {
            System.err.println("usage: RoundTrip DICT BLOCKS.rlp...");
            System.exit(2);
        }
        Path dict = Path.of(args[0]);
        List<byte[]> blocks = new ArrayList<>();
        for (String file : Arrays.asList(args).subList(1, args.length)) {
            blocks.addAll(Blocks.split(Files.readAllBytes(Path.of(file))));
        }
        List<byte[]> blobs = new ArrayList<>();
        try (Squeezer squeezer = new Squeezer(dict, Squeezer.DEFAULT_LIMIT)) {
            for (byte[] block : blocks) {
                if (!squeezer.write(block)) {
                    blobs.add(squeezer.blob());
                    squeezer.reset();
                    if (!squeezer.write(block)) {
                        throw new BlobcodecException("a block fits no empty blob");
                    }
                }
            }
            blobs.add(squeezer.blob());
        } catch (BlobcodecException e) {
            System.err.println("error: " + e.getMessage());
            System.exit(1);
        }
        int back = 0;
        try (Expander expander = new Expander()) {
            expander.loadDictionaries(dict);
            for (byte[] blob : blobs) {
                back += expander.decompress(blob).size();
            }
        }
        System.out.printf("java: %d blocks in %d blobs, %d read back%n", blocks.size(), blobs.size(), back);
        if (back != blocks.size()) {
            System.exit(1);
        }
    }
}
