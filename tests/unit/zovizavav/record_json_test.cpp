// The record JSON: value forms, the catalog record's key order, and the
// reader's two shapes and rejections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {
namespace {

// Wraps append_db_value_json so each test can compare one value's whole JSON text; the appender
// writes after whatever the string already holds, and here it starts empty.
std::string value_json(const DbValue& v) {
    std::string out;
    append_db_value_json(out, v);
    return out;
}

// Pins two different number texts for one double. By these cases the display text never uses an
// exponent (1e20 shows all 21 digits), while the JSON text switches to exponent form from 1e16 up
// and from 1e-6 down. Integral values below that range keep a trailing ".0" in JSON, so 1.0 is
// written as "1.0" and not "1".
TEST(RecordJson, FloatTexts) {
    struct Case {
        double x;
        const char* display;
        const char* json;
    };
    const Case cases[] = {
        {1.0, "1", "1.0"},
        {2.5, "2.5", "2.5"},
        {0.1, "0.1", "0.1"},
        {1e15, "1000000000000000", "1000000000000000.0"},
        {1e16, "10000000000000000", "1e+16"},
        {1e20, "100000000000000000000", "1e+20"},
        {1e-5, "0.00001", "0.00001"},
        {1e-6, "0.000001", "1e-6"},
        {1e-7, "0.0000001", "1e-7"},
        {1.5e-7, "0.00000015", "1.5e-7"},
        {0.001234, "0.001234", "0.001234"},
        {5e-324, nullptr, "5e-324"},
        {std::ldexp(1.0, 70), nullptr, "1.1805916207174113e+21"},
        {0.0, "0", "0.0"},
        {-0.0, "-0", "-0.0"},
    };
    // A null display skips the display check, so only the JSON form is pinned for the subnormal
    // 5e-324 and for 2^70.
    for (const Case& c : cases) {
        if (c.display) {
            EXPECT_EQ(db_value_to_display_string(DbValue::floating(c.x)), c.display) << c.x;
        }
        // The JSON form is always the tagged object {"Float":...}, the same shape the row reader
        // takes back.
        EXPECT_EQ(value_json(DbValue::floating(c.x)), std::string("{\"Float\":") + c.json + "}") << c.x;
    }
}

// Texts are appended after what the string holds, every control byte
// escaped, other bytes as they are, however long the text; row keys too.
TEST(RecordJson, TextsAndKeysAreEscapedAfterWhatIsThere) {
    // A 1000-byte body, escaped once at its end and once at its start, shows that escaping does
    // not depend on where the special byte sits or how long the text is.
    const std::string longer(1000, 'x');
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"\b\t\f\r\x1f\x7f", "\"\\b\\t\\f\\r\\u001f\x7f\""},
        {longer + "\n", "\"" + longer + "\\n\""},
        {"\"" + longer, "\"\\\"" + longer + "\""},
    };
    for (const Case& c : cases) {
        // The output starts non-empty, so each case also checks that the prefix is left as it was
        // and the quoted text is appended after it.
        std::string out = "awal";
        append_json_string(out, c.text);
        EXPECT_EQ(out, "awal" + c.json);
    }
    // Row keys are escaped the same way, the first time as every time after.
    Row row;
    // The key holds a quote and a newline; the expected record shows both escaped inside the
    // fields object.
    row.set(column_key("K\"\n"), DbValue::integer(1));
    // Two calls on the same row must give identical bytes, so a second serialization of the key is
    // no different from the first.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(row_to_json(MvccHeader{3, 0}, row), R"([{"xmin":3,"xmax":0},{"fields":{"K\"\n":{"Integer":1}}}])");
}

