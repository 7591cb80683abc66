// The MCR console: switching, tally, monitors and the demonstration panels.
// Messages from other browsers enter the page as text only.
const CAMERAS = ['cam_a_wide', 'cam_a_close', 'cam_b_wide', 'cam_b_close', 'cam_c_wide', 'skycam_3d'];
const state = {
  activeProgScene: 'cam_a_wide',
  activePrevScene: 'cam_a_close',
  tBarValue: 0,
  smpteHours: 14, smpteMinutes: 0, smpteSeconds: 0, smpteFrames: 0,
  match: {category: 'Tanding Putra Kelas C', period: 2, secondsLeft: 114, running: true,
          red: {name: 'Sudut Merah', points: 31, fouls: 0, warnings: 0},
          blue: {name: 'Sudut Biru', points: 24, fouls: 0, warnings: 0}},
  var: {active: false, challenger: 'SUDUT_MERAH', reason: 'Bantingan Sah Masuk +3 Poin', offset: -15, speed: 0.25, decision: null},
  ai: {skeleton: false, focusRed: 82, stressBlue: 61},
  tips: {MERAH: 0, BIRU: 0},
  bonded: [{name: 'Modem 1', mbps: 185, on: true}, {name: 'Modem 2', mbps: 140, on: true},
           {name: 'Modem 3', mbps: 65, on: true}, {name: 'Modem 4', mbps: 220, on: true}],
  ptz: {pan: 0, tilt: 0, zoom: 1.0},
};

const channel = 'BroadcastChannel' in window ? new BroadcastChannel('tarvo_broadcast_mcr_hub') : null;
let socket = null;

function connect() {
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  socket = new WebSocket((location.protocol === 'https:' ? 'wss:' : 'ws:') + '//' + location.host + '/ws');
  socket.onopen = () => sendTally();
  socket.onmessage = (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    handleMessage(message);
  };
  socket.onclose = () => setTimeout(connect, 3000);
}

function socketOpen() { return socket && socket.readyState === WebSocket.OPEN; }

function sendTally() {
  const message = {type: 'TALLY_UPDATE', program: state.activeProgScene, preview: state.activePrevScene, timestamp: Date.now()};
  if (channel) channel.postMessage(message);
  if (socketOpen()) socket.send(JSON.stringify(message));
}

function handleMessage(message) {
  if (!message || typeof message !== 'object') return;
  if (message.type === 'CAM_TELEMETRY') {
    const label = document.getElementById('telemetry-' + message.camId);
    if (!label) return;
    label.textContent = '🔋 ' + message.battery + '% | 🧭 ' + (message.pitch > 0 ? '+' : '') + message.pitch + '°';
    label.style.color = message.battery < 20 ? '#ef4444' : '#10b981';
  } else if (message.type === 'REQUEST_INITIAL_TALLY') {
    sendTally();
  }
}
if (channel) channel.onmessage = (event) => handleMessage(event.data);

function cut() {
  const program = state.activeProgScene;
  state.activeProgScene = state.activePrevScene;
  state.activePrevScene = program;
  state.tBarValue = 0;
  document.getElementById('tbar').value = 0;
  document.getElementById('tbar-value').textContent = '0%';
  sendTally();
}

function autoFade() {
  const timer = setInterval(() => {
    state.tBarValue += 0.08;
    if (state.tBarValue >= 1.0) {
      clearInterval(timer);
      cut();
    }
  }, 25);
}

// --- Monitors and multiview ---
const COLOURS = {cam_a_wide: '#1e3a8a', cam_a_close: '#065f46', cam_b_wide: '#7c2d12', cam_b_close: '#581c87',
                 cam_c_wide: '#713f12', skycam_3d: '#0f766e'};
