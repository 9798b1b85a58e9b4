// SPDX-License-Identifier: Apache-2.0

package blobcodec

/*
#define BLOBCODEC_NO_LEGACY_API 1
#include <stdlib.h>
#include <squeezer.h>

extern void blobcodecWarning(void* user, char* text);

// The Go function as the context's warning sink; user is a cgo.Handle.
static int set_go_warning_sink(squeezer_ctx* ctx, uintptr_t handle) {
	return squeezer_set_warning_sink(ctx, (squeezer_warning_fn)blobcodecWarning, (void*)handle);
}
*/
import "C"

import (
	"fmt"
	"runtime"
	"runtime/cgo"
	"sync"
	"unsafe"
)

// Squeezer is one blob being filled with RLP blocks under a byte limit,
// compressed against a preset dictionary. See the package documentation for
// its use from goroutines.
type Squeezer struct {
	mu   sync.Mutex
	ctx  *C.squeezer_ctx
	warn cgo.Handle // the func of SetWarningFunc, or 0
}

// NewSqueezer reads the dictionary file at dictPath and prepares an empty blob
// of at most limit bytes (DefaultLimit is one EIP-4844 blob).
func NewSqueezer(dictPath string, limit int64) (*Squeezer, error) {
	cpath, err := cPath("NewSqueezer", dictPath)
	if err != nil {
		return nil, err
	}
	defer C.free(unsafe.Pointer(cpath))
	var cerr *C.char
	var code C.int
	ctx := C.squeezer_new_with_code(C.int64_t(limit), cpath, &cerr, &code)
	return newSqueezer(ctx, cerr, code)
}

// NewSqueezerFromDictionary is NewSqueezer with the dictionary's bytes instead
// of a file. The library keeps its own copy.
func NewSqueezerFromDictionary(dict []byte, limit int64) (*Squeezer, error) {
	p, n := cBytes(dict)
	var cerr *C.char
	var code C.int
	ctx := C.squeezer_new_from_dictionary_with_code(C.int64_t(limit), p, n, &cerr, &code)
	return newSqueezer(ctx, cerr, code)
}

func newSqueezer(ctx *C.squeezer_ctx, cerr *C.char, code C.int) (*Squeezer, error) {
	if ctx == nil {
		err := errorText("squeezer_new", cerr, code, "squeezer_new failed")
		C.squeezer_string_free(cerr)
		return nil, err
	}
	s := &Squeezer{ctx: ctx}
	runtime.SetFinalizer(s, (*Squeezer).Close)
	return s, nil
}

// lock takes the Squeezer's lock and returns its live context. The deferred
// unlock of every caller also keeps s reachable (so its finalizer cannot run)
// until the C call has returned.
func (s *Squeezer) lock() (*C.squeezer_ctx, func(), error) {
	if s == nil {
		return nil, func() {}, ErrClosed
	}
	s.mu.Lock()
	if s.ctx == nil {
		return nil, s.mu.Unlock, ErrClosed
	}
	return s.ctx, s.mu.Unlock, nil
}

func (s *Squeezer) fail(op string) error {
	return errorText(op, C.squeezer_last_error(s.ctx), C.squeezer_last_error_code(s.ctx), op+" failed")
}

// Write adds one RLP-encoded block. It returns true when the block was added,
// false with a nil error when the blob is full (the blob is then unchanged),
// and an error when the block cannot be carried at all.
func (s *Squeezer) Write(block []byte) (bool, error) {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return false, err
	}
	p, n := cBytes(block)
	switch C.squeezer_write(ctx, p, n) {
	case 1:
		return true, nil
	case 0:
		return false, nil
	}
	return false, s.fail("squeezer_write")
}

// CanWrite reports whether block would fit now; the blob is never changed.
func (s *Squeezer) CanWrite(block []byte) (bool, error) {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return false, err
	}
	p, n := cBytes(block)
	switch C.squeezer_can_write(ctx, p, n) {
	case 1:
		return true, nil
	case 0:
		return false, nil
	}
	return false, s.fail("squeezer_can_write")
}

// StartNewBatch closes the current batch; the next block starts a new one.
func (s *Squeezer) StartNewBatch() error {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return err
	}
	if C.squeezer_start_new_batch(ctx) < 0 {
		return s.fail("squeezer_start_new_batch")
	}
	return nil
}

// Reset starts a new, empty blob with the same dictionary and limit.
func (s *Squeezer) Reset() error {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return err
	}
	if C.squeezer_reset(ctx) < 0 {
		return s.fail("squeezer_reset")
	}
	return nil
}

// SetRecoveryThreads recovers the senders of later blocks' transactions on n
// threads in all, and parses block payloads of 4 KiB or more on them (1 to 64;
// 1, the default, starts no thread); WorstCompressedBlockSize recovers on them
// too. Blobs, answers and error texts are the same for every n.
func (s *Squeezer) SetRecoveryThreads(n int) error {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return err
	}
	if n != int(C.int(n)) {
		return &Error{Op: "squeezer_set_recovery_threads",
			Text: fmt.Sprintf("recovery threads must be between 1 and 64, got %d", n), Code: ErrInvalidArgument}
	}
	if C.squeezer_set_recovery_threads(ctx, C.int(n)) < 0 {
		return s.fail("squeezer_set_recovery_threads")
	}
	return nil
}

// Len is the size in bytes of the current packed blob (0 after Close).
func (s *Squeezer) Len() int64 {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return 0
	}
	return int64(C.squeezer_len(ctx))
}

