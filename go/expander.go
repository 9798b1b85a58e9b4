// SPDX-License-Identifier: Apache-2.0

package blobcodec

/*
#define BLOBCODEC_NO_LEGACY_API 1
#include <stdlib.h>
#include <expander.h>
*/
import "C"

import (
	"encoding/json"
	"runtime"
	"strings"
	"sync"
	"unsafe"
)

// Expander holds dictionaries and reads blobs back into RLP blocks. See the
// package documentation for its use from goroutines.
type Expander struct {
	mu  sync.Mutex
	ctx *C.expander_ctx
	out []byte // result buffer, reused from blob to blob
}

// NewExpander makes an Expander with the dictionary files at dictPaths (none
// is fine: add them later with LoadDictionaries or AddDictionary).
func NewExpander(dictPaths ...string) (*Expander, error) {
	ctx := C.expander_new()
	if ctx == nil {
		return nil, &Error{Op: "expander_new", Text: "expander_new failed: out of memory", Code: ErrOutOfMemory}
	}
	e := &Expander{ctx: ctx}
	runtime.SetFinalizer(e, (*Expander).Close)
	if err := e.LoadDictionaries(dictPaths...); err != nil {
		e.Close()
		return nil, err
	}
	return e, nil
}

// lock takes the Expander's lock and returns its live context and the
// unlock to defer (a no-op for a nil Expander).
func (e *Expander) lock() (*C.expander_ctx, func(), error) {
	if e == nil {
		return nil, func() {}, ErrClosed
	}
	e.mu.Lock()
	if e.ctx == nil {
		return nil, e.mu.Unlock, ErrClosed
	}
	return e.ctx, e.mu.Unlock, nil
}

func (e *Expander) fail(op string) error {
	return errorText(op, C.expander_last_error(e.ctx), C.expander_last_error_code(e.ctx), op+" failed")
}

// LoadDictionaries loads the dictionary files at paths, one after another;
// the first failure stops it (dictionaries loaded before it stay).
func (e *Expander) LoadDictionaries(paths ...string) error {
	for _, path := range paths {
		if strings.Contains(path, ":") {
			// The library reads a colon-separated list, so such a path
			// is read here and its bytes added.
			dict, err := readDictionaryFile("LoadDictionaries", path)
			if err != nil {
				return err
			}
			if err := e.AddDictionary(dict); err != nil {
				return err
			}
			continue
		}
		if err := e.loadOne(path); err != nil {
			return err
		}
	}
	return nil
}

func (e *Expander) loadOne(path string) error {
	ctx, unlock, err := e.lock()
	defer unlock()
	if err != nil {
		return err
	}
	cpath, err := cPath("LoadDictionaries", path)
	if err != nil {
		return err
	}
	defer C.free(unsafe.Pointer(cpath))
	if C.expander_load_dictionaries(ctx, cpath) < 0 {
		return e.fail("expander_load_dictionaries")
	}
	return nil
}

// AddDictionary adds a dictionary given as bytes, filed as a dictionary file
// would be.
func (e *Expander) AddDictionary(dict []byte) error {
	ctx, unlock, err := e.lock()
	defer unlock()
	if err != nil {
		return err
	}
	p, n := cBytes(dict)
	if C.expander_add_dictionary(ctx, p, n) < 0 {
		return e.fail("expander_add_dictionary")
	}
	return nil
}

// Decompress returns the blocks of blob (v1 or legacy v0), each one standard
// RLP-encoded block whose transactions carry their sender in R. The blocks
// are fresh copies.
func (e *Expander) Decompress(blob []byte) ([][]byte, error) {
	ctx, unlock, err := e.lock()
	defer unlock()
	if err != nil {
		return nil, err
	}
	if want := 8*len(blob) + 1<<16; len(e.out) < want {
		e.out = make([]byte, want)
	}
	in, inLen := cBytes(blob)
	for try := 0; try < 2; try++ {
		out, outCap := cBytes(e.out)
		n := int64(C.expander_decompress(ctx, in, inLen, out, outCap))
		if n < 0 {
			return nil, e.fail("expander_decompress")
		}
		if n <= int64(len(e.out)) {
			return splitBlockList(e.out[:n])
		}
		e.out = make([]byte, n)
	}
	return nil, &Error{Op: "expander_decompress", Text: "expander_decompress: the result grew past the size it reported",
		Code: ErrInternal}
}

// Inspect returns what blob holds: the library's inspect document (the JSON
// that blobtool inspect --json prints), parsed. It has the blob's version,
// dictChecksum, sizes and batches, and under "blocks" each block's
// timestamp, hash, payload size and transactions ("txs": type, sender, to,
// nonce, value as a decimal string, gasLimit, dataLength). Numbers decode as
// json.Number, so 64-bit values keep every digit.
func (e *Expander) Inspect(blob []byte) (map[string]any, error) {
	ctx, unlock, err := e.lock()
	defer unlock()
	if err != nil {
		return nil, err
	}
	in, inLen := cBytes(blob)
	doc := C.expander_inspect(ctx, in, inLen)
	if doc == nil {
		return nil, e.fail("expander_inspect")
	}
	text := C.GoString(doc)
	C.expander_string_free(doc)
	dec := json.NewDecoder(strings.NewReader(text))
	dec.UseNumber()
	var out map[string]any
	if err := dec.Decode(&out); err != nil {
		return nil, &Error{Op: "expander_inspect", Text: "expander_inspect: " + err.Error()}
	}
	return out, nil
}

// Close frees the library context. Later calls return ErrClosed; closing
// twice is fine.
func (e *Expander) Close() error {
	if e == nil {
		return nil
	}
	e.mu.Lock()
	defer e.mu.Unlock()
	if e.ctx != nil {
		C.expander_free(e.ctx)
		e.ctx = nil
		e.out = nil
		runtime.SetFinalizer(e, nil)
	}
	return nil
}

// ExpanderVersion is the version of the linked libexpander, e.g. "0.2.0".
func ExpanderVersion() string { return C.GoString(C.expander_version()) }
