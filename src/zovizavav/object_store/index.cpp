// The index file's layout: pretty JSON with two-space indentation, keys in a
// fixed order, every key always written, timestamps in RFC 3339 UTC.  The
// reader takes any JSON layout and key order, skips unknown keys, and
// refuses the whole file on any fault.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "zovizavav/object_store/object_store.hpp"
#include "zovizavav/storage/record_json.hpp"

namespace tarvo::db {

namespace {

// The pretty printer's shared pieces: indentation, string maps, arrays.
class Pretty {
public:
    // The whole document is built up in this one buffer.
    std::string out;

    // Each level of depth is two spaces.
    void indent(int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }
    // An empty map is written as {} inline. Otherwise each pair goes on its own line one level
    // deeper, with the closing brace back at depth. std::map iterates in sorted key order, so tags
    // come out sorted.
    void text_map(int depth, const std::map<std::string, std::string>& m) {
        if (m.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [k, v] : m) {
            if (!first) out += ",\n";
            first = false;
            indent(depth + 1);
            append_json_string(out, k);
            out += ": ";
            append_json_string(out, v);
        }
        out += '\n';
        indent(depth);
        out += '}';
    }
    // An array of records at `depth`, each written by `each(record, depth + 1)`.
    template <class T, class F>
    void array(int depth, const std::vector<T>& items, F each) {
        // The caller has already written the key, so the opening bracket follows it on the same
        // line.
        if (items.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += ",\n";
            indent(depth + 1);
            each(items[i], depth + 1);
        }
        out += '\n';
        indent(depth);
        out += ']';
    }
};

// A record's members, written in order at `depth` + 1.
struct RecordWriter {
    // The first key opens the brace and each later key writes the comma, so end() needs at least
    // one key written before it; every record writer here writes several.
    Pretty& p;
    int depth;
    bool first = true;

