// SPDX-License-Identifier: Apache-2.0

package blobcodec_test

import (
	"fmt"
	"log"
	"os"

	"blobcodec.dev/blobcodec"
)

// Fill a blob with blocks, then read it back.
func Example() {
	s, err := blobcodec.NewSqueezer("../tests/fixtures/dict/dict.bin", blobcodec.DefaultLimit)
	if err != nil {
		log.Fatal(err)
	}
	defer s.Close()
	for _, name := range []string{"14764013.rlp", "15537394.rlp"} {
		data, err := os.ReadFile("../tests/fixtures/mainnet/" + name)
		if err != nil {
			log.Fatal(err)
		}
		blocks, err := blobcodec.SplitBlocks(data)
		if err != nil {
			log.Fatal(err)
		}
		for _, block := range blocks {
			ok, err := s.Write(block)
			if err != nil {
				log.Fatal(err)
			}
			if !ok {
				log.Fatal("blob full: take s.Bytes(), then s.Reset() and write the block again")
			}
		}
	}
	blob, err := s.Bytes()
	if err != nil {
		log.Fatal(err)
	}

	e, err := blobcodec.NewExpander("../tests/fixtures/dict/dict.bin")
	if err != nil {
		log.Fatal(err)
	}
	defer e.Close()
	back, err := e.Decompress(blob)
	if err != nil {
		log.Fatal(err)
	}
	fmt.Printf("%d blocks in a blob of %d bytes\n", len(back), len(blob))
	// Output: 2 blocks in a blob of 11584 bytes
}
