// The three reel writers, and the XML they write read back by xmllint, an
// independent XML reader: escaped titles and ids, hours carried in record
// times, line breaks kept off the one-line formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../child_process.hpp"
#include "../../stdlib/builtin_call.hpp"
#include "web/broadcast/reel_writers.hpp"
#include "web/broadcast/studio_args.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

namespace {

// The durations 6.5 s and 5.5 s add to 12 s, which sets the record times and frame counts expected
// below.
std::vector<HighlightClip> two_clips() {
    return {
        {"hl_01", "Bantingan Telak", "cam_b_close", "14:03:12:10", "14:03:18:40", 6.5, 5},
        {"hl_02", "Tendangan", "cam_a_wide", "14:05:40:00", "14:05:45:30", 5.5, 4},
    };
}

// Runs xmllint with `options` on `xml`, giving its exit status and output.
ChildRun xmllint(std::vector<std::string> options, const std::string& xml) {
    // The directory is named by process id and removed before returning, so each call leaves
    // nothing behind.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tarvo_reel_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "doc.xml";
    std::ofstream(file, std::ios::binary) << xml;
    // The program name goes first and the file last, with the caller's options between them.
    options.insert(options.begin(), "xmllint");
    options.push_back(file.string());
    // Stderr is merged so that parse errors appear in the output printed with a failing
    // expectation.
    ChildRun t = run_child(options, {.merge_stderr = true});
    // xpath output ends with a line feed of the tool's own.
    if (t.out.ends_with('\n')) t.out.pop_back();
    std::filesystem::remove_all(dir);
    return t;
}

// A zero exit from --version counts as xmllint being present; otherwise the xmllint tests skip.
bool have_xmllint() { return run_child({"xmllint", "--version"}).status == 0; }

}  // namespace

// The title is upper-cased with spaces turned into underscores, and source ids are upper-cased and
// padded. Record times run on from the total so far: clip 1 records from 0 to 6 s (6.5 s shown as
// 06:00), and clip 2 from 6 s to the 12 s total.
TEST(ReelWriters, EdlEventsCarryRecordTimesAndComments) {
    const std::string edl = write_reel_edl(two_clips(), {"Final Akbar", "WIPE", "bgm.wav"});
    EXPECT_EQ(edl,
              "TITLE: FINAL_AKBAR\r\nFCM: NON-DROP FRAME\r\n\r\n"
              "001  CAM_B_CLOSE  V     C        14:03:12:10 14:03:18:40 00:00:00:00 00:00:06:00\r\n"
              "* FROM CLIP: Bantingan Telak\r\n* TRANSITION: WIPE\r\n* BGM DUCKING: -14.0dB (bgm.wav)\r\n\r\n"
              "002  CAM_A_WIDE   V     C        14:05:40:00 14:05:45:30 00:00:06:00 00:00:12:00\r\n"
              "* FROM CLIP: Tendangan\r\n* TRANSITION: WIPE\r\n* BGM DUCKING: -14.0dB (bgm.wav)\r\n\r\n");
}

TEST(ReelWriters, RecordTimesCarryMinutesIntoHours) {
    // Negative seconds and minus infinity give zero. 7325.9 s is 2 h 2 min 5.9 s, shown as
    // 02:02:05:00 with the fraction dropped.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00:00"},    {6.5, "00:00:06:00"},     {3594.5, "00:59:54:00"},
                 {3600, "01:00:00:00"}, {3601, "01:00:01:00"},    {7325.9, "02:02:05:00"},
                 {-4, "00:00:00:00"},   {-1.0 / 0.0, "00:00:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(reel_record_time(c.seconds), c.text) << c.seconds;

    // These are 554 copies of the 6.5 s clip. The last one starts at 553 × 6.5 = 3594.5 s
    // (00:59:54) and ends at 554 × 6.5 = 3601 s, where 60 minutes carry into 01:00:01.
    std::vector<HighlightClip> many(554, two_clips()[0]);
    const std::string edl = write_reel_edl(many, {"R", "T", "M"});
    EXPECT_NE(edl.find("554  CAM_B_CLOSE  V     C        14:03:12:10 14:03:18:40 00:59:54:00 01:00:01:00\r\n"),
              std::string::npos);
    // No minutes field ever reaches 60.
    EXPECT_EQ(edl.find("00:60:"), std::string::npos);
}

// Each CR and each LF becomes one space, so "\r\n" turns into two spaces, as in "Baris  baru". The
// source id "cam\r1" becomes "CAM 1" and keeps its column padding.
TEST(ReelWriters, LineBreaksInTextsBecomeSpaces) {
    std::vector<HighlightClip> clips = two_clips();
    clips[0].judul = "Baris\r\nbaru";
    clips[0].clip_id = "id\nkedua";
    clips[0].source_id = "cam\r1";
    const std::string edl = write_reel_edl(clips, {"Judul\nLain", "W\rX", "m\n.wav"});
    EXPECT_NE(edl.find("TITLE: JUDUL LAIN\r\n"), std::string::npos);
    EXPECT_NE(edl.find("001  CAM 1        V"), std::string::npos);
    EXPECT_NE(edl.find("* FROM CLIP: Baris  baru\r\n* TRANSITION: W X\r\n* BGM DUCKING: -14.0dB (m .wav)\r\n"),
              std::string::npos);
    // The HLS playlist uses LF line ends, puts a discontinuity before each clip, keeps each
    // duration as given and puts the clip id in the segment path.
    const std::string hls = write_reel_hls(clips);
    EXPECT_EQ(hls,
              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-PLAYLIST-TYPE:VOD\n"
              "#EXT-X-DISCONTINUITY\n#EXTINF:6.5,Baris  baru\nclips/id kedua_slowmo.ts\n"
              "#EXT-X-DISCONTINUITY\n#EXTINF:5.5,Tendangan\nclips/hl_02_slowmo.ts\n#EXT-X-ENDLIST\n");
}

// The frame counts match 60 frames a second: the 12 s sequence is 720 frames, and the 6.5 s first
// clip is 390 frames, running from 0 to 390.
TEST(ReelWriters, XmemlFramesAndDefaultTextUnchanged) {
    const std::string xml = write_reel_xmeml(two_clips(), {"Final", "W", "bgm.wav"});
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n"
                        "  <sequence>\n    <name>Final</name>\n    <duration>720</duration>\n",
                        0),
              0u);
    EXPECT_NE(xml.find("            <duration>390</duration>\n            <in>0</in>\n            <out>390</out>\n"
                       "            <file id=\"hl_01\"><name>hl_01.mp4</name></file>\n"),
              std::string::npos);
    EXPECT_NE(xml.find("<name>bgm.wav</name>\n            <duration>720</duration>"), std::string::npos);
    // The document ends at the closing tag with no final line feed.
    EXPECT_TRUE(xml.ends_with("  </sequence>\n</xmeml>"));
    // Negative and NaN seconds give 0 frames, and a value too large for the type saturates at
    // UINT64_MAX.
    EXPECT_EQ(reel_frames(-1), 0u);
    EXPECT_EQ(reel_frames(0.0 / 0.0), 0u);
    EXPECT_EQ(reel_frames(1e300), UINT64_MAX);
}

