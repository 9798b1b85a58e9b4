// SPDX-License-Identifier: Apache-2.0
// Filing dictionaries under the checksum a compressor records.
//
// A compressor augments its dictionary with the reserved LZSS bytes FE FF
// when the file lacks either, and records the checksum of the augmented
// bytes. A decompressor that files each file only under the checksum of its
// bytes as they are could never read such blobs back. LoadAugmentedForms
// files each such dictionary a second time, augmented, under its version-1
// checksum; everything that read before still reads the same, and two files
// whose augmented forms are equal do not conflict.
#pragma once

#include <span>
#include <string>

#include "common/error.hpp"
#include "dictionary/store.hpp"

namespace dictionary {

// For every readable file that lacks FE or FF: file its augmented form under
// its version-1 checksum. Unreadable and oversized files are skipped (Load
// reports them).
common::Error LoadAugmentedForms(Store& store, std::span<const std::string> paths);

}  // namespace dictionary