function drawCamera(ctx, cam, width, height, t) {
  ctx.fillStyle = COLOURS[cam] || '#111827';
  ctx.fillRect(0, 0, width, height);
  ctx.strokeStyle = 'rgba(255,255,255,0.5)';
  ctx.lineWidth = 3;
  ctx.strokeRect(width * 0.2, height * 0.25, width * 0.6, height * 0.55);
  const x = width / 2 + Math.sin(t / 600 + cam.length) * width * 0.15;
  ctx.fillStyle = '#ef4444';
  ctx.beginPath(); ctx.arc(x - 30, height * 0.55, 12, 0, 7); ctx.fill();
  ctx.fillStyle = '#3b82f6';
  ctx.beginPath(); ctx.arc(x + 30, height * 0.55, 12, 0, 7); ctx.fill();
  if (state.ai.skeleton) {
    ctx.strokeStyle = '#22d3ee';
    ctx.beginPath(); ctx.moveTo(x - 30, height * 0.4); ctx.lineTo(x - 30, height * 0.7); ctx.stroke();
    ctx.beginPath(); ctx.moveTo(x + 30, height * 0.4); ctx.lineTo(x + 30, height * 0.7); ctx.stroke();
  }
  ctx.fillStyle = '#fff';
  ctx.font = '14px monospace';
  ctx.fillText(cam.toUpperCase(), 10, height - 10);
}

function buildMultiview() {
  const grid = document.getElementById('multiview');
  for (const cam of CAMERAS) {
    const card = document.createElement('div');
    card.className = 'card';
    card.id = 'card-' + cam;
    const canvas = document.createElement('canvas');
    canvas.width = 320; canvas.height = 180;
    const meta = document.createElement('div');
    meta.className = 'meta';
    const name = document.createElement('span');
    name.textContent = cam;
    const telemetry = document.createElement('span');
    telemetry.id = 'telemetry-' + cam;
    telemetry.textContent = '—';
    const dot = document.createElement('span');
    dot.className = 'dot off';
    meta.append(name, telemetry, dot);
    card.append(canvas, meta);
    card.addEventListener('click', () => { state.activePrevScene = cam; sendTally(); });
    grid.append(card);
  }
}

function render(t) {
  const prog = document.getElementById('prog-canvas').getContext('2d');
  const prev = document.getElementById('prev-canvas').getContext('2d');
  drawCamera(prev, state.activePrevScene, 640, 360, t);
  drawCamera(prog, state.activeProgScene, 640, 360, t);
  if (state.tBarValue > 0 && state.tBarValue < 1) {
    prog.globalAlpha = state.tBarValue;
    drawCamera(prog, state.activePrevScene, 640, 360, t);
    prog.globalAlpha = 1;
  }
  prog.fillStyle = 'rgba(0,0,0,0.7)';
  prog.fillRect(10, 10, 220, 28);
  prog.fillStyle = '#fff';
  prog.font = '14px monospace';
  prog.fillText('MERAH ' + state.match.red.points + ' : ' + state.match.blue.points + ' BIRU', 18, 30);
  if (state.var.active) { prog.fillStyle = '#ef4444'; prog.fillText('🔴 VAR REVIEW LIVE', 440, 30); }
  document.getElementById('prog-tag').textContent = 'PROGRAM (LIVE): ' + state.activeProgScene.toUpperCase();
  document.getElementById('prev-tag').textContent = 'PREVIEW (STANDBY): ' + state.activePrevScene.toUpperCase();
  for (const cam of CAMERAS) {
    const card = document.getElementById('card-' + cam);
    card.classList.toggle('active-prog', cam === state.activeProgScene);
    card.classList.toggle('active-prev', cam === state.activePrevScene);
    card.querySelector('.dot').className = 'dot ' +
      (cam === state.activeProgScene ? 'red' : cam === state.activePrevScene ? 'green' : 'off');
    drawCamera(card.querySelector('canvas').getContext('2d'), cam, 320, 180, t);
  }
  requestAnimationFrame(render);
}

