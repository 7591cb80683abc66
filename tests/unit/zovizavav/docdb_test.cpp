// The document store: filters, paths and ordering as tables of cases, the
// change-log loader, inserts, and the aggregation pipeline's stages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "db_fixture.hpp"
#include "zovizavav/docdb/store.hpp"

namespace tarvo::db {
namespace {

namespace fs = std::filesystem;

// Tests the document store's path lookup, equality, ordering, filter matching and sort order as
// tables of cases over JSON parsed by J. The store tests open directory D under the fixture's
// temporary path, insert through docdb_insert and reopen, to check what the per-collection
// ".wal.jsonl" change log reloads. Later cases cover file-name rules, unique indexes and the
// aggregation pipeline, run over four inserted documents and compared as dumps joined by ";".
JsonValue J(const char* text) { return JsonValue::parse(text); }

TEST(DocdbFilter, PathsReachObjectKeysAndArrayIndexes) {
    // Includes an empty key holding an object with an empty key, and a key containing a dot, to
    // show how paths are split.
    const JsonValue doc = J(R"({"a": [10, 20, {"b": "x"}], "s": "teks", "": {"": 1}, "k.t": 2})");
    struct Case {
        const char* path;
        const char* want;  // nullptr: absent
    };
    // Paths split on every dot, so the key "k.t" is never reached and "." walks two empty keys. An
    // array index may carry a leading + or zeros, but not a minus, letters, an empty or sign-only
    // segment, or a value too large for 64 bits. Keys match case-sensitively, and a numeric
    // segment on a string or past an array's end finds nothing.
    const Case cases[] = {
        {"a.0", "10"}, {"a.+1", "20"}, {"a.01", "20"}, {"a.2.b", "\"x\""}, {"a.-1", nullptr}, {"a.x", nullptr},
        {"a.3", nullptr}, {"a.", nullptr}, {"a.+", nullptr}, {"s.0", nullptr}, {"a.0.x", nullptr}, {".", "1"},
        {"k.t", nullptr}, {"A", nullptr}, {"a.18446744073709551616", nullptr},
    };
    for (const Case& c : cases) {
        const JsonValue* v = docdb_find_path(doc, c.path);
        // Both sides become the text "absent" when nothing is found, so one comparison covers
        // found and missing cases.
        EXPECT_EQ(v ? v->dump() : "absent", c.want ? c.want : "absent") << c.path;
    }
}

TEST(DocdbFilter, EqualityCountsNumberFormsNotKeyOrder) {
    // Equality tells number forms and value kinds apart, and respects array order, but ignores
    // object key order.
    EXPECT_FALSE(docdb_json_equal(J("1"), J("1.0")));
    EXPECT_TRUE(docdb_json_equal(J("-1"), J("-1")));
    EXPECT_TRUE(docdb_json_equal(J(R"({"a":1,"b":[true,null]})"), J(R"({"b":[true,null],"a":1})")));
    EXPECT_FALSE(docdb_json_equal(J("[1,2]"), J("[2,1]")));
    EXPECT_FALSE(docdb_json_equal(J("\"1\""), J("1")));
    // Ordering differs from equality: 1 and 1.0 rank equal, null ranks below false, a prefix ranks
    // first, and values of different kinds or two arrays rank equal (0).
    EXPECT_EQ(docdb_compare_values(J("1"), J("1.0")), 0);
    EXPECT_EQ(docdb_compare_values(J("null"), J("false")), -1);
    EXPECT_EQ(docdb_compare_values(J("\"ab\""), J("\"abc\"")), -1);
    EXPECT_EQ(docdb_compare_values(J("5"), J("\"a\"")), 0);
    EXPECT_EQ(docdb_compare_values(J("[1]"), J("[2]")), 0);
}

TEST(DocdbFilter, OperatorsAndClauses) {
    // Doc 1 has a number n, two tags and a text s; doc 2 has a null n, empty tags and no s; doc 3
    // has a fractional n and a numeric s.
    const JsonValue docs[] = {
        J(R"({"_id": "1", "n": 1, "tags": ["a", "b"], "s": "Halo dunia"})"),
        J(R"({"_id": "2", "n": null, "tags": []})"),
        J(R"({"_id": "3", "n": 2.5, "s": 7})"),
    };
    struct Case {
        const char* filter;
        const char* ids;  // the ids of the matching documents, in order
    };
    // From the expected ids: a non-object filter matches all, and a missing field equals null.
    // Plain values and $in use exact equality, so 1.0 misses 1, while $gte and $lte use ordering.
    // $lt 0 catches the null, which sorts first, and $gte "H" catches the numeric s, since mixed
    // kinds rank equal. $size wants an integer, and $regex with a bad pattern or on an array
    // matches nothing.
    const Case cases[] = {
        {"[]", "123"},
        {"5", "123"},
        {"{}", "123"},
        {R"({"n": null})", "2"},
        {R"({"x": null})", "123"},
        {R"({"x": {"$eq": null}})", "123"},
        {R"({"n": 1.0})", ""},
        {R"({"n": 1})", "1"},
        {R"({"n": {"$in": [1.0]}})", ""},
        {R"({"n": {"$gte": 1.0, "$lte": 1.0}})", "1"},
        {R"({"n": {"$ne": 1}})", "23"},
        {R"({"x": {"$in": [null]}})", "123"},
        {R"({"x": {"$nin": [null]}})", ""},
        {R"({"n": {"$nin": 5}})", "123"},
        {R"({"n": {"$exists": true}})", "13"},
        {R"({"n": {"$exists": false}})", "2"},
        {R"({"n": {"$exists": 0}})", "13"},
        {R"({"tags": "a"})", "1"},
        {R"({"tags": ["a", "b"]})", "1"},
        {R"({"tags": {"$size": 0}})", "2"},
        {R"({"tags": {"$size": 2.0}})", ""},
        {R"({"s": {"$gte": "H"}})", "13"},
        {R"({"s": {"$gt": "a"}})", ""},
        {R"({"n": {"$lt": 0}})", "2"},
        {R"({"s": {"$regex": "du.ia"}})", "1"},
        {R"({"s": {"$regex": "("}})", ""},
        {R"({"tags": {"$regex": "a"}})", ""},
        {R"({"n": {"$not": {}}})", ""},
        {R"({"n": {"$not": 1}})", "23"},
        {R"({"n": {"$not": {"$gt": 2}}})", "12"},
        {R"({"$or": []})", ""},
        {R"({"$and": [], "$nor": []})", "123"},
        {R"({"$or": 5})", "123"},
        {R"({"$or": [{"n": 1}, {"n": 2.5}]})", "13"},
        {R"({"$nor": [{"n": 1}]})", "23"},
        {R"({"$expr": {"$eq": [1, 2]}, "$where": "false"})", "123"},
        {R"({"n": {"$unknown": 1}})", "123"},
        {R"({"$unknown": 1})", ""},
        {R"({"$unknown": null})", "123"},
        {R"({"n": {"a": 1}})", ""},
    };
    // Also from the cases: $exists 0 acts as true, and $nin or $or with a non-array value is
    // ignored. $not negates an object filter, so an empty one matches nothing, and acts as $ne on
    // a plain value. A top-level unknown $ key acts as a field path, matching only null, while
    // unknown field operators, $expr and $where are ignored.
    for (const Case& c : cases) {
        std::string ids;
        // Ids are appended in document order, so "13" means documents 1 and 3 matched.
        for (const JsonValue& d : docs)
            if (docdb_filter_matches(d, J(c.filter))) ids += d["_id"].get<std::string>();
        EXPECT_EQ(ids, c.ids) << c.filter;
    }
}

TEST(DocdbFilter, SortOrdersStablyWithNullsFirst) {
    std::vector<JsonValue> docs = {J(R"({"i":1,"v":2})"), J(R"({"i":2})"), J(R"({"i":3,"v":1})"),
                                   J(R"({"i":4,"v":2})")};
    auto order = [&](const char* spec) {
        std::vector<JsonValue> d = docs;
        const JsonValue s = J(spec);
        // stable_sort keeps the input order among ties, which every expectation below relies on.
        std::stable_sort(d.begin(), d.end(), [&](const auto& a, const auto& b) { return docdb_sort_less(s, a, b); });
        std::string out;
        for (const auto& x : d) out += x["i"].dump();
        return out;
    };
    // The missing v ranks first when ascending, and the tied 1 and 4 keep their input order.
    EXPECT_EQ(order(R"({"v": 1})"), "2314");
    // Only integer -1 sorts descending: the missing v then goes last.
    EXPECT_EQ(order(R"({"v": -1})"), "1432");
    // Neither -1.0 nor "desc" means descending; both sort ascending.
    EXPECT_EQ(order(R"({"v": -1.0})"), "2314");
    EXPECT_EQ(order(R"({"v": "desc"})"), "2314");
    // The second key, i descending, puts 4 before 1 within their tie on v.
    EXPECT_EQ(order(R"({"v": -1, "i": -1})"), "4132");
    EXPECT_EQ(order("{}"), "1234");
}

class DocdbStoreTest : public testing::TempDirTest {
protected:
    // Each call loads directory D anew, so a second store sees only what reached the log files.
    DocumentStore open() { return cli_docdb_open(path("D")).release_value(); }
    std::shared_ptr<DocCollection> coll(DocumentStore& s, const std::string& name) {
        return docdb_collection_open(s, name).release_value();
    }
    std::string ids(const std::vector<JsonValue>& docs, const char* field = "_id") {
        std::string out;
        // Fields are shown as JSON dumps joined by commas, with "-" for a document lacking the
        // field.
        for (const auto& d : docs) out += (out.empty() ? "" : ",") + (d.contains(field) ? d[field].dump() : "-");
        return out;
    }
};

TEST_F(DocdbStoreTest, InsertsAppendSyncedLinesAndIdsGoLast) {
    DocumentStore s = open();
    auto c = coll(s, "pengguna");
    // No log file exists until the first insert.
    EXPECT_FALSE(fs::exists(path("D/pengguna.wal.jsonl")));
    const std::string gen = docdb_insert(*c, J(R"({"nama": "budi"})")).value();
    // A generated id has 36 characters with '4' at index 14, the text form of a version-4 UUID.
    EXPECT_EQ(gen.size(), 36u);
    EXPECT_EQ(gen[14], '4');
    // A numeric _id is replaced by a generated string id, as the log below shows.
    const std::string replaced = docdb_insert(*c, J(R"({"_id": 7, "x": 1})")).value();
    EXPECT_EQ(docdb_insert(*c, J(R"({"_id": "k", "v": 1})")).value(), "k");
    // The same _id is accepted again; after reloading only the later document remains, giving
    // three documents in all.
    EXPECT_EQ(docdb_insert(*c, J(R"({"_id": "k", "v": 2})")).value(), "k");
    // Every non-object document is refused with the same message.
    for (const char* bad : {"[]", "\"s\"", "5", "true", "null"}) {
        auto r = docdb_insert(*c, J(bad));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error(), "Dokumen harus berupa JSON Object");
    }
    const std::string log = slurp(path("D/pengguna.wal.jsonl"));
    // One INSERT line per accepted insert, in compact JSON, with a generated _id placed after the
    // document's own keys.
    EXPECT_EQ(log, "INSERT {\"nama\":\"budi\",\"_id\":\"" + gen + "\"}\nINSERT {\"_id\":\"" + replaced +
                       "\",\"x\":1}\nINSERT {\"_id\":\"k\",\"v\":1}\nINSERT {\"_id\":\"k\",\"v\":2}\n");

    DocumentStore again = open();
    auto docs = docdb_find(*coll(again, "pengguna"), J("{}"));
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docdb_find(*coll(again, "pengguna"), J(R"({"_id": "k"})")).at(0)["v"], 2);
}

TEST_F(DocdbStoreTest, LoaderKeepsOnlyValidLines) {
    fs::create_directories(path("D"));
    // From this file only a (its CRLF ending accepted) and e load, and the UPDATE line gives a its
    // v of 2. The lowercase word, missing space, bad JSON, numeric _id, bare INSERT and invalid
    // UTF-8 lines are dropped.
    spit(path("D/x.jsonl"), "INSERT {\"_id\":\"a\",\"v\":1}\r\n"
                            "insert {\"_id\":\"b\"}\n"
                            "INSERT{\"_id\":\"c\"}\n"
                            "INSERT {bad json}\n"
                            "INSERT {\"_id\":5}\n"
                            "DELETE {\"_id\":\"d\"}\n"
                            "INSERT\n"
                            "INSERT {\"_id\":\"\xff\"}\n"
                            "UPDATE {\"_id\":\"a\",\"v\":2}\n"
                            "INSERT {\"_id\":\"e\"}\n");
    // A bare ".wal.jsonl" would name the collection "", which is not loaded, as checked below.
    spit(path("D/.wal.jsonl"), "INSERT {\"_id\":\"z\"}\n");
    // Suffixes match case-sensitively and only ".jsonl" counts, so neither y file loads.
    spit(path("D/y.JSONL"), "INSERT {\"_id\":\"z\"}\n");
    spit(path("D/y.json"), "INSERT {\"_id\":\"z\"}\n");
    // This file loads as collection w.
    spit(path("D/w.wal.wal.jsonl"), "INSERT {\"_id\":\"w\"}\n");
    DocumentStore s = open();
    EXPECT_EQ(ids(docdb_find(*coll(s, "x"), J("{}"))), "\"a\",\"e\"");
    EXPECT_EQ(docdb_find(*coll(s, "x"), J(R"({"_id":"a"})")).at(0)["v"], 2);
    EXPECT_EQ(ids(docdb_find(*coll(s, "w"), J("{}"))), "\"w\"");
    EXPECT_TRUE(docdb_find(*coll(s, "y"), J("{}")).empty());
    EXPECT_EQ(s.collections->map.count(""), 0u);
    docdb_insert(*coll(s, "x"), J("{}")).value();
    // Although x was loaded from x.jsonl, new inserts go to x.wal.jsonl.
    EXPECT_TRUE(fs::exists(path("D/x.wal.jsonl")));

    // The arguments after the filter are sort, limit and skip. A limit of 0 returns nothing, and
    // skipping 3 passes over all three documents.
    EXPECT_EQ(docdb_find(*coll(s, "x"), J("{}"), nullptr, 0).size(), 0u);
    EXPECT_EQ(docdb_find(*coll(s, "x"), J("{}"), nullptr, std::nullopt, 3).size(), 0u);
    const JsonValue desc = J(R"({"_id": -1})");
    // Only a has v; sorted by _id descending, with limit 1 and skip 0.
    EXPECT_EQ(ids(docdb_find(*coll(s, "x"), J(R"({"v": {"$exists": true}})"), &desc, 1, 0)), "\"a\"");
}

TEST_F(DocdbStoreTest, UnsafeNamesAndFailedAppendsChangeNothing) {
    DocumentStore s = open();
    // Names with a slash, backslash, colon or tab are refused.
    for (const char* name : {"a/b", "..\\x", "c:d", "tab\tname"}) {
        auto r = docdb_collection_open(s, name);
        ASSERT_TRUE(r.is_err()) << name;
        EXPECT_EQ(r.error(), fmt::format("Nama koleksi tidak valid: '{}'", name));
    }
    // A directory where the log file should be makes the append fail with the system's message.
    fs::create_directories(path("D/rusak.wal.jsonl"));
    auto c = coll(s, "rusak");
    auto r = docdb_insert(*c, J(R"({"_id": "a"})"));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), "Is a directory");
    EXPECT_TRUE(docdb_find(*c, J("{}")).empty());
    // The failed insert leaves neither the collection nor its _id index holding the document.
    EXPECT_TRUE(c->indexes.at("_id_1").entries.empty());
}

