// SPDX-License-Identifier: Apache-2.0

package blobcodec

import (
	"errors"
	"io/fs"
	"path/filepath"
	"strings"
	"syscall"
	"testing"
	"time"
)

// libText is the library's text of err (Error() adds "blobcodec: OP: ").
func libText(err error) string {
	var e *Error
	if errors.As(err, &e) {
		return e.Text
	}
	return err.Error()
}

func TestNilValuesAreClosed(t *testing.T) {
	var s *Squeezer
	var e *Expander
	for name, call := range map[string]func() error{
		"Squeezer.Write":         func() error { _, err := s.Write(nil); return err },
		"Squeezer.CanWrite":      func() error { _, err := s.CanWrite(nil); return err },
		"Squeezer.Reset":         s.Reset,
		"Squeezer.StartNewBatch": s.StartNewBatch,
		"Squeezer.Bytes":         func() error { _, err := s.Bytes(); return err },
		"Squeezer.DropBlobTxs":   func() error { _, _, err := s.DropBlobTxs(nil); return err },
		"Squeezer.Estimate":      func() error { _, err := s.RawCompressedSize(nil); return err },
		"Squeezer.Warning":       func() error { return s.SetWarningFunc(nil) },
		"Expander.Decompress":    func() error { _, err := e.Decompress(nil); return err },
		"Expander.Load":          func() error { return e.LoadDictionaries(dictPath) },
		"Expander.Add":           func() error { return e.AddDictionary(nil) },
	} {
		if err := call(); err != ErrClosed {
			t.Errorf("%s on nil: %v, want ErrClosed", name, err)
		}
	}
	if s.Len() != 0 || s.Close() != nil || e.Close() != nil {
		t.Error("Len or Close on nil")
	}
}

func TestErrorTextAndMissingFiles(t *testing.T) {
	missing := filepath.Join(t.TempDir(), "missing.bin")
	want := "open " + missing + ": no such file or directory"
	_, errS := NewSqueezer(missing, DefaultLimit)
	_, errE := NewExpander(missing)
	_, errC := NewExpander(missing + ":") // read by the package, not the library
	for op, err := range map[string]error{"squeezer_new": errS, "expander_load_dictionaries": errE, "LoadDictionaries": errC} {
		name := missing
		if op == "LoadDictionaries" {
			name += ":"
		}
		if err == nil || err.Error() != "blobcodec: "+op+": open "+name+": no such file or directory" {
			t.Errorf("%s: %v", op, err)
		}
		if !errors.Is(err, fs.ErrNotExist) || !errors.Is(err, ErrDictionary) {
			t.Errorf("%s: %v is not fs.ErrNotExist and ErrDictionary", op, err)
		}
	}
	if libText(errS) != want {
		t.Errorf("text %q", libText(errS))
	}
	if _, err := NewSqueezer(dictPath, 0); errors.Is(err, fs.ErrNotExist) {
		t.Error("a bad limit is not a missing file")
	}
}

func TestAFifoIsRefusedWithoutBlocking(t *testing.T) {
	dir := t.TempDir()
	for _, name := range []string{"fifo", "fi:fo"} {
		fifo := filepath.Join(dir, name)
		if err := syscall.Mkfifo(fifo, 0o600); err != nil {
			t.Fatal(err)
		}
		want := "open " + fifo + ": a FIFO, not a regular file"
		start := time.Now()
		if _, err := NewExpander(fifo); err == nil || libText(err) != want || !errors.Is(err, ErrDictionary) {
			t.Errorf("NewExpander(%s) = %v", name, err)
		}
		if !strings.Contains(name, ":") {
			if _, err := NewSqueezer(fifo, DefaultLimit); err == nil || libText(err) != want {
				t.Errorf("NewSqueezer(%s) = %v", name, err)
			}
		}
		if time.Since(start) > 30*time.Second {
			t.Errorf("%s: blocked", name)
		}
	}
}

func TestFillBlobsDropBlobTxsAndWarnings(t *testing.T) {
	plain, withBlobTxs := blockFiles(t)
	s, err := NewSqueezer(dictPath, 65536)
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	var warnings []string
	if err := s.SetWarningFunc(func(m string) { warnings = append(warnings, m) }); err != nil {
		t.Fatal(err)
	}
	raw := readBlock(t, withBlobTxs[0])
	dropped, n, err := s.DropBlobTxs(raw)
	if err != nil || n == 0 || len(dropped) >= len(raw) {
		t.Fatalf("DropBlobTxs = %d bytes, %d dropped, %v", len(dropped), n, err)
	}
	if same, n, err := s.DropBlobTxs(readBlock(t, "14764013.rlp")); err != nil || n != 0 || string(same) != string(readBlock(t, "14764013.rlp")) {
		t.Fatalf("DropBlobTxs of a block without blob transactions: %d, %v", n, err)
	}
	if _, _, err := s.DropBlobTxs([]byte{0xC1}); err == nil {
		t.Fatal("DropBlobTxs of bad RLP: no error")
	}
	var blocks [][]byte
	for _, f := range plain {
		if f != tooBig {
			blocks = append(blocks, readBlock(t, f))
		}
	}
	blocks = append(blocks, dropped)
	var blobs [][]byte
	if err := s.FillBlobs(blocks, func(b []byte) error { blobs = append(blobs, b); return nil }); err != nil {
		t.Fatal(err)
	}
	e, err := NewExpander(dictPath)
	if err != nil {
		t.Fatal(err)
	}
	defer e.Close()
	back := 0
	for _, b := range blobs {
		got, err := e.Decompress(b)
		if err != nil || len(b) > 65536 {
			t.Fatal(len(b), err)
		}
		back += len(got)
	}
	if len(blobs) < 2 || back != len(blocks) || s.Len() != 0 {
		t.Fatalf("%d blobs, %d of %d blocks back, Len %d", len(blobs), back, len(blocks), s.Len())
	}
	if len(warnings) == 0 || !strings.HasPrefix(warnings[0], "block size is larger than the blob Limit. ") {
		t.Fatalf("warnings %q", warnings)
	}
	err = s.FillBlobs([][]byte{readBlock(t, tooBig)}, func([]byte) error { return nil })
	if !errors.Is(err, ErrBlockTooLarge) {
		t.Fatalf("FillBlobs of a block that fits no blob: %v", err)
	}
	if err := s.SetWarningFunc(nil); err != nil {
		t.Fatal(err)
	}
}