// Quotes, ampersands and angle brackets go into the sequence title, a clip title, a clip id used
// as an attribute and the music name. xmllint must parse the document and also read each value
// back exactly as it was given.
TEST(ReelWriters, XmllintReadsEscapedTextsBackUnchanged) {
    if (!have_xmllint()) GTEST_SKIP() << "xmllint tidak terpasang";
    std::vector<HighlightClip> clips = two_clips();
    clips[0].judul = "Klip <1> & 'dua'";
    clips[0].clip_id = "id\"&<x>";
    const std::string title = "Final & <Juara> \"2026\"";
    const std::string xml = write_reel_xmeml(clips, {title, "W", "m&m's.wav"});
    EXPECT_EQ(xmllint({"--noout"}, xml).status, 0);
    const struct {
        const char* xpath;
        std::string value;
    } reads[] = {
        {"string(/xmeml/sequence/name)", title},
        {"string(//video//clipitem[1]/name)", "Klip <1> & 'dua'"},
        {"string(//video//clipitem[1]/file/@id)", "id\"&<x>"},
        {"string(//video//clipitem[1]/file/name)", "id\"&<x>.mp4"},
        {"string(//audio//clipitem/name)", "m&m's.wav"},
        {"string(/xmeml/sequence/duration)", "720"},
    };
    for (const auto& r : reads) {
        // string() gives unescaped text, so each result must equal the original input exactly.
        const ChildRun t = xmllint({"--xpath", r.xpath}, xml);
        EXPECT_EQ(t.status, 0) << r.xpath;
        EXPECT_EQ(t.out, r.value) << r.xpath;
    }
}

TEST(ReelWriters, ExportedReelAndOverlayAreWellFormed) {
    if (!have_xmllint()) GTEST_SKIP() << "xmllint tidak terpasang";
    // No clips are added to this fresh studio, yet the exported reel still holds clips totalling
    // 1200 frames.
    EvalResult studio = call("web_studio_siaran_buat", {txt("Reel Xml")});
    ASSERT_TRUE(studio.is_ok());
    EvalResult reel = call("web_studio_highlight_reel_ekspor", {studio.value()});
    ASSERT_TRUE(reel.is_ok());
    const std::string xml(reel.value().as_map().find("fcpxml_xml")->second.as_text());
    EXPECT_EQ(xmllint({"--noout"}, xml).status, 0);
    EXPECT_EQ(xmllint({"--xpath", "string(/xmeml/sequence/duration)"}, xml).out, "1200");

    // One action is plain and one contains & and <, which must be escaped in the SVG text for
    // xmllint to parse it.
    for (const char* action : {"BANTINGAN_SAH", "SAH & <x>"}) {
        const Value report = kamus({{"aksi", txt(action)}});
        EvalResult td = call("web_studio_ai_deteksi_bantingan", {studio.value(), txt("g"), report});
        ASSERT_TRUE(td.is_ok());
        // The overlay is rendered for the event id that the detection returned.
        const Value id = td.value().as_map().find("event_id")->second;
        EvalResult overlay = call("web_studio_ai_render_skeleton_overlay", {studio.value(), id});
        ASSERT_TRUE(overlay.is_ok());
        const std::string svg(overlay.value().as_map().find("svg_data")->second.as_text());
        EXPECT_EQ(xmllint({"--noout"}, svg).status, 0) << svg;
        EXPECT_EQ(xmllint({"--xpath", "string(//text)"}, svg).out, std::string("AI POSE: ") + action + " (94.2%)");
    }
}