// --- Timers ---
const two = (n) => String(n).padStart(2, '0');
setInterval(() => {
  state.smpteFrames += 1;
  if (state.smpteFrames > 59) { state.smpteFrames = 0; state.smpteSeconds += 1; }
  if (state.smpteSeconds > 59) { state.smpteSeconds = 0; state.smpteMinutes += 1; }
  if (state.smpteMinutes > 59) state.smpteMinutes = 0;
  document.getElementById('timecode').textContent =
    [state.smpteHours, state.smpteMinutes, state.smpteSeconds, state.smpteFrames].map(two).join(':');
}, 1000 / 60);
function showScore() {
  const m = state.match;
  document.getElementById('score-category').textContent = m.category + ' • Babak ' + m.period;
  document.getElementById('score-timer').textContent = Math.floor(m.secondsLeft / 60) + ':' + two(m.secondsLeft % 60);
  document.getElementById('score-red').textContent = m.red.points;
  document.getElementById('score-blue').textContent = m.blue.points;
  document.getElementById('timer-toggle').textContent = m.running ? 'PAUSE' : 'START';
}
setInterval(() => {
  if (state.match.running && state.match.secondsLeft > 0) state.match.secondsLeft -= 1;
  showScore();
}, 1000);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
setInterval(() => {
  state.ai.focusRed = clamp(state.ai.focusRed + Math.round(Math.random() * 6 - 3), 65, 98);
  state.ai.stressBlue = clamp(state.ai.stressBlue + Math.round(Math.random() * 8 - 4), 40, 85);
  document.getElementById('focus-red').textContent = state.ai.focusRed;
  document.getElementById('stress-blue').textContent = state.ai.stressBlue;
}, 800);

// --- Controls ---
const on = (id, fn) => document.getElementById(id).addEventListener('click', fn);
on('btn-cut', cut);
on('btn-wipe', cut);
on('btn-auto', autoFade);
document.getElementById('tbar').addEventListener('input', (event) => {
  state.tBarValue = event.target.value / 100;
  document.getElementById('tbar-value').textContent = event.target.value + '%';
  if (state.tBarValue >= 0.98) cut();
});
on('btn-pair', () => document.getElementById('pair-dialog').classList.add('open'));
on('pair-close', () => document.getElementById('pair-dialog').classList.remove('open'));
for (const tab of document.querySelectorAll('.tab')) {
  tab.addEventListener('click', () => {
    for (const other of document.querySelectorAll('.tab')) other.classList.toggle('active', other === tab);
    for (const content of document.querySelectorAll('.tab-content')) {
      content.classList.toggle('active', content.id === 'tab-' + tab.dataset.tab);
    }
  });
}

function openVar(challenger) {
  state.var.active = true;
  state.var.challenger = challenger;
  state.var.decision = null;
  document.getElementById('var-banner').style.display = 'block';
  document.getElementById('var-title').textContent = 'VAR REVIEW IN PROGRESS';
  document.getElementById('var-detail').textContent = challenger + ' • ' + state.var.reason;
}
function decideVar(granted) {
  if (granted) state.match[state.var.challenger === 'SUDUT_MERAH' ? 'red' : 'blue'].points += 3;
  state.var.decision = granted ? 'PROTES DITERIMA (+3 Poin Sah PERSILAT)' : 'PROTES DITOLAK (Bantingan Tidak Sah)';
  state.var.active = false;
  document.getElementById('var-title').textContent = '✓ KEPUTUSAN VAR FINAL:';
  document.getElementById('var-detail').textContent = state.var.decision;
  showScore();
}
on('var-red', () => openVar('SUDUT_MERAH'));
on('var-blue', () => openVar('SUDUT_BIRU'));
on('var-grant', () => decideVar(true));
on('var-deny', () => decideVar(false));
on('var-close', () => { state.var.active = false; document.getElementById('var-banner').style.display = 'none'; });
document.getElementById('var-offset').addEventListener('input', (event) => {
  state.var.offset = Number(event.target.value);
  document.getElementById('var-offset-value').textContent = state.var.offset;
});

on('timer-toggle', () => { state.match.running = !state.match.running; showScore(); });
on('timer-reset', () => { state.match.secondsLeft = 120; showScore(); });
for (const button of document.querySelectorAll('[data-add]')) {
  button.addEventListener('click', () => {
    const [corner, points] = button.dataset.add.split(':');
    state.match[corner].points = Math.max(0, state.match[corner].points + Number(points));
    showScore();
  });
}
document.getElementById('skeleton').addEventListener('change', (event) => { state.ai.skeleton = event.target.checked; });

