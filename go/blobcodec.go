// SPDX-License-Identifier: Apache-2.0

package blobcodec

/*
#cgo pkg-config: squeezer expander
#include <stdint.h>
#include <blobcodec_errors.h>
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
	// Code is the library's class of the failure.
	Code Code
}

func (e *Error) Error() string { return e.Text }

// Is reports whether the failure is of the class target names, so that
// errors.Is(err, blobcodec.ErrCorruptBlob) tells a damaged blob from an
// unknown dictionary (ErrDictionaryNotFound) without reading the text.
func (e *Error) Is(target error) bool {
	c, ok := target.(Code)
	return ok && c != 0 && c == e.Code
}

// Code is the class of a library failure, a blobcodec_error_code of
// blobcodec_errors.h. Each nonzero Code is also the sentinel error of its
// class, for errors.Is.
type Code int

// The classes of failure.
const (
	ErrInvalidArgument    Code = C.BLOBCODEC_ERROR_INVALID_ARGUMENT     // a caller's mistake: a value out of range
	ErrDictionary         Code = C.BLOBCODEC_ERROR_DICTIONARY           // the dictionary is missing or invalid
	ErrDictionaryNotFound Code = C.BLOBCODEC_ERROR_DICTIONARY_NOT_FOUND // the blob names a dictionary not loaded
	ErrInvalidBlock       Code = C.BLOBCODEC_ERROR_INVALID_BLOCK        // bad RLP, transaction type or signature
	ErrBlockTooLarge      Code = C.BLOBCODEC_ERROR_BLOCK_TOO_LARGE      // a block larger than any blob
	ErrCorruptBlob        Code = C.BLOBCODEC_ERROR_CORRUPT_BLOB         // a blob that does not decode
	ErrUnsupportedVersion Code = C.BLOBCODEC_ERROR_UNSUPPORTED_VERSION  // a blob version this library does not read
	ErrIO                 Code = C.BLOBCODEC_ERROR_IO                   // reading a file failed
	ErrOutOfMemory        Code = C.BLOBCODEC_ERROR_OUT_OF_MEMORY
	ErrInternal           Code = C.BLOBCODEC_ERROR_INTERNAL // a failure of the library itself
)

// String is the code's name in blobcodec_errors.h, e.g. "corrupt blob".
func (c Code) String() string { return C.GoString(C.blobcodec_error_name(C.int(c))) }

// Error makes a Code the sentinel error of its class: "blobcodec: corrupt blob".
func (c Code) Error() string { return "blobcodec: " + c.String() }

// ErrClosed is returned by every method of a Squeezer or Expander after Close.
var ErrClosed = errors.New("blobcodec: use of a closed Squeezer or Expander")

// cBytes is b as a C buffer and length, pointing into b itself (NULL for an
// empty b, which the libraries accept with length 0). C reads it only during
// the call.
func cBytes(b []byte) (*C.uint8_t, C.size_t) {
	if len(b) == 0 {
		return nil, 0
	}
	return (*C.uint8_t)(unsafe.Pointer(&b[0])), C.size_t(len(b))
}

// errorText is a library text (or fallback when the library gave none) and code.
func errorText(op string, s *C.char, code C.int, fallback string) error {
	if s == nil {
		return &Error{Op: op, Text: fallback, Code: Code(code)}
	}
	return &Error{Op: op, Text: C.GoString(s), Code: Code(code)}
}

// cPath is path as a C string for the caller to free. A path with a NUL byte
// is refused: C would read only the part before it and open another file.
func cPath(op, path string) (*C.char, error) {
	if strings.IndexByte(path, 0) >= 0 {
		return nil, fmt.Errorf("blobcodec: %s: path contains a NUL byte: %q", op, path)
	}
	return C.CString(path), nil
}
