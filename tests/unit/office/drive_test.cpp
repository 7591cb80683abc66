// The drive, the workspace and the collaboration pages.
#include <gtest/gtest.h>

#include <string>

#include "office/collab/collab_page.hpp"
#include "office/drive/drive.hpp"

using namespace tarvo::office;

// Ids are "file_" plus a counter in lower-case hex starting at 1, so the 10th upload is file_a and
// the 16th is file_10. Sixteen uploads with the same name and empty content are all accepted.
TEST(Drive, FileIdsCountInLowerCaseHexadecimal) {
    TarvoDrive drive = drive_new("D");
    std::vector<std::string> ids;
    for (int k = 0; k < 16; ++k) ids.push_back(drive_upload_file(drive, "f", "", "admin").value());
    EXPECT_EQ(ids[0], "file_1");
    EXPECT_EQ(ids[9], "file_a");
    EXPECT_EQ(ids[15], "file_10");
}

// The MIME type depends on a case-sensitive suffix that includes the dot. ".md" alone matches, but
// "x.MD", "a.DOCX" and the bare "md" fall back to octet-stream, and ".tex" has no mapping.
TEST(Drive, MimeTypeByTheNamesEndingWithCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.md", "text/markdown"},
        {".md", "text/markdown"},
        {"x.MD", "application/octet-stream"},
        {"md", "application/octet-stream"},
        {"ab", "application/octet-stream"},
        {"r.tex", "application/octet-stream"},
        {"a.DOCX", "application/octet-stream"},
        {"a.pdf", "application/pdf"},
        {"laporan.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"b.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"c.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(drive_mime_type(name), mime) << name;
}

// With a quota of 100 bytes, 60 + 40 fills it exactly and is accepted. The next single byte is
// refused with the quota message and no file is added. Each file records the uploader passed in as
// its owner.
TEST(Drive, QuotaAcceptsAnExactFitAndRefusesOneByteMore) {
    TarvoDrive drive = drive_new("D");
    drive.quota_max_bytes = 100;
    ASSERT_TRUE(drive_upload_file(drive, "a", std::string(60, 'x'), "admin"));
    auto fits = drive_upload_file(drive, "b", std::string(40, 'x'), "sari");
    ASSERT_TRUE(fits);
    EXPECT_EQ(drive.files.at(fits.value()).owner, "sari");
    auto full = drive_upload_file(drive, "c", "x", "admin");
    ASSERT_TRUE(full.is_err());
    EXPECT_EQ(full.error(), "Kapasitas penyimpanan TarvoDrive penuh");
    EXPECT_EQ(drive.files.size(), 2u);

    // Sizes read from a program may be anything; the check must not wrap.
    drive.files.at("file_1").size_bytes = UINT64_MAX;
    // With one stored size at UINT64_MAX, adding even one byte would wrap to a small total, and
    // the upload must still be refused.
    EXPECT_TRUE(drive_upload_file(drive, "d", "x", "admin").is_err());
}

// Empty content gives size 0, the SHA-256 digest of zero bytes, version 1 and no star.
TEST(Drive, EmptyContentKeepsTheDigestOfNothing) {
    TarvoDrive drive = drive_new("D");
    const std::string id = drive_upload_file(drive, "kosong.txt", "", "admin").value();
    const DriveFile& file = drive.files.at(id);
    EXPECT_EQ(file.size_bytes, 0u);
    EXPECT_EQ(file.sha256_hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(file.version, 1u);
    EXPECT_FALSE(file.is_starred);
}

// The drive is named after the workspace with "_Drive" appended. Sample files hold so little that
// usage shows 0.00 MB and each file shows 0.0 KB at v1.
TEST(Drive, WorkspacePagesShowTheSampleFiles) {
    const TarvoWorkspace workspace = workspace_new_with_samples("Kantor", "PT <Maju>");
    EXPECT_EQ(workspace.drive.storage_name, "Kantor_Drive");
    const std::string explorer = drive_render_html(workspace.drive);
    EXPECT_NE(explorer.find("<title>Kantor_Drive - TarvoDrive Raverazad Cloud</title>"), std::string::npos);
    EXPECT_NE(explorer.find(">0.00 MB terpakai<"), std::string::npos);
    EXPECT_NE(explorer.find("title='Proposal_Proyek.docx'>Proposal_Proyek.docx</div><div class='file-meta'>0.0 KB "
                            "\u2022 v1</div>"),
              std::string::npos);
    const std::string dashboard = workspace_render_dashboard_html(workspace);
    // The organisation name is HTML-escaped on the dashboard.
    EXPECT_NE(dashboard.find("Organisasi: <b>PT &lt;Maju&gt;</b>"), std::string::npos);
    EXPECT_NE(dashboard.find("<span style='font-size:1.5rem;'>\U0001F4D0</span><div><div style='font-weight:600;'>"
                             "Makalah_Riset.tex</div><div style='font-size:0.8rem; color:#9ca3af;'>Dimiliki oleh: "
                             "admin \u2022 v1</div>"),
              std::string::npos);
    // A drive with no files renders an empty grid, and its escaped name still reaches the title.
    const std::string empty = drive_render_html(drive_new("<x>"));
    EXPECT_NE(empty.find("<title>&lt;x&gt; - TarvoDrive"), std::string::npos);
    EXPECT_NE(empty.find("<div class='grid'></div>"), std::string::npos);
}

// Every value the page shows from the session must be escaped: the room id, the document name, the
// user name (the apostrophe becomes &#39;) and the CRDT text inside the textarea. The unescaped
// room id must not appear anywhere.
TEST(CollabPage, EscapesWhatTheRoomHolds) {
    CollabSession session = collab_session_new("r<1>", "d&o", "k", "Sari's");
    crdt_insert_text(session.crdt_engine, 0, "a<b & c");
    const std::string page = collab_render_html_page(session);
    EXPECT_NE(page.find("<title>Kolaborasi: d&amp;o</title>"), std::string::npos);
    EXPECT_NE(page.find("Ruang Kolaborasi: r&lt;1&gt;</h2>"), std::string::npos);
    EXPECT_NE(page.find("solid #58a6ff;'>Sari&#39;s</span>"), std::string::npos);
    EXPECT_NE(page.find(">a&lt;b &amp; c</textarea>"), std::string::npos);
    EXPECT_EQ(page.find("r<1>"), std::string::npos);

    // With no users, the participant line is rendered empty rather than left out.
    session.users.clear();
    EXPECT_NE(collab_render_html_page(session).find("<div>Peserta: </div>"), std::string::npos);
}