TEST_F(DocdbStoreTest, UniqueIndexes) {
    DocumentStore s = open();
    auto c = coll(s, "k");
    docdb_insert(*c, J(R"({"_id": "1", "a": {"b": 5}})")).value();
    docdb_insert(*c, J(R"({"_id": "2", "a": {"b": "5"}})")).value();
    // 5 and "5" collide for a unique index, although docdb_json_equal tells them apart.
    auto dup = docdb_create_index(*c, "a.b", true);
    ASSERT_TRUE(dup.is_err());
    EXPECT_EQ(dup.error(), "DuplicateKeyError: Kunci unik 'a.b' sudah ada nilainya: 5");
    // Dots in the path become underscores and "_1" is appended.
    EXPECT_EQ(docdb_create_index(*c, "a.b", false).value(), "a_b_1");
    // Asking again for the same path as unique returns the existing index's name without error.
    EXPECT_EQ(docdb_create_index(*c, "a.b", true).value(), "a_b_1");
    EXPECT_EQ(docdb_create_index(*c, "email", true).value(), "email_1");
    docdb_insert(*c, J(R"({"_id": "3", "email": "x@y"})")).value();
    auto refused = docdb_insert(*c, J(R"({"_id": "4", "email": "x@y"})"));
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(refused.error(), "DuplicateKeyError: Index 'email_1' melanggar constraint unik pada nilai: x@y");
    EXPECT_EQ(docdb_find(*c, J("{}")).size(), 3u);
    // Reinserting _id "3" with the same email is accepted, since the only holder of that email is
    // the document with this _id.
    EXPECT_TRUE(docdb_insert(*c, J(R"({"_id": "3", "email": "x@y", "v": 2})")).is_ok());
}

