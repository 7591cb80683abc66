// The built-in methods of `daftar`: adding and removing elements, in-place
// reordering, searching, joining, summing, and the methods that call a
// function per element.
//
// A list is shared and mutable.  The methods that change it return the
// receiver itself so that calls chain on one list, and none of them runs
// language code while it holds a reference into the list.  The methods with
// callbacks iterate over a snapshot of the elements taken before the first
// call: a callback may change the list freely, and its changes do not alter
// which elements are visited.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/interpreter.hpp"
#include "runtime/map_filter.hpp"
#include "runtime/methods.hpp"
#include "runtime/numeric.hpp"
#include "runtime/operators.hpp"
#include "runtime/sort.hpp"

namespace tarvo {

namespace {

enum class ListMethod {
    Len, Push, Extend, Insert, Pop, Remove, Clear, Reverse, Sort, Copy, Index, Count, Contains, Join, Sum,
    Map, Filter, Reduce, Any, All,
};

const MethodNames<ListMethod>& list_method_names() {
    static const MethodNames<ListMethod> names = {
        {"len", ListMethod::Len},          {"panjang", ListMethod::Len},
        {"push", ListMethod::Push},        {"tambah", ListMethod::Push},
        {"append", ListMethod::Push},      {"extend", ListMethod::Extend},
        {"perluas", ListMethod::Extend},   {"gabungkan", ListMethod::Extend},
        {"insert", ListMethod::Insert},    {"sisipkan", ListMethod::Insert},
        {"pop", ListMethod::Pop},          {"ambil_akhir", ListMethod::Pop},
        {"hapus_akhir", ListMethod::Pop},  {"remove", ListMethod::Remove},
        {"hapus_nilai", ListMethod::Remove}, {"clear", ListMethod::Clear},
        {"bersihkan", ListMethod::Clear},  {"reverse", ListMethod::Reverse},
        {"balik", ListMethod::Reverse},    {"balikkan", ListMethod::Reverse},
        {"sort", ListMethod::Sort},        {"urutkan", ListMethod::Sort},
        {"copy", ListMethod::Copy},        {"salin", ListMethod::Copy},
        {"duplikat", ListMethod::Copy},    {"index", ListMethod::Index},
        {"cari", ListMethod::Index},       {"indeks", ListMethod::Index},
        {"count", ListMethod::Count},      {"hitung", ListMethod::Count},
        {"contains", ListMethod::Contains}, {"memuat", ListMethod::Contains},
        {"mengandung", ListMethod::Contains}, {"join", ListMethod::Join},
        {"gabung", ListMethod::Join},      {"sum", ListMethod::Sum},
        {"jumlah", ListMethod::Sum},       {"map", ListMethod::Map},
        {"peta", ListMethod::Map},         {"petakan", ListMethod::Map},
        {"filter", ListMethod::Filter},    {"saring", ListMethod::Filter},
        {"reduce", ListMethod::Reduce},    {"lipat", ListMethod::Reduce},
        {"any", ListMethod::Any},          {"ada_yang", ListMethod::Any},
        {"all", ListMethod::All},          {"semua", ListMethod::All},
    };
    return names;
}

// The position of the first element equal to `needle`, or -1.
Result<int64_t, ControlFlow> first_equal(const std::vector<Value>& items, const Value& needle, Span span) {
    for (size_t i = 0; i < items.size(); ++i)
        if (TRY(values_equal_checked(items[i], needle, span))) return static_cast<int64_t>(i);
    return int64_t{-1};
}

// With a number argument the position counts from the end when negative: on a list of size 3, -1
// becomes 2. A position still outside the list gives nihil and leaves the list unchanged. The
// conversion saturates, so NaN picks position 0 and a huge number is out of range. With no number
// argument the last element is taken, and an empty list gives nihil.
EvalResult pop_element(std::vector<Value>& items, std::span<const Value> args) {
    const Value* index = method_arg(args, 0);
    if (index && index->is_number()) {
        int64_t i = double_to_int64_saturating(index->as_number());
        const auto size = static_cast<int64_t>(items.size());
        if (i < 0) i += size;
        if (i < 0 || i >= size) return Value::nihil();
        // The element is moved out before its slot is erased, so the value returned is the one
        // that was removed and not the one shifted into its place.
        Value taken = std::move(items[static_cast<size_t>(i)]);
        items.erase(items.begin() + i);
        return taken;
    }
    if (items.empty()) return Value::nihil();
    Value taken = std::move(items.back());
    items.pop_back();
    return taken;
}

// This does nothing when fewer than two arguments are given or the position is not a number.
// Unlike pop, a negative position is not counted from the end; it is clamped instead. On a list of
// size 3, -5 inserts at 0 and 10 appends at 3.
void insert_element(std::vector<Value>& items, std::span<const Value> args) {
    if (args.size() < 2 || !args[0].is_number()) return;
    int64_t at = double_to_int64_saturating(args[0].as_number());
    if (at < 0) at = 0;
    // `at` is not negative here, so the unsigned comparison with the size is exact.
    if (static_cast<uint64_t>(at) > items.size()) at = static_cast<int64_t>(items.size());
    items.insert(items.begin() + at, args[1]);
}

EvalResult join_elements(const std::vector<Value>& items, std::span<const Value> args, Span span) {
    const std::string separator = TRY(method_arg_text(args, 0, span));
    // The texts' share of the result, so that a join of texts allocates once.
    size_t known = items.empty() ? 0 : separator.size() * (items.size() - 1);
    bool only_texts = true;
    for (const Value& item : items) {
        if (item.is_text()) {
            known += item.as_text().size();
        } else {
            only_texts = false;
        }
    }
    // The fast path fills a text of exactly `known` bytes in place, which is sound only because
    // every element is a text and the length is exact.
    if (only_texts && known <= kMaxTextBytes) {
        char* bytes;
        Value joined = Value::text_to_fill(known, &bytes);
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) bytes = std::copy(separator.begin(), separator.end(), bytes);
            const std::string_view item = items[i].as_text();
            bytes = std::copy(item.begin(), item.end(), bytes);
        }
        return joined;
    }
    // Non-texts use their display text, which may fail. The size is checked after every element,
    // so an overlong result stops with kTooLargeMessage as soon as it passes the limit. Texts
    // whose total is over the limit also come here and fail the same way.
    std::string out;
    if (known <= kMaxTextBytes) out.reserve(known);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        if (items[i].is_text()) out += items[i].as_text();
        else TRY(append_display_checked(out, items[i], span));
        if (out.size() > kMaxTextBytes) return runtime_err(kTooLargeMessage, span);
    }
    return Value::text(std::move(out));
}

