/*
 * Answers queries against JSON documents: a dotted path is resolved through objects and array
 * indexes, the found value is tested by equality, by ordering or by one of the named operators,
 * and a filter combines such tests with $and, $or and $nor. Equality treats unsigned, negative and
 * floating numbers as distinct, while ordering compares all numbers as doubles and treats unlike
 * types as equal. Sorting reuses that ordering key by key.
 */
#include "zovizavav/docdb/filter.hpp"

#include <re2/re2.h>

#include <charconv>

namespace tarvo::db {

namespace {

// Three forms let equality tell an integer from a float while still matching non-negative integers
// stored signed or unsigned.
enum class NumberForm { Unsigned, Negative, Float };

NumberForm form_of(const JsonValue& v) {
    if (v.is_number_float()) return NumberForm::Float;
    // A non-negative signed integer counts as unsigned, so 5 read either way compares equal; -3 is
    // Negative.
    if (v.is_number_unsigned() || v.get<int64_t>() >= 0) return NumberForm::Unsigned;
    return NumberForm::Negative;
}

// A literal or $eq condition: equal, or an array with an equal element.
bool equals_or_contains(const JsonValue& field, const JsonValue& operand) {
    // Matches either the whole value or one array element: [1, 2, 3] matches 2, and [1, 2] matches
    // [1, 2].
    if (docdb_json_equal(field, operand)) return true;
    if (field.is_array())
        for (const JsonValue& e : field)
            if (docdb_json_equal(e, operand)) return true;
    return false;
}

bool has_null_element(const JsonValue& v) {
    if (!v.is_array()) return false;
    for (const JsonValue& e : v)
        if (e.is_null()) return true;
    return false;
}

// An object with at least one key starting with '$'.
bool is_operator_object(const JsonValue& c) {
    if (!c.is_object()) return false;
    for (const auto& [k, v] : c.items())
        if (!k.empty() && k[0] == '$') return true;
    return false;
}

bool regex_holds(const JsonValue& field, const JsonValue& operand) {
    if (!field.is_string() || !operand.is_string()) return false;
    // Compiled on each call, with error logging suppressed; an invalid pattern matches nothing. A
    // partial match succeeds anywhere in the string, so "an" matches "banana".
    RE2 re(operand.get_ref<const std::string&>(), RE2::Quiet);
    return re.ok() && RE2::PartialMatch(field.get_ref<const std::string&>(), re);
}

}  // namespace

bool docdb_json_equal(const JsonValue& a, const JsonValue& b) {
    if (a.is_number() && b.is_number()) {
        const NumberForm fa = form_of(a), fb = form_of(b);
        // Differing forms are unequal: 1 vs 1.0, and -1 vs 1.0.
        if (fa != fb) return false;
        if (fa == NumberForm::Float) return a.get<double>() == b.get<double>();
        if (fa == NumberForm::Unsigned) return a.get<uint64_t>() == b.get<uint64_t>();
        return a.get<int64_t>() == b.get<int64_t>();
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case JsonValue::value_t::null: return true;
        case JsonValue::value_t::boolean: return a.get<bool>() == b.get<bool>();
        case JsonValue::value_t::string: return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case JsonValue::value_t::array:
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!docdb_json_equal(a[i], b[i])) return false;
            return true;
        // Objects are equal when sizes agree and each key of `a` is found in `b` with an equal
        // value, whatever the order.
        case JsonValue::value_t::object:
            if (a.size() != b.size()) return false;
            for (const auto& [k, v] : a.items()) {
                auto it = b.find(k);
                if (it == b.end() || !docdb_json_equal(v, *it)) return false;
            }
            return true;
        default: return false;
    }
}

// An array segment must be digits with an optional leading '+': "items.0.name" indexes the first
// element, while "-1", "x", an out-of-range index or an overflowing number gives null. A field
// name is never looked up inside array elements, and reaching a scalar before the path ends gives
// null.
const JsonValue* docdb_find_path(const JsonValue& v, std::string_view path) {
    const JsonValue* at = &v;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string_view seg = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (at->is_object()) {
            auto it = at->find(std::string(seg));
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            std::string_view digits = seg;
            if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return nullptr;
            uint64_t index = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (ec != std::errc() || index >= at->size()) return nullptr;
            at = &(*at)[static_cast<size_t>(index)];
        } else {
            return nullptr;
        }
        if (dot == std::string_view::npos) return at;
        start = dot + 1;
    }
}

std::optional<JsonValue> docdb_get_path(const JsonValue& v, std::string_view path) {
    const JsonValue* found = docdb_find_path(v, path);
    if (!found) return std::nullopt;
    return *found;
}