// Each value goes into a one-column row under key X, is written with xmin 7, and is read back. The
// result must match by db_value_eq, which covers integer extremes, escaped text and both
// infinities.
TEST(RecordJson, ValueFormsReadBack) {
    const DbValue values[] = {
        DbValue::null(),          DbValue::boolean(true),          DbValue::integer(INT64_MIN),
        DbValue::floating(-2.75), DbValue::text("a\"b\n\x01ü\\"), DbValue::floating(HUGE_VAL),
        DbValue::floating(-HUGE_VAL),
    };
    // INT64_MIN is written as a plain negative integer literal, with no quoting or exponent.
    EXPECT_EQ(value_json(values[2]), "{\"Integer\":-9223372036854775808}");
    EXPECT_EQ(value_json(values[4]), "{\"Text\":\"a\\\"b\\n\\u0001ü\\\\\"}");
    // JSON has no number for infinity, so it is written as the quoted text "inf" inside the Float
    // tag.
    EXPECT_EQ(value_json(values[5]), "{\"Float\":\"inf\"}");
    for (const DbValue& v : values) {
        Row row;
        row.set(column_key("X"), v);
        MvccHeader header;
        Row back;
        ASSERT_TRUE(row_record_from_json(row_to_json(MvccHeader{7, 0}, row), header, back));
        EXPECT_EQ(header.xmin, 7u);
        const DbValue* got = back.find(column_key("X"));
        ASSERT_TRUE(got);
        EXPECT_TRUE(db_value_eq(*got, v)) << value_json(v);
    }
    // NaN is checked on its own with isnan because db_value_eq treats NaN as unequal to itself, as
    // the last test below shows.
    Row nan_row;
    nan_row.set(column_key("X"), DbValue::floating(std::nan("")));
    MvccHeader nan_header;
    Row nan_back;
    ASSERT_TRUE(row_record_from_json(row_to_json(MvccHeader{1, 0}, nan_row), nan_header, nan_back));
    EXPECT_TRUE(std::isnan(nan_back.find(column_key("X"))->as_float()));
}

// table_schema_to_json writes keys in a fixed order. Each column_defs entry carries only the flags
// that are set: id has is_primary_key but no not_null key, and nama the reverse.
TEST(RecordJson, SchemaKeysInDeclarationOrder) {
    TableSchema s;
    s.name = "t";
    s.columns = {{"id", "INTEGER"}, {"nama", "TEXT"}};
    ColumnDef id;
    id.name = "id";
    id.col_type = "INTEGER";
    id.is_primary_key = true;
    ColumnDef nama;
    nama.name = "nama";
    nama.col_type = "TEXT";
    nama.not_null = true;
    s.column_defs = {id, nama};
    s.primary_key = "id";
    s.root_page_id = 3;
    EXPECT_EQ(table_schema_to_json(s),
              "{\"name\":\"t\",\"columns\":[[\"id\",\"INTEGER\"],[\"nama\",\"TEXT\"]],\"column_defs\":[{\"name\":\"id\","
              "\"col_type\":\"INTEGER\",\"is_primary_key\":true},{\"name\":\"nama\",\"col_type\":\"TEXT\",\"not_null\":"
              "true}],\"primary_key\":\"id\",\"root_page_id\":3}");
    // With no defs, primary key or foreign keys, only name, columns and root_page_id are written.
    // The columns array is still present even though it is empty.
    TableSchema bare;
    bare.name = "b";
    bare.root_page_id = 1;
    EXPECT_EQ(table_schema_to_json(bare), "{\"name\":\"b\",\"columns\":[],\"root_page_id\":1}");
    // A foreign key with both actions unset writes them as explicit nulls. Reading that JSON back
    // gives empty optionals, and the serial counter survives the round trip.
    bare.foreign_keys.push_back({"pid", "p", "id", std::nullopt, std::nullopt});
    bare.serial_counter = 12;
    std::string json = table_schema_to_json(bare);
    EXPECT_NE(json.find("\"on_delete\":null,\"on_update\":null"), std::string::npos);
    auto back = table_schema_from_json(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serial_counter, 12u);
    EXPECT_FALSE(back->foreign_keys[0].on_delete);
}

