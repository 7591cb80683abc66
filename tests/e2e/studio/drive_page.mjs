// Drives the Studio page in a headless chromium over its debugging protocol
// and prints what it saw as one JSON object.
// usage: node --experimental-websocket drive_page.mjs DEVTOOLS_PORT PAGE_URL SCREENSHOT
import { writeFileSync } from "node:fs";

const [devtoolsPort, pageUrl, screenshot] = process.argv.slice(2);
const targets = await (await fetch(`http://127.0.0.1:${devtoolsPort}/json/list`)).json();
const socket = new WebSocket(targets.find((t) => t.type === "page").webSocketDebuggerUrl);
await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });

let nextId = 0;
const waiting = new Map();
const exceptions = [];
const dialogs = [];
const promptAnswers = [];
socket.onmessage = (message) => {
  const msg = JSON.parse(message.data);
  if (msg.id !== undefined) waiting.get(msg.id)(msg);
  else if (msg.method === "Page.javascriptDialogOpening") {
    dialogs.push(msg.params.message);
    send("Page.handleJavaScriptDialog", { accept: true, promptText: promptAnswers.shift() || "" });
  }
  else if (msg.method === "Runtime.exceptionThrown") {
    const d = msg.params.exceptionDetails;
    exceptions.push((d.exception && d.exception.description) || d.text);
  }
};
function send(method, params = {}) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    waiting.set(id, (msg) => (msg.error ? reject(new Error(`${method}: ${msg.error.message}`)) : resolve(msg.result)));
    socket.send(JSON.stringify({ id, method, params }));
  });
}
async function evaluate(expression) {
  const reply = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
  if (reply.exceptionDetails) throw new Error(`${expression}: ${reply.exceptionDetails.text}`);
  return reply.result.value;
}
// Each round yields to the page's event loop once, so its timers and replies run in between.
async function waitFor(expression, what) {
  for (let round = 0; round < 1500; round++) {
    if (await evaluate(expression)) return;
    await evaluate("new Promise((r) => setTimeout(r, 20))");
  }
  throw new Error(`gave up waiting for ${what}`);
}
const text = (selector) => evaluate(`document.querySelector(${JSON.stringify(selector)}).textContent`);
// Modifiers: 1 Alt, 2 Ctrl, 8 Shift.
async function key(name, code, modifiers = 0, physical = name) {
  const event = { key: name, code: physical, windowsVirtualKeyCode: code, modifiers };
  await send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...event });
  await send("Input.dispatchKeyEvent", { type: "keyUp", ...event });
}
const activeName = () => evaluate("tarvoStudio.active().name");
async function typeIntoEditor(source) {
  await evaluate("(() => { const cm = tarvoStudio.active().editor; cm.setValue(''); cm.focus(); })()");
  await send("Input.insertText", { text: source });
}

const seen = {};
await send("Runtime.enable");
await send("Page.enable");
await send("Page.navigate", { url: pageUrl });
await waitFor("typeof tarvoStudio === 'object' && document.readyState === 'complete'", "the page");
await waitFor("document.querySelector('#katalog details') !== null", "the module catalogue");
await waitFor("document.querySelector('#pohon .item') !== null", "the workspace tree");
await waitFor("!document.getElementById('selamat').hidden", "the welcome overlay");
writeFileSync(screenshot, Buffer.from((await send("Page.captureScreenshot", { format: "png" })).data, "base64"));
// The start screen, read in one go.
Object.assign(seen, await evaluate(`(() => {
  const editor = document.querySelector('.editor-wadah:not([hidden]) .CodeMirror');
  const text = (selector) => document.querySelector(selector).textContent;
  const rows = tarvoStudio.keyboardRows;
  return {
    address: location.href,
    editorVisible: !!editor && editor.offsetWidth > 0 && editor.offsetHeight > 0,
    tabs: text('#tabs'), tree: text('#pohon'), rate: text('#rate'), prompt: text('.prompt'),
    catalogue: [...document.querySelectorAll('#katalog summary')].map((s) => s.textContent),
    firstOpen: [...document.querySelectorAll('#katalog details')].map((d) => d.open),
    commands: tarvoStudio.commands, scripts: tarvoStudio.scripts, jawa: rows('jawa'),
    rowsEndInSpace: tarvoStudio.scripts.every((s) => {
      const r = rows(s);
      return r.length === 4 && r[3][r[3].length - 1] === ' ' && r[3].length > r[0].length;
    }),
  };
})()`));
seen.highlight = await evaluate("(() => { const cm = tarvoStudio.active().editor; cm.setValue('misal x = panjang(\"a\") // c'); return cm.getLineTokens(0).filter((t) => t.type).map((t) => t.type + ':' + t.string); })()");

await evaluate("document.getElementById('selamat-tutup').click()");
await typeIntoEditor('cetak("uji-" + "stream-" + "77")');
await key("F5", 116);
await waitFor("document.getElementById('bawah-output').textContent.includes('uji-stream-77')", "the run's output");
seen.output = await text("#bawah-output");

