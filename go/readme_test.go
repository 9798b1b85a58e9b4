// SPDX-License-Identifier: Apache-2.0

package blobcodec

import (
	"os"
	"regexp"
	"strings"
	"testing"
)

// The README's "From Go" snippet is the body of Example, word for word.
func TestReadmeShowsTheExample(t *testing.T) {
	readme, err := os.ReadFile("../README.md")
	if err != nil {
		t.Fatal(err)
	}
	src, err := os.ReadFile("example_test.go")
	if err != nil {
		t.Fatal(err)
	}
	snippet := regexp.MustCompile("(?s)## From Go\n.*?```go\n(.*?)```").FindSubmatch(readme)
	body := regexp.MustCompile(`(?s)\nfunc Example\(\) \{\n(.*?)\n\}\n`).FindSubmatch(src)
	if snippet == nil || body == nil {
		t.Fatal("README snippet or Example not found")
	}
	var lines []string
	for _, line := range strings.Split(string(body[1]), "\n") {
		lines = append(lines, strings.TrimPrefix(line, "\t"))
	}
	if got, want := string(snippet[1]), strings.Join(lines, "\n")+"\n"; got != want {
		t.Errorf("README snippet differs from Example:\n%s\nwant:\n%s", got, want)
	}
}