    void key(std::string_view k) {
        p.out += first ? "{\n" : ",\n";
        first = false;
        p.indent(depth + 1);
        append_json_string(p.out, k);
        p.out += ": ";
    }
    // The comma operator writes the key first and then the value.
    void text(std::string_view k, std::string_view v) { key(k), append_json_string(p.out, v); }
    void boolean(std::string_view k, bool v) { key(k), p.out += v ? "true" : "false"; }
    void number(std::string_view k, uint64_t v) { key(k), p.out += std::to_string(v); }
    void map(std::string_view k, const std::map<std::string, std::string>& m) { key(k), p.text_map(depth + 1, m); }
    void end() {
        p.out += '\n';
        p.indent(depth);
        p.out += '}';
    }
};

// max_size_bytes goes through key() alone, so an unset limit can be written as a raw null.
void write_bucket(Pretty& p, const BucketInfo& b, int depth) {
    RecordWriter w{p, depth};
    w.text("name", b.name);
    w.text("created_at", store_time_text(b.created_at));
    w.text("policy", bucket_policy_name(b.policy));
    w.text("versioning", versioning_status_name(b.versioning));
    w.key("max_size_bytes");
    p.out += b.max_size_bytes ? std::to_string(*b.max_size_bytes) : "null";
    w.map("tags", b.tags);
    w.end();
}

// Every field is written, in a fixed order; the reader looks fields up by name, so that order is
// not required when reading.
void write_object(Pretty& p, const ObjectMetadata& o, int depth) {
    RecordWriter w{p, depth};
    w.text("bucket", o.bucket);
    w.text("key", o.key);
    w.text("version_id", o.version_id);
    w.boolean("is_latest", o.is_latest);
    w.boolean("is_delete_marker", o.is_delete_marker);
    w.number("size_bytes", o.size_bytes);
    w.text("etag", o.etag);
    w.text("content_type", o.content_type);
    w.text("sha256_checksum", o.sha256_checksum);
    w.text("last_modified", store_time_text(o.last_modified));
    w.text("storage_class", o.storage_class);
    w.boolean("is_encrypted", o.is_encrypted);
    w.map("user_metadata", o.user_metadata);
    w.end();
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // sys_days counts days from the epoch, so the first day of 1970 gives 0 and the day after
    // gives 1.
    return sys_days(year(static_cast<int>(y)) / month(m) / day(d)).time_since_epoch().count();
}

// Reads exactly n ASCII digits starting at at, failing when the string is too short or any
// character is not a digit; "0042" with n = 4 gives 42.
bool read_digits(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

using Json = nlohmann::json;

// A name's position equals the enum value: the writer indexes these arrays by enum value and the
// reader casts the index back, so their order must match the enums.
constexpr const char* kPolicyNames[] = {"Private", "PublicRead", "PublicReadWrite", "AuthenticatedRead"};
constexpr const char* kVersioningNames[] = {"Suspended", "Enabled"};

// Field readers that keep the first fault; a record with a fault is dropped
// with the whole file.
struct Reader {
    std::string fault;

    // A missing key is recorded as a fault and yields nullptr, which the typed readers below treat
    // as nothing to read.
    const Json* need(const Json& obj, const char* key) {
        auto it = obj.find(key);
        if (it != obj.end()) return &*it;
        bad(fmt::format("kunci \"{}\" tidak ada", key));
        return nullptr;
    }
    // Only the first fault is kept, so the error names the earliest problem met.
    void bad(std::string why) {
        if (fault.empty()) fault = std::move(why);
    }
    std::string text(const Json& obj, const char* key) {
        const Json* v = need(obj, key);
        if (v && v->is_string()) return v->get<std::string>();
        if (v) bad(fmt::format("\"{}\" bukan teks", key));
        return {};
    }
    bool boolean(const Json& obj, const char* key) {
        const Json* v = need(obj, key);
        if (v && v->is_boolean()) return v->get<bool>();
        if (v) bad(fmt::format("\"{}\" bukan boolean", key));
        return false;
    }
    // Takes an already found value so that optional fields can pass it in; only unsigned JSON
    // integers pass, so a negative or fractional size is a fault.
    uint64_t count(const Json* v, const char* key) {
        if (v && v->is_number_unsigned()) return v->get<uint64_t>();
        if (v) bad(fmt::format("\"{}\" bukan bilangan bulat tak bertanda", key));
        return 0;
    }
    // A missing or non-text field gives an empty string, which fails to parse, but that second
    // fault is dropped because one is already recorded.
    StoreTime time(const Json& obj, const char* key) {
        std::optional<StoreTime> t = store_time_parse(text(obj, key));
        if (!t) bad(fmt::format("\"{}\" bukan waktu RFC 3339", key));
        return t.value_or(StoreTime{});
    }
    // Values that are not text are faults, but the remaining text values are still collected.
    std::map<std::string, std::string> text_map(const Json& obj, const char* key) {
        std::map<std::string, std::string> out;
        const Json* v = need(obj, key);
        if (!v) return out;
        if (!v->is_object()) bad(fmt::format("\"{}\" bukan objek", key));
        else
            for (const auto& [k, x] : v->items()) {
                if (x.is_string()) out[k] = x.get<std::string>();
                else bad(fmt::format("nilai \"{}\" bukan teks", k));
            }
        return out;
    }
    template <typename E, size_t N>
    E variant(const Json& obj, const char* key, const char* const (&names)[N]) {
        const std::string t = text(obj, key);
        for (size_t i = 0; i < N; ++i)
            if (t == names[i]) return static_cast<E>(i);
        bad(fmt::format("\"{}\" tidak dikenal: {}", key, t));
        return E{};
    }

    // Stops at the first field only when the record is not an object; otherwise it reads every
    // field, letting faults pile up in the order met.
    BucketInfo bucket(const Json& j) {
        BucketInfo b;
        if (!j.is_object()) {
            bad("catatan bucket bukan objek");
            return b;
        }
        b.name = text(j, "name");
        b.created_at = time(j, "created_at");
        b.policy = variant<BucketPolicy>(j, "policy", kPolicyNames);
        b.versioning = variant<VersioningStatus>(j, "versioning", kVersioningNames);
        // max_size_bytes alone may be missing or null; both leave the limit unset.
        if (auto it = j.find("max_size_bytes"); it != j.end() && !it->is_null())
            b.max_size_bytes = count(&*it, "max_size_bytes");
        b.tags = text_map(j, "tags");
        return b;
    }
    ObjectMetadata object(const Json& j) {
        ObjectMetadata o;
        if (!j.is_object()) {
            bad("catatan objek bukan objek");
            return o;
        }
        o.bucket = text(j, "bucket");
        o.key = text(j, "key");
        o.version_id = text(j, "version_id");
        o.is_latest = boolean(j, "is_latest");
        o.is_delete_marker = boolean(j, "is_delete_marker");
        // size_bytes is required: need records the fault when the key is missing, and count
        // records it when the value is the wrong kind.
        o.size_bytes = count(need(j, "size_bytes"), "size_bytes");
        o.etag = text(j, "etag");
        o.content_type = text(j, "content_type");
        o.sha256_checksum = text(j, "sha256_checksum");
        o.last_modified = time(j, "last_modified");
        o.storage_class = text(j, "storage_class");
        o.is_encrypted = boolean(j, "is_encrypted");
        o.user_metadata = text_map(j, "user_metadata");
        return o;
    }
};

}  // namespace

// Both lookups index the same tables the reader matches names against.
const char* bucket_policy_name(BucketPolicy p) { return kPolicyNames[static_cast<int>(p)]; }
const char* versioning_status_name(VersioningStatus v) { return kVersioningNames[static_cast<int>(v)]; }

// Writes UTC with fractional seconds in the shortest of 3, 6 or 9 digits, and none when they are
// zero: half a second gives ".500", 2000 ns gives ".000002", 1500 ns gives ".000001500". Flooring
// keeps the nanoseconds non-negative before the epoch too.
std::string store_time_text(StoreTime t) {
    using namespace std::chrono;
    const sys_seconds secs = floor<seconds>(t);
    const int64_t nanos = (t - secs).count();
    const year_month_day ymd{floor<days>(secs)};
    const hh_mm_ss<seconds> hms{secs - floor<days>(secs)};
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    if (nanos % 1000000 == 0) {
        if (nanos) out += fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
        out += fmt::format(".{:06}", nanos / 1000);
    } else {
        out += fmt::format(".{:09}", nanos);
    }
    return out + "Z";
}

std::optional<StoreTime> store_time_parse(std::string_view s) {
    using namespace std::chrono;
    int y, mo, d, h, mi, se;
    // The length check precedes the reads of the separator characters, so those reads stay inside
    // the string.
    if (!read_digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !read_digits(s, 5, 2, mo) || s[7] != '-' ||
        !read_digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !read_digits(s, 11, 2, h) ||
        s[13] != ':' || !read_digits(s, 14, 2, mi) || s[16] != ':' || !read_digits(s, 17, 2, se))
        return std::nullopt;
    // Seconds up to 60 are allowed; the date itself is then checked for a real day of its month.
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 60) return std::nullopt;
    if (!year_month_day(year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d))).ok())
        return std::nullopt;
    size_t at = 19;
    int64_t nanos = 0;
    // Fractions of any length are read, but only the first nine digits count; fewer are padded, so
    // ".5" becomes 500000000 ns.
    if (at < s.size() && s[at] == '.') {
        ++at;
        size_t digits = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            if (digits < 9) nanos = nanos * 10 + (s[at] - '0');
            ++digits, ++at;
        }
        // A dot with no digits after it is rejected.
        if (digits == 0) return std::nullopt;
        for (size_t i = digits; i < 9; ++i) nanos *= 10;
    }
    // A zone is required: Z in either case or a ±hh:mm offset; anything else is rejected.
    int64_t offset = 0;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        int oh, om;
        // The at + 3 test keeps the colon read inside the string; read_digits checks the minutes'
        // own bounds.
        if (!read_digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !read_digits(s, at + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The offset is subtracted below to reach UTC: "+07:00" gives 25200, so 07:00 local
        // becomes 00:00 UTC.
        offset = (s[at] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Trailing characters after the zone reject the whole string.
    if (at != s.size()) return std::nullopt;
    // A second of 60 simply carries over into the next minute.
    const int64_t secs = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                         h * 3600 + mi * 60 + se - offset;
    return StoreTime(seconds(secs)) + nanoseconds(nanos);
}

// The top level always holds both arrays, buckets first, their records indented at depth 2.
std::string store_index_to_json(const StorePersistedIndex& index) {
    Pretty p;
    p.out += "{\n  \"buckets\": ";
    p.array(1, index.buckets, [&](const BucketInfo& b, int depth) { write_bucket(p, b, depth); });
    p.out += ",\n  \"objects\": ";
    p.array(1, index.objects, [&](const ObjectMetadata& o, int depth) { write_object(p, o, depth); });
    p.out += "\n}";
    return std::move(p.out);
}

// Parses leniently, then rejects duplicate keys, a non-object top level, missing or non-array
// "buckets" and "objects", and any field fault in any record, returning the first such fault.
Result<StorePersistedIndex, std::string> store_index_from_json(std::string_view text) {
    // A key given twice in a record or at the top level is a fault; inside
    // "tags" and "user_metadata" the last one counts.
    std::string duplicate;
    // One entry per open JSON object; objects opened right after a "tags" or "user_metadata" key
    // are not strict, so repeated keys inside them are allowed.
    std::vector<std::pair<std::set<std::string>, bool>> keys;  // per open object: keys seen, strict
    std::string last_key;
    // The callback only watches events and returns true, so the parser keeps every value.
    auto check = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                // The test uses the most recent key at any depth, so any object-valued key named
                // "tags" relaxes its object; clearing last_key at object ends and array starts
                // stops an earlier key from carrying over.
                keys.emplace_back(std::set<std::string>{}, last_key != "tags" && last_key != "user_metadata");
                break;
            case Json::parse_event_t::object_end:
                keys.pop_back();
                last_key.clear();
                break;
            case Json::parse_event_t::key:
                last_key = parsed.get<std::string>();
                if (!keys.empty() && keys.back().second && !keys.back().first.insert(last_key).second &&
                    duplicate.empty())
                    duplicate = last_key;
                break;
            case Json::parse_event_t::array_start: last_key.clear(); break;
            default: break;
        }
        return true;
    };
    // Exceptions are off, so malformed input comes back as a discarded value instead of a throw.
    Json j = Json::parse(text.begin(), text.end(), check, false);
    if (j.is_discarded()) return Err(std::string("bukan JSON yang sah"));
    // A duplicate key is reported before the shape of the document is checked.
    if (!duplicate.empty()) return Err(fmt::format("kunci \"{}\" muncul dua kali", duplicate));
    if (!j.is_object()) return Err(std::string("isi bukan objek JSON"));
    Reader r;
    StorePersistedIndex index;
    const Json* buckets = r.need(j, "buckets");
    const Json* objects = r.need(j, "objects");
    // Both top-level arrays must be present before either is read.
    if (!r.fault.empty()) return Err(std::move(r.fault));
    if (!buckets->is_array() || !objects->is_array())
        return Err(std::string("\"buckets\" dan \"objects\" harus larik"));
    // Faulty records are still appended; the fault check after both loops then rejects the whole
    // file.
    for (const Json& b : *buckets) index.buckets.push_back(r.bucket(b));
    for (const Json& o : *objects) index.objects.push_back(r.object(o));
    if (!r.fault.empty()) return Err(std::move(r.fault));
    return index;
}

}  // namespace tarvo::db
