// SPDX-License-Identifier: Apache-2.0

package blobcodec

import "fmt"

// rlpItem reads the RLP item that starts at off in b: whether it is a list,
// where its payload starts and where the item ends.
func rlpItem(b []byte, off int) (isList bool, start, end int, err error) {
	if off >= len(b) {
		return false, 0, 0, fmt.Errorf("rlp: no item at offset %d: input ends", off)
	}
	p := int(b[off])
	var length int
	switch {
	case p < 0x80:
		return false, off, off + 1, nil
	case p < 0xb8:
		start, length = off+1, p-0x80
	case p < 0xc0:
		start, length, err = rlpLongLength(b, off, p-0xb7)
	case p < 0xf8:
		isList, start, length = true, off+1, p-0xc0
	default:
		isList = true
		start, length, err = rlpLongLength(b, off, p-0xf7)
	}
	if err != nil {
		return false, 0, 0, err
	}
	if length > len(b)-start {
		return false, 0, 0, fmt.Errorf("rlp: item at offset %d needs %d bytes, %d left", off, start-off+length, len(b)-off)
	}
	return isList, start, start + length, nil
}

func rlpLongLength(b []byte, off, size int) (start, length int, err error) {
	start = off + 1 + size
	if start > len(b) {
		return 0, 0, fmt.Errorf("rlp: length of the item at offset %d is cut off", off)
	}
	for _, c := range b[off+1 : start] {
		if length > (1<<(63-8))-1 {
			return 0, 0, fmt.Errorf("rlp: length of the item at offset %d is too large", off)
		}
		length = length<<8 | int(c)
	}
	return start, length, nil
}

// splitBlockList cuts a decompressor result, an RLP list of byte strings each
// holding one block, into fresh copies of the blocks.
func splitBlockList(b []byte) ([][]byte, error) {
	isList, start, end, err := rlpItem(b, 0)
	if err != nil {
		return nil, err
	}
	if !isList || end != len(b) {
		return nil, fmt.Errorf("rlp: result is not one list of blocks")
	}
	var blocks [][]byte
	for off := start; off < end; {
		subList, s, e, err := rlpItem(b[:end], off)
		if err != nil {
			return nil, err
		}
		if subList {
			return nil, fmt.Errorf("rlp: item at offset %d is a list, not a byte string holding a block", off)
		}
		blocks = append(blocks, append([]byte(nil), b[s:e]...))
		off = e
	}
	return blocks, nil
}

// SplitBlocks cuts data holding RLP blocks back to back (the contents of a
// block file) into the blocks, each the whole encoding of one block and a
// subslice of data.
func SplitBlocks(data []byte) ([][]byte, error) {
	var blocks [][]byte
	for off := 0; off < len(data); {
		isList, _, end, err := rlpItem(data, off)
		if err != nil {
			return nil, err
		}
		if !isList {
			return nil, fmt.Errorf("rlp: the item at offset %d is not a list, so not a block", off)
		}
		blocks = append(blocks, data[off:end:end])
		off = end
	}
	return blocks, nil
}