// The callback of map, filter and reduce; its absence is the method's error.
Result<Value, ControlFlow> required_callback(std::span<const Value> args, const char* message, Span span) {
    if (args.empty()) return runtime_err(message, span);
    return args[0];
}

// This form serves reduce's two arguments. The initializer list lives until the call expression
// ends, which covers the whole call.
EvalResult call_back(Interpreter& interp, const Value& callback, std::initializer_list<Value> call_args,
                     Span span) {
    return call_value(interp, callback, std::span<const Value>(call_args.begin(), call_args.size()), span);
}

// The element is passed where it lies in the snapshot, which the callback
// cannot reach, rather than as a copy.
EvalResult call_back(Interpreter& interp, const Value& callback, const Value& element, Span span) {
    return call_value(interp, callback, std::span<const Value>(&element, 1), span);
}

EvalResult map_elements(Interpreter& interp, const Value& receiver, std::span<const Value> args, Span span) {
    const Value callback = TRY(required_callback(args, "Metode 'petakan'/'map' memerlukan argumen fungsi", span));
    // map_or_filter_items takes its vector by value, so the list is snapshotted before the first
    // callback runs.
    return map_or_filter_items<false>(receiver.as_list(),
                                      [&](const Value& element) { return call_back(interp, callback, element, span); });
}

EvalResult filter_elements(Interpreter& interp, const Value& receiver, std::span<const Value> args, Span span) {
    const Value callback = TRY(required_callback(args, "Metode 'saring'/'filter' memerlukan argumen fungsi", span));
    return map_or_filter_items<true>(receiver.as_list(),
                                     [&](const Value& element) { return call_back(interp, callback, element, span); });
}

EvalResult reduce_elements(Interpreter& interp, const Value& receiver, std::span<const Value> args, Span span) {
    const Value callback = TRY(required_callback(args, "Metode 'lipat'/'reduce' memerlukan argumen fungsi", span));
    const std::vector<Value> snapshot = receiver.as_list();
    size_t next = 0;
    Value accumulator;
    // With a start value every element is folded. Without one, the first element seeds the fold
    // and an empty list gives nihil. For [1, 2, 3] and addition: the accumulator starts at 1, then
    // f(1, 2) gives 3, then f(3, 3) gives 6.
    if (args.size() >= 2) {
        accumulator = args[1];
    } else {
        if (snapshot.empty()) return Value::nihil();
        accumulator = snapshot[0];
        next = 1;
    }
    for (; next < snapshot.size(); ++next)
        accumulator = TRY(call_back(interp, callback, {accumulator, snapshot[next]}, span));
    return accumulator;
}