TEST_F(DocdbStoreTest, PipelineStages) {
    DocumentStore s = open();
    auto c = coll(s, "p");
    // Ages are an integer 30, 25, a float 30.0 and a text; doc 4's kota is null and doc 3 has no
    // tags.
    for (const char* d : {R"({"_id": "1", "nama": "ana", "umur": 30, "kota": "A", "tags": ["x", "y"]})",
                          R"({"_id": "2", "nama": "budi", "umur": 25, "kota": "B", "tags": []})",
                          R"({"_id": "3", "nama": "cici", "umur": 30.0, "kota": "A", "n": {"a": [1, 2]}})",
                          R"({"_id": "4", "nama": "dodi", "umur": "tua", "kota": null})"})
        docdb_insert(*c, J(d)).value();
    // Runs one pipeline over collection p and dumps each result document followed by ";"; an error
    // becomes its message, so a case can expect it.
    auto run = [&](const char* pipeline) -> std::string {
        const JsonValue p = J(pipeline);
        std::vector<JsonValue> stages(p.begin(), p.end());
        auto r = docdb_aggregate(s, "p", stages);
        if (r.is_err()) return "error: " + r.error();
        std::string out;
        for (const auto& d : r.value()) out += d.dump() + ";";
        return out;
    };
    struct Case {
        const char* pipeline;
        const char* want;
    };
    // From the cases: $count with a non-string name uses "count", and $limit 0 empties the result
    // while a negative or fractional $limit or $skip is ignored. Empty and unknown stages pass
    // documents through, and $project keeps a field only for 1 or true, dotted paths included.
    // Field references work with "$", "$$" or no prefix. $group keeps 30 and 30.0 apart, $sum
    // yields floats, and $avg, $min and $max skip the text age. An accumulator with two operators
    // yields null, and the $addToSet and constant fields do not appear.
    const Case cases[] = {
        {R"([{"$match": {"umur": {"$gte": 30}, "kota": "A"}}, {"$sort": {"nama": -1}}, {"$project": {"nama": 1}}, {"$limit": 1}])",
         R"({"nama":"cici"};)"},
        {R"([{"$count": "n"}])", R"({"n":4};)"},
        {R"([{"$count": true}, "invalid"])", R"({"count":4};)"},
        {R"([{"$limit": 0}])", ""},
        {R"([{"$limit": -1}, {"$limit": 2.0}, {"$skip": 2.0}, {"$count": "n"}])", R"({"n":4};)"},
        {R"([{"$skip": 3}, {"$project": {"_id": true}}])", R"({"_id":"4"};)"},
        {R"([{"$skip": 9}])", ""},
        {R"([{"$sort": {"nama": -1}, "$match": {"_id": "1"}}, {"$project": {"_id": 1}}])", R"({"_id":"1"};)"},
        {R"([{}, {"$other": 1}, {"$count": "n"}])", R"({"n":4};)"},
        {R"([{"$match": {}}, 5])", "error: Tiap tahap agregasi harus berupa objek JSON"},
        {R"([{"$group": 1}])", "error: $group stage harus berupa JSON object"},
        {R"([{"$group": {}}])", "error: $group harus memiliki '_id'"},
        {R"([{"$unwind": 1}])", "error: $unwind harus berupa nama field string"},
        {R"([{"$unwind": "$tags"}, {"$project": {"tags": 1}}])", R"({"tags":"x"};{"tags":"y"};{};{};)"},
        {R"([{"$match": {"_id": "3"}}, {"$unwind": "n.a"}, {"$project": {"n": 1}}])",
         R"({"n":{"a":1}};{"n":{"a":2}};)"},
        {R"([{"$project": {"nama": 1.0, "kota": "ya", "n.a": 1}}])", R"({};{};{"n":{"a":[1,2]}};{};)"},
        {R"([{"$group": {"_id": "$umur", "c": {"$sum": 1}}}])",
         R"({"_id":30,"c":1.0};{"_id":25,"c":1.0};{"_id":30.0,"c":1.0};{"_id":"tua","c":1.0};)"},
        {R"([{"$group": {"_id": "kota", "s": {"$sum": "$umur"}, "a": {"$avg": "umur"}, "lo": {"$min": "$umur"},
            "hi": {"$max": "$$umur"}, "p": {"$push": "$kota"}, "u": {"$addToSet": "$kota"}, "z": 3}}])",
         R"({"_id":"kota","s":85.0,"a":28.333333333333332,"lo":25.0,"hi":30.0,"p":["A","B","A",null]};)"},
        {R"([{"$group": {"_id": "$kota", "s": {"$sum": "$nama"}, "a": {"$avg": "$nama"}, "m": {"$min": "$x",
            "$max": 1}}}, {"$sort": {"_id": 1}}])",
         R"({"_id":null,"s":0.0,"a":0.0,"m":null};{"_id":"A","s":0.0,"a":0.0,"m":null};{"_id":"B","s":0.0,"a":0.0,"m":null};)"},
    };
    for (const Case& k : cases) EXPECT_EQ(run(k.pipeline), k.want) << k.pipeline;

    // An unknown collection is opened empty and registered in memory, but no log file is made; an
    // unsafe name is refused as when opening.
    auto fresh = docdb_aggregate(s, "baru", {});
    ASSERT_TRUE(fresh.is_ok());
    EXPECT_TRUE(fresh.value().empty());
    EXPECT_EQ(s.collections->map.count("baru"), 1u);
    EXPECT_FALSE(fs::exists(path("D/baru.wal.jsonl")));
    auto refused = docdb_aggregate(s, "a/b", {});
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(refused.error(), "Nama koleksi tidak valid: 'a/b'");
}

}  // namespace
}  // namespace tarvo::db