// The schema reader takes both an object with named keys and a positional array. For the object it
// allows surrounding blanks and unknown keys with nested values. It refuses a missing
// root_page_id, a repeated key, a root_page_id outside unsigned 32 bits (2^32 = 4294967296, and
// -1), trailing text, and a column pair with a single element.
TEST(RecordJson, ReaderShapesAndRejections) {
    struct Case {
        const char* json;
        bool accepted;
    };
    const Case schemas[] = {
        {" {\"name\":\"t\",\"columns\":[],\"root_page_id\":2,\"extra\":{\"x\":[1,2]}} ", true},
        {"[\"t\",[[\"a\",\"TEXT\"]],[],null,[],5]", true},
        {"{\"name\":\"t\",\"columns\":[]}", false},
        {"{\"name\":\"t\",\"name\":\"u\",\"columns\":[],\"root_page_id\":2}", false},
        {"{\"name\":\"t\",\"columns\":[],\"root_page_id\":4294967296}", false},
        {"{\"name\":\"t\",\"columns\":[],\"root_page_id\":-1}", false},
        {"{\"name\":\"t\",\"columns\":[],\"root_page_id\":2} x", false},
        {"{\"name\":\"t\",\"columns\":[[\"a\"]],\"root_page_id\":2}", false},
    };
    for (const Case& c : schemas) EXPECT_EQ(table_schema_from_json(c.json).has_value(), c.accepted) << c.json;
    // A row record is either [header object, {"fields":...}] or positional [[xmin,xmax],[fields]].
    // Integer values must be integral literals within int64, with no leading zero and not a bare
    // minus. xmin accepts the full uint64 range up to 18446744073709551615 but not one more. A
    // Float tag accepts the integer literal 3, an unknown tag is refused, and so is a header
    // without xmax.
    const Case rows[] = {
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":1}}}]", true},
        {"[[1,0],[{\"A\":\"Null\"}]]", true},
        {"{\"fields\":{}}", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":1.5}}}]", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":9223372036854775808}}}]", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":-9223372036854775809}}}]", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":99999999999999999999}}}]", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":007}}}]", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Integer\":-}}}]", false},
        {"[{\"xmin\":18446744073709551615,\"xmax\":0},{\"fields\":{}}]", true},
        {"[{\"xmin\":18446744073709551616,\"xmax\":0},{\"fields\":{}}]", false},
        {"[{\"xmin\":-1,\"xmax\":0},{\"fields\":{}}]", false},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Float\":3}}}]", true},
        {"[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"A\":{\"Date\":3}}}]", false},
        {"[{\"xmin\":1},{\"fields\":{}}]", false},
    };
    for (const Case& c : rows) {
        MvccHeader header;
        Row row;
        EXPECT_EQ(row_record_from_json(c.json, header, row), c.accepted) << c.json;
    }
}

// row_record_set_xmax edits the record's bytes directly and returns whether it could. By these
// cases it succeeds only when the new xmax has as many digits as the old one: 0→3 and 40→41
// succeed, while 0→10 and 40→5 are refused. An object-shaped header, an empty xmax and a truncated
// record are refused too. Trailing blanks after a record do not prevent the edit.
TEST(RecordJson, XmaxRewrittenInPlaceOnlyWhenItsDigitsFit) {
    Row row;
    row.set(column_key("ID"), DbValue::integer(7));
    row.set(column_key("V"), DbValue::text("a}b"));
    const std::string written = row_to_json(MvccHeader{12, 0}, row);
    struct Case {
        std::string record;
        uint64_t xmax;
        bool in_place;
    };
    const Case cases[] = {
        {written, 3, true},
        {written + "   ", 9, true},  // blanks left by an earlier shorter rewrite
        {row_to_json(MvccHeader{12, 40}, row), 41, true},
        {written, 10, false},
        {row_to_json(MvccHeader{12, 40}, row), 5, false},
        {R"({"header":{"xmin":12,"xmax":0},"data":{"fields":{"ID":{"Integer":7}}}})", 3, false},
        {R"([{"xmin":12,"xmax":},{"fields":{}}])", 3, false},
        {R"([{"xmin":12,"xmax":0)", 3, false},
    };
    for (const Case& c : cases) {
        std::string rec = c.record;
        // A refused edit must leave the buffer byte for byte as it was, which the branch below
        // checks.
        EXPECT_EQ(row_record_set_xmax(rec.data(), rec.size(), c.xmax), c.in_place) << c.record;
        if (!c.in_place) {
            EXPECT_EQ(rec, c.record);
            continue;
        }
        // The same record row_to_json writes with the new xmax.
        MvccHeader h;
        Row read;
        ASSERT_TRUE(row_record_from_json(rec, h, read)) << rec;
        EXPECT_EQ(h.xmin, 12u);
        EXPECT_EQ(h.xmax, c.xmax);
        // Reading the edited record and writing it again must equal a fresh write with the new
        // xmax, so the edit changed nothing but the xmax digits.
        EXPECT_EQ(row_to_json(h, read), row_to_json(MvccHeader{12, c.xmax}, row));
    }
}

