// The office records: the single-precision helper, the constructors and the
// records that only a program builds (cells, sessions, drives).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "office/records/collab_records.hpp"
#include "office/records/drive_records.hpp"
#include "office/records/latex_records.hpp"
#include "office/records/presentation_records.hpp"
#include "office/sheet_json.hpp"

using namespace tarvo::office;
using Json = nlohmann::ordered_json;

// Each double is rounded to the nearest float. Only inputs at or past the midpoint between FLT_MAX
// and 2^128 become infinity, and values below the float range flush to zero.
TEST(RecordCodec, SinglePrecisionSaturatesToInfinityOnlyPastTheRoundingEdge) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        double in;
        float want;
    } cases[] = {
        {0.3, 0.3f},
        {-45, -45.0f},
        {FLT_MAX, FLT_MAX},
        {0x1.fffffefffffffp127, FLT_MAX},  // just below the midpoint to 2^128: rounds down
        {0x1.ffffffp127, inf},             // the midpoint rounds to even, which is the infinity
        {1e39, inf},
        {-1e39, -inf},
        {1e-50, 0.0f},
    };
    // EXPECT_EQ compares floats exactly, so each case pins the exact rounded value.
    for (const auto& c : cases) EXPECT_EQ(records::to_single(c.in), c.want) << c.in;
    // NaN never equals itself, so it is checked by kind.
    EXPECT_TRUE(std::isnan(records::to_single(std::nan(""))));
}

TEST(PresentationRecords, ConstructorsSetTheirLayoutAndOnlyTheirFields) {
    const Json two = pptx_slide_write(pptx_slide_two_columns("Banding", {}, {}));
    // Empty bullet lists are still written as [] rather than null, and the keys come out in a
    // fixed order because ordered_json keeps insertion order.
    EXPECT_EQ(two.dump(), R"({"layout":"TwoColumns","title":"Banding","subtitle":null,"bullets":[],)"
                          R"("right_bullets":[],"kpi_metrics":null,"notes":null})");
    // A title slide leaves right_bullets null where the two-column slide wrote [], so each
    // constructor fills only its own fields.
    EXPECT_EQ(pptx_slide_write(pptx_slide_title("Judul", "Sub")).dump(),
              R"({"layout":"TitleSlide","title":"Judul","subtitle":"Sub","bullets":[],"right_bullets":null,)"
              R"("kpi_metrics":null,"notes":null})");
    const PptxSlide bullets = pptx_slide_bullets("Agenda", {"a", "b"});
    EXPECT_EQ(bullets.layout, SlideLayout::TitleAndContent);
    EXPECT_EQ(bullets.bullets, (std::vector<std::string>{"a", "b"}));
    // Each unset optional converts to false.
    EXPECT_FALSE(bullets.subtitle || bullets.right_bullets || bullets.kpi_metrics || bullets.notes);
    const PptxSlide kpi = pptx_slide_new_custom("KPI", {{"Omzet", "1 M", "+2%", true}});
    EXPECT_EQ(kpi.layout, SlideLayout::KpiDashboard);
    ASSERT_TRUE(kpi.kpi_metrics);
    EXPECT_EQ(kpi.kpi_metrics->at(0).label, "Omzet");
    EXPECT_TRUE(kpi.bullets.empty());

    const PptxPresentation deck{"Dek", "Sari", SlideTheme::EmeraldFintech, {bullets, kpi}};
    // Writing and reading back must give an equal deck, including the theme and the slide layouts.
    auto back = pptx_presentation_from_json_value(pptx_presentation_write(deck));
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), deck);
}

TEST(CollabRecords, NewSessionsDifferOnlyInTheirActivityTime) {
    CollabSession a = collab_session_new("ruang", "dok", "klien", "Sari");
    CollabSession b = collab_session_new("ruang", "dok", "klien", "Sari");
    ASSERT_EQ(a.users.size(), 1u);
    const CollabUser& user = a.users.at("klien");
    // The timestamp is copied from the user itself, so the comparison ignores only that field.
    EXPECT_EQ(user, (CollabUser{"klien", "Sari", "#58a6ff", 0, user.last_active_utc}));
    EXPECT_EQ(a.crdt_engine.client_id, "klien");
    EXPECT_EQ(a.review_session, (DocumentReviewSession{"dok", {}, {}}));
    // Once the one differing field is aligned, the two serializations must be identical.
    b.users.at("klien").last_active_utc = user.last_active_utc;
    EXPECT_EQ(collab_session_serialize(a), collab_session_serialize(b));

    auto back = collab_session_from_json_value(collab_session_serialize(a));
    ASSERT_TRUE(back.is_ok()) << back.error();
    // The comparison goes through serialization rather than by value.
    EXPECT_EQ(collab_session_serialize(back.value()), collab_session_serialize(a));
}

