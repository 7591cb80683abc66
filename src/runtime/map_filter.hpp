// The walk behind every form of mapping and filtering a list: the `peta` and
// `saring` builtins on both of their roads (callbacks in the calling
// interpreter or detached) and the list methods `map` and `filter`.
#pragma once

#include <utility>
#include <vector>

#include "runtime/control_flow.hpp"
#include "runtime/value.hpp"

namespace tarvo {

// The new list of the callback's results for `items` (a snapshot, so the
// element stays put whatever the callback does to the list), or of the items
// for which it gives a truthy result; `call` runs the callback for one item.
// The first error ends the walk.
template <bool kFilter, typename Call>
EvalResult map_or_filter_items(std::vector<Value> items, Call&& call) {
    // Made full size at once and filled by position: appending one by one
    // costs more per element than the callback's own work.
    std::vector<Value> out(items.size());
    size_t kept = 0;
    for (Value& item : items) {
        Value r = TRY(call(item));
        if constexpr (!kFilter) {
            out[kept++] = std::move(r);
        } else if (value_is_truthy(r)) {
            out[kept++] = std::move(item);
        }
    }
    out.resize(kept);
    return Value::list(std::move(out));
}

}  // namespace tarvo
