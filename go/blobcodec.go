// SPDX-License-Identifier: Apache-2.0

package blobcodec

/*
#cgo pkg-config: squeezer expander
#include <stdint.h>
*/
import "C"

import (
	"errors"
	"fmt"
	"strings"
	"unsafe"
)

// DefaultLimit is a byte limit of one EIP-4844 blob.
const DefaultLimit = 131072

// Error is a failure reported by libsqueezer or libexpander. Its text is the
// library's, unchanged.
type Error struct {
	// Op names the library function that failed, e.g. "squeezer_write".
	Op string
	// Text is the library's error text.
	Text string
}

func (e *Error) Error() string { return e.Text }

// ErrClosed is returned by every method of a Squeezer or Expander after Close.
var ErrClosed = errors.New("blobcodec: use of a closed Squeezer or Expander")

// one gives empty inputs a valid address: the libraries refuse a NULL buffer
// even when its length is zero.
var one [1]byte

// cBytes is b as a C buffer and length, pointing into b itself. C reads it
// only during the call.
func cBytes(b []byte) (*C.uint8_t, C.size_t) {
	if len(b) == 0 {
		return (*C.uint8_t)(unsafe.Pointer(&one[0])), 0
	}
	return (*C.uint8_t)(unsafe.Pointer(&b[0])), C.size_t(len(b))
}

// errorText is a library text, or fallback when the library gave none.
func errorText(op string, s *C.char, fallback string) error {
	if s == nil {
		return &Error{Op: op, Text: fallback}
	}
	return &Error{Op: op, Text: C.GoString(s)}
}

// cPath is path as a C string for the caller to free. A path with a NUL byte
// is refused: C would read only the part before it and open another file.
func cPath(op, path string) (*C.char, error) {
	if strings.IndexByte(path, 0) >= 0 {
		return nil, fmt.Errorf("blobcodec: %s: path contains a NUL byte: %q", op, path)
	}
	return C.CString(path), nil
}
