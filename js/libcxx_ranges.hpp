// SPDX-License-Identifier: Apache-2.0
// Range forms of the common algorithms (std::ranges::equal, any_of, find_if,
// sort, ...; without projections), for the libc++ of Debian's emscripten
// (libc++ 13, which has no range algorithms yet). The WebAssembly build
// includes this file first in every unit; with a libc++ that has them, it
// adds nothing. Each forwards to the iterator algorithm of the same name.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {

#define BLOB_RANGE_FORWARD(name)                                               \
  template <class R, class... Args>                                            \
  constexpr auto name(R&& r, Args&&... args) {                                 \
    return std::name(std::begin(r), std::end(r), std::forward<Args>(args)...); \
  }
BLOB_RANGE_FORWARD(all_of)
BLOB_RANGE_FORWARD(any_of)
BLOB_RANGE_FORWARD(none_of)
BLOB_RANGE_FORWARD(for_each)
BLOB_RANGE_FORWARD(find)
BLOB_RANGE_FORWARD(find_if)
BLOB_RANGE_FORWARD(find_if_not)
BLOB_RANGE_FORWARD(count)
BLOB_RANGE_FORWARD(count_if)
BLOB_RANGE_FORWARD(fill)
BLOB_RANGE_FORWARD(sort)
BLOB_RANGE_FORWARD(stable_sort)
BLOB_RANGE_FORWARD(reverse)
BLOB_RANGE_FORWARD(min_element)
BLOB_RANGE_FORWARD(max_element)
BLOB_RANGE_FORWARD(lower_bound)
BLOB_RANGE_FORWARD(upper_bound)
BLOB_RANGE_FORWARD(binary_search)
BLOB_RANGE_FORWARD(is_sorted)
#undef BLOB_RANGE_FORWARD

template <class R1, class R2>
constexpr bool equal(R1&& a, R2&& b) {
  return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b));
}
template <class R, class Out>
constexpr auto copy(R&& r, Out out) {
  struct {
    decltype(std::begin(r)) in;
    Out out;
  } res{std::end(r), std::copy(std::begin(r), std::end(r), out)};
  return res;
}

}  // namespace std::ranges
#endif
