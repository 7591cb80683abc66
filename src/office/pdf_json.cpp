// Writing and reading the JSON form of PDF documents.
#include "office/pdf_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarvo::office {

namespace {

using Json = nlohmann::ordered_json;

// The float as the double of its shortest decimal, so 595.28f reads 595.28.
Json json_number(float value) {
    if (!std::isfinite(value)) return nullptr;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

Json json_rgb(const PdfRgb& c) { return Json::array({json_number(c[0]), json_number(c[1]), json_number(c[2])}); }

Json element_json(const PdfElement& element) {
    if (const auto* t = std::get_if<PdfText>(&element)) {
        return {{"Text",
                 {{"text", t->text}, {"font_size", json_number(t->font_size)}, {"x", json_number(t->x)}, {"y", json_number(t->y)},
                  {"bold", t->bold}, {"italic", t->italic}, {"monospace", t->monospace},
                  {"color_rgb", json_rgb(t->color_rgb)}}}};
    }
    if (const auto* l = std::get_if<PdfLine>(&element)) {
        return {{"Line",
                 {{"x1", json_number(l->x1)}, {"y1", json_number(l->y1)}, {"x2", json_number(l->x2)}, {"y2", json_number(l->y2)},
                  {"width", json_number(l->width)}, {"color_rgb", json_rgb(l->color_rgb)}}}};
    }
    if (const auto* r = std::get_if<PdfRectangle>(&element)) {
        return {{"Rectangle",
                 {{"x", json_number(r->x)}, {"y", json_number(r->y)}, {"w", json_number(r->w)}, {"h", json_number(r->h)},
                  {"fill", r->fill}, {"color_rgb", json_rgb(r->color_rgb)}}}};
    }
    if (const auto* p = std::get_if<PdfPolygon>(&element)) {
        Json points = Json::array();
        for (const auto& [x, y] : p->points) points.push_back(Json::array({json_number(x), json_number(y)}));
        return {{"Polygon", {{"points", points}, {"fill", p->fill}, {"color_rgb", json_rgb(p->color_rgb)}}}};
    }
    const auto& q = std::get<PdfRoundedRectangle>(element);
    return {{"RoundedRectangle",
             {{"x", json_number(q.x)}, {"y", json_number(q.y)}, {"w", json_number(q.w)}, {"h", json_number(q.h)},
              {"radius", json_number(q.radius)}, {"fill", q.fill}, {"color_rgb", json_rgb(q.color_rgb)}}}};
}

constexpr const char* kPageSizeNames[] = {"A4", "A4Landscape", "Letter", "Legal"};

// Reads the fields of one record; the first failure is kept and named.
class Reader {
public:
    Reader(const Json& json, const char* record, std::string& error) : json_(json), record_(record), error_(error) {
        if (!json_.is_object()) fail(fmt::format("diharapkan {}", record_));
    }

    const Json* field(const char* name) {
        if (!error_.empty() || !json_.is_object()) return nullptr;
        const auto it = json_.find(name);
        if (it == json_.end()) {
            fail(fmt::format("kolom `{}` tidak ada pada {}", name, record_));
            return nullptr;
        }
        return &*it;
    }

    // The field when it is an array.
    const Json* list(const char* name, std::string_view what = "larik") {
        const Json* j = field(name);
        if (j && !j->is_array()) {
            wrong(name, what);
            return nullptr;
        }
        return j;
    }

    void text(const char* name, std::string& out) {
        if (const Json* j = field(name)) {
            if (j->is_string()) out = j->get<std::string>();
            else wrong(name, "teks");
        }
    }
    void flag(const char* name, bool& out) {
        if (const Json* j = field(name)) {
            if (j->is_boolean()) out = j->get<bool>();
            else wrong(name, "bool");
        }
    }
    void real(const char* name, float& out) {
        if (const Json* j = field(name)) real_value(name, *j, out);
    }
    void unsigned_int(const char* name, uint64_t max, uint64_t& out) {
        if (const Json* j = field(name)) {
            const bool whole = j->is_number_unsigned() || (j->is_number_integer() && j->get<int64_t>() >= 0);
            if (whole && j->get<uint64_t>() <= max) out = j->get<uint64_t>();
            else wrong(name, fmt::format("bilangan bulat 0 sampai {}", max));
        }
    }
    template <size_t N>
    void reals(const char* name, std::array<float, N>& out) {
        if (const Json* j = field(name)) reals_value(name, *j, out);
    }
    template <size_t N>
    void reals_value(const char* name, const Json& j, std::array<float, N>& out) {
        if (!j.is_array() || j.size() != N) return wrong(name, fmt::format("larik {} bilangan", N));
        for (size_t k = 0; k < N; ++k) real_value(name, j[k], out[k]);
    }
    void wrong(const char* name, std::string_view what) {
        fail(fmt::format("kolom `{}` pada {} harus {}", name, record_, what));
    }
    void fail(std::string message) {
        if (error_.empty()) error_ = "JSON dokumen PDF tidak sah: " + std::move(message);
    }
    bool ok() const { return error_.empty(); }

private:
    void real_value(const char* name, const Json& j, float& out) {
        if (j.is_number()) out = static_cast<float>(j.get<double>());
        else if (j.is_null()) out = std::numeric_limits<float>::quiet_NaN();
        else wrong(name, "bilangan");
    }

    const Json& json_;
    const char* record_;
    std::string& error_;
};

PageSize read_page_size(const Json& j, std::string& error) {
    if (j.is_string()) {
        for (size_t k = 0; k < 4; ++k)
            if (j.get<std::string>() == kPageSizeNames[k]) return {static_cast<PageSize::Kind>(k)};
    } else if (j.is_object() && j.size() == 1 && j.contains("Custom")) {
        std::array<float, 2> size{};
        Reader custom(j, "tuple variant PageSize::Custom", error);
        custom.reals("Custom", size);
        return PageSize::custom(size[0], size[1]);
    }
    if (error.empty()) error = "JSON dokumen PDF tidak sah: `page_size` bukan ukuran halaman yang dikenal";
    return {};
}

template <typename T>
void read_shape_common(Reader& r, T& shape) {
    r.real("x", shape.x);
    r.real("y", shape.y);
    r.real("w", shape.w);
    r.real("h", shape.h);
}

PdfElement read_element(const Json& j, std::string& error) {
    if (!j.is_object() || j.size() != 1) {
        if (error.empty()) error = "JSON dokumen PDF tidak sah: elemen harus objek dengan satu kunci varian";
        return PdfText{};
    }
    const std::string variant = j.begin().key();
    const Json& body = j.begin().value();
    const std::string record = "struct variant PdfElement::" + variant;
    Reader r(body, record.c_str(), error);
    if (variant == "Text") {
        PdfText t;
        r.text("text", t.text);
        r.real("font_size", t.font_size);
        r.real("x", t.x);
        r.real("y", t.y);
        r.flag("bold", t.bold);
        r.flag("italic", t.italic);
        r.flag("monospace", t.monospace);
        r.reals("color_rgb", t.color_rgb);
        return t;
    }
    if (variant == "Line") {
        PdfLine l;
        r.real("x1", l.x1);
        r.real("y1", l.y1);
        r.real("x2", l.x2);
        r.real("y2", l.y2);
        r.real("width", l.width);
        r.reals("color_rgb", l.color_rgb);
        return l;
    }
    if (variant == "Rectangle") {
        PdfRectangle rect;
        read_shape_common(r, rect);
        r.flag("fill", rect.fill);
        r.reals("color_rgb", rect.color_rgb);
        return rect;
    }
    if (variant == "Polygon") {
        PdfPolygon p;
        if (const Json* points = r.list("points", "larik pasangan bilangan")) {
            for (const Json& point : *points) {
                std::array<float, 2> xy{};
                r.reals_value("points", point, xy);
                p.points.emplace_back(xy[0], xy[1]);
            }
        }
        r.flag("fill", p.fill);
        r.reals("color_rgb", p.color_rgb);
        return p;
    }
    if (variant == "RoundedRectangle") {
        PdfRoundedRectangle q;
        read_shape_common(r, q);
        r.real("radius", q.radius);
        r.flag("fill", q.fill);
        r.reals("color_rgb", q.color_rgb);
        return q;
    }
    r.fail(fmt::format("varian PdfElement `{}` tidak dikenal", variant));
    return PdfText{};
}

}  // namespace

Json pdf_document_to_json(const PdfDocument& doc) {
    Json pages = Json::array();
    for (const PdfPage& page : doc.pages) {
        Json elements = Json::array();
        for (const PdfElement& e : page.elements) elements.push_back(element_json(e));
        Json links = Json::array();
        for (const PdfLinkAnnotation& link : page.links) {
            links.push_back({{"rect", Json::array({json_number(link.rect[0]), json_number(link.rect[1]), json_number(link.rect[2]),
                                                   json_number(link.rect[3])})},
                             {"uri", link.uri}});
        }
        pages.push_back({{"elements", elements}, {"links", links}});
    }
    Json bookmarks = Json::array();
    for (const PdfBookmark& b : doc.bookmarks) {
        bookmarks.push_back(
            {{"title", b.title}, {"page_index", b.page_index}, {"y_pos", json_number(b.y_pos)}, {"level", b.level}});
    }
    const PageSize& size = doc.page_size;
    Json page_size = size.kind == PageSize::Kind::Custom
                         ? Json{{"Custom", Json::array({json_number(size.custom_width), json_number(size.custom_height)})}}
                         : Json(kPageSizeNames[static_cast<size_t>(size.kind)]);
    return {{"title", doc.title},
            {"author", doc.author},
            {"organization", doc.organization},
            {"page_size", page_size},
            {"pages", pages},
            {"enable_auto_header_footer", doc.enable_auto_header_footer},
            {"watermark_text", doc.watermark_text ? Json(*doc.watermark_text) : Json(nullptr)},
            {"bookmarks", bookmarks}};
}

Result<PdfDocument, std::string> pdf_document_from_json(const Json& json) {
    std::string error;
    PdfDocument doc;
    Reader r(json, "struct PdfDocument", error);
    r.text("title", doc.title);
    r.text("author", doc.author);
    r.text("organization", doc.organization);
    if (const Json* size = r.field("page_size")) doc.page_size = read_page_size(*size, error);
    if (const Json* pages = r.list("pages")) {
        for (const Json& pj : *pages) {
            PdfPage& page = doc.pages.emplace_back();
            Reader pr(pj, "struct PdfPage", error);
            if (const Json* elements = pr.list("elements")) {
                for (const Json& e : *elements)
                    page.elements.push_back(read_element(e, error));
            }
            if (const Json* links = pr.list("links")) {
                for (const Json& lj : *links) {
                    PdfLinkAnnotation& link = page.links.emplace_back();
                    Reader lr(lj, "struct PdfLinkAnnotation", error);
                    lr.reals("rect", link.rect);
                    lr.text("uri", link.uri);
                }
            }
        }
    }
    r.flag("enable_auto_header_footer", doc.enable_auto_header_footer);
    if (json.is_object()) {
        const auto it = json.find("watermark_text");
        if (it != json.end() && !it->is_null()) {
            if (it->is_string()) doc.watermark_text = it->get<std::string>();
            else r.wrong("watermark_text", "teks atau null");
        }
    }
    if (const Json* bookmarks = r.list("bookmarks")) {
        for (const Json& bj : *bookmarks) {
            PdfBookmark& mark = doc.bookmarks.emplace_back();
            Reader br(bj, "struct PdfBookmark", error);
            uint64_t level = 0;
            br.text("title", mark.title);
            br.unsigned_int("page_index", std::numeric_limits<uint64_t>::max(), mark.page_index);
            br.real("y_pos", mark.y_pos);
            br.unsigned_int("level", 255, level);
            mark.level = static_cast<uint8_t>(level);
        }
    }
    if (!error.empty()) return Err(std::move(error));
    return doc;
}

}  // namespace tarvo::office
