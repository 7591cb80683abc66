// Interpreter speed: creating an interpreter (done per thread, per request and
// per callback, so it must cost microseconds), and running a small program of
// calls and a loop on a fresh one.
#include <benchmark/benchmark.h>

#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"

namespace {

void BM_CreateInterpreter(benchmark::State& state) {
    // The process-wide builtin table is built once, before the timing.
    { tarvo::Interpreter warm = tarvo::create_interpreter(); }
    for (auto _ : state) {
        tarvo::Interpreter interp = tarvo::create_interpreter();
        benchmark::DoNotOptimize(interp.globals);
    }
}
BENCHMARK(BM_CreateInterpreter);

// Creating an interpreter and looking up a builtin and `std` in it.
void BM_CreateInterpreterAndUseStd(benchmark::State& state) {
    tarvo::ParseResult<tarvo::Program> program = tarvo::parse_source("misal m = std\nmisal c = cetak\n");
    for (auto _ : state) {
        tarvo::Interpreter interp = tarvo::create_interpreter();
        tarvo::EvalResult r = tarvo::run_program(interp, program.value().statements);
        benchmark::DoNotOptimize(r.is_ok());
    }
}
BENCHMARK(BM_CreateInterpreterAndUseStd);

void BM_RunFib15(benchmark::State& state) {
    tarvo::ParseResult<tarvo::Program> program = tarvo::parse_source(
        "fungsi fib(n) {\n"
        "    jika n < 2 { kembalikan n }\n"
        "    kembalikan fib(n - 1) + fib(n - 2)\n"
        "}\n"
        "fib(15)\n");
    for (auto _ : state) {
        tarvo::Interpreter interp = tarvo::create_interpreter();
        tarvo::EvalResult r = tarvo::run_program(interp, program.value().statements);
        benchmark::DoNotOptimize(r.is_ok());
    }
}
BENCHMARK(BM_RunFib15);

}  // namespace
