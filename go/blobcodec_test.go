// SPDX-License-Identifier: Apache-2.0

package blobcodec

import (
	"bytes"
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"strconv"
	"strings"
	"sync"
	"testing"
)

// fillBlobs writes every block into as many blobs as it takes, the loop a
// batcher runs, closing a batch after the second block.
func fillBlobs(blocks [][]byte, limit int64) ([][]byte, error) {
	return fillBlobsOn(blocks, limit, 1)
}

// fillBlobsOn fills blobs with sender recovery on the given number of threads.
func fillBlobsOn(blocks [][]byte, limit int64, threads int) ([][]byte, error) {
	s, err := NewSqueezer(dictPath, limit)
	if err != nil {
		return nil, err
	}
	defer s.Close()
	if threads != 1 {
		if err := s.SetRecoveryThreads(threads); err != nil {
			return nil, err
		}
	}
	var blobs [][]byte
	for i, block := range blocks {
		if i == 2 {
			if err := s.StartNewBatch(); err != nil {
				return nil, err
			}
		}
		ok, err := s.Write(block)
		if err != nil {
			return nil, err
		}
		if ok {
			continue
		}
		blob, err := s.Bytes()
		if err != nil {
			return nil, err
		}
		blobs = append(blobs, blob)
		if err := s.Reset(); err != nil {
			return nil, err
		}
		if ok, err := s.Write(block); !ok || err != nil {
			return nil, fmt.Errorf("block %d does not fit an empty blob: %v", i, err)
		}
	}
	blob, err := s.Bytes()
	if err != nil {
		return nil, err
	}
	return append(blobs, blob), nil
}

func mustFill(t testing.TB, blocks [][]byte) [][]byte {
	t.Helper()
	blobs, err := fillBlobs(blocks, DefaultLimit)
	if err != nil {
		t.Fatal(err)
	}
	return blobs
}

// tooBig is larger than the compressor takes in one piece: it fits no blob.
const tooBig = "19426586.rlp"

// roundTripBlocks are the plain blocks that fit a blob.
func roundTripBlocks(t testing.TB) ([]string, [][]byte) {
	plain, _ := blockFiles(t)
	var files []string
	var blocks [][]byte
	for _, f := range plain {
		if f != tooBig {
			files = append(files, f)
			blocks = append(blocks, readBlock(t, f))
		}
	}
	return files, blocks
}

func TestMainnetRoundTrip(t *testing.T) {
	files, blocks := roundTripBlocks(t)
	blobs := mustFill(t, blocks)
	if len(blobs) < 2 {
		t.Fatalf("%d blobs, want several", len(blobs))
	}
	e, err := NewExpander(dictPath)
	if err != nil {
		t.Fatal(err)
	}
	defer e.Close()
	var back [][]byte
	for _, blob := range blobs {
		if len(blob) == 0 || len(blob) > DefaultLimit {
			t.Fatalf("blob of %d bytes", len(blob))
		}
		got, err := e.Decompress(blob)
		if err != nil {
			t.Fatal(err)
		}
		back = append(back, got...)
	}
	if len(back) != len(files) {
		t.Fatalf("%d blocks back, want %d", len(back), len(files))
	}
	all := senders(t)
	for i, file := range files {
		want := rlpDecode(t, blocks[i]).([]rlpValue)
		got := rlpDecode(t, back[i]).([]rlpValue)
		if !bytes.Equal(got[0].([]rlpValue)[11].([]byte), want[0].([]rlpValue)[11].([]byte)) {
			t.Errorf("%s: timestamp differs", file)
		}
		txsGot, txsWant := got[1].([]rlpValue), want[1].([]rlpValue)
		if len(txsGot) != len(txsWant) || len(txsGot) != len(all[file]) {
			t.Fatalf("%s: %d transactions back, want %d", file, len(txsGot), len(txsWant))
		}
		for j := range txsGot {
			typeGot, fieldsGot := txFields(t, txsGot[j])
			typeWant, fieldsWant := txFields(t, txsWant[j])
			if typeGot != typeWant || typeGot != all[file][j].txType {
				t.Fatalf("%s tx %d: type %d, want %d", file, j, typeGot, typeWant)
			}
			n := len(fieldsWant) - 3
			if len(fieldsGot) != len(fieldsWant) || !rlpEqual(fieldsGot[:n], fieldsWant[:n]) {
				t.Fatalf("%s tx %d: signed fields differ", file, j)
			}
			if r := bigFrom(fieldsGot[n+1].([]byte)); r.Cmp(hexInt(t, all[file][j].sender)) != 0 {
				t.Fatalf("%s tx %d: R is %x, want sender %s", file, j, r, all[file][j].sender)
			}
		}
	}
}

