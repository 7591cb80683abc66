// The MCR page: one self-contained HTML document, a static snapshot of the
// studio's name and buses beside a fixed control panel.  It carries no script
// element; the transition buttons only name their handler.
#include "web/broadcast/mcr_page.hpp"

#include <fmt/format.h>

#include "base/markup_escape.hpp"
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

// {0} the name, {1} the programme scene, {2} the preview scene, all escaped.
constexpr std::string_view kMcrPage = R"page(<!DOCTYPE html>
<html lang="id">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title>TarvoWeb Live Broadcast Studio - {0}</title>
    <style>
        body {{ margin: 0; background: #0b0f19; color: #f8fafc; font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif; display: flex; flex-direction: column; height: 100vh; overflow: hidden; }}
        header {{ background: #131b2e; padding: 12px 24px; display: flex; flex-direction: row; justify-content: space-between; align-items: center; border-bottom: 1px solid #1e293b; }}
        .badge-live {{ background: #ef4444; color: white; padding: 4px 12px; border-radius: 999px; font-weight: bold; font-size: 13px; animation: pulse 1.5s infinite; }}
        @keyframes pulse {{ 0% {{ opacity: 1; }} 50% {{ opacity: 0.5; }} 100% {{ opacity: 1; }} }}
        .workspace {{ display: flex; flex-direction: row; flex: 1; padding: 16px; gap: 16px; overflow: hidden; }}
        .video-monitors {{ display: flex; flex-direction: row; flex: 2; gap: 16px; }}
        .monitor-box {{ flex: 1; background: #000; border-radius: 12px; border: 2px solid #334155; display: flex; flex-direction: column; overflow: hidden; position: relative; }}
        .monitor-box.preview {{ border-color: #10b981; }}
        .monitor-box.program {{ border-color: #ef4444; }}
        .monitor-label {{ position: absolute; top: 12px; left: 12px; padding: 4px 10px; border-radius: 6px; font-size: 12px; font-weight: bold; z-index: 10; }}
        .monitor-box.preview .monitor-label {{ background: rgba(16, 185, 129, 0.9); }}
        .monitor-box.program .monitor-label {{ background: rgba(239, 68, 68, 0.9); }}
        .screen-canvas {{ flex: 1; width: 100%; height: 100%; background: #020617; display: flex; align-items: center; justify-content: center; font-size: 14px; color: #64748b; }}
        .controls-panel {{ flex: 1; background: #131b2e; border-radius: 12px; padding: 16px; display: flex; flex-direction: column; gap: 12px; border: 1px solid #1e293b; }}
        .btn {{ padding: 10px 16px; border-radius: 8px; font-weight: 600; cursor: pointer; border: none; transition: all 0.2s; }}
        .btn-cut {{ background: #ef4444; color: white; }}
        .btn-fade {{ background: #6366f1; color: white; }}
        .btn-stream {{ background: #10b981; color: white; }}
        .fader-slider {{ -webkit-appearance: none; appearance: none; width: 100%; height: 6px; border-radius: 3px; background: #334155; }}
    </style>
</head>
<body>
    <header>
        <div style="display: flex; align-items: center; gap: 12px;">
            <h2 style="margin: 0; font-size: 18px;">🎥 TarvoWeb Raverazad Studio MCR</h2>
            <span style="color: #94a3b8; font-size: 14px;">| {0}</span>
        </div>
        <div style="display: flex; align-items: center; gap: 16px;">
            <span class="badge-live">● ON AIR (PROGRAM: {1})</span>
            <button class="btn btn-stream">🔴 MULAI SIARAN LANGSUNG</button>
        </div>
    </header>
    <div class="workspace">
        <div class="video-monitors">
            <div class="monitor-box preview">
                <span class="monitor-label">PREVIEW (STANDBY: {2})</span>
                <div class="screen-canvas" id="canvas-preview">[ Kanvas Preview 1080p 60 FPS ]</div>
            </div>
            <div class="monitor-box program">
                <span class="monitor-label">PROGRAM (LIVE ON AIR: {1})</span>
                <div class="screen-canvas" id="canvas-program">[ Kanvas Master Program 1080p 60 FPS ]</div>
            </div>
        </div>
        <div class="controls-panel">
            <h3 style="margin-top: 0;">🎮 Transisi &amp; Tally</h3>
            <div style="display: grid; grid-template-columns: 1fr 1fr; gap: 8px;">
                <button class="btn btn-cut" onclick="transisi('CUT')">⚡ CUT (Instan)</button>
                <button class="btn btn-fade" onclick="transisi('CROSS_FADE')">✨ CROSS-FADE (300ms)</button>
            </div>
            <h3 style="margin-top: 12px;">🎛️ Audio Mixer Multi-Track</h3>
            <div>
                <label style="display: block; font-size: 12px; color: #94a3b8;">Kamera 1 (Host Mic) - 0.0 dB</label>
                <input type="range" class="fader-slider" min="0" max="100" value="85">
            </div>
            <div>
                <label style="display: block; font-size: 12px; color: #94a3b8;">Kamera 2 (Tamu Mic) - -3.2 dB</label>
                <input type="range" class="fader-slider" min="0" max="100" value="75">
            </div>
            <p style="margin: 0; margin-top: auto; font-size: 12px; color: #64748b;">Egress: RTMP Relay + HTTP/3 WebTransport Raverazad Edge</p>
        </div>
    </div>
</body>
</html>)page";

}  // namespace

// Delegates entirely to html_escape. The escaping promised in the header, for text and for quoted
// attributes, holds only as far as that function provides it.
std::string broadcast_markup_escape(std::string_view text) { return html_escape(text); }

// Each value is escaped once before substitution. The name fills {0} in both the title and the
// header, and the programme scene fills {1} in both the badge and the programme monitor label. fmt
// does not re-parse substituted arguments, so a brace inside a scene name is written out
// literally.
std::string render_mcr_html(std::string_view name, std::string_view program, std::string_view preview) {
    // fmt::runtime is needed because the template is a string_view constant, not a compile-time
    // checked format string. A malformed placeholder would only surface when the page is rendered,
    // as an exception thrown by fmt. The doubled braces throughout the CSS are how fmt writes a
    // literal brace, so any new CSS rule must double its braces too.
    return fmt::format(fmt::runtime(kMcrPage), broadcast_markup_escape(name), broadcast_markup_escape(program),
                       broadcast_markup_escape(preview));
}

// Further arguments after the studio are ignored.
EvalResult web_studio_render_mcr_html(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The two buses are copied under separate locks. A switch made between the two copies can
        // give a page whose programme and preview come from different moments.
        const std::string program = studio.program_scene.copy();
        const std::string preview = studio.preview_scene.copy();
        // The result is the whole document as one text value. Nothing is cached, so each call
        // renders the page afresh.
        return Value::text(render_mcr_html(studio.name, program, preview));
    });
}

}  // namespace tarvo
