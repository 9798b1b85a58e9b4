// SPDX-License-Identifier: Apache-2.0

// Command roundtrip fills one blob from RLP block files with the blobcodec
// package, reads it back and checks that every block came back.
//
//	roundtrip DICT BLOCKS.rlp...
package main

import (
	"fmt"
	"os"

	"blobcodec.dev/blobcodec"
)

func main() {
	if len(os.Args) < 3 {
		fmt.Fprintf(os.Stderr, "usage: %s DICT BLOCKS.rlp...\n", os.Args[0])
		os.Exit(2)
	}
	if err := run(os.Args[1], os.Args[2:]); err != nil {
		fmt.Fprintln(os.Stderr, "error:", err)
		os.Exit(1)
	}
}

func run(dictPath string, files []string) error {
	s, err := blobcodec.NewSqueezer(dictPath, blobcodec.DefaultLimit)
	if err != nil {
		return err
	}
	defer s.Close()
	written := 0
fill:
	for _, path := range files {
		data, err := os.ReadFile(path)
		if err != nil {
			return err
		}
		blocks, err := blobcodec.SplitBlocks(data)
		if err != nil {
			return fmt.Errorf("%s: %w", path, err)
		}
		for _, block := range blocks {
			ok, err := s.Write(block)
			if err != nil {
				return fmt.Errorf("%s: %w", path, err)
			}
			if !ok {
				fmt.Fprintf(os.Stderr, "%s: blob full\n", path)
				break fill
			}
			written++
		}
	}
	blob, err := s.Bytes()
	if err != nil {
		return err
	}
	fmt.Printf("blob: %d blocks in %d bytes\n", written, len(blob))

	e, err := blobcodec.NewExpander(dictPath)
	if err != nil {
		return err
	}
	defer e.Close()
	back, err := e.Decompress(blob)
	if err != nil {
		return err
	}
	fmt.Printf("read back: %d blocks\n", len(back))
	if len(back) != written {
		return fmt.Errorf("%d blocks written, %d read back", written, len(back))
	}
	return nil
}