func rlpEqual(a, b []rlpValue) bool {
	if len(a) != len(b) {
		return false
	}
	for i := range a {
		switch x := a[i].(type) {
		case []byte:
			y, ok := b[i].([]byte)
			if !ok || !bytes.Equal(x, y) {
				return false
			}
		case []rlpValue:
			y, ok := b[i].([]rlpValue)
			if !ok || !rlpEqual(x, y) {
				return false
			}
		}
	}
	return true
}

func TestBlobFullLeavesTheBlob(t *testing.T) {
	small, big := readBlock(t, "14764013.rlp"), readBlock(t, "17034870.rlp")
	s, err := NewSqueezer(dictPath, 4096)
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	if ok, err := s.CanWrite(small); !ok || err != nil || s.Len() != 0 {
		t.Fatalf("CanWrite(small) = %v, %v; Len %d", ok, err, s.Len())
	}
	if ok, err := s.Write(small); !ok || err != nil {
		t.Fatalf("Write(small) = %v, %v", ok, err)
	}
	before, err := s.Bytes()
	if err != nil {
		t.Fatal(err)
	}
	for _, f := range []func([]byte) (bool, error){s.CanWrite, s.Write} {
		if ok, err := f(big); ok || err != nil {
			t.Fatalf("big block: %v, %v; want false, nil", ok, err)
		}
	}
	if after, _ := s.Bytes(); !bytes.Equal(after, before) || s.Len() != int64(len(before)) {
		t.Fatal("a refused block changed the blob")
	}
	if err := s.Reset(); err != nil || s.Len() != 0 {
		t.Fatalf("Reset: %v, Len %d", err, s.Len())
	}
	empty, err := NewSqueezer(dictPath, DefaultLimit)
	if err != nil {
		t.Fatal(err)
	}
	defer empty.Close()
	// A block that fits no blob of the limit is an error: "full" would loop forever.
	var e *Error
	if ok, err := empty.Write(readBlock(t, tooBig)); ok || !errors.As(err, &e) ||
		!strings.HasPrefix(e.Text, "block does not fit an empty blob: it needs ") || empty.Len() != 0 {
		t.Fatalf("a block that fits no blob: %v, %v, Len %d; want false, the error, 0", ok, err, empty.Len())
	}
}

func TestWriteErrorsCarryTheLibraryText(t *testing.T) {
	_, withBlobTxs := blockFiles(t)
	cases := []struct {
		name  string
		block []byte
		text  string
	}{
		{"empty", nil, "when decoding input RLP block: EOF"},
		{"not-a-block", []byte{0xc3, 0x01, 0x02}, "when decoding input RLP block: rlp: value size exceeds available input length"},
		{"blob-transaction", readBlock(t, withBlobTxs[0]), "when re-encoding block for compression: could not encode transaction #139: " +
			"sender address recovery failed: tx.chainID=1,"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			s, err := NewSqueezer(dictPath, DefaultLimit)
			if err != nil {
				t.Fatal(err)
			}
			defer s.Close()
			if ok, err := s.Write(readBlock(t, "15537393.rlp")); !ok || err != nil {
				t.Fatal(ok, err)
			}
			before, _ := s.Bytes()
			ok, err := s.Write(c.block)
			var libErr *Error
			if ok || !errors.As(err, &libErr) || !strings.HasPrefix(libErr.Text, c.text) {
				t.Fatalf("Write = %v, %v; want false, %q", ok, err, c.text)
			}
			if _, err := s.CanWrite(c.block); err == nil {
				t.Fatal("CanWrite: no error")
			}
			if after, _ := s.Bytes(); !bytes.Equal(after, before) {
				t.Fatal("a failed write changed the blob")
			}
			if ok, err := s.Write(readBlock(t, "14764013.rlp")); !ok || err != nil {
				t.Fatalf("unusable after an error: %v, %v", ok, err)
			}
		})
	}
}

func TestEstimates(t *testing.T) {
	block := readBlock(t, "15537394.rlp")
	tx := rawTx(t, block)
	s, err := NewSqueezer(dictPath, DefaultLimit)
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	worst, err := s.WorstCompressedBlockSize(block)
	if err != nil {
		t.Fatal(err)
	}
	if ok, err := s.Write(block); !ok || err != nil {
		t.Fatal(ok, err)
	}
	if n := s.Len(); n <= 0 || n > int64(worst)+64 {
		t.Errorf("blob of one block is %d bytes, worst case %d", n, worst)
	}
	if n, err := s.WorstCompressedTxSize(tx); err != nil || n <= 0 || n >= len(tx) {
		t.Errorf("WorstCompressedTxSize = %d, %v (tx of %d bytes)", n, err, len(tx))
	}
	if n, err := s.RawCompressedSize(make([]byte, 10000)); err != nil || n <= 0 || n >= 200 {
		t.Errorf("RawCompressedSize(zeros) = %d, %v", n, err)
	}
	if _, err := s.WorstCompressedBlockSize([]byte{1, 2}); err == nil {
		t.Error("WorstCompressedBlockSize of garbage: no error")
	}
	if _, err := s.WorstCompressedTxSize([]byte{0xc1}); err == nil {
		t.Error("WorstCompressedTxSize of garbage: no error")
	}
}

