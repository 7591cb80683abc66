// Sorting for comparators that may not be consistent.
//
// The language orders mixed values (numbers against texts, NaN) by rules that
// are not a strict weak order, and std::sort may read out of bounds under such
// a comparator.  The merge sort here only compares elements inside the ranges
// it is merging, so any comparator ends in some permutation; with a consistent
// one the sort is stable.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// Sorts `items` stably by `less(a, b)` ("a goes before b"): insertion-sorted
// runs, then bottom-up merges through one buffer.
template <typename T, typename Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
    constexpr size_t kRun = 16;
    const size_t n = items.size();
    for (size_t lo = 0; lo < n; lo += kRun) {
        const size_t hi = lo + kRun < n ? lo + kRun : n;
        for (size_t i = lo + 1; i < hi; ++i) {
            T x = std::move(items[i]);
            size_t j = i;
            for (; j > lo && less(x, items[j - 1]); --j) items[j] = std::move(items[j - 1]);
            items[j] = std::move(x);
        }
    }
    if (n <= kRun) return;
    std::vector<T> buffer(n);
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = mid + width < n ? mid + width : n;
            size_t a = lo, b = mid, out = lo;
            // Ties take the left element, which keeps the sort stable.
            while (a < mid && b < hi) {
                if (less(items[b], items[a])) buffer[out++] = std::move(items[b++]);
                else buffer[out++] = std::move(items[a++]);
            }
            while (a < mid) buffer[out++] = std::move(items[a++]);
            while (b < hi) buffer[out++] = std::move(items[b++]);
        }
        items.swap(buffer);
    }
}

// Sorts values in the language's order: two numbers by value (NaN is neither
// before nor after any number), any other pair by the bytes of their display
// texts, a prefix first.  Fails only when an element's display text cannot be
// made (a value that contains itself, nesting too deep); the list is then
// unchanged.
Result<Unit, ControlFlow> sort_values(std::vector<Value>& items, Span span);

}  // namespace tarvo
