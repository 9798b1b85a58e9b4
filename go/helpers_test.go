// SPDX-License-Identifier: Apache-2.0

package blobcodec

import (
	"bufio"
	"math/big"
	"os"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
	"testing"
)

var (
	fixtures = filepath.Join("..", "tests", "fixtures")
	dictPath = filepath.Join(fixtures, "dict", "dict.bin")
	mainnet  = filepath.Join(fixtures, "mainnet")
)

type txSender struct {
	txType int
	sender string
}

// senders reads senders.txt: per block file, the type and sender of each transaction.
func senders(t testing.TB) map[string][]txSender {
	t.Helper()
	f, err := os.Open(filepath.Join(mainnet, "senders.txt"))
	if err != nil {
		t.Fatal(err)
	}
	defer f.Close()
	out := map[string][]txSender{}
	sc := bufio.NewScanner(f)
	for sc.Scan() {
		line := sc.Text()
		if strings.HasPrefix(line, "#") || strings.TrimSpace(line) == "" {
			continue
		}
		fields := strings.Fields(line)
		typ, err := strconv.Atoi(fields[2])
		if err != nil {
			t.Fatal(err)
		}
		out[fields[0]] = append(out[fields[0]], txSender{typ, fields[3]})
	}
	if err := sc.Err(); err != nil {
		t.Fatal(err)
	}
	return out
}

// plainFiles are the block files the compressor carries whole: no blob (type 3)
// and no EIP-7702 (type 4) transactions. withBlobTxs are those with blob transactions.
func blockFiles(t testing.TB) (plain, withBlobTxs []string) {
	for file, txs := range senders(t) {
		maxType := 0
		for _, tx := range txs {
			if tx.txType > maxType {
				maxType = tx.txType
			}
		}
		if maxType < 3 {
			plain = append(plain, file)
		} else if maxType == 3 {
			withBlobTxs = append(withBlobTxs, file)
		}
	}
	sort.Strings(plain)
	sort.Strings(withBlobTxs)
	return plain, withBlobTxs
}

func readBlock(t testing.TB, file string) []byte {
	t.Helper()
	b, err := os.ReadFile(filepath.Join(mainnet, file))
	if err != nil {
		t.Fatal(err)
	}
	return b
}

// rlpValue is a decoded RLP value: []byte or []rlpValue.
type rlpValue interface{}

func rlpDecode(t testing.TB, b []byte) rlpValue {
	t.Helper()
	v, end, err := decodeAt(b, 0)
	if err != nil {
		t.Fatal(err)
	}
	if end != len(b) {
		t.Fatalf("%d bytes after the RLP value", len(b)-end)
	}
	return v
}

func decodeAt(b []byte, off int) (rlpValue, int, error) {
	isList, start, end, err := rlpItem(b, off)
	if err != nil {
		return nil, 0, err
	}
	if !isList {
		return b[start:end], end, nil
	}
	var items []rlpValue
	for p := start; p < end; {
		v, next, err := decodeAt(b[:end], p)
		if err != nil {
			return nil, 0, err
		}
		items = append(items, v)
		p = next
	}
	return items, end, nil
}

// txFields is the type and field list of a transaction as it sits in a block body.
func txFields(t testing.TB, tx rlpValue) (int, []rlpValue) {
	t.Helper()
	if l, ok := tx.([]rlpValue); ok {
		return 0, l
	}
	b := tx.([]byte)
	return int(b[0]), rlpDecode(t, b[1:]).([]rlpValue)
}

// rawTx is the first transaction of a block in its RLP form, as it sits in the body.
func rawTx(t testing.TB, block []byte) []byte {
	t.Helper()
	_, start, end, err := rlpItem(block, 0)
	if err != nil {
		t.Fatal(err)
	}
	_, _, headerEnd, err := rlpItem(block[:end], start)
	if err != nil {
		t.Fatal(err)
	}
	_, txsStart, txsEnd, err := rlpItem(block[:end], headerEnd)
	if err != nil {
		t.Fatal(err)
	}
	_, _, firstEnd, err := rlpItem(block[:txsEnd], txsStart)
	if err != nil {
		t.Fatal(err)
	}
	return block[txsStart:firstEnd]
}

func bigFrom(b []byte) *big.Int { return new(big.Int).SetBytes(b) }

func hexInt(t testing.TB, s string) *big.Int {
	v, ok := new(big.Int).SetString(strings.TrimPrefix(s, "0x"), 16)
	if !ok {
		t.Fatalf("bad hex %q", s)
	}
	return v
}
