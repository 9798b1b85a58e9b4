// SPDX-License-Identifier: Apache-2.0
// The hash registry: its names, and an id it lacks stopping the process with
// a message that names the id.
#include "hash/hash.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HashRegistry, Names) {
  EXPECT_EQ(hash::MIMC_BLS12_377.String(), "MIMC_BLS12_377");
  EXPECT_EQ(hash::Hash{hash::kNbHashes}.String(), "unknown hash function");
}

TEST(HashRegistryDeathTest, IdNotInTheRegistryStops) {
  EXPECT_EQ(hash::MIMC_BLS12_377.New()->Size(), 32u);
  EXPECT_DEATH((void)hash::Hash{40}.New(), "#40 is not in the registry");
}

}  // namespace
