// SPDX-License-Identifier: Apache-2.0

package blobcodec

import (
	"errors"
	"os"
	"path/filepath"
	"runtime"
	"syscall"
	"testing"
)

// The libraries' error codes on *Error and through errors.Is: one table of
// real failures.
func TestErrorCodes(t *testing.T) {
	plain, withBlobTxs := blockFiles(t)
	squeezer := func(t *testing.T) *Squeezer {
		s, err := NewSqueezer(dictPath, DefaultLimit)
		if err != nil {
			t.Fatal(err)
		}
		t.Cleanup(func() { s.Close() })
		return s
	}
	decompress := func(blob []byte, dicts ...string) error {
		e, err := NewExpander(dicts...)
		if err != nil {
			return err
		}
		defer e.Close()
		_, err = e.Decompress(blob)
		return err
	}
	fixture := func(name string) []byte {
		b, err := os.ReadFile(filepath.Join(fixtures, name))
		if err != nil {
			t.Fatal(err)
		}
		return b
	}
	cases := []struct {
		name string
		want Code
		call func(t *testing.T) error
	}{
		{"limit below the smallest blob", ErrInvalidArgument, func(t *testing.T) error {
			_, err := NewSqueezer(dictPath, 10)
			return err
		}},
		{"recovery threads out of range", ErrInvalidArgument, func(t *testing.T) error {
			return squeezer(t).SetRecoveryThreads(0)
		}},
		{"missing dictionary file", ErrDictionary, func(t *testing.T) error {
			_, err := NewSqueezer("/nonexistent/dict.bin", DefaultLimit)
			return err
		}},
		{"dictionary path is a folder", ErrDictionary, func(t *testing.T) error {
			_, err := NewSqueezer("/", DefaultLimit)
			return err
		}},
		{"dictionary bytes too large", ErrDictionary, func(t *testing.T) error {
			_, err := NewSqueezerFromDictionary(make([]byte, 4194305), DefaultLimit)
			return err
		}},
		{"expander: missing dictionary file", ErrDictionary, func(t *testing.T) error {
			_, err := NewExpander("/nonexistent/dict.bin")
			return err
		}},
		{"blob names an unknown dictionary", ErrDictionaryNotFound, func(t *testing.T) error {
			s := squeezer(t)
			if ok, err := s.Write(readBlock(t, plain[0])); !ok || err != nil {
				t.Fatal(ok, err)
			}
			blob, err := s.Bytes()
			if err != nil {
				t.Fatal(err)
			}
			return decompress(blob)
		}},
		{"block that fits no empty blob of the limit", ErrBlockTooLarge, func(t *testing.T) error {
			s, err := NewSqueezer(dictPath, 200)
			if err != nil {
				t.Fatal(err)
			}
			defer s.Close()
			_, err = s.Write(readBlock(t, plain[0]))
			return err
		}},
		{"dictionary path is a FIFO", ErrDictionary, func(t *testing.T) error {
			fifo := filepath.Join(t.TempDir(), "dict")
			if err := syscall.Mkfifo(fifo, 0o600); err != nil {
				t.Fatal(err)
			}
			_, err := NewSqueezer(fifo, DefaultLimit)
			return err
		}},
		{"bad RLP", ErrInvalidBlock, func(t *testing.T) error {
			_, err := squeezer(t).Write([]byte{0xc3, 0x01, 0x02})
			return err
		}},
		{"blob transaction", ErrInvalidBlock, func(t *testing.T) error {
			_, err := squeezer(t).Write(readBlock(t, withBlobTxs[0]))
			return err
		}},
		{"estimate of a bad transaction", ErrInvalidBlock, func(t *testing.T) error {
			_, err := squeezer(t).WorstCompressedTxSize([]byte{0x05, 0xc0})
			return err
		}},
		{"estimate input larger than any blob", ErrBlockTooLarge, func(t *testing.T) error {
			_, err := squeezer(t).RawCompressedSize(make([]byte, 262145))
			return err
		}},
		{"corrupt blob", ErrCorruptBlob, func(t *testing.T) error {
			return decompress(fixture("blobs/corrupt.bin"), dictPath)
		}},
		{"stream of another version", ErrUnsupportedVersion, func(t *testing.T) error {
			return decompress(fixture("blobs/stream-v2.bin"), dictPath)
		}},
	}
	if runtime.GOOS == "linux" {
		// /proc/self/mem opens but cannot be read at offset 0.
		cases = append(cases, struct {
			name string
			want Code
			call func(t *testing.T) error
		}{"dictionary read fails", ErrIO, func(t *testing.T) error {
			_, err := NewExpander("/proc/self/mem")
			return err
		}})
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			err := c.call(t)
			var libErr *Error
			if !errors.As(err, &libErr) || libErr.Code != c.want {
				t.Fatalf("error %v (%#v); want code %d (%v)", err, err, int(c.want), c.want)
			}
			if !errors.Is(err, c.want) {
				t.Fatalf("errors.Is(%v, %v) is false", err, c.want)
			}
			for other := ErrInvalidArgument; other <= ErrInternal; other++ {
				if other != c.want && errors.Is(err, other) {
					t.Fatalf("errors.Is(%v, %v) is true", err, other)
				}
			}
		})
	}
}

func TestErrorCodeNames(t *testing.T) {
	if got := ErrCorruptBlob.Error(); got != "blobcodec: corrupt blob" {
		t.Fatalf("ErrCorruptBlob.Error() = %q", got)
	}
	if got := ErrDictionaryNotFound.String(); got != "dictionary not found for the blob" {
		t.Fatalf("ErrDictionaryNotFound.String() = %q", got)
	}
	if errors.Is(ErrClosed, ErrInternal) {
		t.Fatal("ErrClosed is no library class")
	}
}
