// The aggregation pipeline runs on a private copy of the collection taken
// under its read lock; only creating a missing collection has an effect
// beyond the run.  $group lists its groups in order of first appearance.
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "zovizavav/docdb/store.hpp"

namespace tarvo::db {

namespace {

// Stages are looked up in this order, so a stage object holding several of these keys runs only
// the first one listed here: {"$sort": …, "$match": …} acts as $match alone.
constexpr std::string_view kStageNames[] = {"$match", "$project", "$group", "$sort",
                                            "$limit", "$skip",    "$unwind", "$count"};

// Removes every leading '$', so "$$a.b", "$a.b" and "a.b" all name the path "a.b".
std::string_view strip_dollars(std::string_view s) {
    while (!s.empty() && s[0] == '$') s.remove_prefix(1);
    return s;
}

// A NaN or infinite result, such as a sum that overflows to infinity, is stored as JSON null.
JsonValue finite_or_null(double x) { return std::isfinite(x) ? JsonValue(x) : JsonValue(); }

// The numbers at the path across the group's documents.
std::vector<double> numbers_at(const std::vector<const JsonValue*>& docs, std::string_view path) {
    std::vector<double> out;
    for (const JsonValue* d : docs)
        if (const JsonValue* v = docdb_find_path(*d, path); v && v->is_number()) out.push_back(v->get<double>());
    return out;
}

// One accumulator over a group; none for a name it does not know.
std::optional<JsonValue> accumulate(std::string_view name, const JsonValue& arg,
                                    const std::vector<const JsonValue*>& docs) {
    // Any string argument is a field path, with or without its '$', so "price" and "$price" read
    // the same field; any other argument is a constant.
    const bool is_path = arg.is_string();
    const std::string_view path = is_path ? strip_dollars(arg.get_ref<const std::string&>()) : std::string_view{};
    if (name == "$sum") {
        double sum = 0;
        if (is_path)
            for (double x : numbers_at(docs, path)) sum += x;
        else if (arg.is_number())
            for (size_t i = 0; i < docs.size(); ++i) sum += arg.get<double>();
        return finite_or_null(sum);
    }
    if (name == "$avg") {
        // A constant argument gives 0.0, not the constant. With a path only numbers count: values
        // 2, "x", 4 average to 3, and no numbers gives 0.
        if (!is_path) return JsonValue(0.0);
        const std::vector<double> xs = numbers_at(docs, path);
        double sum = 0;
        for (double x : xs) sum += x;
        return finite_or_null(xs.empty() ? 0.0 : sum / static_cast<double>(xs.size()));
    }
    if (name == "$min" || name == "$max") {
        // Null for a constant argument or when no document holds a number at the path.
        if (!is_path) return JsonValue();
        const std::vector<double> xs = numbers_at(docs, path);
        if (xs.empty()) return JsonValue();
        double best = xs[0];
        for (double x : xs) best = name == "$min" ? (x < best ? x : best) : (x > best ? x : best);
        return finite_or_null(best);
    }
    if (name == "$push") {
        // Values of any type are collected in document order; documents lacking the path add
        // nothing, and a constant argument gives an empty array.
        JsonValue out = JsonValue::array();
        if (is_path)
            for (const JsonValue* d : docs)
                if (const JsonValue* v = docdb_find_path(*d, path)) out.push_back(*v);
        return out;
    }
    // An unknown name yields nothing, so its output field is left out of the row.
    return std::nullopt;
}

Result<std::vector<JsonValue>, std::string> group(const std::vector<JsonValue>& list, const JsonValue& spec) {
    if (!spec.is_object()) return Err(std::string("$group stage harus berupa JSON object"));
    auto id_spec = spec.find("_id");
    if (id_spec == spec.end()) return Err(std::string("$group harus memiliki '_id'"));
    // Only a string _id starting with '$' groups by a field. Any other _id, such as "all" or {"a":
    // 1}, is the key of one group holding every document.
    const bool by_path = id_spec->is_string() && id_spec->get_ref<const std::string&>().starts_with('$');
    struct Group {
        JsonValue key;
        std::vector<const JsonValue*> docs;
    };
    std::vector<Group> groups;
    // Groups are matched by the key's dumped text, so 1 and 1.0 form two groups, as do objects
    // whose keys differ only in order.
    std::unordered_map<std::string, size_t> by_text;
    for (const JsonValue& doc : list) {
        JsonValue key = *id_spec;
        if (by_path) {
            const JsonValue* v = docdb_find_path(doc, strip_dollars(id_spec->get_ref<const std::string&>()));
            // A missing field groups under null, together with documents whose field is null.
            key = v ? *v : JsonValue();
        }
        auto [it, fresh] = by_text.emplace(key.dump(), groups.size());
        if (fresh) groups.push_back(Group{std::move(key), {}});
        // Pointers into `list` stay valid because `list` is not modified while the groups are
        // built and accumulated.
        groups[it->second].docs.push_back(&doc);
    }
    std::vector<JsonValue> out;
    for (Group& g : groups) {
        JsonValue row = JsonValue::object();
        row["_id"] = std::move(g.key);
        // Every non-_id field whose value is an object runs each of its accumulators; when it
        // names several known ones, the last assignment to row[field] wins.
        for (const auto& [field, acc] : spec.items()) {
            if (field == "_id" || !acc.is_object()) continue;
            for (const auto& [name, arg] : acc.items())
                if (std::optional<JsonValue> v = accumulate(name, arg, g.docs)) row[field] = std::move(*v);
        }
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

// Intermediate values that are not objects, arrays included, become empty objects: setting "a.b"
// on {"a": 5} gives {"a": {"b": value}}, and numeric segments become object keys.
void docdb_set_path(JsonValue& target, std::string_view path, JsonValue value) {
    if (!target.is_object()) target = JsonValue::object();
    JsonValue* at = &target;
    size_t start = 0;
    for (size_t dot; (dot = path.find('.', start)) != std::string_view::npos; start = dot + 1) {
        JsonValue& next = (*at)[std::string(path.substr(start, dot - start))];
        if (!next.is_object()) next = JsonValue::object();
        at = &next;
    }
    (*at)[std::string(path.substr(start))] = std::move(value);
}

// Inclusion only: a field is kept for true or the integer 1, while 0, false, 2 or 1.0 are ignored
// rather than excluding, and _id is kept only if listed. Nested paths are rebuilt as nested
// objects.
JsonValue docdb_project(const JsonValue& doc, const JsonValue& spec) {
    JsonValue out = JsonValue::object();
    if (!spec.is_object()) return out;
    for (const auto& [path, flag] : spec.items()) {
        const bool include = (flag.is_boolean() && flag.get<bool>()) ||
                             (flag.is_number_integer() && flag.get<int64_t>() == 1);
        if (!include) continue;
        if (const JsonValue* v = docdb_find_path(doc, path)) docdb_set_path(out, path, *v);
    }
    return out;
}

Result<std::vector<JsonValue>, std::string> docdb_aggregate(DocumentStore& store, const std::string& collection,
                                                            const std::vector<JsonValue>& stages) {
    // Opening a missing collection creates it and leaves it registered in the store.
    std::shared_ptr<DocCollection> c = TRY(docdb_collection_open(store, collection));
    std::vector<JsonValue> list;
    {
        // The copy is taken under the read lock; every later stage works on the copy without
        // locks, so concurrent inserts do not affect this run.
        std::shared_lock lock(c->documents_lock);
        list.reserve(c->documents.size());
        for (const auto& [id, doc] : c->documents) list.push_back(doc);
    }
    for (const JsonValue& stage : stages) {
        if (!stage.is_object()) return Err(std::string("Tiap tahap agregasi harus berupa objek JSON"));
        std::string_view name;
        for (std::string_view n : kStageNames)
            if (stage.contains(std::string(n))) {
                name = n;
                break;
            }
        // An object naming no known stage is skipped, not rejected.
        if (name.empty()) continue;
        const JsonValue& op = stage.at(std::string(name));
        if (name == "$match") {
            std::erase_if(list, [&](const JsonValue& d) { return !docdb_filter_matches(d, op); });
        } else if (name == "$project") {
            for (JsonValue& d : list) d = docdb_project(d, op);
        } else if (name == "$group") {
            list = TRY(group(list, op));
        } else if (name == "$sort") {
            // Stable, so documents that compare equal keep their order from earlier stages.
            if (op.is_object() && list.size() >= 2)
                std::stable_sort(list.begin(), list.end(),
                                 [&](const JsonValue& a, const JsonValue& b) { return docdb_sort_less(op, a, b); });
        } else if (name == "$limit") {
            // Only unsigned integers apply; a negative or fractional limit is ignored, and 0
            // empties the list.
            if (op.is_number_unsigned() && op.get<uint64_t>() < list.size()) list.resize(op.get<uint64_t>());
        } else if (name == "$skip") {
            // The skip is clamped, so skipping 10 of 3 documents leaves none.
            if (op.is_number_unsigned())
                list.erase(list.begin(),
                           list.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(op.get<uint64_t>(), list.size())));
        } else if (name == "$unwind") {
            if (!op.is_string()) return Err(std::string("$unwind harus berupa nama field string"));
            const std::string_view path = strip_dollars(op.get_ref<const std::string&>());
            std::vector<JsonValue> out;
            for (JsonValue& d : list) {
                const JsonValue* v = docdb_find_path(d, path);
                // A document whose path is missing or not an array passes through unchanged; one
                // whose array is empty produces no output.
                if (!v || !v->is_array()) {
                    out.push_back(std::move(d));
                    continue;
                }
                const JsonValue elements = *v;
                for (const JsonValue& e : elements) {
                    JsonValue copy = d;
                    // Each copy has the array replaced by one element: {"t": [1, 2]} becomes {"t":
                    // 1} and {"t": 2}.
                    docdb_set_path(copy, path, e);
                    out.push_back(std::move(copy));
                }
            }
            list = std::move(out);
        } else {
            // $count ends the pipeline at once, ignoring any later stages; the field is named by a
            // string operand, else "count".
            JsonValue row = JsonValue::object();
            row[op.is_string() ? op.get<std::string>() : std::string("count")] = static_cast<uint64_t>(list.size());
            return std::vector<JsonValue>{std::move(row)};
        }
    }
    return list;
}

}  // namespace tarvo::db
