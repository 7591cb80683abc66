// The two conversions between Value and SendValue, and the copy's equality.
//
// The walk into a Value keeps the lists and maps it is inside on a path; a
// cell met again on its own path is a value that contains itself.  A cell met
// twice on different paths (the same list held twice) is copied twice, which
// is what a deep copy means.
#include "stdlib/concurrency/send_value.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/stack_guard.hpp"
#include "runtime/environment.hpp"

namespace tarvo {

namespace {

// One copier serves each conversion. path_ holds the payloads of the lists and maps being copied,
// from the outermost to the current one, and each list or map pushes once in enter and pops once
// on every way out.
class SendCopier {
public:
    explicit SendCopier(Span span) : span_(span) {}

    // Scalars and text are copied by value, lists and maps recursively, and any other kind travels
    // as its display string. Example: [1, "a", [nihil]] becomes a SendList of 1.0, "a" and a
    // SendList holding an empty SendValue.
    Result<SendValue, ControlFlow> copy(const Value& v) {
        switch (v.kind()) {
            case ValueKind::Nihil: return SendValue{};
            case ValueKind::Boolean: return SendValue{v.as_bool()};
            case ValueKind::Angka: return SendValue{v.as_number()};
            case ValueKind::Teks: return SendValue{std::string(v.as_text())};
            case ValueKind::Daftar: {
                TRY(enter(v));
                // A copy of the element handles: nothing here runs language
                // code, but the walk must not depend on that.
                std::vector<Value> items = v.as_list();
                SendList out;
                out.reserve(items.size());
                for (const Value& item : items) {
                    Result<SendValue, ControlFlow> r = copy(item);
                    // leave_with pops this cell before the error goes up, so a failed copy leaves
                    // path_ as it found it.
                    if (!r.is_ok()) return leave_with(r.release_error());
                    out.push_back(r.release_value());
                }
                path_.pop_back();
                return SendValue{std::move(out)};
            }
            case ValueKind::Kamus: {
                TRY(enter(v));
                // The pairs keep the map's iteration order, and send_value_eq later compares maps
                // pair by pair in that order.
                std::vector<std::pair<std::string, Value>> entries(v.as_map().begin(), v.as_map().end());
                SendMap out;
                out.reserve(entries.size());
                for (auto& [key, item] : entries) {
                    Result<SendValue, ControlFlow> r = copy(item);
                    if (!r.is_ok()) return leave_with(r.release_error());
                    out.emplace_back(std::move(key), r.release_value());
                }
                path_.pop_back();
                return SendValue{std::move(out)};
            }
            case ValueKind::Fungsi: {
                const UserFunction& fn = v.as_function();
                // The function's closure is not copied; from_send_value gives it a scope on the
                // receiving side.
                return SendValue{std::make_shared<const SendFunction>(SendFunction{fn.name, fn.params, fn.body})};
            }
            default: return SendValue{value_to_display_string(v)};
        }
    }

private:
    // A payload already on the path means the value holds itself: for a list a with a[0] = a,
    // copying a pushes a, and then its element finds a on the path. Depth fails at
    // kMaxValueNesting enclosing cells or when the stack runs low.
    Result<Unit, ControlFlow> enter(const Value& cell) {
        RcObject* p = cell.payload();
        if (std::find(path_.begin(), path_.end(), p) != path_.end())
            return runtime_err("Nilai yang memuat dirinya sendiri tidak dapat dikirim ke utas lain", span_);
        if (path_.size() >= kMaxValueNesting || stack_nearly_exhausted())
            return runtime_err("Nilai bersarang terlalu dalam untuk dikirim ke utas lain", span_);
        path_.push_back(p);
        return Unit{};
    }
    ErrValue<ControlFlow> leave_with(ControlFlow cf) {
        path_.pop_back();
        return Err(std::move(cf));
    }

