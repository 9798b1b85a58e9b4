// SPDX-License-Identifier: Apache-2.0
// The three range algorithms the library uses (std::ranges::equal, any_of,
// find_if, without projections), for the libc++ of Debian's emscripten
// (libc++ 13, which has no range algorithms yet). The WebAssembly build
// includes this file first in every unit; with a libc++ that has them, it
// adds nothing.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {

template <class R1, class R2>
constexpr bool equal(R1&& a, R2&& b) {
  return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
}
template <class R, class Pred>
constexpr bool any_of(R&& r, Pred pred) {
  return std::any_of(std::begin(r), std::end(r), std::move(pred));
}
template <class R, class Pred>
constexpr auto find_if(R&& r, Pred pred) {
  return std::find_if(std::begin(r), std::end(r), std::move(pred));
}

}  // namespace std::ranges
#endif