int docdb_compare_values(const JsonValue& a, const JsonValue& b) {
    // Null sorts before every other value.
    if (a.is_null() || b.is_null()) return a.is_null() ? (b.is_null() ? 0 : -1) : 1;
    if (a.is_boolean() && b.is_boolean()) return static_cast<int>(a.get<bool>()) - static_cast<int>(b.get<bool>());
    if (a.is_number() && b.is_number()) {
        // Every number is compared as a double, so 1 and 1.0 are ordered equal here although
        // docdb_json_equal calls them unequal.
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_string() && b.is_string()) {
        const int c = a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Any other pair, such as a string and a number, compares equal.
    return 0;
}

// Backs $in and $nin: an empty operand matches nothing, an absent field matches only an operand
// containing null, and an array field matches when any element equals an operand element.
bool docdb_array_contains_value(const JsonValue& operand, const JsonValue* field) {
    if (operand.empty()) return false;
    if (!field) return has_null_element(operand);
    for (const JsonValue& e : operand) {
        if (docdb_json_equal(e, *field)) return true;
        if (field->is_array())
            for (const JsonValue& f : *field)
                if (docdb_json_equal(e, f)) return true;
    }
    return false;
}

bool docdb_eval_operator(const JsonValue* field, std::string_view name, const JsonValue& operand) {
    // An absent field equals only null, so {"$eq": null} matches documents without the field.
    if (name == "$eq") return field ? equals_or_contains(*field, operand) : operand.is_null();
    if (name == "$ne") return field ? !equals_or_contains(*field, operand) : !operand.is_null();
    // An absent field fails every range test; unlike types compare equal, so {"$gte": 5} holds for
    // "abc".
    if (name == "$gt") return field && docdb_compare_values(*field, operand) > 0;
    if (name == "$gte") return field && docdb_compare_values(*field, operand) >= 0;
    if (name == "$lt") return field && docdb_compare_values(*field, operand) < 0;
    if (name == "$lte") return field && docdb_compare_values(*field, operand) <= 0;
    if (name == "$in") return operand.is_array() && docdb_array_contains_value(operand, field);
    // A non-array operand makes $nin hold for every document.
    if (name == "$nin") return !operand.is_array() || !docdb_array_contains_value(operand, field);
    if (name == "$not") {
        // A non-object operand acts as $ne; an object holds when any of its operators fails.
        if (!operand.is_object()) return docdb_eval_operator(field, "$ne", operand);
        for (const auto& [k, v] : operand.items())
            if (!docdb_eval_operator(field, k, v)) return true;
        return false;
    }
    if (name == "$exists") {
        // Only the boolean false asks for absence, so {"$exists": 0} requires presence; a null
        // value counts as absent.
        const bool want_absent = operand.is_boolean() && !operand.get<bool>();
        if (!field || field->is_null()) return want_absent;
        return !want_absent;
    }
    if (name == "$regex") return field && regex_holds(*field, operand);
    if (name == "$size")
        return field && field->is_array() && operand.is_number_unsigned() && field->size() == operand.get<uint64_t>();
    // Unknown operator names hold, so they never exclude a document.
    return true;
}

// Every top-level key must hold; a non-object filter matches every document.
bool docdb_filter_matches(const JsonValue& doc, const JsonValue& filter) {
    if (!filter.is_object()) return true;
    for (const auto& [key, cond] : filter.items()) {
        if (key == "$and" || key == "$or" || key == "$nor") {
            // A logical operator whose value is not an array is ignored.
            if (!cond.is_array()) continue;
            if (key == "$and") {
                for (const JsonValue& f : cond)
                    if (!docdb_filter_matches(doc, f)) return false;
            } else if (key == "$or") {
                bool any = false;
                for (const JsonValue& f : cond)
                    if ((any = docdb_filter_matches(doc, f))) break;
                if (!any) return false;
            } else {
                for (const JsonValue& f : cond)
                    if (docdb_filter_matches(doc, f)) return false;
            }
            continue;
        }
        // These keys always pass.
        if (key == "$expr" || key == "$where") continue;
        const JsonValue* field = docdb_find_path(doc, key);
        // Once any key starts with '$', every key is treated as an operator, and a plain key like
        // "x" in {"$gt": 1, "x": 2} then holds as unknown.
        if (is_operator_object(cond)) {
            for (const auto& [op, operand] : cond.items())
                if (!docdb_eval_operator(field, op, operand)) return false;
        } else if (field ? !equals_or_contains(*field, cond) : !cond.is_null()) {
            return false;
        }
    }
    return true;
}

bool docdb_sort_less(const JsonValue& spec, const JsonValue& a, const JsonValue& b) {
    static const JsonValue kNull;
    for (const auto& [path, dir] : spec.items()) {
        const JsonValue* x = docdb_find_path(a, path);
        const JsonValue* y = docdb_find_path(b, path);
        // A missing value is ordered as null, so it comes first when ascending.
        const int c = docdb_compare_values(x ? *x : kNull, y ? *y : kNull);
        if (c == 0) continue;
        // Only a negative signed integer descends: -1 does, while 1, -1.0 and "desc" ascend.
        const bool descending = dir.is_number_integer() && !dir.is_number_unsigned() && dir.get<int64_t>() < 0;
        return descending ? c > 0 : c < 0;
    }
    return false;
}

}  // namespace tarvo::db
