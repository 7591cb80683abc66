// A simulated GraphQL endpoint with fixed answers: ServerGraphQL announces an
// address on the console and opens nothing; eksekusi_graphql answers every
// query with the user record or a fixed message, parsing neither the schema
// nor the query.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "runtime/builtin.hpp"
#include "runtime/numeric.hpp"
#include "runtime/output_capture.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

EvalResult server_graphql(CallContext& cx, std::span<const Value> args) {
    std::string schema = TRY(value_to_display_checked(args[0], cx.span));
    int64_t port = 4000;
    if (args[1].is_number()) port = std::clamp<int64_t>(double_to_int64_saturating(args[1].as_number()), 0, 65535);
    ValueMap m;
    m.reserve(4);
    m.insert_or_assign("_tipe", Value::text("ServerGraphQL"));
    m.insert_or_assign("skema", Value::text(std::move(schema)));
    m.insert_or_assign("port", Value::number(static_cast<double>(port)));
    m.insert_or_assign("status", Value::text("SIAP"));
    // The announcement is the console's, not program output: no capture or
    // output sink of the running thread receives it.
    write_stdout(fmt::format("🔮 [Tarvo GraphQL Server] Aktif pada http://127.0.0.1:{}/graphql\n", port));
    return Value::map(std::move(m));
}

EvalResult eksekusi_graphql(CallContext& cx, std::span<const Value> args) {
    std::string query = TRY(value_to_display_checked(args[1], cx.span));
    ValueMap data;
    if (query.find("pengguna") != std::string::npos) {
        ValueMap user;
        user.insert_or_assign("id", Value::number(1));
        user.insert_or_assign("nama", Value::text("Tarvo Developer"));
        user.insert_or_assign("peran", Value::text("Admin"));
        data.insert_or_assign("pengguna", Value::map(std::move(user)));
    } else {
        data.insert_or_assign("pesan", Value::text("Query GraphQL berhasil dieksekusi"));
    }
    ValueMap result;
    result.insert_or_assign("data", Value::map(std::move(data)));
    result.insert_or_assign("galat", Value::nihil());
    return Value::map(std::move(result));
}

constexpr BuiltinRow kGraphqlBuiltins[] = {
    {"ServerGraphQL", 2, server_graphql},
    {"eksekusi_graphql", 2, eksekusi_graphql},
};

}  // namespace

constexpr ModuleDef kGraphqlModule{.name = "graphql", .builtins = kGraphqlBuiltins};

}  // namespace tarvo
