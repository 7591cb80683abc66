// Components under the live operations: tokens, the diff rule, the history
// (its bound and jumps to reused versions), failed events and concurrent use.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "../../stdlib/builtin_call.hpp"
#include "web/reactive/live.hpp"
#include "web/reactive/render.hpp"
#include "web/reactive/token.hpp"

using namespace tarvo;

namespace {

// Each call creates a new component named "Uji", installs the counter handlers, registers it and
// returns the handle that reactive_register_component gives back. Each call gets its own cid, so
// two counters have different mount tokens. The default hitung is the integer 0, which becomes a
// double once a handler runs.
ComponentHandle counter(JsonValue state = JsonValue{{"hitung", 0}}, std::string html = "<b>{{hitung}}</b>") {
    ComponentHandle c = reactive_component_new("Uji", std::move(state), std::move(html));
    reactive_install_counter_handlers(*c);
    return reactive_register_component(c);
}

// Holds the component's state lock so the read cannot overlap a dispatch on another thread; the
// returned copy is made while the guard is still held.
JsonValue state_of(ReactiveComponent& c) {
    std::lock_guard guard(c.state.lock);
    return c.state.value;
}

}  // namespace

// The mount token is reactive_sign_token over the cid and the creation state, 64 characters long.
// Verification refuses a one-character change, an uppercased copy, a trailing space, the empty
// string, a copy missing its first character and another component's token, so it compares the
// exact text.
TEST(ReactiveToken, TheCreationTokenStaysValidAndNothingElseIs) {
    ComponentHandle c = counter();
    const std::string token = c->mount_token;
    EXPECT_EQ(token, reactive_sign_token(c->cid, JsonValue{{"hitung", 0}}));
    ASSERT_EQ(token.size(), 64u);

    std::string changed = token;
    // Index 10 exists because the size is asserted to be 64; a '0' becomes '1' and anything else
    // becomes '0', so the copy always differs from the token.
    changed[10] = changed[10] == '0' ? '1' : '0';
    std::string upper = token;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ComponentHandle other = counter();
    for (const std::string& bad : {changed, upper, token + " ", std::string(), token.substr(1), other->mount_token})
        EXPECT_FALSE(reactive_verify_token(*c, bad)) << bad;
    EXPECT_NE(other->mount_token, token);

    // "tambah" then "kurang" leaves the double 0.0 where the integer 0 was: the
    // page's token must still mount.
    ASSERT_TRUE(reactive_dispatch_event(*c, "tambah", JsonValue()).is_ok());
    ASSERT_TRUE(reactive_dispatch_event(*c, "kurang", JsonValue()).is_ok());
    // The state now prints 0.0 where it printed 0, yet the next line still accepts the token
    // signed over the integer 0, so verification does not depend on the current state's text.
    EXPECT_EQ(reactive_state_json(state_of(*c)), R"({"hitung":0.0})");
    EXPECT_TRUE(reactive_verify_token(*c, token));
    const std::string mount = R"({"tipe":"mount","cid":")" + c->cid + R"(","token":")" + token + R"("})";
    EXPECT_NE(reactive_handle_client_message(*c, mount).find(R"("tipe":"mounted")"), std::string::npos);
}

// A successful event yields one diff, replace_html on "#" plus the cid, whose value is the whole
// new html; step 5 prints as "5.0" because the handler stores a double. Creation is version 1, so
// this first change is version 2.
TEST(ReactiveDispatch, EveryPatchReplacesTheWrapperAndFailuresOnlyRaiseTheVersion) {
    ComponentHandle c = counter();
    auto patch = reactive_dispatch_event(*c, "tambah", JsonValue{{"step", 5}});
    ASSERT_TRUE(patch.is_ok());
    const LiveServerMessage& m = patch.value();
    ASSERT_EQ(m.diffs->size(), 1u);
    EXPECT_EQ((*m.diffs)[0].selector, "#" + c->cid);
    EXPECT_EQ((*m.diffs)[0].op, "replace_html");
    EXPECT_EQ((*m.diffs)[0].value, *m.html);
    EXPECT_EQ(*m.html, "<b>5.0</b>");
    EXPECT_EQ(m.version, 2u);

    auto missing = reactive_dispatch_event(*c, "Tambah", JsonValue());
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error(), "Handler untuk event 'Tambah' tidak ditemukan pada komponen 'Uji'");
    // Two entries, the creation and the first event; the failed "Tambah" added none, since handler
    // names match case-sensitively.
    EXPECT_EQ(reactive_history_snapshot(*c).size(), 2u);
    // The failed event still used up version 3, so this input gets 4.
    EXPECT_EQ(reactive_dispatch_input(*c, "lain", JsonValue("x")).version, 4u);
    const auto history = reactive_history_snapshot(*c);
    EXPECT_EQ(history.back().action_name, "model:lain");
    EXPECT_EQ(history.back().version, 4u);
    EXPECT_EQ(json_compact(history.back().state_before), R"({"hitung":5.0})");
    EXPECT_EQ(json_compact(history.back().state_after), R"({"hitung":5.0,"lain":"x"})");
}

