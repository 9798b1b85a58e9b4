// SPDX-License-Identifier: Apache-2.0

package blobcodec

/*
#define BLOBCODEC_NO_LEGACY_API 1
#include <stdlib.h>
#include <expander.h>
#include <squeezer.h>
*/
import "C"

import "math"

// EIP4844BlobSize is the size of one EIP-4844 blob: 4096 field elements of 32 bytes.
const EIP4844BlobSize = 131072

// SplitUnit cuts blob (a Squeezer's blob made with a limit of at most
// k*EIP4844BlobSize) into the k EIP-4844 blobs, 1 to 6, of one transaction:
// the blob followed by zero bytes, EIP4844BlobSize bytes each. Every 32-byte
// word is checked to be below the BLS12-381 scalar field modulus. JoinUnit
// reverses it.
func SplitUnit(blob []byte, k int) ([][]byte, error) {
	ck := C.int(math.MinInt32) // a k that no C int holds is refused as out of range
	if k >= math.MinInt32 && k <= math.MaxInt32 {
		ck = C.int(k)
	}
	size := 0
	if k >= 1 && k <= 6 {
		size = k * EIP4844BlobSize
	}
	out := make([]byte, size)
	in, inLen := cBytes(blob)
	outPtr, outLen := cBytes(out)
	var errText *C.char
	var code C.int
	n := C.squeezer_split_unit(in, inLen, ck, outPtr, outLen, &errText, &code)
	if n < 0 {
		defer C.squeezer_string_free(errText)
		return nil, errorText("squeezer_split_unit", errText, code, "squeezer_split_unit failed")
	}
	parts := make([][]byte, k)
	for i := range parts {
		parts[i] = out[i*EIP4844BlobSize : (i+1)*EIP4844BlobSize : (i+1)*EIP4844BlobSize]
	}
	return parts, nil
}

// JoinUnit is the blob a unit's EIP-4844 blobs carry, given in order: their
// bytes without the trailing zero words, which Expander.Decompress reads.
// Every 32-byte word is checked to be below the BLS12-381 scalar field modulus.
func JoinUnit(parts [][]byte) ([]byte, error) {
	var joined []byte
	for _, p := range parts {
		joined = append(joined, p...)
	}
	out := make([]byte, len(joined))
	in, inLen := cBytes(joined)
	outPtr, outLen := cBytes(out)
	var errText *C.char
	var code C.int
	n := C.expander_join_unit(in, inLen, outPtr, outLen, &errText, &code)
	if n < 0 {
		defer C.expander_string_free(errText)
		return nil, errorText("expander_join_unit", errText, code, "expander_join_unit failed")
	}
	return out[:n], nil
}
