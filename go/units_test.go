// SPDX-License-Identifier: Apache-2.0

package blobcodec

import (
	"bytes"
	"errors"
	"strings"
	"testing"
)

func TestUnitRoundTripAndRefusals(t *testing.T) {
	blob := bytes.Repeat([]byte{0x01, 0x02}, 100000) // 200,000 bytes: whole words, every word small
	parts, err := SplitUnit(blob, 2)
	if err != nil {
		t.Fatal(err)
	}
	if len(parts) != 2 || len(parts[0]) != EIP4844BlobSize || len(parts[1]) != EIP4844BlobSize {
		t.Fatalf("parts of %d blobs", len(parts))
	}
	back, err := JoinUnit(parts)
	if err != nil || !bytes.Equal(back, blob) {
		t.Fatalf("JoinUnit: %v, %d bytes", err, len(back))
	}
	for _, c := range []struct {
		err  func() error
		text string
		code Code
	}{
		{func() error { _, e := SplitUnit(blob, 1); return e }, "a blob of 200000 bytes does not fit 1 blobs of 131072 bytes", ErrInvalidArgument},
		{func() error { _, e := SplitUnit(blob, 9); return e }, "blobs per unit must be between 1 and 6, not 9", ErrInvalidArgument},
		{func() error { _, e := JoinUnit([][]byte{blob}); return e }, "a unit of 200000 bytes is not 1 to 6 blobs of 131072 bytes", ErrInvalidArgument},
		{func() error {
			bad := append([]byte{}, parts[0]...)
			copy(bad[64:], bytes.Repeat([]byte{0xff}, 32))
			_, e := JoinUnit([][]byte{bad})
			return e
		}, "blob 0 of the unit: word 2 is not below the BLS12-381 scalar field modulus", ErrCorruptBlob},
	} {
		e := c.err()
		if e == nil || !strings.Contains(e.Error(), c.text) || !errors.Is(e, c.code) {
			t.Errorf("got %v, want %q (%v)", e, c.text, c.code)
		}
	}
}