// Bytes returns a copy of the current blob, after the library has checked
// that it reads back to exactly the blocks written.
func (s *Squeezer) Bytes() ([]byte, error) {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return nil, err
	}
	n := int64(C.squeezer_len(ctx))
	if n < 0 {
		return nil, s.fail("squeezer_len")
	}
	out := make([]byte, n)
	p, cn := cBytes(out)
	if C.squeezer_bytes(ctx, p, cn) < 0 {
		return nil, s.fail("squeezer_bytes")
	}
	return out, nil
}

type estimate func(*C.squeezer_ctx, *C.uint8_t, C.size_t) C.int64_t

func (s *Squeezer) estimate(op string, f estimate, data []byte) (int, error) {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return 0, err
	}
	p, n := cBytes(data)
	r := f(ctx, p, n)
	if r < 0 {
		return 0, s.fail(op)
	}
	return int(r), nil
}

// WorstCompressedBlockSize is the packed size in bytes of one RLP block
// compressed on its own against the dictionary (a worst case: no references
// into earlier blocks).
func (s *Squeezer) WorstCompressedBlockSize(block []byte) (int, error) {
	return s.estimate("squeezer_worst_compressed_block_size", func(c *C.squeezer_ctx, p *C.uint8_t, n C.size_t) C.int64_t {
		return C.squeezer_worst_compressed_block_size(c, p, n)
	}, block)
}

// WorstCompressedTxSize is the compressed size in bytes (stream header
// included, not packed) of one transaction in its canonical encoding.
func (s *Squeezer) WorstCompressedTxSize(tx []byte) (int, error) {
	return s.estimate("squeezer_worst_compressed_tx_size", func(c *C.squeezer_ctx, p *C.uint8_t, n C.size_t) C.int64_t {
		return C.squeezer_worst_compressed_tx_size(c, p, n)
	}, tx)
}

// RawCompressedSize is the packed size in bytes of arbitrary data compressed
// on its own.
func (s *Squeezer) RawCompressedSize(data []byte) (int, error) {
	return s.estimate("squeezer_raw_compressed_size", func(c *C.squeezer_ctx, p *C.uint8_t, n C.size_t) C.int64_t {
		return C.squeezer_raw_compressed_size(c, p, n)
	}, data)
}

// Close frees the library context. Later calls return ErrClosed; closing
// twice is fine, and so is closing a nil *Squeezer.
func (s *Squeezer) Close() error {
	if s == nil {
		return nil
	}
	s.mu.Lock()
	defer s.mu.Unlock()
	if s.ctx != nil {
		C.squeezer_free(s.ctx)
		s.ctx = nil
		runtime.SetFinalizer(s, nil)
	}
	if s.warn != 0 {
		s.warn.Delete()
		s.warn = 0
	}
	return nil
}

// SetWarningFunc sends the library's one warning (a block whose payload is
// larger than the limit; the block may still fit, compressed) to f, which
// runs during the Write or CanWrite that warns; nil sends it nowhere, the
// default: the library never prints. With a *log.Logger l:
// s.SetWarningFunc(func(msg string) { l.Print(msg) }).
func (s *Squeezer) SetWarningFunc(f func(msg string)) error {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return err
	}
	old := s.warn
	if f == nil {
		C.squeezer_set_warning_sink(ctx, nil, nil)
		s.warn = 0
	} else {
		s.warn = cgo.NewHandle(f)
		C.set_go_warning_sink(ctx, C.uintptr_t(s.warn))
	}
	if old != 0 {
		old.Delete()
	}
	return nil
}

// DropBlobTxs returns block without its blob (type 3) transactions, which no
// blob can carry, and how many it dropped, as blobtool's --drop-blob-txs
// does: re-encoded, header and hash unchanged; a block without any comes
// back as it is.
func (s *Squeezer) DropBlobTxs(block []byte) ([]byte, int, error) {
	ctx, unlock, err := s.lock()
	defer unlock()
	if err != nil {
		return nil, 0, err
	}
	p, n := cBytes(block)
	size := C.squeezer_drop_blob_txs(ctx, p, n, nil, 0, nil)
	if size < 0 {
		return nil, 0, s.fail("squeezer_drop_blob_txs")
	}
	out := make([]byte, int(size))
	o, on := cBytes(out)
	var dropped C.size_t
	if C.squeezer_drop_blob_txs(ctx, p, n, o, on, &dropped) != size {
		return nil, 0, s.fail("squeezer_drop_blob_txs")
	}
	return out, int(dropped), nil
}

// FillBlobs writes blocks in order and calls blob with each blob once it is
// full, and with the last one (if it holds a block) at the end, resetting
// the Squeezer after each. A block that fits no blob stops it with its error
// (errors.Is(err, ErrBlockTooLarge)), and so does an error of blob.
func (s *Squeezer) FillBlobs(blocks [][]byte, blob func([]byte) error) error {
	flush := func() error {
		b, err := s.Bytes()
		if err != nil {
			return err
		}
		if err := s.Reset(); err != nil {
			return err
		}
		return blob(b)
	}
	for _, block := range blocks {
		ok, err := s.Write(block)
		if err != nil {
			return err
		}
		if ok {
			continue
		}
		if err := flush(); err != nil {
			return err
		}
		// An empty blob takes the block or reports an error: no third answer.
		if ok, err := s.Write(block); err != nil || !ok {
			if err == nil {
				err = &Error{Op: "squeezer_write", Text: "an empty blob refused a block without an error", Code: ErrInternal}
			}
			return err
		}
	}
	if s.Len() > 0 {
		return flush()
	}
	return nil
}

// SqueezerVersion is the version of the linked libsqueezer, e.g. "0.2.0".
func SqueezerVersion() string { return C.GoString(C.squeezer_version()) }
