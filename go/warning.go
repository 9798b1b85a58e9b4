// SPDX-License-Identifier: Apache-2.0

package blobcodec

/*
#include <stdint.h>
*/
import "C"

import (
	"runtime/cgo"
	"unsafe"
)

// blobcodecWarning is the C warning sink of a Squeezer with a warning func:
// user is the cgo.Handle of that func.
//
//export blobcodecWarning
func blobcodecWarning(user unsafe.Pointer, text *C.char) {
	if f, ok := cgo.Handle(uintptr(user)).Value().(func(string)); ok {
		f(C.GoString(text))
	}
}