TEST(CollabRecords, RepliesNestUpToTheBoundAndNoFurther) {
    const auto chain = [](uint32_t depth) {
        ThreadedComment top{"k", "a", "p", "isi", "t", false, {}};
        // Each pass wraps the previous comment as the sole reply of a new one, so chain(depth)
        // nests exactly depth levels.
        for (uint32_t k = 1; k < depth; ++k) top = ThreadedComment{"k", "a", "p", "isi", "t", false, {top}};
        return threaded_comment_serialize(top);
    };
    auto deepest = threaded_comment_from_json_value(chain(kMaxCommentNesting));
    ASSERT_TRUE(deepest.is_ok()) << deepest.error();
    // One level past the bound is rejected, and the message names the limit as 256.
    auto beyond = threaded_comment_from_json_value(chain(kMaxCommentNesting + 1));
    ASSERT_TRUE(beyond.is_err());
    EXPECT_EQ(beyond.error(), "ThreadedComment: balasan bersarang lebih dari 256 tingkat");
    // The count is back at zero after a failure.
    EXPECT_TRUE(threaded_comment_from_json_value(chain(3)).is_ok());
}

TEST(DriveRecords, DriveReadsBackEqualWithItsBytes) {
    TarvoDrive drive{"D", 10737418240, {}, {}};
    drive.files.insert_or_assign("file_1", DriveFile{"file_1", "a.bin", 3, "h", "application/octet-stream",
                                                     {0, 128, 255}, "admin", 1, true});
    drive.acl.insert_or_assign("admin", DriveRole::Owner);
    drive.acl.insert_or_assign("tamu", DriveRole::Viewer);
    const TarvoWorkspace workspace{"W", "O", drive, {"admin", "tamu"}};
    const Json json = workspace_serialize(workspace);
    // Payload bytes are written as a JSON array of numbers; 128 and 255 check that bytes above 127
    // stay non-negative.
    EXPECT_EQ(json["drive"]["files"]["file_1"]["payload_bytes"].dump(), "[0,128,255]");
    // Roles are written by their names.
    EXPECT_EQ(json["drive"]["acl"].dump(), R"({"admin":"Owner","tamu":"Viewer"})");
    auto back = workspace_from_json_value(json);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value().drive.files, drive.files);
    EXPECT_EQ(back.value().drive.acl, drive.acl);
    EXPECT_EQ(back.value().active_members, workspace.active_members);
}

// A sheet keeps its cells in the order they were set; the JSON form lists
// them by (row, column), and reads back into the same cells.
TEST(SheetJson, CellsAndFormatsAreWrittenInAscendingOrderAndReadBack) {
    Worksheet sheet = worksheet_new("Data");
    worksheet_set_cell(sheet, 10, 1, cell_number(2.5));
    worksheet_set_cell(sheet, 2, 3, cell_text("x"));
    worksheet_set_cell(sheet, 2, 1, cell_formula("SUM(A1:A3)"));
    worksheet_set_format(sheet, 2, 1, CellFormat{"Rp", false, 0, true, false, std::nullopt, "#fff"});
    const Json json = worksheet_serialize(sheet);
    // Keys of the form "row,column" come out in numeric row order, so "10,1" follows "2,3" even
    // though it sorts first as text. The format set on 2,1 does not appear among the cells.
    EXPECT_EQ(json["cells"].dump(), R"j({"2,1":{"Formula":"SUM(A1:A3)"},"2,3":{"Text":"x"},"10,1":{"Number":2.5}})j");
    auto back = worksheet_from_json_value(json);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(worksheet_get_cell(back.value(), 10, 1), cell_number(2.5));
    EXPECT_EQ(worksheet_get_cell(back.value(), 2, 1), cell_formula("SUM(A1:A3)"));
    // max_row is rebuilt from the cells that were read back.
    EXPECT_EQ(back.value().max_row, 10u);
    // Equality of the whole JSON shows that the formats round-trip too.
    EXPECT_EQ(worksheet_serialize(back.value()), json);
}

TEST(LatexRecords, NewDocumentWithASectionAndATable) {
    LatexDocument doc = latex_document_new("Laporan", "Tim Riset");
    doc.elements.push_back({LatexElement::Kind::Section, "Pendahuluan", {}, {}});
    doc.elements.push_back({LatexElement::Kind::Table, "", {{"a", "b"}, {{"1", "2"}}}, {}});
    const Json json = latex_document_serialize(doc);
    // The constructor fills in the documentclass and date defaults; "\\today" in the raw string is
    // JSON's escape for a single backslash. Each element is written as a one-key object named by
    // its kind.
    EXPECT_EQ(json.dump(), R"({"documentclass":"article","title":"Laporan","author":"Tim Riset","date":"\\today",)"
                           R"("elements":[{"Section":"Pendahuluan"},{"Table":{"headers":["a","b"],"rows":[["1","2"]]}}]})");
    auto back = latex_document_from_json_value(json);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), doc);
}