// Six events give versions 2 to 7, with hitung 1.0 to 6.0. The jump to 3 and the push reuse
// version 4, and the jump to 4 restores the earlier entry, where hitung was 3.0. The creation, six
// events and the push make eight entries.
TEST(ReactiveHistory, AJumpRestoresTheOlderOfTwoEqualVersions) {
    ComponentHandle c = counter();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(reactive_dispatch_event(*c, "tambah", JsonValue()).is_ok());  // 2..7
    ASSERT_TRUE(reactive_time_travel(*c, 3).is_ok());
    reactive_push_state(*c, JsonValue{{"hitung", 100}, {"baru", 1}});  // version 4 again
    auto back = reactive_time_travel(*c, 4);
    ASSERT_TRUE(back.is_ok());
    EXPECT_EQ(back.value().version, 4u);
    EXPECT_EQ(json_compact(*back.value().state), R"({"hitung":3.0})");  // the key added later is gone
    EXPECT_EQ(reactive_history_snapshot(*c).size(), 8u);                  // jumps append nothing

    // Versions start at 1 with the creation, so 0 is never in the history.
    auto missing = reactive_time_travel(*c, 0);
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error(), "Versi snapshot 0 tidak ditemukan dalam histori time-travel");
}

// The creation plus 1001 inputs make 1002 entries, versions 1 to 1002; keeping the newest
// kHistoryLimit drops versions 1 and 2, so a jump to 2 fails.
TEST(ReactiveHistory, KeepsTheNewestThousandEntries) {
    ComponentHandle c = counter();
    for (int i = 0; i < 1001; ++i) reactive_dispatch_input(*c, "n", JsonValue(i));
    const auto history = reactive_history_snapshot(*c);
    ASSERT_EQ(history.size(), kHistoryLimit);
    EXPECT_EQ(history.front().version, 3u);  // the creation entry and the first change are gone
    EXPECT_EQ(history.back().version, 1002u);
    EXPECT_TRUE(reactive_time_travel(*c, 2).is_err());
}

// Four threads each make 50 changes, 200 in all, so with creation at 1 the versions must be
// exactly 2 to 201. hitung ends at 100, one per tambah, so the pushes of {"t": t} leave hitung in
// place.
TEST(ReactiveDispatch, ConcurrentChangesNeverShareAVersion) {
    ComponentHandle c = counter();
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::vector<uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 2) seen[t].push_back(reactive_dispatch_event(*c, "tambah", JsonValue()).value().version);
                else seen[t].push_back(reactive_push_state(*c, JsonValue{{"t", t}}).version);
            }
        });
    for (auto& t : threads) t.join();
    std::set<uint64_t> versions;
    for (const auto& list : seen) versions.insert(list.begin(), list.end());
    EXPECT_EQ(versions.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*versions.rbegin(), static_cast<uint64_t>(kThreads * kEach + 1));
    EXPECT_EQ(state_of(*c)["hitung"].get<double>(), kThreads * kEach / 2);
}

// With no arguments the create builtin falls back to "CounterComponent" with a 301-character
// template rendering 0 in span "val". Input with only a cid and model stores "" and leaves hitung
// the integer 0.
TEST(ReactiveBuiltins, DirectCallsWithFewerArgumentsTakeTheDefaults) {
    using namespace testing_support;
    const BuiltinFunction& create = builtin_named("web_komponen_reaktif_buat");
    CallContext cx(Span{1, 1}, &create);
    EvalResult made = create.handler(cx, {});
    ASSERT_TRUE(made.is_ok());
    const std::string cid(made.value().as_map().at("cid").as_text());
    EXPECT_EQ(made.value().as_map().at("nama").as_text(), "CounterComponent");
    ComponentHandle c = reactive_find_component(cid);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->template_html.size(), 301u);
    EXPECT_NE(reactive_render_ssr(*c).html.find("<span id=\"val\">0</span>"), std::string::npos);

    const BuiltinFunction& input = builtin_named("web_komponen_dispatch_input");
    const Value args[] = {Value::text(cid), Value::text("m")};
    CallContext input_cx(Span{1, 1}, &input);
    ASSERT_TRUE(input.handler(input_cx, std::span<const Value>(args)).is_ok());
    EXPECT_EQ(json_compact(state_of(*c)), R"({"hitung":0,"m":""})");

    const BuiltinFunction& quic = builtin_named("web_komponen_quic_webtransport_buat");
    CallContext quic_cx(Span{1, 1}, &quic);
    EvalResult session = quic.handler(quic_cx, {});
    EXPECT_EQ(session.value().as_map().at("client_id").as_text(), "client-quic-1");
    EXPECT_EQ(session.value().as_map().at("udp_port").as_number(), 8443);
}