func TestWrongDictionary(t *testing.T) {
	blob := mustFill(t, [][]byte{readBlock(t, "15537393.rlp")})[0]
	dict, err := os.ReadFile(dictPath)
	if err != nil {
		t.Fatal(err)
	}
	other := make([]byte, len(dict))
	for i := range dict {
		other[len(dict)-1-i] = dict[i]
	}
	e, err := NewExpander()
	if err != nil {
		t.Fatal(err)
	}
	defer e.Close()
	for _, add := range [][]byte{nil, other} {
		if add != nil {
			if err := e.AddDictionary(add); err != nil {
				t.Fatal(err)
			}
		}
		const want = "dictionary not found: blob v1 needs the dictionary with checksum " +
			"036ced5403eea344ee6e3b2dc78f3555a71c9a1848dc693449d453252ccc692a"
		if _, err := e.Decompress(blob); err == nil || libText(err) != want {
			t.Fatalf("Decompress with the wrong dictionary: %v", err)
		}
	}
	if err := e.AddDictionary(dict); err != nil {
		t.Fatal(err)
	}
	if got, err := e.Decompress(blob); err != nil || len(got) != 1 {
		t.Fatalf("Decompress = %d blocks, %v", len(got), err)
	}
}

func TestConstructorErrorIsTheLibraryText(t *testing.T) {
	if _, err := NewSqueezer(dictPath, 0); err == nil ||
		libText(err) != "blob limit 0 is too small: the smallest blob that can hold a block takes 64 bytes" {
		t.Errorf("NewSqueezer(limit 0) = %v", err)
	}
	if _, err := NewSqueezerFromDictionary(make([]byte, 4<<20+1), DefaultLimit); err == nil ||
		libText(err) != "dict size must be <= 4194304" {
		t.Errorf("NewSqueezerFromDictionary(too large) = %v", err)
	}
}

func TestBadDictionaryAndBlob(t *testing.T) {
	const missing = "/nonexistent/dict.bin"
	if _, err := NewSqueezer(missing, DefaultLimit); err == nil || !strings.Contains(err.Error(), missing) {
		t.Errorf("NewSqueezer(missing) = %v", err)
	}
	if _, err := NewExpander(missing); err == nil || !strings.Contains(err.Error(), missing) {
		t.Errorf("NewExpander(missing) = %v", err)
	}
	// C would read a path only up to a NUL and open another file.
	if _, err := NewSqueezer(dictPath+"\x00.other", DefaultLimit); err == nil || !strings.Contains(err.Error(), "NUL") {
		t.Errorf("NewSqueezer(path with NUL) = %v", err)
	}
	if _, err := NewExpander(dictPath + "\x00.other"); err == nil || !strings.Contains(err.Error(), "NUL") {
		t.Errorf("NewExpander(path with NUL) = %v", err)
	}
	e, err := NewExpander(dictPath)
	if err != nil {
		t.Fatal(err)
	}
	defer e.Close()
	v1Head := append([]byte{0x3f, 0xff, 0xc0}, make([]byte, 61)...)
	for _, blob := range [][]byte{nil, v1Head, make([]byte, 100)} {
		if _, err := e.Decompress(blob); err == nil {
			t.Errorf("Decompress of %d bytes: no error", len(blob))
		}
	}
}

func TestClosed(t *testing.T) {
	s, err := NewSqueezer(dictPath, DefaultLimit)
	if err != nil {
		t.Fatal(err)
	}
	s.Close()
	s.Close()
	if _, err := s.Write(readBlock(t, "15537393.rlp")); err != ErrClosed {
		t.Errorf("Write after Close: %v", err)
	}
	if s.Len() != 0 {
		t.Error("Len after Close")
	}
	e, err := NewExpander()
	if err != nil {
		t.Fatal(err)
	}
	e.Close()
	if _, err := e.Decompress(nil); err != ErrClosed {
		t.Errorf("Decompress after Close: %v", err)
	}
}

func TestSplitBlocks(t *testing.T) {
	files, blocks := roundTripBlocks(t)
	joined := bytes.Join(blocks[:3], nil)
	got, err := SplitBlocks(joined)
	if err != nil || len(got) != 3 {
		t.Fatalf("SplitBlocks = %d blocks, %v", len(got), err)
	}
	for i := range got {
		if !bytes.Equal(got[i], blocks[i]) {
			t.Errorf("block %d (%s) differs", i, files[i])
		}
	}
	for _, bad := range [][]byte{joined[:len(joined)-1], []byte("\x82ab")} {
		if _, err := SplitBlocks(bad); err == nil {
			t.Errorf("SplitBlocks(% x...): no error", bad[:3])
		}
	}
}