// any (`want` true) stops at the first truthy judgement, all (`want` false) at
// the first falsy one.
EvalResult any_or_all(Interpreter& interp, const Value& receiver, std::span<const Value> args, bool want,
                      Span span) {
    // Without a callback each element is judged by its own truthiness. An empty list never returns
    // early, so any gives false and all gives true.
    const std::vector<Value> snapshot = receiver.as_list();
    for (const Value& element : snapshot) {
        const bool truthy = args.empty() ? value_is_truthy(element)
                                         : value_is_truthy(TRY(call_back(interp, args[0], element, span)));
        if (truthy == want) return Value::boolean(want);
    }
    return Value::boolean(!want);
}

EvalResult run_list_method(Interpreter& interp, ListMethod method, const Value& receiver,
                           std::span<const Value> args, Span span) {
    // This reference is not used by any case that runs a callback. Those cases take `receiver` and
    // make their own snapshot, because a callback may reshape the list.
    std::vector<Value>& items = receiver.as_list();
    switch (method) {
        case ListMethod::Len: return Value::number(static_cast<double>(items.size()));
        case ListMethod::Push:
            // Every argument is appended in order. A call with no arguments appends nothing but
            // still returns the receiver.
            items.insert(items.end(), args.begin(), args.end());
            return receiver;
        case ListMethod::Extend: {
            // An absent or non-list argument is ignored and the receiver is returned unchanged.
            const Value* other = method_arg(args, 0);
            if (other && other->is_list()) {
                // Copied first, so that a list may extend itself.
                const std::vector<Value> added = other->as_list();
                items.insert(items.end(), added.begin(), added.end());
            }
            return receiver;
        }
        case ListMethod::Insert: insert_element(items, args); return receiver;
        case ListMethod::Pop: return pop_element(items, args);
        case ListMethod::Remove: {
            if (args.empty()) return receiver;
            // Only the first equal element is removed. With no match the list is unchanged. A
            // failing comparison returns its error before anything is erased.
            const int64_t at = TRY(first_equal(items, args[0], span));
            if (at >= 0) items.erase(items.begin() + at);
            return receiver;
        }
        case ListMethod::Clear: {
            // Moved out first, so that the list is already empty when its
            // elements are released.
            std::vector<Value> dropped = std::move(items);
            // A moved-from vector is valid but unspecified, so clear() guarantees the list is
            // empty. `dropped` releases the old elements when this scope ends.
            items.clear();
            return receiver;
        }
        case ListMethod::Reverse: std::reverse(items.begin(), items.end()); return receiver;
        // An error from sort_values is returned instead of the receiver.
        case ListMethod::Sort: TRY(sort_values(items, span)); return receiver;
        case ListMethod::Copy: return Value::list(items);
        case ListMethod::Index: {
            // The cases without a needle answer differently: index gives -1, count gives the
            // list's size, and contains gives false.
            if (args.empty()) return Value::number(-1);
            return Value::number(static_cast<double>(TRY(first_equal(items, args[0], span))));
        }
        case ListMethod::Count: {
            if (args.empty()) return Value::number(static_cast<double>(items.size()));
            size_t n = 0;
            for (const Value& element : items)
                if (TRY(values_equal_checked(element, args[0], span))) ++n;
            return Value::number(static_cast<double>(n));
        }
        case ListMethod::Contains: {
            if (args.empty()) return Value::boolean(false);
            return Value::boolean(TRY(first_equal(items, args[0], span)) >= 0);
        }
        case ListMethod::Join: return join_elements(items, args, span);
        case ListMethod::Sum: {
            // The sum starts at -0.0 because -0.0 + x is x for every x, including +0.0. An empty
            // list, or one holding only -0.0, sums to -0.0. Elements that are not numbers are
            // skipped: [1, "a", 2] sums to 3.
            double sum = -0.0;
            for (const Value& element : items)
                if (element.is_number()) sum += element.as_number();
            return Value::number(sum);
        }
        case ListMethod::Map: return map_elements(interp, receiver, args, span);
        case ListMethod::Filter: return filter_elements(interp, receiver, args, span);
        case ListMethod::Reduce: return reduce_elements(interp, receiver, args, span);
        case ListMethod::Any: return any_or_all(interp, receiver, args, true, span);
        case ListMethod::All: return any_or_all(interp, receiver, args, false, span);
    }
    // This is reached only by a value outside the enum's cases, since every case above returns.
    return Value::nihil();
}

}  // namespace

std::optional<EvalResult> call_list_method(Interpreter& interp, const Value& receiver, std::string_view name,
                                           std::span<const Value> args, Span span) {
    const auto& names = list_method_names();
    const auto it = names.find(name);
    // nullopt tells the caller that the name is not a list method, so it goes on to read the
    // member instead.
    if (it == names.end()) return std::nullopt;
    return run_list_method(interp, it->second, receiver, args, span);
}

}  // namespace tarvo
