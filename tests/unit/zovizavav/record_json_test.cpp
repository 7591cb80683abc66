// The record JSON: value forms, the catalog record's key order, and the
// reader's two shapes and rejections.
#include <gtest/gtest.h>

#include <cmath>

#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {
namespace {

std::string value_json(const DbValue& v) {
    std::string out;
    append_db_value_json(out, v);
    return out;
}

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
    for (const Case& c : cases) {
        if (c.display) {
            EXPECT_EQ(db_value_to_display_string(DbValue::floating(c.x)), c.display) << c.x;
        }
        EXPECT_EQ(value_json(DbValue::floating(c.x)), std::string("{\"Float\":") + c.json + "}") << c.x;
    }
}

TEST(RecordJson, ValueFormsReadBack) {
    const DbValue values[] = {
        DbValue::null(),          DbValue::boolean(true),          DbValue::integer(INT64_MIN),
        DbValue::floating(-2.75), DbValue::text("a\"b\n\x01ü\\"), DbValue::floating(HUGE_VAL),
        DbValue::floating(-HUGE_VAL),
    };
    EXPECT_EQ(value_json(values[2]), "{\"Integer\":-9223372036854775808}");
    EXPECT_EQ(value_json(values[4]), "{\"Text\":\"a\\\"b\\n\\u0001ü\\\\\"}");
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
    Row nan_row;
    nan_row.set(column_key("X"), DbValue::floating(std::nan("")));
    MvccHeader nan_header;
    Row nan_back;
    ASSERT_TRUE(row_record_from_json(row_to_json(MvccHeader{1, 0}, nan_row), nan_header, nan_back));
    EXPECT_TRUE(std::isnan(nan_back.find(column_key("X"))->as_float()));
}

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
    TableSchema bare;
    bare.name = "b";
    bare.root_page_id = 1;
    EXPECT_EQ(table_schema_to_json(bare), "{\"name\":\"b\",\"columns\":[],\"root_page_id\":1}");
    bare.foreign_keys.push_back({"pid", "p", "id", std::nullopt, std::nullopt});
    bare.serial_counter = 12;
    std::string json = table_schema_to_json(bare);
    EXPECT_NE(json.find("\"on_delete\":null,\"on_update\":null"), std::string::npos);
    auto back = table_schema_from_json(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serial_counter, 12u);
    EXPECT_FALSE(back->foreign_keys[0].on_delete);
}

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
        EXPECT_EQ(row_to_json(h, read), row_to_json(MvccHeader{12, c.xmax}, row));
    }
}

TEST(Values, EqualityAndValueClass) {
    EXPECT_TRUE(db_value_eq(DbValue::null(), DbValue::null()));
    EXPECT_FALSE(db_value_eq(DbValue::integer(1), DbValue::floating(1.0)));
    EXPECT_FALSE(db_value_eq(DbValue::floating(std::nan("")), DbValue::floating(std::nan(""))));
    const std::pair<const char*, int> affinity[] = {{"serial", 0}, {"BIGSERIAL", 2}, {"DATETIME", 4},
                                                    {"TIMESTAMP", 4}, {"DOUBLE PRECISION", 1}, {"BOOLEAN", 3},
                                                    {"POINT", 0}, {"VARCHAR(20)", 2}, {"", 2}};
    for (auto [type, code] : affinity) EXPECT_EQ(sql_type_affinity(type), code) << type;
}

}  // namespace
}  // namespace tarvo::db
