/*
 * Tests how runs and calls behave, using ProgramRun, which keeps the interpreter, program and
 * result of one run so their state can be checked. The cases cover a run's final value, deferred
 * calls and recovery at top level, and break or continue leaking out of a run. They also cover
 * calling values from native code, splitting keyword markers, binding long parameter lists, the
 * recursion depth check on a small stack, and cancelling a run from another thread. The last tests
 * count references to a shared text to show that block scopes captured by their own closures are
 * freed unless a function escapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "lang/parser.hpp"
#include "runtime/interpreter.hpp"

using namespace tarvo;

namespace {

// Runs a program on a fresh interpreter (kept, so that tests can look at its
// state afterwards).
struct ProgramRun {
    Interpreter interp = create_interpreter();
    // Stored so the parsed statements live as long as the interpreter and result that came from
    // running them.
    Program program;
    // Stays an ok result holding Value() when parsing fails, so result can still be read.
    EvalResult result = Value();

    explicit ProgramRun(std::string_view source) {
        ParseResult<Program> parsed = parse_source(source);
        EXPECT_TRUE(parsed.is_ok()) << (parsed.is_ok() ? "" : parsed.error().pesan);
        if (!parsed.is_ok()) return;
        program = parsed.release_value();
        result = run_program(interp, program.statements);
    }
    double number() const {
        EXPECT_TRUE(result.is_ok()) << (result.is_ok() ? "" : control_flow_display_fmt(result.error()));
        // Returns -12345 when the run failed or gave no number, so an equality check against the
        // expected value fails too.
        return result.is_ok() && result.value().is_number() ? result.value().as_number() : -12345;
    }
};

}  // namespace

TEST(RunProgram, GivesTheValueOfTheLastStatement) {
    EXPECT_TRUE(ProgramRun("").result.value().is_nihil());
    EXPECT_EQ(ProgramRun("1 + 1").number(), 2);
    EXPECT_TRUE(ProgramRun("1 + 1\nmisal x = 3").result.value().is_nihil());
    EXPECT_EQ(ProgramRun("misal x = 1\nx = 3").number(), 3);
    // A block and a loop give the value of their last completed statement.
    EXPECT_EQ(ProgramRun("{ 4\n 5 }").number(), 5);
    // The break at i == 7 comes before that iteration's `i`, so the last completed statement is
    // the previous iteration's i, 6.
    EXPECT_EQ(ProgramRun("misal i = 0\nselama i < 10 { i += 1\n jika i == 7 { berhenti }\n i }").number(), 6);
    // Iterations 1 and 2 continue early, 3 and 4 finish with 30 and 40, and 5 breaks before
    // finishing, so the value is 40.
    EXPECT_EQ(ProgramRun("misal i = 0\nulang { i += 1\n jika i < 3 { lanjut }\n jika i == 5 { berhenti }\n i * 10 }").number(),
              40);
    EXPECT_TRUE(ProgramRun("selama salah { 1 }").result.value().is_nihil());
}

// The return runs the pending defer before ending, and the statement after it never runs, so log
// holds one entry.
TEST(RunProgram, TopLevelReturnEndsTheRunAfterItsDeferredCalls) {
    ProgramRun r("misal log = []\n"
          "tunda log += [\"tunda\"]\n"
          "kembalikan 5\n"
          "log += [\"tidak\"]\n");
    EXPECT_EQ(r.number(), 5);
    EXPECT_EQ(value_to_display_string(*r.interp.globals->lookup(intern("log"))), "[\"tunda\"]");
    // The top frame is emptied but stays.
    EXPECT_EQ(r.interp.defer_start, 0u);
    EXPECT_TRUE(r.interp.deferred.empty());
}

TEST(RunProgram, DeferredRecoveryTurnsAFailureIntoTheLastValue) {
    ProgramRun recovered("fungsi pulih() { pulihkan() }\n"
                  "tunda pulih()\n"
                  "41\n"
                  "misal x = 1 / 0\n");
    EXPECT_EQ(recovered.number(), 41);
    EXPECT_FALSE(recovered.interp.panic_message.has_value());

    ProgramRun failed("41\nmisal x = 1 / 0\n");
    ASSERT_FALSE(failed.result.is_ok());
    EXPECT_EQ(failed.result.error().pesan(), "Pembagian dengan nol");
    EXPECT_EQ(failed.result.error().baris(), 2u);
    EXPECT_EQ(failed.interp.panic_message, std::optional<std::string>("Pembagian dengan nol"));
}

// A break or continue outside a loop comes back as that control-flow kind itself, not a runtime
// error; only its display text names the problem.
TEST(RunProgram, StrayExitsEscapeAsThemselves) {
    ProgramRun r("berhenti");
    ASSERT_FALSE(r.result.is_ok());
    EXPECT_TRUE(r.result.error().is_berhenti());
    EXPECT_EQ(control_flow_display_fmt(r.result.error()), "Pernyataan 'berhenti' di luar perulangan");
    EXPECT_TRUE(ProgramRun("lanjut").result.error().is_lanjut());
}

TEST(Interpreter, GlobalsAndCurrentScopeStartAsOneScope) {
    Interpreter interp = create_interpreter();
    // The two pointers are equal, so a top-level definition lands in the globals directly.
    EXPECT_TRUE(interp.globals == interp.environment);
    EXPECT_TRUE(interp.globals->lookup(intern("cetak"))->is_builtin());
    ParseResult<Program> p = parse_source("misal bersama = 1");
    ASSERT_TRUE(run_program(interp, p.value().statements).is_ok());
    EXPECT_NE(interp.environment->lookup(intern("bersama")), nullptr);
    EXPECT_NE(interp.globals->lookup(intern("bersama")), nullptr);
    // Entries persist between runs on one interpreter, as the prompt needs.
    ParseResult<Program> q = parse_source("bersama + 1");
    EvalResult r = run_program(interp, q.value().statements);
    EXPECT_EQ(r.value().as_number(), 2);
}

TEST(CallValue, CallsFunctionValuesAndBuiltinsFromNativeCode) {
    ProgramRun r("fungsi tambah(a, b) { kembalikan a + b }");
    Value fn = *r.interp.globals->lookup(intern("tambah"));
    const Value args[] = {Value::number(2), Value::number(3)};
    EXPECT_EQ(call_value(r.interp, fn, args, Span{1, 1}).value().as_number(), 5);

    const Value* builtin = r.interp.globals->lookup(intern("_cek_guard_cocok"));
    EvalResult wrong = call_value(r.interp, *builtin, std::span<const Value>(args, 1), Span{4, 2});
    ASSERT_FALSE(wrong.is_ok());
    EXPECT_EQ(wrong.error().pesan(), "Fungsi bawaan '_cek_guard_cocok' mengharapkan 2 argumen, tetapi menerima 1");
    EXPECT_EQ(wrong.error().baris(), 4u);

    EvalResult number = call_value(r.interp, Value::number(1), {}, Span{1, 1});
    EXPECT_EQ(number.error().pesan(), "Tipe 'angka' tidak dapat dipanggil sebagai fungsi");
}

// The constructor comes from another run's result and is called on r.interp; the two-argument call
// displays as Warna::Rgb(1, 2).
TEST(CallValue, EnumConstructorsAreFunctionsWithTwoPartNamesAndEmptyBodies) {
    ProgramRun r("enum Warna { Rgb(r, g, b) }");
    Value ctor = ProgramRun("enum Warna { Rgb(r, g, b) }\nWarna[\"Rgb\"]").result.value();
    const Value args[] = {Value::number(1), Value::number(2)};
    EXPECT_EQ(value_to_display_string(call_value(r.interp, ctor, args, Span{}).value()), "Warna::Rgb(1, 2)");

    // A name with three parts and an empty body is not treated as a constructor and gives nihil.
    UserFunction three_parts;
    three_parts.name = "a::b::c";
    three_parts.body = make_body({});
    EXPECT_TRUE(call_value(r.interp, Value::function(three_parts), {}, Span{}).value().is_nihil());
}

// A map with _tarvo_kwarg set to true is a keyword marker.
TEST(KeywordArguments, MarkersSplitOffAndAnEmptyMarkerStaysPositional) {
    ValueMap single;
    single.insert_or_assign("_tarvo_kwarg", Value::boolean(true));
    single.insert_or_assign("kunci", Value::text("a"));
    single.insert_or_assign("nilai", Value::number(1));
    ValueMap spread;
    spread.insert_or_assign("_tarvo_kwarg", Value::boolean(true));
    spread.insert_or_assign("a", Value::number(2));
    spread.insert_or_assign("b", Value::number(3));
    ValueMap empty;
    empty.insert_or_assign("_tarvo_kwarg", Value::boolean(true));
    ValueMap not_marker;
    not_marker.insert_or_assign("_tarvo_kwarg", Value::boolean(false));

    const Value args[] = {Value::number(0), Value::map(single), Value::map(empty), Value::map(spread),
                          Value::map(not_marker)};
    // The "single" form turns kunci and nilai into a = 1, the spread form adds a = 2 and b = 3,
    // and the later a replaces the earlier in its first place.
    ASSERT_TRUE(has_keyword_marker(args));
    SplitArguments split = bind_keyword_arguments(args);
    // Positional keeps 0, the empty marker and the map whose flag is false, three values with the
    // empty marker at index 1.
    ASSERT_EQ(split.positional.size(), 3u);
    EXPECT_TRUE(split.positional[1].is_map());
    ASSERT_EQ(split.keywords.size(), 2u);
    EXPECT_EQ(split.keywords[0].first, "a");
    EXPECT_EQ(split.keywords[0].second.as_number(), 2);  // the later one wins
    EXPECT_EQ(split.keywords[1].first, "b");
}

// Parameters bind the same way whatever the length of their list (a long
// one is bound through a table): a name written twice takes its last value at
// its first place, a rest parameter gathers what is left, a keyword argument
// overrides by name, and a method's receiver stays bound.
TEST(CallBinding, LongParameterListsBindAsShortOnes) {
    auto names = [](size_t count) {
        std::string list;
        for (size_t i = 0; i < count; ++i) list += "p" + std::to_string(i) + ", ";
        return list;
    };
    auto numbers = [](size_t from, size_t to) {
        std::string list;
        for (size_t i = from; i < to; ++i) list += (i > from ? ", " : "") + std::to_string(i);
        return list;
    };
    // For count 8, dua(0..8) has p1 written twice: the last value, 8, binds at p1's first place,
    // and p7 gets 7. dua(7, p1 = 9) leaves p7 nihil, and sisa's rest gathers [8, 9]. The method
    // call fills p0..p6, then p7 = 4 by keyword, with x = 5 from the receiver.
    for (size_t count : {8, 80, 20'000}) {
        const std::string last = "p" + std::to_string(count - 1);
        const std::string source =
            "fungsi dua(" + names(count) + "p1) { kembalikan [p0, p1, " + last + "] }\n"
            "fungsi sisa(" + names(count) + "*lain) { kembalikan [p1, lain] }\n"
            "struktur S { x }\n"
            "terapkan S { fungsi m(ini, " + names(count) + "q) { kembalikan [ini.x, p0, " + last + "] } }\n"
            "misal hasil = [dua(" + numbers(0, count + 1) + "), dua(7, p1 = 9), sisa(" + numbers(0, count + 2) + "),"
            " S { x: 5 }.m(" + numbers(0, count - 1) + ", " + last + " = 4)]";
        ProgramRun r(source);
        ASSERT_TRUE(r.result.is_ok()) << count << ": " << control_flow_display_fmt(r.result.error());
        const std::string n = std::to_string(count);
        const Value* result = r.interp.globals->lookup(intern("hasil"));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(value_to_display_string(*result),
                  "[[0, " + n + ", " + std::to_string(count - 1) + "], [7, 9, nihil], [1, [" + n + ", " +
                      std::to_string(count + 1) + "]], [5, 0, 4]]")
            << count;
    }
}

TEST(CallDepth, RecursionWithoutEndFailsCleanlyOnASmallerStack) {
    // A thread with the platform's default stack, far smaller than the
    // driver's: the free-stack check stops the recursion before the stack ends.
    std::string message;
    // A std::thread gets the platform's default stack size.
    std::thread worker([&message] {
        ProgramRun r("fungsi turun(n) { kembalikan [turun(n + 1)] }\nturun(0)");
        message = r.result.is_ok() ? "tidak gagal" : r.result.error().pesan();
    });
    worker.join();
    EXPECT_EQ(message, kRecursionTooDeepMessage);
}

TEST(RunCancellation, AnEndlessRunStopsWhenAnotherThreadCancelsIt) {
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"while", "selama benar { }"},
        {"loop", "ulang { misal x = 1 }"},
        {"for over a long range", "untuk i dalam 0..1000000000000 { }"},
        {"a catch around the loop does not keep it going",
         "selama benar { coba { selama benar { } } tangkap (e) { } }"},
        {"a callback of a builtin", "petakan([1, 2], fungsi (x) { selama benar { } })"},
        {"calls in a loop", "fungsi f() { kembalikan 1 }\nselama benar { f() }"},
        {"a thread the run started, which the run waits for",
         "gabung_utas(buat_utas(fungsi () { selama benar { } }))"},
    };
    for (const auto& c : cases) {
        RunCancellation cancellation;
        std::string message;
        double after = 0;
        // request() may land before or after the worker's run begins; both must end the run with
        // the cancel message.
        std::thread worker([&] {
            {
                // The cancellation applies only while this object lives, so ProgramRun must run
                // inside its scope.
                const CancellableRun cancellable(cancellation);
                ProgramRun r(c.source);
                message = r.result.is_ok() ? "tidak gagal" : r.result.error().pesan();
            }
            // The request ends with its run: the thread's next run is not stopped.
            after = ProgramRun("misal n = 0\nselama n < 3 { n += 1 }\nn").number();
        });
        cancellation.request();
        worker.join();
        // A thread stopped on its own reaches the run as the failure of the
        // join; a stop that came before the thread started, directly.
        const std::string joined = std::string("Galat pada utas: Galat Runtime [baris 1, kolom 35]: ") +
                                   kRunCancelledMessage;
        // Only the thread case may instead report the message wrapped by the join failure, with
        // its fixed position.
        EXPECT_TRUE(message == kRunCancelledMessage || (std::string_view(c.source).starts_with("gabung_utas") &&
                                                        message == joined))
            << c.name << ": " << message;
        EXPECT_EQ(after, 3) << c.name;
    }
}

namespace {

// The holders of the text bound to the global `t`: 1 when no scope kept a
// copy of it.  The blocks below declare a function or struct that captures
// the block's scope and is stored in it; when the block ends and nothing else
// holds the scope, it must be freed with everything it binds, and a function
// that left its block must keep working.
uint32_t holders_of_t(ProgramRun& run) {
    // payload()->refs counts the holders of the text; 1 means only the global `t` still has it.
    EXPECT_TRUE(run.result.is_ok()) << (run.result.is_ok() ? "" : control_flow_display_fmt(run.result.error()));
    const Value* t = run.interp.globals->lookup(intern("t"));
    EXPECT_TRUE(t && t->is_text());
    return t && t->is_text() ? t->payload()->refs : 0;
}

// Every program binds a copy of the text `t` in a block scope that a function
// or struct declared in the same block captures.
constexpr const char* kPrelude = "misal t = \"teks bersama\" * 3\n";

}  // namespace

TEST(BlockScope, ADeclarationCapturingItsBlockDoesNotKeepTheScope) {
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"for body, closure", "untuk i dalam 1..3 { misal s = t\n misal f = fungsi () { kembalikan s } }"},
        {"for body, declared function", "untuk i dalam 1..3 { misal s = t\n fungsi g() { kembalikan s } }"},
        {"for body, struct", "untuk i dalam 1..3 { misal s = t\n struktur T { a } }"},
        {"for body, two closures calling each other",
         "untuk i dalam 1..3 { misal s = t\n misal g = fungsi () { kembalikan s }\n"
         " misal f = fungsi () { kembalikan g() }\n misal r = f() }"},
        {"while body", "misal i = 0\nselama i < 3 { i += 1\n misal s = t\n misal f = fungsi () { kembalikan s } }"},
        {"plain block", "{ misal s = t\n misal f = fungsi () { kembalikan s } }"},
        {"branch", "jika benar { misal s = t\n misal f = fungsi () { kembalikan s } }"},
        {"branch in a called function",
         "fungsi luar() { jika benar { misal s = t\n misal f = fungsi () { kembalikan s } } }\nluar()\nluar()"},
    };
    for (const auto& c : cases) {
        // Each case runs in its own interpreter after the prelude, then the global text's holders
        // are counted once the run has finished.
        ProgramRun run(std::string(kPrelude) + c.source + "\n");
        EXPECT_EQ(holders_of_t(run), 1u) << c.name;
    }
}

// Each case calls a function after its block has ended; getting the tripled text back shows the
// block's `s` stayed alive through that function.
TEST(BlockScope, AFunctionThatLeftItsBlockKeepsTheScopeItNeeds) {
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"stored outside", "misal keluar = []\n"
                           "untuk i dalam 1..3 { misal s = t\n misal f = fungsi () { kembalikan s }\n keluar.push(f) }\n"
                           "keluar[2]()"},
        {"calls a sibling that stayed behind",
         "misal keluar = []\n"
         "untuk i dalam 1..3 { misal s = t\n misal g = fungsi () { kembalikan s }\n"
         " misal f = fungsi () { kembalikan g() }\n keluar.push(f) }\n"
         "keluar[0]()"},
        {"assigned to an outer variable",
         "misal h = nihil\n{ misal s = t\n fungsi g() { kembalikan s }\n h = g }\nh()"},
        {"returned from the block of a function",
         "fungsi bikin() { jika benar { misal s = t\n misal f = fungsi () { kembalikan s }\n kembalikan f } }\n"
         "bikin()()"},
    };
    for (const auto& c : cases) {
        ProgramRun run(std::string(kPrelude) + c.source + "\n");
        ASSERT_TRUE(run.result.is_ok()) << c.name;
        ASSERT_TRUE(run.result.value().is_text()) << c.name;
        EXPECT_EQ(run.result.value().as_text(), "teks bersamateks bersamateks bersama") << c.name;
    }
}
