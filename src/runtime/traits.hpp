// Trait checks.  A trait is satisfied by structure: a value satisfies it when
// it offers every method the trait requires, whether or not an implementation
// block names the trait.
#pragma once

#include "runtime/value.hpp"

namespace tarvo {

class Interpreter;

// Whether `value` offers every method that `trait` (a trait's name, looked up
// among the interpreter's declared traits and in its current scope, or a
// trait map) requires.  Never fails.
bool check_implements_trait(Interpreter& interp, const Value& value, const Value& trait);

}  // namespace tarvo