await typeIntoEditor('cetak("tidak selesai');
await waitFor("document.getElementById('bawah-masalah').textContent.includes('Sintaks Lexer')", "the diagnostics");
seen.problems = await text("#bawah-masalah");
seen.problemCount = await text("#jumlah-masalah");

// A stream event that is not JSON is one output line; an event holding only "data:" is nothing.
seen.streamLines = await evaluate(`(() => {
  const out = document.getElementById('bawah-output');
  const before = out.childElementCount;
  tarvoStudio.streamEvent('data: bukan json <b>x</b>', 0);
  tarvoStudio.streamEvent('data:', 0);
  return [...out.children].slice(before).map((c) => c.textContent);
})()`);

// The REPL: Enter evaluates, ArrowUp brings the input back.
await evaluate("document.querySelector('[data-bawah=repl]').click(); document.getElementById('repl-input').focus()");
await send("Input.insertText", { text: "40 + 2" });
await key("Enter", 13);
await waitFor("document.getElementById('repl-log').textContent.includes('ok 42')", "the REPL's answer");
await key("ArrowUp", 38);
seen.replHistory = await evaluate("document.getElementById('repl-input').value");

// Saving a tab without a path asks for a name; closing a dirty tab asks to save it first.
await evaluate("document.getElementById('btn-palet').click()");
await send("Input.insertText", { text: "file.new" });
await key("Enter", 13);
await typeIntoEditor("cetak(5)");
promptAnswers.push("catatan/baru.trv");
await key("s", 83, 2, "KeyS");
await waitFor("tarvoStudio.active().name === 'baru.trv' && !tarvoStudio.active().dirty", "the saved tab");
seen.savedPath = await evaluate("tarvoStudio.active().path");
await key("Tab", 9, 2 | 8, "Tab");
seen.afterPreviousTab = await activeName();
await key("Tab", 9, 2, "Tab");
seen.afterNextTab = await activeName();
await send("Input.insertText", { text: "\ncetak(6)" });
await evaluate("document.querySelector('.tab.aktif .tutup').click()");
await waitFor("[...document.querySelectorAll('.tab')].length === 1", "the closed tab");
seen.dialogs = dialogs.slice();

// Breakpoints and the step debugger.
await typeIntoEditor("misal a = 1\nmisal b = 2\ncetak(a + b)");
await evaluate("tarvoStudio.active().editor.setCursor({ line: 1, ch: 0 })");
await key("F9", 120);
seen.breakpointGlyphs = await evaluate("document.querySelectorAll('.editor-wadah:not([hidden]) .bp').length");
await key("F5", 116, 1);
await waitFor("document.getElementById('bawah-debugcon').textContent.includes('langkah')", "the debugger's step");
await key("F5", 116, 8);
seen.debugConsole = await evaluate("[...document.getElementById('bawah-debugcon').children].map((c) => c.textContent)");

// The palette filters on its ids; Escape closes it.
await key("P", 80, 2 | 8, "KeyP");
seen.paletteOpen = await evaluate("!document.getElementById('palet').hidden");
await send("Input.insertText", { text: "zen" });
seen.paletteZen = await evaluate("[...document.querySelectorAll('.palet-item')].map((r) => r.dataset.id)");
await key("Escape", 27);
seen.paletteClosed = await evaluate("document.getElementById('palet').hidden");

// AI completion: Ctrl+Space lists at most six suggestions with their scores, Tab takes the first.
await typeIntoEditor("mis");
await key(" ", 32, 2, "Space");
await waitFor("!document.getElementById('ai-saran').hidden", "the suggestions");
seen.suggestions = await evaluate("[...document.querySelectorAll('#ai-saran .item')].map((r) => r.textContent)");
await key("Tab", 9);
seen.accepted = await evaluate("tarvoStudio.active().editor.getLine(0)");
seen.suggestionsClosed = await evaluate("document.getElementById('ai-saran').hidden");

// The script keyboard: a key appends its glyph, Backspace takes one whole character back.
seen.keyboard = await evaluate(`(() => {
  document.getElementById('btn-aksara').click();
  const keys = [...document.querySelectorAll('#kb-tombol button')];
  keys[0].click(); keys[1].click(); keys[keys.length - 1].click();
  const typed = document.getElementById('kb-preview').value;
  document.getElementById('kb-backspace').click();
  return [typed, document.getElementById('kb-preview').value, keys[keys.length - 1].textContent];
})()`);

await evaluate("localStorage.setItem('tarvo_studio_settings', '{bukan json')");
await send("Page.reload");
await waitFor("typeof tarvoStudio === 'object' && document.readyState === 'complete'", "the reloaded page");
await waitFor("document.querySelector('#katalog details') !== null", "the module catalogue after reload");
seen.settingsAfterBadJson = await evaluate("JSON.stringify(tarvoStudio.settings()) === JSON.stringify(tarvoStudio.defaults)");
seen.themeAfterBadJson = await evaluate("document.querySelector('.CodeMirror').classList.contains('cm-s-tarvo-dark')");
seen.exceptions = exceptions;
console.log(JSON.stringify(seen));
socket.close();
