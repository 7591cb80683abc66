// Number sequences (`rentang`), numbering (`enumerasi`), element-wise
// combination of lists (`pasangkan`) and sums (`jumlah`).  All four take any
// number of arguments and check the count themselves.
//
// `rentang` computes its values as signed 64-bit integers and never steps
// past its stop, so a large step or stop cannot wrap around; a result too
// large for the machine's memory is refused before anything is allocated.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "runtime/numeric.hpp"
#include "stdlib/collections_internal.hpp"

namespace tarvo::collections {

EvalResult rentang(CallContext& cx, Args args) {
    if (args.empty() || args.size() > 3)
        return runtime_err("Fungsi 'rentang'/'range' memerlukan 1 hingga 3 argumen angka", cx.span);
    int64_t bounds[3];
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].is_number()) return runtime_err("Argumen 'rentang' harus berupa angka", cx.span);
        bounds[i] = double_to_int64_saturating(args[i].as_number());
    }
    int64_t start = 0, stop = bounds[0], step = 1;
    if (args.size() >= 2) {
        start = bounds[0];
        stop = bounds[1];
    }
    if (args.size() == 3) step = bounds[2];
    if (step == 0) return runtime_err("Langkah 'rentang' tidak boleh nol", cx.span);

    // The number of values: the distance to the stop divided by the step,
    // rounded up, all in unsigned arithmetic (the distance may exceed int64).
    uint64_t count = 0;
    if (step > 0 ? start < stop : start > stop) {
        const uint64_t distance = step > 0 ? static_cast<uint64_t>(stop) - static_cast<uint64_t>(start)
                                           : static_cast<uint64_t>(start) - static_cast<uint64_t>(stop);
        const uint64_t stride = step > 0 ? static_cast<uint64_t>(step) : uint64_t{0} - static_cast<uint64_t>(step);
        count = distance / stride + (distance % stride != 0 ? 1 : 0);
    }
    if (!list_fits_in_memory(count))
        return runtime_err(fmt::format("Hasil 'rentang' terlalu besar untuk memori ({} elemen)", count), cx.span);

    std::vector<Value> out;
    out.reserve(count);
    int64_t v = start;
    for (uint64_t k = 0; k < count; ++k) {
        out.push_back(Value::number(static_cast<double>(v)));
        if (k + 1 < count) v += step;  // still short of the stop, so in range
    }
    return Value::list(std::move(out));
}

EvalResult enumerasi(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'enumerasi' memerlukan daftar atau teks", cx.span);
    int64_t first = 0;
    if (args.size() >= 2 && args[1].is_number()) first = double_to_int64_saturating(args[1].as_number());
    std::vector<Value> items;
    if (args[0].is_text()) {
        std::string_view s = args[0].as_text();
        std::vector<size_t> starts = character_starts(s);
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            items.push_back(Value::text(character_range(s, starts, i, i + 1)));
    } else if (args[0].is_list()) {
        items = args[0].as_list();
    } else {
        return runtime_err(with_kind("'enumerasi' memerlukan daftar atau teks, ditemukan '{}'", args[0]), cx.span);
    }
    std::vector<Value> out;
    out.reserve(items.size());
    // Counted in 128 bits: a first number near the int64 limit keeps counting
    // instead of overflowing.
    for (size_t i = 0; i < items.size(); ++i) {
        const double number = static_cast<double>(static_cast<__int128>(first) + static_cast<__int128>(i));
        out.push_back(Value::list({Value::number(number), std::move(items[i])}));
    }
    return Value::list(std::move(out));
}

EvalResult pasangkan(CallContext& cx, Args args) {
    std::vector<std::vector<Value>> lists;
    lists.reserve(args.size());
    for (const Value& arg : args) {
        if (!arg.is_list()) return runtime_err(with_kind("'pasangkan'/'zip' memerlukan daftar, ditemukan '{}'", arg), cx.span);
        lists.push_back(arg.as_list());
    }
    size_t rows = lists.empty() ? 0 : lists[0].size();
    for (const auto& list : lists) rows = std::min(rows, list.size());
    std::vector<Value> out;
    out.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        std::vector<Value> row;
        row.reserve(lists.size());
        for (const auto& list : lists) row.push_back(list[i]);
        out.push_back(Value::list(std::move(row)));
    }
    return Value::list(std::move(out));
}

EvalResult jumlah(CallContext& cx, Args args) {
    if (args.empty()) return runtime_err("Fungsi 'jumlah'/'sum' memerlukan daftar angka", cx.span);
    double total = args.size() >= 2 && args[1].is_number() ? args[1].as_number() : 0.0;
    const Value& source = args[0];
    if (source.is_list()) {
        for (const Value& item : source.as_list())
            if (item.is_number()) total += item.as_number();
        return Value::number(total);
    }
    if (source.is_range()) {
        // n (a + b) / 2 over whole numbers from a to b, exact in 128 bits; a
        // sum beyond int64 becomes the nearest angka rather than wrapping.
        RangeValue r = source.as_range();
        const __int128 a = r.start, b = r.end;
        const __int128 n = (a <= b ? b - a : a - b) + 1;
        const __int128 sum = n % 2 == 0 ? (n / 2) * (a + b) : n * ((a + b) / 2);
        return Value::number(total + static_cast<double>(sum));
    }
    return runtime_err(with_kind("'jumlah'/'sum' memerlukan daftar angka, ditemukan '{}'", source), cx.span);
}

}  // namespace tarvo::collections
