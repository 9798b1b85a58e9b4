// SPDX-License-Identifier: Apache-2.0
// The hash registry: where each flavor's table of names ends, and ids without
// a constructor stopping the process with a message that names the package.
#include "hash/hash.hpp"

#include <gtest/gtest.h>

namespace {

using common::Flavor;

TEST(HashRegistry, NamesEndWithTheFlavorsTable) {
  EXPECT_NE(hash::Hash{hash::kNbHashes - 1}.String(), "unknown hash function");
  EXPECT_EQ(hash::Hash{hash::kNbHashes}.String(), "unknown hash function");
  EXPECT_NE(hash::Hash{hash::kNbHashesExpander - 1}.String(Flavor::Expander), "unknown hash function");
  EXPECT_EQ(hash::Hash{hash::kNbHashesExpander}.String(Flavor::Expander), "unknown hash function");
}

TEST(HashRegistryDeathTest, IdWithoutConstructorStops) {
  EXPECT_TRUE(hash::MIMC_BLS12_377.Available());
  EXPECT_FALSE(hash::MIMC_BN254.Available());
  EXPECT_DEATH(hash::MIMC_BN254.New(), "MIMC_BN254 \\(id 0\\).*ecc/bn254/fr/mimc");
  EXPECT_DEATH(hash::Hash{40}.New(), "#40");
}

}  // namespace