// Two Squeezers filled from two goroutines at once make the same blobs as one
// Squeezer alone.
func TestTwoGoroutinesTwoSqueezers(t *testing.T) {
	_, blocks := roundTripBlocks(t)
	want := mustFill(t, blocks)
	var wg sync.WaitGroup
	got := make([][][]byte, 2)
	errs := make([]error, 2)
	for g := range got {
		wg.Add(1)
		go func(g int) {
			defer wg.Done()
			got[g], errs[g] = fillBlobs(blocks, DefaultLimit)
		}(g)
	}
	wg.Wait()
	for g := range got {
		if errs[g] != nil {
			t.Fatalf("goroutine %d: %v", g, errs[g])
		}
		if len(got[g]) != len(want) {
			t.Fatalf("goroutine %d: %d blobs, want %d", g, len(got[g]), len(want))
		}
		for i := range want {
			if !bytes.Equal(got[g][i], want[i]) {
				t.Errorf("goroutine %d: blob %d differs", g, i)
			}
		}
	}
}

func TestRecoveryThreadsMakeTheSameBlobs(t *testing.T) {
	_, blocks := roundTripBlocks(t)
	want := mustFill(t, blocks)
	got, err := fillBlobsOn(blocks, DefaultLimit, 4)
	if err != nil {
		t.Fatal(err)
	}
	if len(got) != len(want) {
		t.Fatalf("%d blobs, want %d", len(got), len(want))
	}
	for i := range want {
		if !bytes.Equal(got[i], want[i]) {
			t.Errorf("blob %d differs on 4 recovery threads", i)
		}
	}
	s, err := NewSqueezer(dictPath, DefaultLimit)
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	for _, n := range []int{0, 65, 1 << 40} {
		err := s.SetRecoveryThreads(n)
		if err == nil || !strings.Contains(err.Error(), "recovery threads must be between 1 and 64") {
			t.Errorf("SetRecoveryThreads(%d) = %v", n, err)
		}
	}
}

func TestVersions(t *testing.T) {
	if SqueezerVersion() != ExpanderVersion() || SqueezerVersion() == "" {
		t.Errorf("versions %q and %q", SqueezerVersion(), ExpanderVersion())
	}
}

// A Squeezer over the dictionary's bytes makes the very blob one over the file does.
func TestSqueezerFromDictionaryBytes(t *testing.T) {
	dict, err := os.ReadFile(dictPath)
	if err != nil {
		t.Fatal(err)
	}
	block := readBlock(t, "14764013.rlp")
	want := mustFill(t, [][]byte{block})[0]
	s, err := NewSqueezerFromDictionary(dict, DefaultLimit)
	if err != nil {
		t.Fatal(err)
	}
	defer s.Close()
	if ok, err := s.Write(block); !ok || err != nil {
		t.Fatal(ok, err)
	}
	if got, err := s.Bytes(); err != nil || !bytes.Equal(got, want) {
		t.Fatalf("blob over dictionary bytes differs (%v)", err)
	}
}

func TestInspectListsBlocksAndSenders(t *testing.T) {
	files, blocks := roundTripBlocks(t)
	blobs := mustFill(t, blocks)
	e, err := NewExpander(dictPath)
	if err != nil {
		t.Fatal(err)
	}
	defer e.Close()
	all := senders(t)
	i := 0
	for _, blob := range blobs {
		doc, err := e.Inspect(blob)
		if err != nil {
			t.Fatal(err)
		}
		for _, b := range doc["blocks"].([]any) {
			txs := b.(map[string]any)["txs"].([]any)
			if len(txs) != len(all[files[i]]) {
				t.Fatalf("%s: %d transactions, want %d", files[i], len(txs), len(all[files[i]]))
			}
			for j, tx := range txs {
				m := tx.(map[string]any)
				if m["sender"] != all[files[i]][j].sender || m["type"].(json.Number).String() != strconv.Itoa(all[files[i]][j].txType) {
					t.Fatalf("%s tx %d: %v, want %v", files[i], j, m, all[files[i]][j])
				}
			}
			i++
		}
	}
	if i != len(files) {
		t.Fatalf("%d blocks listed, want %d", i, len(files))
	}
	_, err = e.Inspect(blobs[0][:len(blobs[0])-1])
	_, want := e.Decompress(blobs[0][:len(blobs[0])-1])
	if err == nil || want == nil || err.(*Error).Text != want.(*Error).Text {
		t.Fatalf("damaged blob: %v, want %v", err, want)
	}
}