// The same value, NaN and the sign of zero included.
bool same_value(const DbValue& a, const DbValue& b) {
    // Floats are compared by value and sign bit, so 0.0 and -0.0 differ and NaN matches NaN. Any
    // other pair goes through db_value_eq, with two nulls also counted as the same.
    if (a.is_float() && b.is_float())
        return std::isnan(a.as_float())
                   ? std::isnan(b.as_float())
                   : a.as_float() == b.as_float() && std::signbit(a.as_float()) == std::signbit(b.as_float());
    return db_value_eq(a, b) || (a.is_null() && b.is_null());
}

// Builds failure-message text listing each field as name=JSON value, in the row's own order.
std::string fields_text(const Row& row) {
    std::string out;
    for (const auto& [key, value] : row.fields) {
        out += symbol_name(key);
        out += '=';
        append_db_value_json(out, value);
        out += ' ';
    }
    return out;
}

// Compares position by position, so the same fields in another order count as different. Keys are
// compared as Symbols and values with same_value.
bool same_fields(const Row& a, const Row& b) {
    if (a.fields.size() != b.fields.size()) return false;
    for (size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].first != b.fields[i].first || !same_value(a.fields[i].second, b.fields[i].second)) return false;
    return true;
}

// Row records of every value kind as written, and odd layouts and shapes
// the reader accepts or refuses.
std::vector<std::string> record_cases() {
    // Records written by row_to_json cover each value kind, extreme headers such as uint64-max
    // xmin with a nonzero xmax, and an empty field set. Hand-written records follow, both accepted
    // and refused.
    std::vector<std::string> cases;
    auto written = [&](MvccHeader h, std::initializer_list<std::pair<const char*, DbValue>> fields) {
        Row row;
        for (const auto& [name, value] : fields) row.set(column_key(name), value);
        cases.push_back(row_to_json(h, row));
    };
    written({1, 0}, {{"ID", DbValue::integer(123)}, {"K", DbValue::integer(23)}, {"V", DbValue::text("v123")}});
    written({18446744073709551615u, 7}, {{"ID", DbValue::integer(INT64_MIN)}, {"K", DbValue::integer(INT64_MAX)}});
    written({3, 0}, {{"K", DbValue::integer(-1)}, {"F", DbValue::floating(0.1)}, {"G", DbValue::floating(-0.0)},
                     {"H", DbValue::floating(1e16)}, {"I", DbValue::floating(5e-324)}, {"J", DbValue::floating(1.0)}});
    written({4, 0}, {{"N", DbValue::floating(std::nan(""))}, {"P", DbValue::floating(HUGE_VAL)},
                     {"Q", DbValue::floating(-HUGE_VAL)}, {"K", DbValue::floating(2.5)}});
    written({5, 9}, {{"V", DbValue::text("a\"b\\c\n\x01\x1f/}]")}, {"K", DbValue::text("")},
                     {"W", DbValue::text("\xc3\xbc\xe2\x82\xac")}});
    written({6, 0}, {{"B", DbValue::boolean(true)}, {"C", DbValue::boolean(false)}, {"K", DbValue::null()}});
    written({7, 0}, {});
    // Keys with a dot and with a space check that key text is taken as a whole and not split.
    written({8, 0}, {{"T.K", DbValue::integer(5)}, {"K", DbValue::integer(6)}, {"x y", DbValue::integer(7)}});
    written({9, 0}, {{"A_VERY_LONG_COLUMN_NAME", DbValue::integer(1)}, {"K", DbValue::integer(12345678901234567)}});
    // The first record again with trailing blanks, which the reader must still accept.
    cases.push_back(cases[0] + "    ");  // blanks left by an in-place rewrite
    // Repeated keys inside fields are accepted, while a repeated xmin in the header is refused.
    // How repeats resolve is not pinned here; the tests only require both reading roads to agree.
    const char* odd[] = {
        // Accepted by the general rules.
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1},"V":"Null","K":{"Integer":2}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"V":"Null","K":{"Integer":1},"K":{"Text":"x"},"V":{"Integer":3}}}])",
        R"([{"xmax":0,"xmin":2,"other":[1]},{"fields":{"K":{"Integer":1}},"more":true}])",
        R"([[1,0],[{"K":{"Float":3},"V":{"Null":null}}]])",
        R"( [ {"xmin" : 1 , "xmax":0} , {"fields":{ "K" : {"Integer" : -0} }} ] )",
        R"([{"xmin":1,"xmax":0},{"fields":{"\u004B":{"Float":1E5},"V":{"Text":"\u00e9\ud83d\ude00\/"}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Float":"Na\u004E"},"V":{"Boolean":false}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Float":1e999},"V":{"Float":-1e-999}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":18446744073709551615}}}])",
        "[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"K\":{\"Integer\":4}}}]\n\t",
        // One layout whose value changes kind from record to record.
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Float":2.5}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Text":"text"}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":"Null"}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Boolean":true}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":"Null"}}])",
        // Refused.
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1.5}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":9223372036854775808}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":-9223372036854775809}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":12345678901234567890123}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":01}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1},"V":{"Text":"a\qb"}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1},"V":{"Text":"\udc00"}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1},"V":{"Date":3}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1},"V":{"Float":NaN}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1},"V":{"Float":"nan"}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1}}}]x)",
        R"([{"xmin":1,"xmax":0,"xmin":2},{"fields":{"K":{"Integer":1}}}])",
        R"([{"xmin":1},{"fields":{"K":{"Integer":1}}}])",
        R"([{"xmin":1,"xmax":0},{"fields":{"K":{"Integer":1}}},3])",
        R"([{"xmin":18446744073709551616,"xmax":0},{"fields":{"K":{"Integer":1}}}])",
        "[{\"xmin\":1,\"xmax\":0},{\"fields\":{\"K\":{\"Integer\":1},\"V\":{\"Text\":\"a\tb\"}}}]",
    };
    // The order of this list is kept: the group of records sharing one layout relies on each
    // record directly following the one before it.
    for (const char* c : odd) cases.push_back(c);
    return cases;
}

