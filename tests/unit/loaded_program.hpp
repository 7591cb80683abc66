// A program parsed and run on a fresh interpreter of a given runtime, for the
// tests that compare what programs of one runtime and of another see.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"

namespace tarvo::testing_support {

struct LoadedProgram {
    Interpreter interp;
    Program parsed;

    LoadedProgram(Runtime& runtime, std::string_view source) : interp(create_interpreter(runtime)) {
        ParseResult<Program> p = parse_source(source);
        EXPECT_TRUE(p.is_ok()) << (p.is_ok() ? "" : p.error().pesan);
        if (!p.is_ok()) return;
        parsed = p.release_value();
        last = run_program(interp, parsed.statements);
    }
    Value global(const char* name) {
        const Value* v = interp.globals->lookup(intern(name));
        EXPECT_NE(v, nullptr) << name;
        return v ? *v : Value();
    }
    EvalResult last = Value();
};

// Two runtimes of the process runtime's modules, fresh for each test.
class TwoRuntimes : public ::testing::Test {
protected:
    Runtime a{process_runtime().modules()};
    Runtime b{process_runtime().modules()};
};

}  // namespace tarvo::testing_support
