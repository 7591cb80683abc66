// The process-wide shared-variable store: how variables that language threads
// captured and changed reach other interpreters.
//
// Thread interpreters write the captured variables they changed into the
// store when they release (unlock a mutex, mark a wait group done, end), and
// every interpreter loads the whole store into its scope when it acquires
// (after a lock, a wait, a join or a receive).  The interpreter's side of
// this (when to publish and refresh, and the baseline a thread compares its
// variables with) is in runtime/concurrency.hpp.
//
// Entries are added and replaced, never removed.  One lock guards the store;
// a publication is written under one hold of it, so a load sees all or none
// of it.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/intern.hpp"
#include "runtime/environment.hpp"
#include "stdlib/concurrency/send_value.hpp"

namespace tarvo {

// A thread interpreter's copies of its captured variables as it last received
// or published them.
using SharedBaseline = std::unordered_map<Symbol, SendValue>;

// Copies every entry of the store into `scope`: assigned through the scope
// chain, or defined in `scope` itself (not constant) when no scope binds the
// name or binds it as a constant.  A thread interpreter passes its baseline,
// whose names take the stored copies under the same hold of the lock: were
// another thread to publish between the two, the scope would keep the older
// value while the baseline took the newer one, and the next publish would
// write the older value back over the newer.
void load_shared_variables(Environment& scope, SharedBaseline* baseline = nullptr);

// Writes the entries into the store, replacing earlier ones of the same names.
void publish_to_shared_store(std::vector<std::pair<Symbol, SendValue>> entries);

}  // namespace tarvo