    Span span_;
    std::vector<RcObject*> path_;
};

}  // namespace

Result<SendValue, ControlFlow> to_send_value(const Value& v, Span span) {
    SendCopier copier(span);
    return copier.copy(v);
}

// Alternatives are taken by index: 0 nihil, 1 boolean, 2 number, 3 text, 4 list, 5 map, and
// anything else a function. Lists and maps are rebuilt on every call, so two conversions of one
// message share no cell. A function closes over scope, or over a new root environment when scope
// is null.
Value from_send_value(const SendValue& s, const EnvRef& scope) {
    switch (s.data.index()) {
        case 0: return Value();
        case 1: return Value::boolean(std::get<bool>(s.data));
        case 2: return Value::number(std::get<double>(s.data));
        case 3: return Value::text(std::get<std::string>(s.data));
        case 4: {
            const SendList& items = std::get<SendList>(s.data);
            std::vector<Value> out;
            out.reserve(items.size());
            for (const SendValue& item : items) out.push_back(from_send_value(item, scope));
            return Value::list(std::move(out));
        }
        case 5: {
            const SendMap& pairs = std::get<SendMap>(s.data);
            ValueMap out;
            out.reserve(pairs.size());
            for (const auto& [key, item] : pairs) out.insert_or_assign(key, from_send_value(item, scope));
            return Value::map(std::move(out));
        }
        default: {
            const SendFunction& f = *std::get<SharedSendFunction>(s.data);
            UserFunction fn;
            fn.params = f.params;
            fn.param_syms = intern_all(f.params);
            fn.body = f.body;
            fn.name = f.name;
            fn.closure = scope ? scope : Environment::create_root();
            return Value::function(std::move(fn));
        }
    }
}

// Alternatives that differ are never equal. Numbers compare with ==, so NaN differs from itself,
// and maps need equal keys at equal positions. Functions need equal names and parameters, then
// either one body pointer or two non-null bodies that stmt_list_eq accepts.
bool send_value_eq(const SendValue& a, const SendValue& b) {
    if (a.data.index() != b.data.index()) return false;
    switch (a.data.index()) {
        case 0: return true;
        case 1: return std::get<bool>(a.data) == std::get<bool>(b.data);
        case 2: return std::get<double>(a.data) == std::get<double>(b.data);
        case 3: return std::get<std::string>(a.data) == std::get<std::string>(b.data);
        case 4: {
            const SendList& x = std::get<SendList>(a.data);
            const SendList& y = std::get<SendList>(b.data);
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (!send_value_eq(x[i], y[i])) return false;
            return true;
        }
        case 5: {
            const SendMap& x = std::get<SendMap>(a.data);
            const SendMap& y = std::get<SendMap>(b.data);
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (x[i].first != y[i].first || !send_value_eq(x[i].second, y[i].second)) return false;
            return true;
        }
        default: {
            const SendFunction& x = *std::get<SharedSendFunction>(a.data);
            const SendFunction& y = *std::get<SharedSendFunction>(b.data);
            if (x.name != y.name || x.params != y.params) return false;
            if (x.body == y.body) return true;
            if (!x.body || !y.body) return false;
            return stmt_list_eq(*x.body, *y.body);
        }
    }
}

// Scopes are walked from the root inward, so an inner binding overwrites an outer one of the same
// name in the outer one's slot. If the root yields x = 1 then y = 2 and the inner scope x = 3, the
// result is [(x, 3), (y, 2)]. The first value that cannot be copied fails the whole capture.
Result<CapturedVariables, ControlFlow> capture_visible_bindings(const EnvRef& closure, Span span) {
    static const Symbol std_sym = intern("std");
    std::vector<Environment*> chain;
    for (Environment* e = closure.get(); e; e = e->parent().get()) chain.push_back(e);
    CapturedVariables captured;
    std::unordered_map<Symbol, size_t> position;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Environment* scope = *it;
        for (auto& [sym, value] : scope->own_program_bindings()) {
            // Builtin values are never captured, and neither is std in a scope that holds
            // builtins.
            if (value.is_builtin() || (scope->has_builtins() && sym == std_sym)) continue;
            SendValue copy = TRY(to_send_value(value, span));
            auto [at, fresh] = position.try_emplace(sym, captured.size());
            if (fresh) {
                captured.emplace_back(sym, std::move(copy));
            } else {
                captured[at->second].second = std::move(copy);
            }
        }
    }
    return captured;
}

}  // namespace tarvo