// Every case is read twice, once as is and once with a leading blank. Both reads must agree on
// acceptance, header and fields in order, so the written-layout road can never accept or read
// differently from the general rules.
TEST(RecordJson, LayoutAsWrittenReadsAsTheGeneralRulesReadIt) {
    // A leading blank keeps a record off the road for the written layout.
    for (const std::string& rec : record_cases()) {
        MvccHeader fast_header, general_header;
        Row fast, general;
        bool fast_ok = row_record_from_json(rec, fast_header, fast);
        bool general_ok = row_record_from_json(" " + rec, general_header, general);
        ASSERT_EQ(fast_ok, general_ok) << rec;
        if (!fast_ok) continue;
        EXPECT_EQ(fast_header.xmin, general_header.xmin) << rec;
        EXPECT_EQ(fast_header.xmax, general_header.xmax) << rec;
        EXPECT_TRUE(same_fields(fast, general)) << rec << "\n" << fields_text(fast) << "\n" << fields_text(general);
    }
}

// A RowRecordProjector with a key filter and an optional header test must give exactly the full
// read's fields that pass the filter, in the same order. The filters include an empty set and a
// name no record holds.
TEST(RecordJson, ProjectedReadGivesTheWantedPartOfTheFullRead) {
    const std::vector<std::vector<const char*>> wanted_sets = {{"K"}, {"V", "ID"}, {}, {"NONE"}, {"K", "T.K", "W"}};
    std::vector<std::string> cases = record_cases();
    // Records laid out as the first one (xmin 1) after it: another header,
    // that header with a broken end, and the first header again, twice.
    std::string other = cases[0];
    // The first case starts with `[{"xmin":1,`, which is 9 bytes before the digit. Index 9 is
    // therefore that '1', and it becomes '2' below.
    ASSERT_EQ(other.rfind(R"([{"xmin":1,)", 0), 0u);
    other[9] = '2';
    // Swapping the final ']' for '}' gives a record that shares the first record's opening bytes
    // but is broken at the end. Two more copies of the first record follow it.
    cases.insert(cases.begin() + 1, {other, other.substr(0, other.size() - 1) + "}", cases[0], cases[0]});
    // Without a header test, and wanting odd xmins only.
    const std::function<bool(const MvccHeader&)> header_tests[] = {
        {}, [](const MvccHeader& h) { return h.xmin % 2 == 1; }};
    for (const auto& header_test : header_tests)
        for (const auto& names : wanted_sets) {
            std::vector<Symbol> wanted;
            for (const char* n : names) wanted.push_back(column_key(n));
            auto is_wanted = [&](Symbol s) { return std::find(wanted.begin(), wanted.end(), s) != wanted.end(); };
            // One projector reads every record in turn into one row, as it reads a table's.
            RowRecordProjector projector(is_wanted, header_test);
            Row projected;
            for (int pass = 0; pass < 2; ++pass)
                for (const std::string& rec : cases) {
                    MvccHeader full_header, header;
                    Row full;
                    bool full_ok = row_record_from_json(rec, full_header, full);
                    // A projected read is expected to succeed only when the full read succeeds and
                    // the header test, if any, passes.
                    bool ok = full_ok && (!header_test || header_test(full_header));
                    ASSERT_EQ(projector.read(rec, header, projected), ok) << rec;
                    if (!ok) continue;
                    EXPECT_EQ(header.xmin, full_header.xmin) << rec;
                    EXPECT_EQ(header.xmax, full_header.xmax) << rec;
                    Row expected;
                    for (const auto& [key, value] : full.fields)
                        if (is_wanted(key)) expected.fields.emplace_back(key, value);
                    EXPECT_TRUE(same_fields(projected, expected))
                        << rec << "\n" << fields_text(projected) << "\n" << fields_text(expected);
                }
        }
}

