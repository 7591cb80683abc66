// The shared-variable store of a runtime: how variables that language threads
// captured and changed reach other interpreters of the runtime.
//
// Thread interpreters write the captured variables they changed into the
// store when they release (unlock a mutex, mark a wait group done, end), and
// every interpreter loads the whole store into its scope when it acquires
// (after a lock, a wait, a join or a receive).  Each runtime has its own store
// (Runtime::state), reached through the interpreter's runtime.
//
// Entries are added and replaced, never removed.  One lock guards the store;
// a publication is written under one hold of it, so a load sees all or none
// of it.
//
// A language thread's interpreter carries a baseline: the copies of the
// variables it captured, as it last received or published them.  Publishing
// writes only the captured variables whose copy differs from the baseline, so
// a value that another thread published is not written back by a thread that
// merely read it.  The baseline lives with the OS thread that runs the
// thread interpreter (one per language thread); other interpreters made on
// that thread, such as those of detached callbacks, are not thread
// interpreters and never publish.
#pragma once

#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/intern.hpp"
#include "runtime/builtin.hpp"
#include "runtime/environment.hpp"
#include "stdlib/concurrency/send_value.hpp"

namespace tarvo {

class Interpreter;
class Runtime;  // runtime/runtime.hpp

// A thread interpreter's copies of its captured variables as it last received
// or published them.
using SharedBaseline = std::unordered_map<Symbol, SendValue>;

// Copies every entry of the store of `runtime` into `scope`: assigned through the scope
// chain, or defined in `scope` itself (not constant) when no scope binds the
// name or binds it as a constant.  A thread interpreter passes its baseline,
// whose names take the stored copies under the same hold of the lock: were
// another thread to publish between the two, the scope would keep the older
// value while the baseline took the newer one, and the next publish would
// write the older value back over the newer.
void load_shared_variables(Runtime& runtime, Environment& scope, SharedBaseline* baseline = nullptr);

// Writes the entries into the store of `runtime`, replacing earlier ones of the
// same names.
void publish_to_shared_store(Runtime& runtime, std::vector<std::pair<Symbol, SendValue>> entries);

// Makes `interp` the thread interpreter of the calling OS thread, with the
// copies of its captured variables as baseline, for as long as this object
// lives.  Only a thread interpreter publishes.
class ThreadInterpreterScope {
public:
    ThreadInterpreterScope(Interpreter& interp, SharedBaseline baseline);
    ~ThreadInterpreterScope();
    ThreadInterpreterScope(const ThreadInterpreterScope&) = delete;
    ThreadInterpreterScope& operator=(const ThreadInterpreterScope&) = delete;

    struct Record;  // the interpreter and its baseline

private:
    Record* previous_;
};

// Writes the captured variables that changed since the baseline into the
// store of the interpreter's runtime (and the baseline).  Does nothing in an interpreter that is not a
// thread interpreter.
void publish_shared_variables(Interpreter& interp);

// Loads the store of the interpreter's runtime into the current scope; a thread interpreter also takes the
// stored copies of its captured names as its new baseline.
void refresh_shared_variables(Interpreter& interp);

// The synchronising builtins as a program calls them.  Publish before a
// release (mutex unlock, wait group done), so that what this thread changed
// is in the store before another thread can acquire; refresh after a
// successful acquire (lock, wait, join, receive), so that what other threads
// published is in the calling interpreter's scope before it goes on.  A
// detached call has no calling interpreter and only runs `Handler`.
template <BuiltinHandler Handler>
EvalResult acquire_then_refresh(CallContext& cx, std::span<const Value> args) {
    EvalResult r = Handler(cx, args);
    if (r.is_ok() && cx.caller()) refresh_shared_variables(*cx.caller());
    return r;
}

template <BuiltinHandler Handler>
EvalResult publish_then_release(CallContext& cx, std::span<const Value> args) {
    if (cx.caller()) publish_shared_variables(*cx.caller());
    return Handler(cx, args);
}

}  // namespace tarvo
