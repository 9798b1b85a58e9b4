// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

class UnitsTest {
    private record Case(Executable call, String text, ErrorCode code) {}

    @Test
    void unitRoundTripAndRefusals() {
        byte[] blob = new byte[200000]; // whole words, every word small
        for (int i = 0; i < blob.length; i++) {
            blob[i] = (byte) (1 + i % 2);
        }
        List<byte[]> parts = Units.split(blob, 2);
        assertEquals(2, parts.size());
        assertTrue(parts.stream().allMatch(p -> p.length == Units.EIP4844_BLOB_SIZE));
        assertArrayEquals(blob, Units.join(parts));
        byte[] bad = parts.get(0).clone();
        Arrays.fill(bad, 64, 96, (byte) 0xff);
        for (Case c : List.of(
                new Case(() -> Units.split(blob, 1), "a blob of 200000 bytes does not fit 1 blobs of 131072 bytes",
                        ErrorCode.INVALID_ARGUMENT),
                new Case(() -> Units.split(blob, 9), "blobs per unit must be between 1 and 6, not 9",
                        ErrorCode.INVALID_ARGUMENT),
                new Case(() -> Units.join(List.of(blob)), "a unit of 200000 bytes is not 1 to 6 blobs of 131072 bytes",
                        ErrorCode.INVALID_ARGUMENT),
                new Case(() -> Units.join(List.of(bad)),
                        "blob 0 of the unit: word 2 is not below the BLS12-381 scalar field modulus",
                        ErrorCode.CORRUPT_BLOB))) {
            BlobcodecException e = assertThrows(BlobcodecException.class, c.call());
            assertTrue(e.getMessage().contains(c.text()), e.getMessage());
            assertEquals(c.code(), e.code(), e.getMessage());
        }
    }
}