TEST(RecordJson, RecordsLaidOutAsTheLastOneReadAsTheGeneralRulesReadThem) {
    // Each variant follows a record of its layout, so it is read by that
    // layout (and, starting with the same bytes, takes its header from it);
    // a leading blank sends it to the general rules instead.
    const std::string before = R"([{"xmin":)", middle = R"(,"xmax":)", fields = R"(},{"fields":{"ID":{"Integer":)",
                      k = R"(},"K":{"Integer":)", v = R"(},"V":{"Text":)", after = R"(}}}])";
    auto record = [&](std::string_view xmin, std::string_view id, std::string_view kv, std::string_view text,
                      std::string_view xmax) {
        return before + std::string(xmin) + middle + std::string(xmax) + fields + std::string(id) + k +
               std::string(kv) + v + std::string(text) + after;
    };
    const std::string base = record("1", "1", "2", "\"a\"", "0");
    struct Variant {
        const char* xmin;
        const char* id;
        const char* k;
        const char* text;
        const char* xmax = "0";
    };
    // Variants cover header extremes and overflow, leading zeros, non-integral and out-of-range
    // integers, trailing non-ASCII after digits, valid and invalid escapes, raw control bytes,
    // unterminated text and multi-digit xmax values.
    const Variant variants[] = {
        {"18446744073709551615", "0", "-0", "\"\""},
        {"18446744073709551616", "1", "2", "\"a\""},
        {"007", "1", "2", "\"a\""},
        {"12", "01", "2", "\"a\""},
        {"12", "-", "2", "\"a\""},
        {"12", "1234567", "12345678", "\"a long text of more than eight bytes\""},
        {"1234567", "9223372036854775807", "-9223372036854775808", "\"\xc3\xbc\xe2\x82\xac\""},
        {"1", "9223372036854775808", "2", "\"a\""},
        {"1", "99999999999999999999", "2", "\"a\""},
        {"1", "1.5", "2", "\"a\""},
        {"1", "1e5", "2", "\"a\""},
        {"1", "1\xc3\xbc", "2", "\"a\""},
        {"1", "1", "2", R"("a\"b\\c\u0041\n")"},
        {"1", "1", "2", R"("bad escape \q")"},
        {"1", "1", "2", "\"control \x01 byte\""},
        {"1", "1", "2", "\"eight by\ttab\""},
        {"1", "1", "2", "\"ends\\\""},
        {"1", "1", "2", "\"no end"},
        {"1", "1", "2", "\"a\"", "05"},
        {"1", "1", "2", "\"a\"", "00"},
        {"1", "1", "2", "\"a\"", "3"},
        {"1", "1", "2", "\"a\"", "18446744073709551615"},
    };
    const Symbol wanted = column_key("K");
    RowRecordProjector projector([&](Symbol s) { return s == wanted; });
    for (const Variant& c : variants) {
        const std::string rec = record(c.xmin, c.id, c.k, c.text, c.xmax);
        MvccHeader h, general_header;
        Row row, general;
        // The base record is read first each time, so the variant's read directly follows a record
        // of its layout.
        ASSERT_TRUE(row_record_from_json(base, h, row));
        bool ok = row_record_from_json(rec, h, row);
        // The leading blank sends the same bytes to the general rules, which is the reference
        // result.
        bool general_ok = row_record_from_json(" " + rec, general_header, general);
        ASSERT_EQ(ok, general_ok) << rec;
        // The projector is also fed the base record first, then must accept or refuse the variant
        // exactly as the general rules do.
        ASSERT_TRUE(projector.read(base, h, row));
        EXPECT_EQ(projector.read(rec, h, row), general_ok) << rec;
        if (!ok) continue;
        EXPECT_EQ(h.xmin, general_header.xmin) << rec;
        EXPECT_EQ(h.xmax, general_header.xmax) << rec;
        // The projector keeps only K, so K is the sole field at position 0 of its row.
        EXPECT_TRUE(same_value(row.fields.at(0).second, *general.find(wanted))) << rec;
        // The full reader is given the base record again before the variant, so its whole row can
        // be compared with the general reading.
        ASSERT_TRUE(row_record_from_json(base, h, row));
        ASSERT_TRUE(row_record_from_json(rec, h, row));
        EXPECT_TRUE(same_fields(row, general)) << rec << "\n" << fields_text(row) << "\n" << fields_text(general);
    }
}

// db_value_eq is strict about kind: integer 1 and float 1.0 differ, NaN never equals NaN, and two
// nulls are equal.
TEST(Values, EqualityAndValueClass) {
    EXPECT_TRUE(db_value_eq(DbValue::null(), DbValue::null()));
    EXPECT_FALSE(db_value_eq(DbValue::integer(1), DbValue::floating(1.0)));
    EXPECT_FALSE(db_value_eq(DbValue::floating(std::nan("")), DbValue::floating(std::nan(""))));
    // Pins the code sql_type_affinity returns for each type name, including an empty name and a
    // name with a length parameter.
    const std::pair<const char*, int> affinity[] = {{"serial", 0}, {"BIGSERIAL", 2}, {"DATETIME", 4},
                                                    {"TIMESTAMP", 4}, {"DOUBLE PRECISION", 1}, {"BOOLEAN", 3},
                                                    {"POINT", 0}, {"VARCHAR(20)", 2}, {"", 2}};
    for (auto [type, code] : affinity) EXPECT_EQ(sql_type_affinity(type), code) << type;
}

}  // namespace
}  // namespace tarvo::db
