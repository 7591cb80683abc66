// Tarvo Studio: the browser side of the IDE.  It talks only to the Studio API
// of the server that served it, with the session token; every text that comes
// from the server goes into the page as text, never as markup.
(function () {
  "use strict";

  // ---- API --------------------------------------------------------------
  var TOKEN_KEY = "tarvo_studio_token";
  var token = (function () {
    var params = new URLSearchParams(location.search);
    var fromUrl = params.get("token");
    if (fromUrl) {
      sessionStorage.setItem(TOKEN_KEY, fromUrl);
      params.delete("token");
      var rest = params.toString();
      history.replaceState(null, "", location.pathname + (rest ? "?" + rest : "") + location.hash);
    }
    return sessionStorage.getItem(TOKEN_KEY) || "";
  })();

  function notice(text) {
    var box = $("pemberitahuan");
    box.textContent = text;
    box.hidden = false;
  }

  function request(method, path, body) {
    var init = { method: method, headers: { "X-Tarvo-Token": token } };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = typeof body === "string" ? body : JSON.stringify(body);
    }
    return fetch(path, init).then(function (res) {
      if (res.status === 403) {
        notice("🔒 Akses ditolak: buka alamat lengkap (dengan ?token=) yang dicetak di terminal saat `tarvo studio` dimulai.");
        throw new Error("403");
      }
      return res;
    });
  }

  function api(method, path, body) {
    return request(method, path, body).then(function (res) { return res.json(); });
  }

  // ---- small DOM helpers ---------------------------------------------------
  function $(id) { return document.getElementById(id); }
  function el(tag, cls, text) {
    var node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }
  function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); return node; }
  function line(panel, text, cls) {
    var row = el("div", cls, text);
    $("bawah-" + panel).appendChild(row);
    row.scrollIntoView({ block: "nearest" });
    return row;
  }
  function galatText(reply) { return (reply && (reply.galat || reply.error)) || "tidak diketahui"; }

  // ---- settings ------------------------------------------------------------
  var SETTINGS_KEY = "tarvo_studio_settings";
  var DEFAULTS = {
    theme: "tarvo-dark", fontSize: 14, tabSize: 4, indent: 4, autosave: false, formatonsave: false,
    minimap: true, wordwrap: false, ai: true, ratewarn: true, textDirection: "ltr",
    arabicFont: "'Amiri', 'Scheherazade New', monospace", locale: "id-ID"
  };
  var THEMES = ["tarvo-dark", "tarvo-latte", "vs-dark", "vs"];
  function loadSettings() {
    var stored = {};
    try {
      var parsed = JSON.parse(localStorage.getItem(SETTINGS_KEY) || "{}");
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) stored = parsed;
    } catch (e) {
      stored = {};
    }
    return Object.assign({}, DEFAULTS, stored);
  }
  var settings = loadSettings();
  function saveSettings() { localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings)); }

  // ---- the Tarvo language ------------------------------------------------
  var KEYWORDS = ["misal", "tetap", "fungsi", "struktur", "enum", "sifat", "terapkan", "impor", "muat", "sebagai",
    "jika", "kalau", "lainnya", "selama", "untuk", "dalam", "ulang", "kembalikan", "berhenti", "lanjut", "coba",
    "tangkap", "akhirnya", "lempar", "cocokkan", "dan", "atau", "bukan", "ini", "diri", "benar", "salah", "nihil",
    "crate", "pub"];
  var BUILTINS = ["cetak", "tulis", "baca", "tipe", "ke_angka", "ke_teks", "ke_boolean", "ke_json", "dari_json",
    "tulis_berkas", "baca_berkas", "Ok", "Err", "Ada", "Kosong", "buka", "buka_atau", "apakah_ok", "apakah_err",
    "pastikan", "petakan", "saring", "lipat", "untuk_setiap", "temukan", "gabungkan", "ambil", "lewati",
    "apakah_ada", "semua", "buat_utas", "panjang", "tambah", "hapus", "sisip", "urutkan", "balik", "apakah_rtl",
    "teks_ke_rtl", "arah_teks", "format_arab", "balik_teks_visual", "hapus_harakat", "potong", "render_html",
    "Aplikasi", "Halaman"];

  function wordRule(words, token) { return { regex: new RegExp("(?:" + words.join("|") + ")\\b"), token: token }; }
  CodeMirror.defineSimpleMode("tarvo", {
    start: [
      { regex: /\/\/.*/, token: "comment" },
      { regex: /\/\*/, token: "comment", next: "comment" },
      { regex: /"(?:[^\\"]|\\.)*"?/, token: "string" },
      { regex: /\d+(?:\.\d+)?/, token: "number" },
      wordRule(KEYWORDS, "keyword"),
      wordRule(BUILTINS, "type"),
      { regex: /[A-Za-z_][A-Za-z0-9_]*/, token: "variable" },
      { regex: /=>|::|==|!=|<=|>=|[?+\-*\/<>=]/, token: "operator" },
      { regex: /[\[\](){}]/, token: "bracket" }
    ],
    comment: [
      { regex: /.*?\*\//, token: "comment", next: "start" },
      { regex: /.*/, token: "comment" }
    ],
    meta: { lineComment: "//", blockCommentStart: "/*", blockCommentEnd: "*/" }
  });

  var STARTER = [
    "// Selamat datang di Tarvo Studio — IDE mandiri bahasa Tarvo.",
    "// Tekan F5 untuk menjalankan, F9 untuk breakpoint, Ctrl+Shift+P untuk semua perintah.",
    "",
    "cetak(\"Halo, Dunia! Selamat datang di Tarvo.\")",
    "misal versi = 2.0",
    "cetak(\"Versi Tarvo Studio: \" + ke_teks(versi))",
    "",
    "// Teks Arab dan arah tulisannya",
    "misal salam = \"السلام عليكم\"",
    "cetak(salam + \" (rtl: \" + ke_teks(apakah_rtl(salam)) + \", arah: \" + arah_teks(salam) + \")\")",
    "",
    "// Perulangan dari 1 sampai 5",
    "untuk i dalam 1..6 {",
    "    cetak(\"Langkah \" + ke_teks(i))",
    "}",
    ""
  ].join("\n");

  // ---- tabs and editors ----------------------------------------------------
  var tabs = [];
  var active = null;
  var nextTabId = 1;
  var checkTimer = null, autosaveTimer = null;
  var lastDiagnostics = [];

  function editorOptions(content) {
    return {
      value: content, mode: "tarvo", theme: settings.theme, lineNumbers: true,
      gutters: ["tarvo-bp", "CodeMirror-linenumbers"], indentUnit: Number(settings.indent) || 4,
      tabSize: Number(settings.tabSize) || 4, lineWrapping: !!settings.wordwrap, direction: "ltr"
    };
  }

  function newTab(name, content, path) {
    var wadah = el("div", "editor-wadah");
    wadah.hidden = true;
    $("editors").appendChild(wadah);
    var tab = { id: nextTabId++, name: name, dirty: false, path: path || null, breakpoints: new Set(), wadah: wadah };
    tab.editor = CodeMirror(wadah, editorOptions(content || ""));
    tab.editor.on("change", function () { onEdit(tab); });
    tab.editor.on("gutterClick", function (cm, n) { toggleBreakpoint(tab, n + 1); });
    tabs.push(tab);
    activate(tab);
    $("selamat").hidden = true;
    return tab;
  }

  function content(tab) { return tab.editor.getValue(); }

  function activate(tab) {
    active = tab;
    tabs.forEach(function (t) { t.wadah.hidden = t !== tab; });
    renderTabs();
    applyDirection();
    tab.editor.refresh();
    tab.editor.focus();
    scheduleCheck(0);
  }

  function renderTabs() {
    var bar = clear($("tabs"));
    tabs.forEach(function (tab) {
      var node = el("div", "tab" + (tab === active ? " aktif" : ""));
      node.draggable = true;
      node.title = tab.path || tab.name;
      node.appendChild(el("span", "nama", tab.name));
      if (tab.dirty) node.appendChild(el("span", "kotor", " ●"));
      var x = el("span", "tutup", "×");
      x.addEventListener("click", function (e) { e.stopPropagation(); closeTab(tab); });
      node.appendChild(x);
      node.addEventListener("click", function () { activate(tab); });
      node.addEventListener("dragstart", function (e) { e.dataTransfer.setData("text/plain", String(tab.id)); });
      node.addEventListener("dragover", function (e) { e.preventDefault(); });
      node.addEventListener("drop", function (e) {
        e.preventDefault();
        var moved = tabs.find(function (t) { return String(t.id) === e.dataTransfer.getData("text/plain"); });
        if (!moved || moved === tab) return;
        tabs.splice(tabs.indexOf(moved), 1);
        tabs.splice(tabs.indexOf(tab), 0, moved);
        renderTabs();
      });
      bar.appendChild(node);
    });
  }

  function closeTab(tab) {
    tab = tab || active;
    if (!tab) return Promise.resolve();
    var first = tab.dirty && confirm("Simpan file \"" + tab.name + "\" sebelum menutup?") ? saveTab(tab) : Promise.resolve();
    return first.then(function () {
      var at = tabs.indexOf(tab);
      tabs.splice(at, 1);
      tab.wadah.remove();
      if (tabs.length) activate(tabs[Math.min(at, tabs.length - 1)]);
      else { active = null; renderTabs(); showProblems([]); $("selamat").hidden = false; }
    });
  }

  function cycleTab(step) {
    if (tabs.length < 2) return;
    activate(tabs[(tabs.indexOf(active) + step + tabs.length) % tabs.length]);
  }

  function onEdit(tab) {
    if (!tab.dirty) { tab.dirty = true; renderTabs(); }
    if (tab === active) applyDirection();
    scheduleCheck(450);
    if (settings.autosave) {
      clearTimeout(autosaveTimer);
      autosaveTimer = setTimeout(function () { if (tab.path) saveTab(tab, true); }, 5000);
    }
  }

  // ---- diagnostics -----------------------------------------------------------
  function scheduleCheck(delay) {
    clearTimeout(checkTimer);
    checkTimer = setTimeout(runCheck, delay);
  }

  function diagnosticOf(d) {
    var start = d.range && d.range.start;
    return {
      baris: start ? Number(start.line) : Number(d.baris || d.line || 1),
      kolom: start ? Number(start.character) : Number(d.kolom || 1),
      pesan: String(d.pesan || d.message || "")
    };
  }

  function runCheck() {
    var tab = active;
    if (!tab) return;
    api("POST", "/api/check", { source: content(tab) }).then(function (reply) {
      if (tab !== active) return;
      showProblems(Array.isArray(reply) ? reply.map(diagnosticOf) : []);
      drawBreakpoints(tab);
      refreshRate();
    }).catch(function () {});
  }

  function showProblems(list) {
    if (active) {
      var cm = active.editor;
      lastDiagnostics.forEach(function (d) { cm.removeLineClass(d.baris - 1, "background", "baris-galat"); });
      list.forEach(function (d) { cm.addLineClass(d.baris - 1, "background", "baris-galat"); });
    }
    lastDiagnostics = list;
    $("jumlah-masalah").textContent = String(list.length);
    var panel = clear($("bawah-masalah"));
    if (!list.length) panel.appendChild(el("div", "redup", "Tidak ada masalah."));
    list.forEach(function (d) {
      var row = el("div", "item galat", "⛔ " + d.pesan + "  [baris " + d.baris + ", kolom " + d.kolom + "]");
      row.addEventListener("click", function () {
        if (!active) return;
        active.editor.setCursor({ line: d.baris - 1, ch: Math.max(0, d.kolom - 1) });
        active.editor.focus();
      });
      panel.appendChild(row);
    });
  }

  // ---- rate indicator --------------------------------------------------------
  function refreshRate() {
    return api("GET", "/api/rate/status").then(function (reply) {
      var sisa = reply && typeof reply.sisa === "number" ? reply.sisa : 120;
      $("rate-sisa").textContent = String(sisa);
      var low = settings.ratewarn && sisa < 20;
      $("rate").classList.toggle("peringatan", low);
      $("rate").title = low ? "⚠️ Rate limit: tersisa " + sisa + "/120" : "Sisa permintaan API per menit";
      if (low) line("output", "⚠️ Rate limit: tersisa " + sisa + "/120", "galat");
    }).catch(function () {});
  }

  // ---- breakpoints -----------------------------------------------------------
  function toggleBreakpoint(tab, n) {
    tab = tab || active;
    if (!tab) return;
    n = n || tab.editor.getCursor().line + 1;
    if (tab.breakpoints.has(n)) tab.breakpoints.delete(n); else tab.breakpoints.add(n);
    drawBreakpoints(tab);
    scheduleCheck(0);
  }

  function drawBreakpoints(tab) {
    tab.editor.clearGutter("tarvo-bp");
    tab.breakpoints.forEach(function (n) { tab.editor.setGutterMarker(n - 1, "tarvo-bp", el("span", "bp", "●")); });
  }

  // ---- run ---------------------------------------------------------------------
  function showBottom(name) {
    document.querySelectorAll("#bawah-tabs button").forEach(function (b) {
      b.classList.toggle("aktif", b.dataset.bawah === name);
    });
    document.querySelectorAll(".panel-bawah").forEach(function (p) { p.hidden = p.id !== "bawah-" + name; });
    $("bawah").hidden = false;
  }

  function streamEvent(text, started) {
    var body = text.replace(/^data:/, "").trim();
    if (!body) return;
    var frame;
    try { frame = JSON.parse(body); } catch (e) { line("output", body); return; }
    if (!frame || typeof frame !== "object") { line("output", body); return; }
    if (frame.t === "baris") line("output", frame.isi);
    else if (frame.t === "hasil") runDone(true, frame.hasil, started);
    else if (frame.t === "galat") runDone(false, frame.galat, started);
    else line("output", body);
  }

  function runDone(ok, value, started) {
    var ms = Math.round(performance.now() - started);
    if (ok) line("output", "✅ Selesai dalam " + ms + " ms → " + (value === undefined || value === null ? "nihil" : value), "ok");
    else line("output", "❌ Galat: " + value, "galat");
  }

  function run() {
    if (!active) return;
    showBottom("output");
    clear($("bawah-output"));
    line("output", "▶ Menjalankan " + active.name + " …", "redup");
    var started = performance.now();
    return request("POST", "/api/run/stream", { source: content(active) }).then(function (res) {
      if (!res.body || !res.body.getReader) {
        return res.json().then(function (reply) {
          (reply.output || []).forEach(function (o) { line("output", o); });
          runDone(!!reply.sukses, reply.sukses ? reply.hasil : reply.galat, started);
        });
      }
      var reader = res.body.getReader(), decoder = new TextDecoder(), pending = "";
      function pump() {
        return reader.read().then(function (chunk) {
          if (chunk.done) { if (pending.trim()) streamEvent(pending, started); return; }
          pending += decoder.decode(chunk.value, { stream: true });
          var cut;
          while ((cut = pending.indexOf("\n\n")) >= 0) {
            streamEvent(pending.slice(0, cut), started);
            pending = pending.slice(cut + 2);
          }
          return pump();
        });
      }
      return pump();
    }).catch(function (e) { if (e.message !== "403") line("output", "❌ Galat: " + e.message, "galat"); });
  }

  // ---- files -------------------------------------------------------------------
  function saveTab(tab, quiet) {
    tab = tab || active;
    if (!tab) return Promise.resolve();
    if (!tab.path) return saveAs(tab);
    var text = content(tab);
    var formatted = settings.formatonsave
      ? api("POST", "/api/format", { source: text }).then(function (r) { return typeof r.source === "string" ? r.source : text; })
      : Promise.resolve(text);
    return formatted.then(function (source) {
      if (source !== text) tab.editor.setValue(source);
      return api("POST", "/api/file/simpan", { nama: tab.path, konten: source });
    }).then(function (reply) {
      if (reply.sukses) {
        tab.dirty = false;
        renderTabs();
        if (!quiet) line("output", "💾 Tersimpan: " + tab.path, "ok");
      } else line("output", "❌ Gagal menyimpan: " + galatText(reply), "galat");
    });
  }

  function saveAs(tab) {
    tab = tab || active;
    if (!tab) return Promise.resolve();
    var name = prompt("Simpan sebagai (path di workspace):", tab.path || tab.name);
    if (!name) return Promise.resolve();
    tab.path = name;
    tab.name = name.split("/").pop();
    renderTabs();
    return saveTab(tab).then(loadTree);
  }

  function openFile(path, atLine) {
    var open = tabs.find(function (t) { return t.path === path; });
    var ready = open ? Promise.resolve(open) : api("POST", "/api/file/baca", { nama: path }).then(function (reply) {
      if (!reply.sukses) { line("output", "❌ Gagal membuka " + path + ": " + galatText(reply), "galat"); return null; }
      var tab = newTab(reply.nama || path.split("/").pop(), reply.konten || "", reply.path || path);
      tab.dirty = false;
      renderTabs();
      return tab;
    });
    return ready.then(function (tab) {
      if (!tab) return;
      activate(tab);
      if (atLine) tab.editor.setCursor({ line: atLine - 1, ch: 0 });
    });
  }

  var examples = [];
  function loadTree() {
    return api("GET", "/api/file/list").then(function (reply) {
      var tree = clear($("pohon"));
      var groups = {};
      (reply.berkas || []).forEach(function (f) {
        if (f.tipe === "folder") return;
        var cut = String(f.path).lastIndexOf("/");
        var group = cut < 0 ? "root" : f.path.slice(0, cut);
        (groups[group] = groups[group] || []).push(f);
      });
      Object.keys(groups).sort().forEach(function (group) {
        tree.appendChild(el("div", "grup", "📁 " + group));
        groups[group].forEach(function (f) {
          var item = el("div", "item", "📄 " + f.nama);
          item.title = f.path;
          item.addEventListener("click", function () { openFile(f.path); });
          tree.appendChild(item);
        });
      });
      var contoh = reply.contoh || [];
      if (contoh.length) {
        tree.appendChild(el("div", "grup", "📁 contoh"));
        contoh.forEach(function (f) {
          var item = el("div", "item", "📘 " + f.nama);
          item.addEventListener("click", function () { openFile(f.path); });
          tree.appendChild(item);
        });
      }
      tree.appendChild(el("div", "grup", "📚 Contoh program"));
      examples.forEach(function (x) {
        var item = el("div", "item", "✨ " + x.name);
        item.addEventListener("click", function () { newTab(x.name, x.content); });
        tree.appendChild(item);
      });
    }).catch(function () {});
  }

  function loadExamples() {
    return api("GET", "/api/contoh").then(function (reply) {
      examples = Array.isArray(reply) ? reply.filter(function (x) { return x && typeof x.name === "string"; }) : [];
    }).catch(function () {});
  }

  function loadModules() {
    return api("GET", "/api/modul").then(function (reply) {
      var box = clear($("katalog"));
      (reply.kategori || []).forEach(function (cat, i) {
        var det = el("details");
        det.open = i === 0;
        det.appendChild(el("summary", null, cat.kategori + " (" + cat.jumlah + ")"));
        (cat.modul || []).forEach(function (m) {
          var item = el("div", "item", "📦 " + m.nama);
          if (m.ada === false) item.appendChild(el("span", "stub", "STUB"));
          item.addEventListener("click", function () {
            newTab(String(m.nama).indexOf(".") < 0 ? m.nama + ".trv" : m.nama, m.konten || "", m.ada ? m.path : null);
          });
          det.appendChild(item);
        });
        box.appendChild(det);
      });
    }).catch(function () {});
  }

  function openWorkspace() {
    var dir = prompt("Folder workspace:", ".");
    if (!dir) return;
    api("POST", "/api/workspace/set", { dir: dir }).then(function (reply) {
      if (reply.sukses) { line("output", "📂 Workspace: " + reply.workspace, "ok"); loadTree(); loadGit(); }
      else line("output", "❌ " + galatText(reply), "galat");
    });
  }

  function newProject() {
    var nama = prompt("Nama proyek baru:", "proyek_saya_industri");
    if (!nama) return;
    api("POST", "/api/proyek/init", { nama: nama }).then(function (reply) {
      if (reply.sukses) {
        line("output", "🆕 Proyek dibuat di " + reply.path, "ok");
        (reply.struktur || []).forEach(function (s) { line("output", "   " + s); });
        loadTree();
      } else line("output", "❌ " + galatText(reply), "galat");
      showBottom("output");
    });
  }

  // ---- git ---------------------------------------------------------------------
  function loadGit() {
    return api("POST", "/api/git/status", { dir: "." }).then(function (reply) {
      $("git-branch").textContent = "⎇ " + (reply.branch || "master");
      var k = reply.komit_terakhir;
      $("git-komit").textContent = k ? "⦿ " + (k.hash || "") + " " + (k.pesan || "") + " (" + (k.waktu || "") + ")" : "";
      var box = clear($("git-berkas"));
      [["modified", "M"], ["untracked", "?"], ["staged", "S"]].forEach(function (kind) {
        (reply[kind[0]] || []).forEach(function (path) {
          var item = el("div", "item", kind[1] + "  " + path);
          item.addEventListener("click", function () { openFile(String(path)); });
          box.appendChild(item);
        });
      });
    }).catch(function () {});
  }

  function commit() {
    var pesan = $("git-pesan").value.trim() || prompt("Pesan commit:", "");
    if (!pesan) return;
    api("POST", "/api/git/commit", { pesan: pesan, dir: "." }).then(function (reply) {
      if (reply.sukses) {
        line("gitlog", "✔ [" + reply.branch + " " + reply.hash + "] " + reply.pesan + " — " + reply.jumlah_berkas + " berkas", "ok");
        $("git-pesan").value = "";
      } else line("gitlog", "❌ " + galatText(reply), "galat");
      showBottom("gitlog");
      loadGit();
    });
  }

  // ---- build, tests, documentation, format ---------------------------------------
  var lastCompile = {};
  function build(target) {
    if (!active) return;
    $("menu-build").classList.remove("terbuka");
    showBottom("kompilasi");
    line("kompilasi", "⚙ Build " + target + " …", "redup");
    api("POST", "/api/compile/" + target, { source: content(active), nama: active.name.replace(/\.[^.]*$/, "") })
      .then(function (reply) {
        lastCompile[target] = reply;
        if (reply.sukses) line("kompilasi", "✅ " + target + ": " + reply.path + " (" + reply.ukuran_byte + " byte, ." + reply.ekstensi + ")", "ok");
        else line("kompilasi", "❌ " + target + ": " + galatText(reply), "galat");
      });
  }

  function runTests() {
    showBottom("cargo");
    var box = clear($("bawah-cargo"));
    box.appendChild(el("div", "redup", "🧪 Menjalankan test suite …"));
    api("POST", "/api/cargo/test", "{}").then(function (reply) {
      clear(box);
      line("cargo", (reply.sukses ? "✅ " : "❌ ") + reply.passed + " lulus, " + reply.failed + " gagal dari " +
        reply.total_test + " (" + reply.durasi_ms + " ms)", reply.sukses ? "ok" : "galat");
      (reply.hasil || []).forEach(function (h) { line("cargo", "  ✔ " + h.nama + " (" + h.durasi_ms + " ms)", "ok"); });
      (reply.kegagalan || []).forEach(function (h) { line("cargo", "  ✘ " + h.nama, "galat"); });
      if (reply.log_lengkap) line("cargo", reply.log_lengkap, "redup");
    });
  }

  function format() {
    if (!active) return;
    var tab = active;
    api("POST", "/api/format", { source: content(tab) }).then(function (reply) {
      if (!reply.sukses) { line("output", "❌ Format: " + galatText(reply), "galat"); return; }
      var cursor = tab.editor.getCursor();
      tab.editor.setValue(reply.source);
      tab.editor.setCursor(cursor);
      line("output", "✎ Diformat: " + reply.sebelum_panjang + " → " + reply.sesudah_panjang + " karakter, " +
        reply.tabs_dihapus + " tab diganti", "ok");
    });
  }

  function generateDoc() {
    if (!active) return;
    api("POST", "/api/doc/generate", { source: content(active), nama: active.name }).then(function (reply) {
      showBottom("output");
      if (!reply.sukses) { line("output", "❌ Dokumentasi: " + galatText(reply), "galat"); return; }
      line("output", "📖 Dokumentasi: " + reply.nama_berkas, "ok");
      [["fungsi", "ƒ"], ["struktur", "▣"], ["enumerasi", "≡"]].forEach(function (k) {
        (reply[k[0]] || []).forEach(function (x) { line("output", "  " + k[1] + " " + x.nama + " — " + (x.deskripsi || "")); });
      });
      if (reply.dokumentasi_html) newTab(String(reply.nama_berkas || "dokumentasi.html"), reply.dokumentasi_html);
    });
  }

  // ---- REPL ----------------------------------------------------------------------
  var replHistory = [], replCursor = 0;
  function replLine(text, cls) {
    var row = el("div", cls, text);
    $("repl-log").appendChild(row);
    row.scrollIntoView({ block: "nearest" });
  }
  function replEval() {
    var input = $("repl-input").value.trim();
    if (!input) return;
    replHistory.push(input);
    replCursor = replHistory.length;
    $("repl-input").value = "";
    replLine("tarvo> " + input, "prompt");
    api("POST", "/api/repl/eval", { input: input }).then(function (reply) {
      if (reply.sukses) {
        (reply.output || []).forEach(function (o) { replLine(o); });
        replLine("ok " + reply.hasil + " [" + reply.tipe + "] · " + reply.durasi_ms + " ms · " + reply.variabel_aktif + " variabel", "ok");
      } else replLine("❌ Galat: " + galatText(reply), "galat");
      loadVars();
    });
  }
  function replReset() {
    replHistory = [];
    replCursor = 0;
    api("POST", "/api/repl/reset").then(function () { clear($("repl-log")); replLine("REPL direset.", "redup"); loadVars(); });
  }
  function loadVars() {
    return api("GET", "/api/repl/vars").then(function (reply) {
      var box = clear($("variabel"));
      var vars = reply.variabel || {};
      Object.keys(vars).forEach(function (k) { box.appendChild(el("div", "item", k + " = " + vars[k])); });
    }).catch(function () {});
  }

  // ---- debugger ------------------------------------------------------------------
  var debugging = false, debugLine = null;
  function markDebugLine(n) {
    if (!active) return;
    if (debugLine !== null) active.editor.removeLineClass(debugLine - 1, "background", "baris-debug");
    debugLine = n;
    if (n) active.editor.addLineClass(n - 1, "background", "baris-debug");
  }
  function showSnapshot(snap) {
    if (!snap) return;
    markDebugLine(snap.baris);
    line("debugcon", "⤼ langkah " + snap.langkah + ", baris " + snap.baris + (snap.sumber ? ": " + snap.sumber : ""));
    var box = clear($("variabel"));
    var vars = snap.variabel || {};
    Object.keys(vars).forEach(function (k) { box.appendChild(el("div", "item", k + " = " + vars[k])); });
  }
  function startDebug() {
    if (!active) return;
    var tab = active;
    debugging = true;
    showBottom("debugcon");
    clear($("bawah-debugcon"));
    var lines = Array.from(tab.breakpoints).sort(function (a, b) { return a - b; });
    api("POST", "/api/debug/breakpoints", { source: content(tab), breakpoints: lines }).then(function (reply) {
      line("debugcon", "🐞 Debug dimulai" + (reply.sukses ? "" : ": " + galatText(reply)), reply.sukses ? "ok" : "galat");
      (reply.breakpoints || []).forEach(function (b) { line("debugcon", "B" + b.baris); });
      return step(true);
    });
  }
  function step(first) {
    if (!active || (!debugging && !first)) return Promise.resolve();
    return api("POST", "/api/debug/step", { source: content(active), langkah: 1 }).then(function (reply) {
      var snaps = reply.snapshots || [];
      if (!reply.sukses && !snaps.length) line("debugcon", "❌ " + galatText(reply), "galat");
      showSnapshot(snaps[snaps.length - 1]);
    });
  }
  function stopDebug() {
    debugging = false;
    markDebugLine(null);
    line("debugcon", "■ Debug dihentikan", "redup");
  }

  // ---- search --------------------------------------------------------------------
  function search() {
    var q = $("cari-q").value;
    if (!q) return;
    api("POST", "/api/search", { q: q }).then(function (reply) {
      var byPath = {};
      (reply.hasil || []).forEach(function (h) { (byPath[h.path] = byPath[h.path] || []).push({ h: h, tab: false }); });
      var lower = q.toLowerCase();
      tabs.forEach(function (tab) {
        var key = tab.path || tab.name;
        content(tab).split("\n").forEach(function (text, i) {
          var at = text.toLowerCase().indexOf(lower);
          if (at >= 0) (byPath[key] = byPath[key] || []).push({ h: { path: key, baris: i + 1, kolom: at + 1, teks: text }, tab: tab });
        });
      });
      var box = clear($("cari-hasil"));
      Object.keys(byPath).sort().forEach(function (path) {
        box.appendChild(el("div", "grup", path));
        byPath[path].slice(0, 100).forEach(function (m) {
          var item = el("div", "item", (m.tab ? "[tab] " : "") + m.h.baris + ": " + String(m.h.teks).trim());
          item.addEventListener("click", function () {
            if (m.tab) { activate(m.tab); m.tab.editor.setCursor({ line: m.h.baris - 1, ch: m.h.kolom - 1 }); }
            else openFile(path, m.h.baris);
          });
          box.appendChild(item);
        });
      });
    });
  }
  function replaceAll() {
    var q = $("cari-q").value, to = $("cari-ganti").value;
    if (!q) return;
    tabs.forEach(function (tab) {
      var text = content(tab);
      if (text.indexOf(q) >= 0) tab.editor.setValue(text.split(q).join(to));
    });
    search();
  }

  // ---- snippets ------------------------------------------------------------------
  var snippets = null;
  function pickSnippet() {
    var ready = snippets ? Promise.resolve(snippets) : api("GET", "/api/snippets").then(function (reply) {
      snippets = reply.sukses && Array.isArray(reply.snippets) ? reply.snippets : [];
      return snippets;
    });
    ready.then(function (list) {
      choose("Sisipkan snippet", list.map(function (s) {
        return { label: (s.prefix || s.nama || "") + " — " + (s.deskripsi || s.description || ""), run: function () {
          if (active) active.editor.replaceSelection(String(s.body || s.kode || s.isi || ""));
        } };
      }));
    });
  }

  function choose(title, items) {
    $("pilih-judul").textContent = title;
    var box = clear($("pilih-daftar"));
    items.forEach(function (it) {
      var row = el("div", "item", it.label);
      row.addEventListener("click", function () { $("pilih").hidden = true; it.run(); });
      box.appendChild(row);
    });
    $("pilih").hidden = false;
  }

  function quickOpen() {
    var q = prompt("Buka cepat (nama tab atau contoh):", "");
    if (q === null) return;
    var needle = q.toLowerCase();
    var tab = tabs.find(function (t) { return t.name.toLowerCase().indexOf(needle) >= 0; });
    if (tab) { activate(tab); return; }
    var x = examples.find(function (e) { return e.name.toLowerCase().indexOf(needle) >= 0; });
    if (x) newTab(x.name, x.content);
  }

  // ---- AI completion -------------------------------------------------------------
  var suggestions = [];
  function aiTrigger() {
    if (!settings.ai || !active) return;
    var cm = active.editor, cur = cm.getCursor();
    var prefix = cm.getLine(cur.line).slice(0, cur.ch).replace(/\s+$/, "");
    api("POST", "/api/ai/autocomplete", { prefix: prefix, konteks: content(active).slice(0, 5000), baris: cur.line + 1 })
      .then(function (reply) {
        suggestions = reply.sukses && Array.isArray(reply.saran) ? reply.saran.slice(0, 6) : [];
        var box = clear($("ai-saran")), log = clear($("bawah-ai"));
        suggestions.forEach(function (s, i) {
          var text = (s.display_text || s.teks) + " · " + (s.detail || "") + " · " + Math.round((Number(s.skor) || 0) * 100) + "%";
          var row = el("div", "item" + (i === 0 ? " pilih" : ""), text);
          row.addEventListener("click", function () { acceptSuggestion(s); });
          box.appendChild(row);
          log.appendChild(el("div", null, text));
        });
        if (!suggestions.length) { box.hidden = true; return; }
        var at = cm.cursorCoords(true, "window");
        box.style.left = at.left + "px";
        box.style.top = at.bottom + "px";
        box.hidden = false;
      });
  }
  function acceptSuggestion(s) {
    var cm = active.editor, cur = cm.getCursor();
    cm.replaceRange(String(s.teks), { line: cur.line, ch: 0 }, cur);
    closeSuggestions();
    cm.focus();
  }
  function closeSuggestions() { suggestions = []; $("ai-saran").hidden = true; }

  // ---- text direction ------------------------------------------------------------
  var ARABIC = /[\u0600-\u06FF\u0750-\u077F\u08A0-\u08FF\uFB50-\uFDFF\uFE70-\uFEFF]/;
  function applyDirection() {
    document.documentElement.style.setProperty("--font-arab", settings.arabicFont);
    $("btn-rtl").textContent = "⇄ " + settings.textDirection.toUpperCase();
    if (!active) return;
    var rtl = settings.textDirection === "rtl" || (settings.textDirection === "auto" && ARABIC.test(content(active)));
    var dir = rtl ? "rtl" : "ltr";
    if (active.editor.getOption("direction") !== dir) active.editor.setOption("direction", dir);
    active.wadah.classList.toggle("rtl", rtl);
  }
  function setDirection(dir) { settings.textDirection = dir; saveSettings(); applyDirection(); }

  // ---- script keyboard -----------------------------------------------------------
  function range(start, count) {
    var out = [];
    for (var c = start; out.length < count; c++) out.push(String.fromCodePoint(c));
    return out;
  }
  var SCRIPTS = [
    ["jawa", "Aksara Jawa (Hanacaraka)", Array.from("ꦲꦤꦕꦫꦏꦢꦠꦱꦮꦭꦥꦣꦗꦪꦚꦩꦒꦧꦛꦔꦄꦆꦈꦌꦎꦴꦶꦸꦺꦼꦁꦂꦃ꧀ꦿꦾꦽ꧐꧑꧒꧓")],
    ["sunda", "Aksara Sunda", range(0x1B83, 41)],
    ["bali", "Aksara Bali", range(0x1B05, 41)],
    ["batak", "Aksara Batak (Surat Batak)", range(0x1BC0, 41)],
    ["lontara", "Aksara Lontara (Bugis)", range(0x1A00, 28).concat(range(0x1A17, 13))],
    ["kawi", "Aksara Kawi", range(0x11F04, 41)],
    ["makasar", "Aksara Makasar", range(0x11EE0, 25).concat(range(0x11EE0, 16))],
    ["lampung", "Aksara Lampung (Had Lampung, transliterasi)", ["ka", "ga", "nga", "pa", "ba", "ma", "ta", "da", "na",
      "ca", "ja", "nya", "ya", "a", "la", "ra", "sa", "wa", "ha", "gha", "i", "u", "é", "o", "au", "ai", "an", "ah",
      "ar", "ng", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"]],
    ["rejang", "Aksara Rejang (Kaganga)", range(0xA930, 36).concat(range(0xA930, 5))],
    ["cia_cia", "Cia-Cia (Hangeul)", range(0x3131, 41)],
    ["pegon", "Pegon (Arab Jawi)", range(0x0627, 26).concat(["ڠ", "ڤ", "ڮ", "ۑ", "چ", "ڽ"], range(0x0641, 9))],
    ["yunani", "Yunani", range(0x03B1, 25).concat(range(0x0391, 16))],
    ["sirilik", "Sirilik", range(0x0430, 32).concat(range(0x0410, 9))],
    ["hiragana", "Hiragana", range(0x3042, 41)],
    ["katakana", "Katakana", range(0x30A2, 41)],
    ["devanagari", "Devanagari", range(0x0905, 41)],
    ["ibrani", "Ibrani", range(0x05D0, 27).concat(range(0x05D0, 14))],
    ["thai", "Thai", range(0x0E01, 41)],
    ["rune", "Rune (Futhark)", range(0x16A0, 41)]
  ];
  var ime = false;
  function keyboardRows(glyphs) {
    return [glyphs.slice(0, 10), glyphs.slice(10, 20), glyphs.slice(20, 30), glyphs.slice(30).concat([" "])];
  }
  function renderKeyboard() {
    var script = SCRIPTS.find(function (s) { return s[0] === $("kb-aksara").value; }) || SCRIPTS[0];
    var box = clear($("kb-tombol"));
    keyboardRows(script[2]).forEach(function (row) {
      var r = el("div", "kb-baris");
      row.forEach(function (g) {
        var key = el("button", null, g === " " ? "Spasi" : g);
        key.addEventListener("click", function () { $("kb-preview").value += g; });
        r.appendChild(key);
      });
      box.appendChild(r);
    });
  }
  function openKeyboard() {
    $("keyboard").hidden = !$("keyboard").hidden;
  }

  // ---- settings dialog -----------------------------------------------------------
  var SETTING_FIELDS = Object.keys(DEFAULTS);
  function applySettings() {
    document.body.className = document.body.className.replace(/\btema-\S+/g, "").trim() + " tema-" + settings.theme;
    tabs.forEach(function (tab) {
      var cm = tab.editor;
      cm.setOption("theme", settings.theme);
      cm.setOption("tabSize", Number(settings.tabSize) || 4);
      cm.setOption("indentUnit", Number(settings.indent) || 4);
      cm.setOption("lineWrapping", !!settings.wordwrap);
      cm.getWrapperElement().style.fontSize = Number(settings.fontSize) + "px";
      cm.refresh();
    });
    SETTING_FIELDS.forEach(function (k) {
      var input = $("set-" + k);
      if (!input) return;
      if (input.type === "checkbox") input.checked = !!settings[k]; else input.value = settings[k];
    });
    applyDirection();
  }
  function openSettings() { applySettings(); $("pengaturan").hidden = false; }
  SETTING_FIELDS.forEach(function (k) {
    var input = $("set-" + k);
    input.addEventListener("change", function () {
      settings[k] = input.type === "checkbox" ? input.checked : input.type === "number" ? Number(input.value) : input.value;
      saveSettings();
      applySettings();
    });
  });

  // ---- command palette -----------------------------------------------------------
  function panelToggle(name) { return function () { showSide(name); }; }
  function setTheme(name) { settings.theme = name; saveSettings(); applySettings(); }
  var zen = false;
  function toggleZen() { zen = !zen; document.body.classList.toggle("zen", zen); if (active) active.editor.refresh(); }
  function split() {
    if (!active) return;
    newTab(active.name.replace(/(\.[^.]*)?$/, " (salinan)$1"), content(active));
  }
  var COMMANDS = [
    ["file.new", "File", "Tab Baru", "Ctrl+N", "Tab kosong baru", function () { newTab("tanpa_judul_" + nextTabId + ".trv", "cetak(\"Halo Dunia\")\n"); }],
    ["file.save", "File", "Simpan", "Ctrl+S", "", function () { saveTab(); }],
    ["file.saveas", "File", "Simpan Sebagai…", "Ctrl+Shift+S", "", function () { saveAs(); }],
    ["file.quickopen", "File", "Buka Cepat", "Ctrl+P", "Tab terbuka dan contoh", quickOpen],
    ["file.close", "File", "Tutup Tab", "Ctrl+W", "", function () { closeTab(); }],
    ["file.next", "File", "Tab Berikutnya", "Ctrl+Tab", "", function () { cycleTab(1); }],
    ["file.prev", "File", "Tab Sebelumnya", "Ctrl+Shift+Tab", "", function () { cycleTab(-1); }],
    ["edit.format", "Edit", "Format Dokumen", "Alt+Shift+F", "", format],
    ["edit.formatonsave", "Edit", "Format Saat Simpan (nyala/mati)", "", "", function () { settings.formatonsave = !settings.formatonsave; saveSettings(); applySettings(); }],
    ["edit.splitright", "Edit", "Belah Editor ke Kanan", "Ctrl+\\", "Salinan tab aktif", split],
    ["edit.splitdown", "Edit", "Belah Editor ke Bawah", "", "Salinan tab aktif", split],
    ["view.zen", "Tampilan", "Zen Mode", "Ctrl+K Z", "", toggleZen],
    ["view.panel", "Tampilan", "Panel Bawah (tampil/sembunyi)", "Ctrl+`", "", function () { $("bawah").hidden = !$("bawah").hidden; }],
    ["view.explorer", "Tampilan", "Explorer", "Ctrl+Shift+E", "", panelToggle("explorer")],
    ["view.git", "Tampilan", "Source Control", "Ctrl+Shift+G", "", panelToggle("git")],
    ["view.debug", "Tampilan", "Run & Debug", "Ctrl+Shift+D", "", panelToggle("debug")],
    ["view.search", "Tampilan", "Cari di Proyek", "Ctrl+Shift+F", "", panelToggle("search")],
    ["view.modul", "Tampilan", "Katalog Modul", "", "", panelToggle("modul")],
    ["view.dashboard", "Tampilan", "Dashboard Workspace", "", "", function () {
      api("GET", "/api/dashboard").then(function (r) {
        showBottom("output");
        Object.keys(r).forEach(function (k) { line("output", k + ": " + (typeof r[k] === "object" ? JSON.stringify(r[k]) : r[k])); });
      });
    }],
    ["run.run", "Jalankan", "Jalankan", "F5", "Jalankan tab aktif", run],
    ["run.debug", "Jalankan", "Mulai Debug", "Alt+F5", "", startDebug],
    ["run.stepover", "Jalankan", "Step Over", "F10", "", function () { step(false); }],
    ["run.stop", "Jalankan", "Hentikan Debug", "Shift+F5", "", stopDebug],
    ["run.bp", "Jalankan", "Breakpoint (nyala/mati)", "F9", "", function () { toggleBreakpoint(); }],
    ["build.native", "Build", "T1 · Native .exe/.elf/.dylib", "", "", function () { build("native"); }],
    ["build.rust", "Build", "T2 · Rust Source", "", "", function () { build("rust"); }],
    ["build.llvm", "Build", "T3 · LLVM IR Optim O3", "", "", function () { build("llvm"); }],
    ["build.wasm", "Build", "T4 · WebAssembly + HTML", "", "", function () { build("wasm"); }],
    ["build.wgsl", "Build", "T5 · WGSL WebGPU", "", "", function () { build("wgsl"); }],
    ["build.ebpf", "Build", "T6 · eBPF Kernel Probe", "", "", function () { build("ebpf"); }],
    ["test.cargo", "Test", "Jalankan Test Suite", "", "", runTests],
    ["test.repl.reset", "Test", "Reset REPL", "", "", replReset],
    ["scm.commit", "Git", "Commit", "", "", commit],
    ["scm.refresh", "Git", "Muat Ulang Status", "", "", loadGit],
    ["project.init", "Proyek", "Proyek Baru", "", "", newProject],
    ["project.openws", "Proyek", "Buka Workspace", "", "", openWorkspace],
    ["tools.doc", "Alat", "Buat Dokumentasi", "", "", generateDoc],
    ["snippets.insert", "Alat", "Sisipkan Snippet", "", "", pickSnippet],
    ["ai.toggle", "AI", "AI Completion (nyala/mati)", "", "", function () { settings.ai = !settings.ai; saveSettings(); applySettings(); }],
    ["ai.trigger", "AI", "Minta Saran AI", "Ctrl+Space", "", aiTrigger],
    ["pref.settings", "Preferensi", "Pengaturan", "Ctrl+,", "", openSettings],
    ["pref.rtl_toggle", "Preferensi", "Arah Teks LTR/RTL", "Ctrl+Alt+R", "", function () { setDirection(settings.textDirection === "rtl" ? "ltr" : "rtl"); }],
    ["pref.keyboard_aksara", "Preferensi", "Keyboard Aksara", "Ctrl+Alt+K", "", openKeyboard],
    ["pref.ime_toggle", "Preferensi", "IME Fonetik (nyala/mati)", "", "", function () { toggleIme(); }],
    ["pref.rtl_arabic", "Preferensi", "Mode Arab (RTL)", "", "", function () { setDirection("rtl"); }],
    ["pref.rtl_auto", "Preferensi", "Arah Teks Otomatis", "", "", function () { setDirection("auto"); }],
    ["pref.theme", "Preferensi", "Ganti Tema", "", "tarvo-dark → tarvo-latte → vs-dark → vs", function () {
      setTheme(THEMES[(THEMES.indexOf(settings.theme) + 1) % THEMES.length]);
    }],
    ["pref.reset", "Preferensi", "Kembalikan Pengaturan Bawaan", "", "", function () { settings = Object.assign({}, DEFAULTS); saveSettings(); applySettings(); }]
  ].map(function (c) { return { id: c[0], kategori: c[1], label: c[2], shortcut: c[3], deskripsi: c[4], run: c[5] }; });
  var commandById = {};
  COMMANDS.forEach(function (c) { commandById[c.id] = c; });

  var paletteChoice = 0, paletteShown = [];
  function renderPalette() {
    var q = $("palet-input").value.toLowerCase();
    paletteShown = COMMANDS.filter(function (c) {
      return [c.label, c.kategori, c.shortcut, c.id].some(function (t) { return t.toLowerCase().indexOf(q) >= 0; });
    });
    paletteChoice = Math.min(paletteChoice, Math.max(0, paletteShown.length - 1));
    var box = clear($("palet-daftar"));
    paletteShown.forEach(function (c, i) {
      var row = el("div", "palet-item" + (i === paletteChoice ? " pilih" : ""));
      row.dataset.id = c.id;
      row.appendChild(el("span", "kat", c.kategori));
      row.appendChild(el("span", null, c.label));
      if (c.deskripsi) row.appendChild(el("span", "redup", c.deskripsi));
      row.appendChild(el("span", "kunci", c.shortcut));
      row.addEventListener("click", function () { runCommand(c.id); });
      box.appendChild(row);
    });
  }
  function openPalette() {
    $("palet").hidden = false;
    $("palet-input").value = "";
    paletteChoice = 0;
    renderPalette();
    $("palet-input").focus();
  }
  function runCommand(id) {
    $("palet").hidden = true;
    if (id === "palette") { openPalette(); return; }
    var c = commandById[id];
    if (c) c.run();
  }

  function toggleIme() {
    ime = !ime;
    $("kb-ime").textContent = ime ? "IME Fonetik: Aktif" : "IME Fonetik: Nonaktif";
  }

  function showSide(name) {
    document.querySelectorAll(".panel-samping").forEach(function (p) { p.hidden = p.id !== "panel-" + name; });
    $("samping").hidden = false;
  }

  // ---- keyboard shortcuts ----------------------------------------------------------
  var chordK = false, escapes = 0;
  function shortcut(e) {
    var ctrl = e.ctrlKey || e.metaKey, k = e.key;
    if (chordK) { chordK = false; if (k.toLowerCase() === "z") return "view.zen"; }
    if (k === "F5") return e.altKey ? "run.debug" : e.shiftKey ? "run.stop" : "run.run";
    if (k === "F9") return "run.bp";
    if (k === "F10") return "run.stepover";
    if (e.altKey && e.shiftKey && !ctrl && (k === "F" || k === "f")) return "edit.format";
    if (!ctrl) return null;
    if (e.altKey) return k.toLowerCase() === "r" ? "pref.rtl_toggle" : k.toLowerCase() === "k" ? "pref.keyboard_aksara" : null;
    if (k === "Tab") return e.shiftKey ? "file.prev" : "file.next";
    if (k === " ") return "ai.trigger";
    if (k === ",") return "pref.settings";
    if (k === "`") return "view.panel";
    if (k === "\\") return "edit.splitright";
    if (e.shiftKey) {
      return { p: "palette", s: "file.saveas", e: "view.explorer", g: "view.git", d: "view.debug", f: "view.search" }[k.toLowerCase()] || null;
    }
    if (k.toLowerCase() === "k") { chordK = true; return "chord"; }
    return { s: "file.save", n: "file.new", w: "file.close", p: "file.quickopen" }[k.toLowerCase()] || null;
  }
  document.addEventListener("keydown", function (e) {
    if (e.key === "Escape") {
      closeSuggestions();
      if (!$("selamat").hidden && tabs.length) { $("selamat").hidden = true; return; }
      if (!$("palet").hidden || !$("pengaturan").hidden) { $("palet").hidden = true; $("pengaturan").hidden = true; return; }
      escapes += 1;
      if (zen && escapes >= 2) { escapes = 0; toggleZen(); }
      return;
    }
    escapes = 0;
    if (e.key === "Tab" && !e.ctrlKey && suggestions.length) { e.preventDefault(); acceptSuggestion(suggestions[0]); return; }
    var id = shortcut(e);
    if (!id) return;
    e.preventDefault();
    e.stopPropagation();
    if (id !== "chord") runCommand(id);
  }, true);

  // ---- wiring ----------------------------------------------------------------------
  function on(id, fn) { $(id).addEventListener("click", fn); }
  on("btn-build", function () { $("menu-build").classList.toggle("terbuka"); });
  document.querySelectorAll("#menu-build-isi button").forEach(function (b) {
    b.addEventListener("click", function () { build(b.dataset.target); });
  });
  on("btn-test", runTests);
  on("btn-rtl", function () { runCommand("pref.rtl_toggle"); });
  on("btn-aksara", openKeyboard);
  on("btn-format", format);
  on("btn-simpan", function () { saveTab(); });
  on("btn-jalankan", run);
  on("btn-palet", openPalette);
  on("btn-pengaturan", openSettings);
  on("btn-set-tutup", function () { $("pengaturan").hidden = true; });
  on("btn-refresh", loadTree);
  on("btn-buka-ws", openWorkspace);
  on("btn-git-refresh", loadGit);
  on("btn-commit", commit);
  on("btn-debug", startDebug);
  on("btn-step", function () { step(false); });
  on("btn-stop", stopDebug);
  on("btn-cari", search);
  on("btn-ganti", replaceAll);
  on("btn-repl-reset", replReset);
  on("btn-repl-vars", loadVars);
  on("pilih-tutup", function () { $("pilih").hidden = true; });
  on("selamat-tutup", function () { $("selamat").hidden = true; if (!tabs.length) runCommand("file.new"); });
  on("kb-ime", toggleIme);
  on("kb-tutup", function () { $("keyboard").hidden = true; });
  on("kb-bersih", function () { $("kb-preview").value = ""; });
  on("kb-backspace", function () {
    // One whole character: a base glyph with its combining marks goes at once.
    var text = $("kb-preview").value;
    var parts = typeof Intl.Segmenter === "function"
      ? Array.from(new Intl.Segmenter(settings.locale).segment(text), function (g) { return g.segment; })
      : Array.from(text);
    $("kb-preview").value = parts.slice(0, -1).join("");
  });
  on("kb-salin", function () { if (navigator.clipboard) navigator.clipboard.writeText($("kb-preview").value); });
  on("kb-sisip", function () { if (active) { active.editor.replaceSelection($("kb-preview").value); active.editor.focus(); } });
  document.querySelectorAll("#aktivitas button[data-panel]").forEach(function (b) {
    b.addEventListener("click", function () { showSide(b.dataset.panel); });
  });
  document.querySelectorAll("#bawah-tabs button").forEach(function (b) {
    b.addEventListener("click", function () { showBottom(b.dataset.bawah); });
  });
  document.querySelectorAll("#selamat [data-cmd]").forEach(function (b) {
    b.addEventListener("click", function () { $("selamat").hidden = true; runCommand(b.dataset.cmd); });
  });
  $("palet-input").addEventListener("input", function () { paletteChoice = 0; renderPalette(); });
  $("palet-input").addEventListener("keydown", function (e) {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      paletteChoice = Math.max(0, Math.min(paletteShown.length - 1, paletteChoice + (e.key === "ArrowDown" ? 1 : -1)));
      renderPalette();
    } else if (e.key === "Enter" && paletteShown[paletteChoice]) runCommand(paletteShown[paletteChoice].id);
  });
  $("repl-input").addEventListener("keydown", function (e) {
    if (e.key === "Enter") replEval();
    else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      replCursor = Math.max(0, Math.min(replHistory.length, replCursor + (e.key === "ArrowUp" ? -1 : 1)));
      $("repl-input").value = replHistory[replCursor] || "";
    }
  });
  $("cari-q").addEventListener("keydown", function (e) { if (e.key === "Enter") search(); });
  SCRIPTS.forEach(function (s) { var o = el("option", null, s[1]); o.value = s[0]; $("kb-aksara").appendChild(o); });
  $("kb-aksara").addEventListener("change", renderKeyboard);
  renderKeyboard();

  // ---- start-up --------------------------------------------------------------------
  showSide("explorer");
  showBottom("output");
  newTab("halo_dunia_starter.trv", STARTER);
  active.dirty = false;
  renderTabs();
  applySettings();
  loadExamples().then(loadTree);
  loadModules();
  loadGit();
  refreshRate();
  setTimeout(function () { $("selamat").hidden = false; }, 250);
  setTimeout(loadVars, 1200);

  // For the page's own tests and for the browser console.
  window.tarvoStudio = {
    settings: function () { return Object.assign({}, settings); }, defaults: DEFAULTS, commands: COMMANDS.map(function (c) { return c.id; }),
    scripts: SCRIPTS.map(function (s) { return s[0]; }), keyboardRows: function (name) {
      return keyboardRows(SCRIPTS.find(function (s) { return s[0] === name; })[2]);
    }, streamEvent: streamEvent, active: function () { return active; }
  };
})();
