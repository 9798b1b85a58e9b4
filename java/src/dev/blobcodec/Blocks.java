// SPDX-License-Identifier: Apache-2.0
package dev.blobcodec;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/** Cutting files of RLP blocks into blocks: just enough RLP to find where each one ends. */
public final class Blocks {
    private Blocks() {}

    /** One RLP item: whether it is a list, where its payload starts and where the item ends. */
    private static final class Item {
        final boolean list;
        final int start;
        final int end;

        Item(boolean list, int start, int end) {
            this.list = list;
            this.start = start;
            this.end = end;
        }
    }

    private static Item item(byte[] b, int off, int limit) {
        if (off >= limit) {
            throw new BlobcodecException("rlp: no item at offset " + off + ": input ends");
        }
        int p = b[off] & 0xff;
        if (p < 0x80) {
            return new Item(false, off, off + 1);
        }
        boolean list = p >= 0xc0;
        int base = list ? 0xc0 : 0x80;
        int start;
        long length;
        if (p - base < 56) {
            start = off + 1;
            length = p - base;
        } else {
            int size = p - base - 55;
            start = off + 1 + size;
            if (start > limit) {
                throw new BlobcodecException("rlp: length of the item at offset " + off + " is cut off");
            }
            length = 0;
            for (int i = off + 1; i < start; i++) {
                if (length > (Integer.MAX_VALUE >> 8)) {
                    throw new BlobcodecException("rlp: length of the item at offset " + off + " is too large");
                }
                length = length << 8 | (b[i] & 0xff);
            }
        }
        if (length > limit - start) {
            throw new BlobcodecException("rlp: item at offset " + off + " needs " + (start - off + length)
                    + " bytes, " + (limit - off) + " left");
        }
        return new Item(list, start, start + (int) length);
    }

    /**
     * Cuts data holding RLP-encoded blocks back to back (the contents of a
     * block file; one block is one RLP list) into the blocks.
     *
     * @param rlpList the concatenated RLP lists, one per block
     * @return each block's whole encoding, ready for {@link Squeezer#write}
     * @throws BlobcodecException when an item is cut off or is not an RLP list
     */
    public static List<byte[]> split(byte[] rlpList) {
        List<byte[]> blocks = new ArrayList<>();
        for (int off = 0; off < rlpList.length; ) {
            Item it = item(rlpList, off, rlpList.length);
            if (!it.list) {
                throw new BlobcodecException("rlp: the item at offset " + off + " is not a list, so not a block");
            }
            blocks.add(Arrays.copyOfRange(rlpList, off, it.end));
            off = it.end;
        }
        return blocks;
    }

    /** The blocks of a decompressor result: one RLP list of byte strings, each holding one block. */
    static List<byte[]> splitList(byte[] b) {
        Item whole = item(b, 0, b.length);
        if (!whole.list || whole.end != b.length) {
            throw new BlobcodecException("rlp: result is not one list of blocks");
        }
        List<byte[]> blocks = new ArrayList<>();
        for (int off = whole.start; off < whole.end; ) {
            Item it = item(b, off, whole.end);
            if (it.list) {
                throw new BlobcodecException("rlp: item at offset " + off
                        + " is a list, not a byte string holding a block");
            }
            blocks.add(Arrays.copyOfRange(b, it.start, it.end));
            off = it.end;
        }
        return blocks;
    }
}
