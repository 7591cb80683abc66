// The reel writers (see reel_writers.hpp).  A text that the EDL or the
// playlist puts on one line has its CR and LF written as spaces, so that no
// title can start a line of its own; the XML escapes every text it takes.
#include "web/broadcast/reel_writers.hpp"

#include <cmath>

#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/mcr_page.hpp"
#include "web/broadcast/studio_args.hpp"

namespace tarvo {

namespace {

// Replaces bytes in place and keeps the length, so a CR LF pair becomes two spaces. Multibyte
// UTF-8 sequences never contain these two bytes, so no character is split.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// The line-break replacement runs last, so the spaces it writes are not passed through
// spaces_to_underscores.
std::string edl_title(std::string_view title) {
    return one_line(spaces_to_underscores(utf8_to_upper(title)));
}

// Sums the durations in clip order; an empty span gives 0.
double reel_duration(std::span<const HighlightClip> clips) {
    double total = 0;
    for (const HighlightClip& c : clips) total += c.durasi_detik;
    return total;
}

}  // namespace

// Worked example: 3725.9 s gives 62 whole minutes and fmod 5.9, truncated to 5 seconds, so the
// result is 01:02:05:00. The {:02} width is a minimum, so 100 or more hours print three digits.
std::string reel_record_time(double seconds) {
    const uint64_t whole_minutes = saturate_to<uint32_t>(seconds / 60);
    const uint32_t secs = saturate_to<uint32_t>(std::fmod(seconds, 60.0));
    return fmt::format("{:02}:{:02}:{:02}:00", whole_minutes / 60, whole_minutes % 60, secs);
}

// The negated comparison sends zero, negative values and NaN to 0. 18446744073709551616.0 is
// exactly 2 to the 64th; casting a double at or above it to uint64_t would be undefined, so those
// values return UINT64_MAX instead. For example, 1.5 s gives 90 frames.
uint64_t reel_frames(double seconds) {
    const double frames = seconds * 60;
    if (!(frames > 0)) return 0;
    if (frames >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(frames);
}

// Lines end in CR LF and events are numbered from 001. Transition and music are flattened once
// because every event repeats them.
std::string write_reel_edl(std::span<const HighlightClip> clips, const ReelTexts& texts) {
    std::string out = fmt::format("TITLE: {}\r\nFCM: NON-DROP FRAME\r\n\r\n", edl_title(texts.title));
    const std::string transition = one_line(texts.transition);
    const std::string music = one_line(texts.music);
    double t = 0;
    unsigned n = 0;
    // Record times accumulate from 0, so each clip's record out is the next clip's record in. For
    // clips of 30 s and 45.5 s this gives 00:00:00:00 to 00:00:30:00, then 00:00:30:00 to
    // 00:01:15:00.
    for (const HighlightClip& c : clips) {
        const std::string record_in = reel_record_time(t);
        t += c.durasi_detik;
        // {:12} pads the upper-cased source id to at least 12 characters and never cuts a longer
        // one. The source timecodes are copied as given, apart from line breaks.
        fmt::format_to(std::back_inserter(out),
                       "{:03}  {:12} V     C        {} {} {} {}\r\n* FROM CLIP: {}\r\n* TRANSITION: {}\r\n"
                       "* BGM DUCKING: -14.0dB ({})\r\n\r\n",
                       ++n, one_line(utf8_to_upper(c.source_id)), one_line(c.timecode_in), one_line(c.timecode_out),
                       record_in, reel_record_time(t), one_line(c.judul), transition, music);
    }
    return out;
}

std::string write_reel_xmeml(std::span<const HighlightClip> clips, const ReelTexts& texts) {
    // Converts the summed seconds once, so this total can exceed the sum of the per-clip counts.
    // Three clips of 0.03 s give 0 frames each, but 0.09 s in total gives 5 frames.
    const uint64_t total_frames = reel_frames(reel_duration(clips));
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n  <sequence>\n";
    fmt::format_to(std::back_inserter(out), "    <name>{}</name>\n    <duration>{}</duration>\n",
                   broadcast_markup_escape(texts.title), total_frames);
    out += "    <rate><timebase>60</timebase><ntsc>FALSE</ntsc></rate>\n    <media>\n      <video>\n        <track>\n";
    for (const HighlightClip& c : clips) {
        // Each clip runs from frame 0 to its own frame count. The escaped clip_id serves both as
        // the file id and as the file name.
        const uint64_t frames = reel_frames(c.durasi_detik);
        const std::string id = broadcast_markup_escape(c.clip_id);
        fmt::format_to(std::back_inserter(out),
                       "          <clipitem>\n            <name>{}</name>\n            <duration>{}</duration>\n"
                       "            <in>0</in>\n            <out>{}</out>\n"
                       "            <file id=\"{}\"><name>{}.mp4</name></file>\n          </clipitem>\n",
                       broadcast_markup_escape(c.judul), frames, frames, id, id);
    }
    // A single audio clipitem carries the music title across the whole sequence length.
    out += "        </track>\n      </video>\n      <audio>\n        <track>\n";
    fmt::format_to(std::back_inserter(out),
                   "          <clipitem>\n            <name>{}</name>\n            <duration>{}</duration>\n"
                   "            <filter><effect><name>Audio Ducking</name><parameter><value>-14</value></parameter>"
                   "</effect></filter>\n          </clipitem>\n",
                   broadcast_markup_escape(texts.music), total_frames);
    out += "        </track>\n      </audio>\n    </media>\n  </sequence>\n</xmeml>";
    return out;
}

std::string write_reel_hls(std::span<const HighlightClip> clips) {
    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    // Each clip is one segment after a discontinuity tag, with its duration printed to one
    // decimal, so 12.345 gives 12.3. The title and the segment name are flattened to one line so
    // they cannot open a new tag line.
    for (const HighlightClip& c : clips)
        fmt::format_to(std::back_inserter(out), "#EXT-X-DISCONTINUITY\n#EXTINF:{:.1f},{}\nclips/{}_slowmo.ts\n",
                       c.durasi_detik, one_line(c.judul), one_line(c.clip_id));
    // The end tag is written even when there are no clips.
    out += "#EXT-X-ENDLIST\n";
    return out;
}

}  // namespace tarvo
