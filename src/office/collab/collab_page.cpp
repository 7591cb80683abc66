// The collaboration room page.
#include "office/collab/collab_page.hpp"

#include "base/markup_escape.hpp"
#include "office/drive/page_style.hpp"
#include "office/printable_html.hpp"

namespace tarvo::office {

namespace {

// The rtl-mode rule turns the editor right-to-left and also switches to the Arabic fonts; the
// script adds and removes that class.
constexpr StyleRule kCollabRules[] = {
    {"body", "font-family: 'Segoe UI', Tahoma, sans-serif; background: #0f172a; color: #f8fafc; margin: 0; padding: 24px;"},
    {".header",
     "display: flex; justify-content: space-between; align-items: center; border-bottom: 1px solid #334155; "
     "padding-bottom: 12px; margin-bottom: 16px;"},
    {".toolbar",
     "display: flex; align-items: center; gap: 8px; margin-bottom: 12px; background: #1e293b; padding: 8px 12px; "
     "border-radius: 6px; border: 1px solid #334155;"},
    {".toolbar button, .toolbar select",
     "background: #334155; color: #f8fafc; border: 1px solid #475569; padding: 6px 12px; border-radius: 4px; "
     "font-size: 9pt; cursor: pointer;"},
    {".toolbar button:hover", "background: #475569;"},
    {".toolbar button.active", "background: #0284c7; border-color: #38bdf8;"},
    {".user-pill", "background: #1e293b; padding: 4px 10px; border-radius: 4px; font-size: 8.5pt; margin-right: 6px;"},
    {"textarea",
     "width: 100%; height: 500px; background: #1e293b; color: #f8fafc; border: 1px solid #334155; border-radius: 8px; "
     "padding: 16px; font-family: 'Consolas', monospace; font-size: 11pt; box-sizing: border-box; line-height: 1.6;"},
    {"textarea.rtl-mode",
     "direction: rtl; text-align: right; font-family: 'Amiri', 'Scheherazade New', Tahoma, serif; font-size: 14pt; "
     "line-height: 1.9;"},
};

// The button ids and onclick names must match kCollabScript, because setDirection looks up
// btn-ltr, btn-rtl and btn-auto by id. LTR is marked active in the markup, so automatic detection
// is off when the page opens.
constexpr std::string_view kCollabToolbar =
    "<div class='toolbar'>"
    "<span style='font-size: 9pt; color: #94a3b8;'>Pengaturan Arah Teks:</span>"
    "<button id='btn-ltr' class='active' onclick=\"setDirection('ltr')\">LTR (Kiri-ke-Kanan)</button>"
    "<button id='btn-rtl' onclick=\"setDirection('rtl')\">RTL (Kanan-ke-Kiri / Arab \U0001F1F8\U0001F1E6)</button>"
    "<button id='btn-auto' onclick=\"setDirection('auto')\">Otomatis (Auto-Detect)</button>"
    "<span style='font-size: 9pt; color: #94a3b8; margin-left: 12px;'>Font Arab:</span>"
    "<select id='font-select' onchange='changeFont(this.value)'>"
    "<option value=\"'Amiri', serif\">Amiri (Naskh)</option>"
    "<option value=\"'Scheherazade New', serif\">Scheherazade New</option>"
    "<option value=\"Tahoma, sans-serif\">Tahoma</option>"
    "<option value=\"'Consolas', monospace\">Monospace (Default)</option>"
    "</select>"
    "<button title='Sisipkan Karakter Unicode Right-to-Left Mark' onclick='insertRtlMark()'>+ RLM (U+200F)</button>"
    "</div>";

// setDirection clears the active mark from every toolbar button before marking one. In Auto mode,
// checkAutoDirection adds rtl-mode whenever the text contains a character from the listed
// Arabic-script ranges; it runs on every input but returns at once unless Auto is active.
// insertRtlMark replaces the selection with U+200F and puts the caret just after it.
constexpr std::string_view kCollabScript = R"(<script>
function setDirection(dir) {
    const editor = document.getElementById('editor');
    document.querySelectorAll('.toolbar button').forEach(b => b.classList.remove('active'));
    if (dir === 'rtl') {
        editor.classList.add('rtl-mode');
        editor.dir = 'rtl';
        document.getElementById('btn-rtl').classList.add('active');
    } else if (dir === 'ltr') {
        editor.classList.remove('rtl-mode');
        editor.dir = 'ltr';
        document.getElementById('btn-ltr').classList.add('active');
    } else {
        editor.dir = 'auto';
        document.getElementById('btn-auto').classList.add('active');
        checkAutoDirection();
    }
}
function changeFont(f) {
    document.getElementById('editor').style.fontFamily = f;
}
function insertRtlMark() {
    const editor = document.getElementById('editor');
    const start = editor.selectionStart;
    const end = editor.selectionEnd;
    editor.value = editor.value.substring(0, start) + '\u200F' + editor.value.substring(end);
    editor.selectionStart = editor.selectionEnd = start + 1;
    editor.focus();
}
function checkAutoDirection() {
    if (!document.getElementById('btn-auto').classList.contains('active')) return;
    const editor = document.getElementById('editor');
    if (/[\u0600-\u06FF\u0750-\u077F\u08A0-\u08FF\uFB50-\uFDFF\uFE70-\uFEFF]/.test(editor.value)) {
        editor.classList.add('rtl-mode');
    } else {
        editor.classList.remove('rtl-mode');
    }
}
</script>)";

}  // namespace

std::vector<std::string> collab_render_user_pills(const TextMap<CollabUser>& users) {
    std::vector<std::string> pills;
    pills.reserve(users.size());
    // Each pill's left border takes the user's colour. Colour and name are both escaped because
    // both land inside markup.
    for (const auto& [key, user] : users) {
        pills.push_back("<span class='user-pill' style='border-left: 3px solid " + html_escape(user.color_hex) + ";'>" +
                        html_escape(user.name) + "</span>");
    }
    return pills;
}

std::string collab_render_html_page(const CollabSession& session) {
    std::string pills;
    for (const std::string& pill : collab_render_user_pills(session.users)) {
        // Pills are joined by single spaces, with none before the first.
        if (!pills.empty()) pills += ' ';
        pills += pill;
    }
    std::string text;
    // Only characters without a tombstone reach the editor, and crdt_visible_text appends, so text
    // starts empty.
    crdt_visible_text(session.crdt_engine.characters, text);

    std::string out = "<!DOCTYPE html><html><head><meta charset='utf-8'>";
    out += "<title>Kolaborasi: " + html_escape(session.document_name) + "</title>";
    out += web_font_links();
    append_style_sheet(out, kCollabRules);
    out += "</head><body>";
    out += "<div class='header'><div><h2>\U0001F4DD Ruang Kolaborasi: " + html_escape(session.room_id) +
           "</h2><div>Peserta: " + pills + "</div></div>";
    // A fixed label, shown whatever the session's state.
    out += "<div style='color:#34d399; font-weight: bold;'>\u25CF CRDT LWW Aktif</div></div>";
    out += kCollabToolbar;
    // The editor starts with dir='auto' and no rtl-mode class, so the browser picks the direction
    // from the text while the Arabic fonts stay off until RTL or Auto is pressed.
    out += "<textarea id='editor' dir='auto' oninput='checkAutoDirection()'>" + html_escape(text) + "</textarea>";
    out += kCollabScript;
    out += "</body></html>";
    return out;
}

}  // namespace tarvo::office
