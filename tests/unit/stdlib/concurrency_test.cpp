/*
 * Unit tests for the concurrency library: SendValue, the standalone copy a value becomes to reach
 * another thread; channels; handle ids; contexts and their cancel functions; shared variables; and
 * registration of the builtins. Most tests call library functions directly, some call builtin
 * handlers through call or call_in, and some run source through LoadedProgram. The TwoRuntimes
 * fixture tests run programs in runtimes a and b. They check that the handles, ids, threads,
 * published variables and cancellations of one runtime stay out of the other.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../loaded_program.hpp"
#include "../small_stack.hpp"
#include "builtin_call.hpp"
#include "lang/parser.hpp"
#include "runtime/builtin.hpp"
#include "runtime/environment.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/concurrency/channels.hpp"
#include "stdlib/concurrency/context.hpp"
#include "stdlib/concurrency/handles.hpp"
#include "stdlib/concurrency/send_value.hpp"
#include "stdlib/concurrency/shared_variables.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// Converts to the thread-crossing copy, failing the test and returning an empty SendValue if the
// conversion refuses.
SendValue copy_of(const Value& v) {
    Result<SendValue, ControlFlow> r = to_send_value(v, Span{1, 1});
    EXPECT_TRUE(r.is_ok()) << (r.is_ok() ? "" : r.error().pesan());
    return r.is_ok() ? r.release_value() : SendValue{};
}

Value list(std::vector<Value> items) { return Value::list(std::move(items)); }

// Builds a map from pairs, where a repeated key keeps its last value.
Value map(std::vector<std::pair<const char*, Value>> entries) {
    ValueMap m;
    for (auto& [k, v] : entries) m.insert_or_assign(k, v);
    return Value::map(std::move(m));
}

// The first function value that a program defines.
struct ParsedFunction {
    Program program;
    Interpreter interp = create_interpreter();
    Value fn;
    explicit ParsedFunction(std::string_view source) {
        ParseResult<Program> parsed = parse_source(source);
        EXPECT_TRUE(parsed.is_ok());
        program = parsed.release_value();
        EXPECT_TRUE(run_program(interp, program.statements).is_ok());
        // Reads the global named f, so every source given here defines a function f.
        fn = *interp.globals->lookup(intern("f"));
    }
};

}  // namespace

// Plain data round-trips to an equal value of the same kind, with lists and maps as new payloads
// rather than shared ones. NaN is checked separately because it never equals itself.
TEST(SendValue, ValuesComeBackAsNewEqualValues) {
    const Value inner = list({num(2), txt("b")});
    const Value cases[] = {
        Value(), Value::boolean(true), num(-0.5), num(std::numeric_limits<double>::infinity()), txt("teks"),
        list({}), map({}), list({num(1), inner, map({{"k", inner}})}), map({{"z", num(1)}, {"a", list({})}}),
    };
    for (const Value& v : cases) {
        Value back = from_send_value(copy_of(v));
        EXPECT_EQ(back.kind(), v.kind());
        EXPECT_TRUE(values_equal(back, v)) << value_to_display_string(v);
        if (v.is_list() || v.is_map()) {
            EXPECT_FALSE(back.same_payload(v));
        }
    }
    Value nan = from_send_value(copy_of(num(std::nan(""))));
    EXPECT_TRUE(std::isnan(nan.as_number()));
}

// Struct definitions, instances, ranges, enum variants and builtins arrive as text equal to their
// display string.
TEST(SendValue, KindsWithoutACopyOfTheirOwnBecomeTheirDisplayText) {
    StructDefinition def;
    def.name = "Titik";
    def.field_names = {"x"};
    Value definition = Value::struct_definition(std::move(def));
    ValueMap fields;
    fields.insert_or_assign("x", num(1));
    const Value cases[] = {
        definition, Value::struct_instance(definition, std::move(fields)), Value::range(1, 5),
        Value::enum_variant("Warna", "Merah"), *process_runtime().builtins().lookup(intern("cetak")),
    };
    for (const Value& v : cases) {
        Value back = from_send_value(copy_of(v));
        ASSERT_TRUE(back.is_text());
        EXPECT_EQ(back.as_text(), value_to_display_string(v));
    }
}

// Both elements of twice are one list, but after the round trip they are separate lists. A push to
// the first leaves the second and the original unchanged.
TEST(SendValue, SharingIsNotKept) {
    Value inner = list({num(0)});
    Value twice = list({inner, inner});
    Value back = from_send_value(copy_of(twice));
    back.as_list()[0].as_list().push_back(num(1));
    EXPECT_EQ(value_to_display_string(back), "[[0, 1], [0]]");
    EXPECT_EQ(value_to_display_string(twice), "[[0], [0]]");
}

// send_value_eq follows the same number rules as values_equal: NaN differs from itself and 0
// equals -0. It keeps kinds apart, so 1 differs from "1" and an empty SendValue differs from
// false.
TEST(SendValue, EqualityIsStructural) {
    const SendValue nan{std::nan("")};
    EXPECT_FALSE(send_value_eq(nan, nan));
    EXPECT_TRUE(send_value_eq(SendValue{0.0}, SendValue{-0.0}));
    EXPECT_FALSE(send_value_eq(SendValue{1.0}, SendValue{std::string("1")}));
    EXPECT_FALSE(send_value_eq(SendValue{}, SendValue{false}));
    EXPECT_TRUE(send_value_eq(copy_of(list({num(1), txt("a")})), copy_of(list({num(1), txt("a")}))));
    EXPECT_FALSE(send_value_eq(copy_of(list({num(1)})), copy_of(list({num(1), num(1)}))));
    // The same entries in another order are another map.
    SendValue ab{SendMap{{"a", SendValue{1.0}}, {"b", SendValue{2.0}}}};
    SendValue ba{SendMap{{"b", SendValue{2.0}}, {"a", SendValue{1.0}}}};
    EXPECT_FALSE(send_value_eq(ab, ba));
    EXPECT_TRUE(send_value_eq(ab, clone_send_value(ab)));
}

// A function is sent as its name, parameter names and body, with no scope. from_send_value closes
// it over a fresh root scope without builtins, or over the scope passed in. Functions parsed
// separately from the same source compare equal, while ones with a different body do not.
TEST(SendValue, FunctionsTravelWithoutTheirScope) {
    ParsedFunction parsed("fungsi f(a, b) { kembalikan a + b }");
    SendValue copy = copy_of(parsed.fn);
    const SendFunction& f = *std::get<SharedSendFunction>(copy.data);
    EXPECT_EQ(f.name, std::optional<std::string>("f"));
    EXPECT_EQ(f.params, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.body, parsed.fn.as_function().body);

    Value alone = from_send_value(copy);
    ASSERT_TRUE(alone.is_function());
    EXPECT_TRUE(alone.as_function().closure->is_root());
    EXPECT_FALSE(alone.as_function().closure->has_builtins());
    EnvRef scope = Environment::create_global(process_runtime());
    EXPECT_TRUE(from_send_value(copy, scope).as_function().closure == scope);

    ParsedFunction same("fungsi f(a, b) { kembalikan a + b }");
    ParsedFunction other("fungsi f(a, b) { kembalikan a - b }");
    EXPECT_TRUE(send_value_eq(copy, copy_of(same.fn)));
    EXPECT_FALSE(send_value_eq(copy, copy_of(other.fn)));
}

// Cycles, whether direct in a list or through a nested list in a map, are refused with an error
// carrying the Span. So is nesting past kMaxValueNesting.
TEST(SendValue, ValuesWithoutAFiniteCopyAreErrors) {
    Value self_list = list({num(1)});
    self_list.as_list().push_back(self_list);
    Value self_map = map({{"a", num(1)}});
    self_map.as_map().insert_or_assign("b", list({self_map}));
    for (const Value& v : {self_list, self_map}) {
        Result<SendValue, ControlFlow> r = to_send_value(v, Span{7, 3});
        ASSERT_FALSE(r.is_ok());
        EXPECT_EQ(control_flow_display_fmt(r.error()), "Galat Runtime [baris 7, kolom 3]: "
                                                       "Nilai yang memuat dirinya sendiri tidak dapat dikirim ke utas lain");
    }
    self_list.as_list().pop_back();  // breaks the cycles, so the values can be freed
    self_map.as_map().erase("b");

    Value deep = list({});
    // One level past the bound is enough to make the copy fail.
    for (size_t i = 0; i < kMaxValueNesting + 1; ++i) deep = list({deep});
    Result<SendValue, ControlFlow> r = to_send_value(deep, Span{2, 2});
    ASSERT_FALSE(r.is_ok());
    EXPECT_EQ(r.error().pesan(), "Nilai bersarang terlalu dalam untuk dikirim ke utas lain");
}

// The copy for another thread stops at the stack guard too, not only at the
// depth bound, so a sender on a small stack gets the error instead of a crash.
TEST(SendValue, DeepValuesStopBeforeASmallThreadStackRunsOut) {
    Value deep = list({});
    // Ten levels under the bound, so on the 512 KiB stack only the stack guard can stop the walk.
    for (size_t i = 0; i + 10 < kMaxValueNesting; ++i) deep = list({deep});
    std::string message;
    run_on_small_stack(512 * 1024, [&] {
        Result<SendValue, ControlFlow> r = to_send_value(deep, Span{1, 1});
        message = r.is_ok() ? "ok" : r.error().pesan();
    });
    EXPECT_EQ(message, "Nilai bersarang terlalu dalam untuk dikirim ke utas lain");
}

// An id comes from a number, which is truncated and clamped to 0..UINT64_MAX with NaN as 0. It can
// also come from a map whose id entry is a number, whatever its _tipe entry says. A text id, a map
// without an id, or any other kind fails with a message naming the handle kind passed in.
TEST(ConcurrencyHandles, IdsAreReadFromNumbersAndMaps) {
    struct Case {
        Value v;
        std::string expected;
    };
    const Case cases[] = {
        {num(3.7), "3"},
        {num(-1), "0"},
        {num(std::nan("")), "0"},
        {num(1e30), "18446744073709551615"},
        {map({{"_tipe", txt("Lain")}, {"id", num(5)}}), "5"},
        {map({{"id", txt("5")}}), "Objek Saluran tidak valid (tidak memiliki id)"},
        {map({}), "Objek Saluran tidak valid (tidak memiliki id)"},
        {txt("1"), "Memerlukan objek Saluran atau ID angka, ditemukan 'teks'"},
        {Value(), "Memerlukan objek Saluran atau ID angka, ditemukan 'nihil'"},
    };
    for (const Case& c : cases) {
        Result<uint64_t, ControlFlow> r = handle_id_from_value(c.v, "Saluran", Span{1, 1});
        EXPECT_EQ(r.is_ok() ? std::to_string(r.value()) : r.error().pesan(), c.expected);
    }
}

// The largest wait must land more than a year ahead rather than wrap into the past, and ordinary
// waits pass through unchanged.
TEST(ConcurrencyHandles, HugeWaitsAreClampedNotWrapped) {
    auto now = std::chrono::steady_clock::now();
    EXPECT_GT(deadline_after_ms(UINT64_MAX), now + std::chrono::hours(24 * 365));
    EXPECT_GT(clamped_wait_ms(UINT64_MAX).count(), 0);
    EXPECT_EQ(clamped_wait_ms(1500).count(), 1500);
}

// try_send refuses at capacity while channel_send queues past it, so capacity 2 ends with 3
// queued. A capacity-0 channel still accepts every try_send. After a close, sends fail, and
// receives drain the queue in order before reporting Closed.
TEST(Channels, TrySendRespectsTheCapacityAndSendDoesNot) {
    ConcurrencyRegistries& registries = concurrency_registries(process_runtime());
    std::shared_ptr<ChannelState> two = lookup_channel(registries, new_channel(registries, 2).id, Span{}).value();
    EXPECT_EQ(channel_try_send(*two, SendValue{1.0}), TrySend::Accepted);
    EXPECT_EQ(channel_try_send(*two, SendValue{2.0}), TrySend::Accepted);
    EXPECT_EQ(channel_try_send(*two, SendValue{3.0}), TrySend::Full);
    EXPECT_TRUE(channel_send(*two, SendValue{4.0}));
    EXPECT_EQ(channel_len(*two), 3u);

    std::shared_ptr<ChannelState> zero = lookup_channel(registries, new_channel(registries, 0).id, Span{}).value();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(channel_try_send(*zero, SendValue{}), TrySend::Accepted);
    EXPECT_EQ(channel_capacity(*zero), 0u);

    channel_close(*two);
    EXPECT_EQ(channel_try_send(*two, SendValue{5.0}), TrySend::Closed);
    EXPECT_FALSE(channel_send(*two, SendValue{5.0}));
    // What was queued before the close is still delivered, in order.
    for (double expected : {1.0, 2.0, 4.0}) {
        TryReceive got = channel_try_receive(*two);
        ASSERT_EQ(got.outcome, TryReceive::Message);
        EXPECT_EQ(std::get<double>(got.message.data), expected);
    }
    EXPECT_EQ(channel_try_receive(*two).outcome, TryReceive::Closed);
    EXPECT_EQ(channel_try_receive(*zero).outcome, TryReceive::Message);
}

// The channel has no capacity (nullopt). The first blocking receive wakes for the send, and the
// second wakes for the close and returns no value.
TEST(Channels, BlockedReceiversWakeForASendAndForAClose) {
    ConcurrencyRegistries& registries = concurrency_registries(process_runtime());
    std::shared_ptr<ChannelState> ch =
        lookup_channel(registries, new_channel(registries, std::nullopt).id, Span{}).value();
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        channel_send(*ch, SendValue{std::string("pesan")});
        channel_close(*ch);
    });
    std::optional<SendValue> first = channel_receive_blocking(*ch);
    std::optional<SendValue> second = channel_receive_blocking(*ch);
    sender.join();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<std::string>(first->data), "pesan");
    EXPECT_FALSE(second.has_value());
    // Neither receive waited for its 5-second bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// A cancel function made from "+" and a decimal id cancels that context and returns nihil. Other
// suffixes return nihil and cancel nothing: a missing +, an empty suffix, a bare +, trailing
// characters, or an id too large for uint64.
TEST(Contexts, CancelFunctionsReadTheIdFromTheirName) {
    Interpreter interp = create_interpreter();
    ConcurrencyRegistries& registries = concurrency_registries(process_runtime());
    // Makes a root context with konteks_latar and reads the id field of its handle map.
    auto new_root = [] {
        Value handle = call("konteks_latar", {}).value();
        return static_cast<uint64_t>(handle.as_map().find(std::string_view("id"))->second.as_number());
    };
    auto call_cancel = [&](const std::string& suffix) {
        Value cancel = make_cancel_function(suffix);
        const Value extra[2] = {num(1), num(2)};  // arguments are not looked at
        return call_value(interp, cancel, extra, Span{1, 1});
    };
    uint64_t a = new_root();
    EvalResult r = call_cancel("+" + std::to_string(a));
    ASSERT_TRUE(r.is_ok());
    EXPECT_TRUE(r.value().is_nihil());
    EXPECT_TRUE(context_is_done(registries, a));
    EXPECT_EQ(value_to_display_string(context_error(registries, a)), kContextCanceled);

    uint64_t b = new_root();
    for (std::string bad : {std::string("-") + std::to_string(b), std::string(""), std::string("+"),
                            std::to_string(b) + "a", std::string("99999999999999999999999")}) {
        EvalResult none = call_cancel(bad);
        ASSERT_TRUE(none.is_ok()) << bad;
        EXPECT_TRUE(none.value().is_nihil());
    }
    EXPECT_FALSE(context_is_done(registries, b));
}

namespace {

// The threads of this process, as the kernel counts them.
int thread_count() {
    // Reads the Threads: line of /proc/self/status, which Linux provides, and returns -1 if no
    // such line is found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

}  // namespace

// Twenty contexts with 600000 ms (ten-minute) deadlines each start a timer thread. Cancelling them
// must end those threads, so the thread count is polled for up to five seconds until it falls back
// to where it started.
TEST(Contexts, CancellingAContextEndsItsDeadlineTimer) {
    const int before = thread_count();
    Value root = call("konteks_latar", {}).value();
    std::vector<uint64_t> ids;
    for (int i = 0; i < 20; ++i) {
        // The builtin returns a [handle, cancel] pair, and the id field of the handle map
        // identifies the context.
        Value pair = call("konteks_dengan_batas_waktu", {root, num(600000)}).value();
        const Value& handle = pair.as_list()[0];
        ids.push_back(static_cast<uint64_t>(handle.as_map().find(std::string_view("id"))->second.as_number()));
    }
    // Each deadline runs its own timer thread.  Threads left over from earlier
    // cases may end meanwhile, so this counts from the main thread alone.
    EXPECT_GT(thread_count(), 20);
    ConcurrencyRegistries& registries = concurrency_registries(process_runtime());
    // Cancels through the registry directly rather than through the returned cancel functions.
    for (uint64_t id : ids) cancel_context(registries, id, kContextCanceled);
    // A program that cancels the contexts it is done with keeps no sleeping
    // timer per context, so a loop of them cannot run out of threads.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (thread_count() > before && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LE(thread_count(), before);
    for (uint64_t id : ids) EXPECT_EQ(value_to_display_string(context_error(registries, id)), kContextCanceled);
}

// A published variable found along the chain from the given scope is assigned where it lives. A
// constant is left unchanged, and the stored value is defined in the given scope, shadowing it. An
// unknown name is also defined in the given scope.
TEST(SharedVariables, LoadingAssignsThroughTheChainOrDefinesLocally) {
    EnvRef globals = Environment::create_global(process_runtime());
    globals->define(intern("uji_bersama_var"), num(1), false);
    globals->define(intern("uji_bersama_tetap"), num(1), true);
    EnvRef inner = Environment::create_child(globals);
    publish_to_shared_store(process_runtime(), {{intern("uji_bersama_var"), SendValue{10.0}},
                                                {intern("uji_bersama_tetap"), SendValue{20.0}},
                                                {intern("uji_bersama_baru"), SendValue{std::string("baru")}}});
    load_shared_variables(process_runtime(), *inner);
    EXPECT_EQ(value_to_display_string(*globals->own_value(intern("uji_bersama_var"))), "10");
    EXPECT_EQ(inner->own_value(intern("uji_bersama_var")), nullptr);
    // A constant keeps its value; the stored one shadows it in the scope given.
    EXPECT_EQ(value_to_display_string(*globals->own_value(intern("uji_bersama_tetap"))), "1");
    EXPECT_EQ(value_to_display_string(*inner->own_value(intern("uji_bersama_tetap"))), "20");
    EXPECT_EQ(value_to_display_string(*inner->own_value(intern("uji_bersama_baru"))), "baru");

    // A thread interpreter's baseline takes the stored copies of its own
    // names in the same load, and gains no other names.
    SharedBaseline baseline;
    baseline.emplace(intern("uji_bersama_var"), SendValue{1.0});
    load_shared_variables(process_runtime(), *inner, &baseline);
    // The baseline is updated only for names it already holds: uji_bersama_var becomes 10, and the
    // other two names are not added.
    EXPECT_EQ(baseline.size(), 1u);
    EXPECT_TRUE(send_value_eq(baseline.at(intern("uji_bersama_var")), SendValue{10.0}));
}

// Each name resolves to a builtin that records that very name, so an alias such as chan carries
// its own name rather than saluran's. Each also has the listed arity, where an empty arity means
// no fixed count.
TEST(ConcurrencyRegistration, EveryNameIsABuiltinOfItsOwnName) {
    struct Row {
        const char* name;
        std::optional<uint32_t> arity;
    };
    const Row rows[] = {
        {"buat_utas", 1},          {"_jalan_goroutine", 1},     {"gabung_utas", 1},
        {"saluran", {}},           {"buat_saluran", {}},        {"chan", {}},
        {"saluran_kirim", 2},      {"saluran_terima", 1},       {"saluran_terima_ok", 1},
        {"tutup_saluran", 1},      {"close", 1},                {"GrupTunggu", {}},
        {"WaitGroup", {}},         {"wg_tambah", {}},           {"wg_selesai", 1},
        {"wg_tunggu", 1},          {"KunciMutex", {}},          {"Mutex", {}},
        {"mutex_kunci", 1},        {"mutex_buka", 1},           {"konteks_latar", {}},
        {"context_background", {}}, {"Konteks", {}},            {"konteks_dengan_batal", {}},
        {"context_with_cancel", {}}, {"konteks_dengan_batas_waktu", 2}, {"context_with_timeout", 2},
        {"konteks_dengan_nilai", 3}, {"context_with_value", 3},
    };
    for (const Row& row : rows) {
        const BuiltinFunction& b = builtin_named(row.name);
        EXPECT_EQ(b.name, row.name);
        EXPECT_EQ(b.arity, row.arity) << row.name;
    }
}

namespace {

// Calls a builtin's handler as a call made in `runtime` (a detached call's
// context).
EvalResult call_in(Runtime& runtime, const char* name, std::vector<Value> args) {
    // Unlike call, this passes the runtime into CallContext, so the handler works on that
    // runtime's registries and stores; no arity check is made.
    const BuiltinFunction& f = builtin_named(name);
    CallContext cx(Span{2, 1}, &f, runtime);
    return f.handler(cx, args);
}

class ConcurrencyRuntimes : public TwoRuntimes {};

}  // namespace

// Handles that a program makes in a are passed to the same builtin in b, where each must be
// unknown, and then in a, where each works. The handles are a channel, a wait group, a mutex, a
// thread and a shared-memory segment.
TEST_F(ConcurrencyRuntimes, AHandleOfOneRuntimeNamesNothingInAnother) {
    LoadedProgram made(a, "misal ch = buat_saluran()\n"
                          "misal wg = GrupTunggu()\n"
                          "misal mu = KunciMutex()\n"
                          "misal utas = buat_utas(fungsi () { kembalikan 1 })\n"
                          "misal mb = buka_memori_bersama(\"uji-antar-runtime\", 8)\n");
    ASSERT_TRUE(made.last.is_ok()) << shown(made.last);
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string in_b;  // the same call in `a` succeeds
    };
    const Case cases[] = {
        {"saluran_kirim", {made.global("ch"), num(1)}, "Saluran dengan ID 1 tidak ditemukan"},
        {"wg_tambah", {made.global("wg")}, "GrupTunggu tidak ditemukan"},
        {"mutex_kunci", {made.global("mu")}, "KunciMutex tidak ditemukan"},
        {"gabung_utas", {made.global("utas")}, "Utas dengan ID 1 tidak ditemukan atau sudah digabung"},
        {"baca_memori_bersama", {made.global("mb")}, "Segmen memori bersama 'uji-antar-runtime' tidak ditemukan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(call_in(b, c.name, c.args)), "Galat Runtime [baris 2, kolom 1]: " + c.in_b);
        EXPECT_TRUE(call_in(a, c.name, c.args).is_ok()) << c.name;
    }
    // Each runtime counts its ids from 1.
    EXPECT_EQ(shown(call_in(b, "buat_saluran", {})), value_to_display_string(made.global("ch")));
}

// Two threads of one runtime share its mutex, its wait group and the global counter, which ends at
// 2. A channel and a shared-memory segment made on a thread are usable from the main program after
// the join.
TEST_F(ConcurrencyRuntimes, ThreadsOfARuntimeShareItsRegistriesAndStore) {
    LoadedProgram p(a, "misal mu = KunciMutex()\n"
                       "misal wg = GrupTunggu()\n"
                       "misal hitungan_bersama = 0\n"
                       "wg_tambah(wg, 2)\n"
                       "fungsi kerja() {\n"
                       "  mutex_kunci(mu)\n"
                       "  hitungan_bersama = hitungan_bersama + 1\n"
                       "  mutex_buka(mu)\n"
                       "  wg_selesai(wg)\n"
                       "}\n"
                       "misal t1 = buat_utas(kerja)\n"
                       "misal t2 = buat_utas(kerja)\n"
                       "wg_tunggu(wg)\n"
                       "gabung_utas(t1)\n"
                       "gabung_utas(t2)\n"
                       "misal dari_utas = gabung_utas(buat_utas(fungsi () {\n"
                       "  misal c = buat_saluran()\n"
                       "  saluran_kirim(c, \"pesan utas\")\n"
                       "  buka_memori_bersama(\"uji-utas-runtime\", 16)\n"
                       "  tulis_memori_bersama(\"uji-utas-runtime\", \"isi utas\")\n"
                       "  kembalikan c\n"
                       "}))\n"
                       "misal pesan = saluran_terima(dari_utas)\n"
                       "misal isi = baca_memori_bersama(\"uji-utas-runtime\")\n");
    ASSERT_TRUE(p.last.is_ok()) << shown(p.last);
    EXPECT_EQ(value_to_display_string(p.global("hitungan_bersama")), "2");
    EXPECT_EQ(value_to_display_string(p.global("pesan")), "pesan utas");
    EXPECT_EQ(value_to_display_string(p.global("isi")), "isi utas");

    // What the threads of `a` published stays in `a`.
    LoadedProgram other(b, "misal wg = GrupTunggu()\nwg_tunggu(wg)\n");
    ASSERT_TRUE(other.last.is_ok()) << shown(other.last);
    EXPECT_EQ(other.interp.globals->lookup(intern("hitungan_bersama")), nullptr);
}

// A cancel function is one record for every runtime; it cancels in the runtime
// of the interpreter that calls it, on each road a program can take: called
// directly, from a callback's fresh interpreter, made and called on a thread
// (the handle method on a thread too), and the deadline timer.
TEST_F(ConcurrencyRuntimes, CancellationStaysInTheRuntimeOfTheContext) {
    // Six contexts, as many as the program of `b` below makes.
    LoadedProgram untouched(a, "misal akar = konteks_latar()\n"
                               "konteks_dengan_batal(akar)\n"
                               "konteks_dengan_batal(akar)\n"
                               "konteks_dengan_batal(akar)\n"
                               "konteks_dengan_batal(akar)\n"
                               "misal [terakhir, _] = konteks_dengan_batal(akar)\n");
    ASSERT_TRUE(untouched.last.is_ok()) << shown(untouched.last);
    // The last of the five contexts made after the root has id 6, so ids 1 to 6 are all taken in
    // a.
    EXPECT_EQ(value_to_display_string(untouched.global("terakhir").as_map().at("id")), "6");
    // In b, ids go root 1, langsung 2, balik 3, lewat_utas 4, tenggat 5 (with a 1 ms deadline),
    // and 6 for the context the thread makes. They end by a direct call, from a lipat callback, by
    // the handle's batal method on a thread, by a cancel function made and called on a thread, and
    // by the timer.
    LoadedProgram p(b, "misal akar = konteks_latar()\n"
                       "misal [langsung, batal_langsung] = konteks_dengan_batal(akar)\n"
                       "misal [balik, batal_balik] = konteks_dengan_batal(akar)\n"
                       "misal [lewat_utas, _] = konteks_dengan_batal(akar)\n"
                       "misal [tenggat, _] = konteks_dengan_batas_waktu(akar, 1)\n"
                       "batal_langsung()\n"
                       "lipat([1], 0, fungsi (acc, x) {\n"
                       "  batal_balik()\n"
                       "  kembalikan acc\n"
                       "})\n"
                       "gabung_utas(buat_utas(fungsi () { lewat_utas.batal() }))\n"
                       "misal dari_utas = gabung_utas(buat_utas(fungsi () {\n"
                       "  misal [k, batal] = konteks_dengan_batal()\n"
                       "  batal()\n"
                       "  kembalikan k\n"
                       "}))\n"
                       "misal alasan_tenggat = <-tenggat.selesai()\n");
    ASSERT_TRUE(p.last.is_ok()) << shown(p.last);
    // The thread's context got id 6, so it was counted in b's registry.
    EXPECT_EQ(value_to_display_string(p.global("dari_utas").as_map().at("id")), "6");
    // Receiving from tenggat's done channel waits for the timer, whose reason is
    // kContextDeadlineExceeded.
    EXPECT_EQ(value_to_display_string(p.global("alasan_tenggat")), kContextDeadlineExceeded);
    ConcurrencyRegistries& in_a = concurrency_registries(a);
    ConcurrencyRegistries& in_b = concurrency_registries(b);
    for (uint64_t id = 1; id <= 6; ++id) {
        EXPECT_FALSE(context_is_done(in_a, id)) << id;
        // In b only the root, id 1, stays open, and nothing in a is done.
        EXPECT_EQ(context_is_done(in_b, id), id != 1) << id;
    }
    // Id 5 ended by its deadline, so it is left out of the canceled check.
    for (uint64_t id : {2, 3, 4, 6})
        EXPECT_EQ(value_to_display_string(context_error(in_b, id)), kContextCanceled) << id;
}