function ptz(dPan, dTilt, dZoom, home) {
  if (home) state.ptz = {pan: 0, tilt: 0, zoom: 1.0};
  state.ptz.pan = clamp(state.ptz.pan + dPan, -170, 170);
  state.ptz.tilt = clamp(state.ptz.tilt + dTilt, -30, 90);
  state.ptz.zoom = clamp(state.ptz.zoom + dZoom, 1.0, 30.0);
  document.getElementById('ptz-log').textContent =
    'PAN ' + state.ptz.pan + '° • TILT ' + state.ptz.tilt + '° • ZOOM ' + state.ptz.zoom.toFixed(1) + 'x';
  if (socketOpen()) {
    socket.send(JSON.stringify({type: 'PTZ_COMMAND', pan: state.ptz.pan, tilt: state.ptz.tilt, zoom: state.ptz.zoom, timestamp: Date.now()}));
  }
}
on('ptz-up', () => ptz(0, 10, 0));
on('ptz-down', () => ptz(0, -10, 0));
on('ptz-left', () => ptz(-10, 0, 0));
on('ptz-right', () => ptz(10, 0, 0));
on('ptz-in', () => ptz(0, 0, 1.2));
on('ptz-out', () => ptz(0, 0, -1.2));
on('ptz-home', () => ptz(0, 0, 0, true));

const CLIPS = ['Bantingan Sudut Merah 01:12', 'Tendangan Sabit Sudut Biru 02:40', 'Sapuan Sudut Merah 03:05'];
on('clips', () => {
  const list = document.getElementById('clip-list');
  list.replaceChildren(...CLIPS.map((clip) => { const li = document.createElement('li'); li.textContent = clip; return li; }));
});
const EXPORTS = {
  edl: 'TITLE: TARVO VAR REEL\n001  CAM_A_WIDE V  C  14:01:12:00 14:01:15:00 00:00:00:00 00:00:03:00',
  xml: '<timeline name="TARVO VAR REEL"><clip src="cam_a_wide" in="14:01:12:00" out="14:01:15:00"/></timeline>',
  hls: '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXTINF:3.0,\nreel_000.ts\n#EXT-X-ENDLIST',
};
for (const button of document.querySelectorAll('[data-export]')) {
  button.addEventListener('click', () => { document.getElementById('export-box').value = EXPORTS[button.dataset.export]; });
}

for (const button of document.querySelectorAll('[data-tip]')) {
  button.addEventListener('click', () => {
    const corner = button.dataset.tip;
    state.tips[corner] += 250000;
    const amount = 'Rp ' + state.tips[corner].toLocaleString('id-ID');
    document.getElementById('tip-' + corner).textContent = amount;
    const banner = document.getElementById('tip-banner');
    banner.textContent = '💰 TIP DITERIMA: Rp ' + (250000).toLocaleString('id-ID') + ' untuk SUDUT ' + corner + '!';
    banner.style.display = 'block';
    setTimeout(() => { banner.style.display = 'none'; }, 4000);
  });
}
const COMMENTARY = 'Bantingan yang luar biasa dari sudut merah, penonton bersorak gembira!';
for (const button of document.querySelectorAll('[data-dialect]')) {
  button.addEventListener('click', () => {
    if ('speechSynthesis' in window) {
      const utterance = new SpeechSynthesisUtterance(COMMENTARY);
      utterance.lang = 'id-ID';
      utterance.rate = 1.05;
      speechSynthesis.speak(utterance);
    } else {
      alert(COMMENTARY);
    }
  });
}
function showModems() {
  const box = document.getElementById('modems');
  box.replaceChildren(...state.bonded.map((modem) => {
    const button = document.createElement('button');
    button.textContent = modem.name + ' ' + modem.mbps + ' Mbps: ' + (modem.on ? 'AKTIF' : 'PUTUS');
    button.addEventListener('click', () => { modem.on = !modem.on; showModems(); });
    return button;
  }));
  document.getElementById('bandwidth').textContent = state.bonded.filter((m) => m.on).reduce((s, m) => s + m.mbps, 0);
}

buildMultiview();
showModems();
showScore();
requestAnimationFrame(render);
connect();
window.addEventListener('load', () => {
  sendTally();
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('/sw.js').catch((err) => console.log('Service worker gagal:', err));
  }
});
