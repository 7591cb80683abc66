// The three texts of a highlight reel: a CMX 3600 edit decision list, an
// xmeml (version 5) sequence and an HLS media playlist, each from the reel's
// clips in order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "web/broadcast/content_records.hpp"

namespace tarvo {

struct ReelTexts {
    std::string_view title;
    std::string_view transition;
    std::string_view music;
};

// The record time of `seconds` into the reel as HH:MM:SS:00; minutes carry
// into hours, seconds are truncated.
std::string reel_record_time(double seconds);

// `seconds` at 60 frames per second, truncated and held to the unsigned
// 64-bit range (negative and NaN give 0).
uint64_t reel_frames(double seconds);

std::string write_reel_edl(std::span<const HighlightClip> clips, const ReelTexts& texts);
std::string write_reel_xmeml(std::span<const HighlightClip> clips, const ReelTexts& texts);
std::string write_reel_hls(std::span<const HighlightClip> clips);

}  // namespace tarvo
