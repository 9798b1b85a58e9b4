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
	"io"
	"io/fs"
	"os"
	"strings"
	"syscall"
	"unsafe"
)

// DefaultLimit is a byte limit of one EIP-4844 blob.
const DefaultLimit = 131072

// Error is a failure reported by libsqueezer or libexpander: Text is the
// library's, unchanged, and Error() reads "blobcodec: OP: TEXT". A dictionary
// path that names no file also satisfies errors.Is(err, fs.ErrNotExist).
type Error struct {
	// Op names the library function that failed, e.g. "squeezer_write".
	Op string
	// Text is the library's error text.
	Text string
	// Code is the library's class of the failure.
	Code Code
}

func (e *Error) Error() string { return "blobcodec: " + e.Op + ": " + e.Text }

// Is reports whether the failure is of the class target names, so that
// errors.Is(err, blobcodec.ErrCorruptBlob) tells a damaged blob from an
// unknown dictionary (ErrDictionaryNotFound) without reading the text; and
// whether it is a file that does not exist (fs.ErrNotExist).
func (e *Error) Is(target error) bool {
	if target == fs.ErrNotExist {
		return (e.Code == ErrDictionary || e.Code == ErrIO) && strings.HasPrefix(e.Text, "open ") &&
			strings.HasSuffix(e.Text, ": no such file or directory")
	}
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

// ErrClosed is returned by every method of a Squeezer or Expander after Close,
// and of a nil *Squeezer or *Expander (whose Close does nothing).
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

// readDictionaryFile reads a dictionary file the way the libraries do: opened
// without blocking (a FIFO with no writer does not hang the open), refused
// unless it is a regular file, with the libraries' texts.
func readDictionaryFile(op, path string) ([]byte, error) {
	f, err := os.OpenFile(path, os.O_RDONLY|syscall.O_NONBLOCK, 0)
	if err != nil {
		var reason string
		switch {
		case errors.Is(err, fs.ErrNotExist):
			reason = "no such file or directory"
		default:
			var pe *fs.PathError
			if errors.As(err, &pe) {
				reason = pe.Err.Error()
			} else {
				reason = err.Error()
			}
		}
		return nil, &Error{Op: op, Text: "open " + path + ": " + reason, Code: ErrDictionary}
	}
	defer f.Close()
	st, err := f.Stat()
	if err != nil {
		return nil, &Error{Op: op, Text: "open " + path + ": " + err.Error(), Code: ErrDictionary}
	}
	switch m := st.Mode(); {
	case m.IsRegular():
	case m.IsDir():
		return nil, &Error{Op: op, Text: "read " + path + ": is a directory", Code: ErrDictionary}
	default:
		kind := "not a file"
		switch {
		case m&fs.ModeNamedPipe != 0:
			kind = "a FIFO"
		case m&fs.ModeCharDevice != 0:
			kind = "a character device"
		case m&fs.ModeDevice != 0:
			kind = "a block device"
		case m&fs.ModeSocket != 0:
			kind = "a socket"
		}
		return nil, &Error{Op: op, Text: "open " + path + ": " + kind + ", not a regular file", Code: ErrDictionary}
	}
	if err := syscall.SetNonblock(int(f.Fd()), false); err != nil {
		return nil, &Error{Op: op, Text: "open " + path + ": " + err.Error(), Code: ErrDictionary}
	}
	return io.ReadAll(f)
}
