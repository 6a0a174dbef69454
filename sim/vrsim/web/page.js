// vrsim's page: the wearer's view as a stream of frames (one asked for at a time, so a slow
// connection sees fewer frames rather than late ones) and the controls, each a `vrsim ctl`
// command sent to /api/ctl. Every request carries the token from the page's own address.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function say(text) { $('message').textContent = text; }

async function request(path, body) {
  const options = { headers: { 'X-Vrsim-Token': token } };
  if (body !== undefined) {
    options.method = 'POST';
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  return fetch(path, options);
}

async function ctl(words) {
  const r = await request('/api/ctl', words);
  const answer = await r.json().catch(() => ({ error: 'HTTP ' + r.status }));
  if (!r.ok) throw new Error(words[0] + ': ' + (answer.error || r.status));
  return answer;
}

// Sends the latest of a stream of commands (head, sticks): one at a time, the ones overtaken
// while another was on its way are dropped.
function latestWins() {
  let busy = false, next = null;
  async function pump() {
    busy = true;
    while (next) {
      const words = next;
      next = null;
      try { await ctl(words); } catch (e) { say(e.message); }
    }
    busy = false;
  }
  return (words) => { next = words; if (!busy) pump(); };
}

async function run(words) {
  try {
    await ctl(words);
    say('');
    await refresh();
  } catch (e) { say(e.message); }
}

// The view.
const shownAt = [];
let seq = 0, lastUrl = null;
async function streamFrames() {
  const view = $('view');
  for (;;) {
    try {
      const r = await request('/frame?after=' + seq);
      if (r.status === 200) {
        const url = URL.createObjectURL(await r.blob());
        view.src = url;
        await view.decode().catch(() => {});
        if (lastUrl) URL.revokeObjectURL(lastUrl);
        lastUrl = url;
        seq = Number(r.headers.get('X-Frame-Seq')) || seq + 1;
        view.dataset.seq = String(seq);
        shownAt.push(performance.now());
      } else if (r.status !== 204) {
        say('frames: HTTP ' + r.status);
        await sleep(1000);
      }
    } catch (e) {
      await sleep(1000);
    }
  }
}

function shownPerSecond() {
  const now = performance.now();
  while (shownAt.length && now - shownAt[0] > 1000) shownAt.shift();
  return shownAt.length;
}

// The head: yaw and pitch in degrees as `vrsim ctl head` takes them, from the runtime's state
// until the page moves it.
const head = { known: false, position: [0, 1.6, 0], yaw: 0, pitch: 0 };
const sendHead = latestWins();
function moveHead() {
  const p = head.position.map((v) => v.toFixed(4));
  sendHead(['head', p[0], p[1], p[2], head.yaw.toFixed(3), head.pitch.toFixed(3), '0']);
}
function learnHead(h) {
  if (!h || dragging) return;
  head.position = h.position;
  const f = h.forward;
  head.yaw = Math.atan2(-f[0], -f[2]) * 180 / Math.PI;
  head.pitch = Math.asin(Math.max(-1, Math.min(1, f[1]))) * 180 / Math.PI;
  head.known = true;
  $('head').textContent = 'head ' + h.position.map((v) => v.toFixed(2)).join(' ') +
    ', yaw ' + head.yaw.toFixed(0) + '°, pitch ' + head.pitch.toFixed(0) + '°';
}

let dragging = null;
function setUpDragging() {
  const view = $('view');
  view.addEventListener('pointerdown', (e) => {
    if (!head.known) return;
    dragging = { x: e.clientX, y: e.clientY };
    view.setPointerCapture(e.pointerId);
    view.classList.add('dragging');
    view.focus();
    e.preventDefault();
  });
  view.addEventListener('pointermove', (e) => {
    if (!dragging) return;
    // Look where the pointer goes: right turns right (yaw grows to the left), up looks up.
    head.yaw -= (e.clientX - dragging.x) * 0.25;
    head.pitch = Math.max(-89, Math.min(89, head.pitch - (e.clientY - dragging.y) * 0.25));
    dragging = { x: e.clientX, y: e.clientY };
    moveHead();
  });
  const stop = () => { dragging = null; view.classList.remove('dragging'); };
  view.addEventListener('pointerup', stop);
  view.addEventListener('pointercancel', stop);
}

// Thumbsticks: deflection -1..1 (x to the right, y forward) and the click, from the pads, the
// click buttons and the keys.
const sticks = { left: { x: 0, y: 0, click: false }, right: { x: 0, y: 0, click: false } };
const sendStick = { left: latestWins(), right: latestWins() };
function pushStick(side) {
  const s = sticks[side];
  const words = ['stick', side, s.x.toFixed(3), s.y.toFixed(3)];
  if (s.click) words.push('--click');
  sendStick[side](words);
  const knob = $('pad-' + side).firstElementChild;
  knob.style.left = (50 + s.x * 50) + '%';
  knob.style.top = (50 - s.y * 50) + '%';
  $('pad-' + side).classList.toggle('pressed', s.click);
}

function setUpSticks() {
  for (const pad of document.querySelectorAll('.pad')) {
    const side = pad.dataset.side;
    const follow = (e) => {
      const r = pad.getBoundingClientRect();
      let x = (e.clientX - r.left) / r.width * 2 - 1, y = 1 - (e.clientY - r.top) / r.height * 2;
      const length = Math.hypot(x, y);
      if (length > 1) { x /= length; y /= length; }
      sticks[side].x = x;
      sticks[side].y = y;
      pushStick(side);
    };
    pad.addEventListener('pointerdown', (e) => { pad.setPointerCapture(e.pointerId); follow(e); e.preventDefault(); });
    pad.addEventListener('pointermove', (e) => { if (pad.hasPointerCapture(e.pointerId)) follow(e); });
    const release = () => { sticks[side].x = 0; sticks[side].y = 0; pushStick(side); };
    pad.addEventListener('pointerup', release);
    pad.addEventListener('pointercancel', release);
  }
  for (const button of document.querySelectorAll('button.click')) {
    const side = button.dataset.side;
    const press = (down) => () => {
      if (sticks[side].click === down) return;
      sticks[side].click = down;
      button.classList.toggle('on', down);
      pushStick(side);
    };
    button.addEventListener('pointerdown', press(true));
    button.addEventListener('pointerup', press(false));
    button.addEventListener('pointerleave', press(false));
  }
}

// Keys, while the view (or nothing in particular) has the focus.
const stickKeys = {
  i: ['left', 'y', 1], k: ['left', 'y', -1], j: ['left', 'x', -1], l: ['left', 'x', 1],
  ArrowUp: ['right', 'y', 1], ArrowDown: ['right', 'y', -1], ArrowLeft: ['right', 'x', -1], ArrowRight: ['right', 'x', 1],
};
const clickKeys = { u: 'left', Enter: 'right' };
const moveKeys = { w: [0, -1], s: [0, 1], a: [-1, 0], d: [1, 0] };
const held = new Set();

function stickFromKeys(side) {
  const s = sticks[side];
  s.x = 0;
  s.y = 0;
  for (const key of held) {
    const k = stickKeys[key];
    if (k && k[0] === side) s[k[1]] += k[2];
  }
  s.x = Math.max(-1, Math.min(1, s.x));
  s.y = Math.max(-1, Math.min(1, s.y));
  s.click = [...held].some((key) => clickKeys[key] === side);
  pushStick(side);
}

function setUpKeys() {
  const ours = () => document.activeElement === $('view') || document.activeElement === document.body;
  document.addEventListener('keydown', (e) => {
    if (!ours() || e.ctrlKey || e.altKey || e.metaKey) return;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (moveKeys[key] || key === 'q' || key === 'e') {
      if (!head.known) return;
      const step = 0.05, yaw = head.yaw * Math.PI / 180;
      const [side, back] = moveKeys[key] || [0, 0];
      // Along the floor, relative to where the head looks (forward is -z at yaw 0).
      head.position = [head.position[0] + step * (side * Math.cos(yaw) + back * Math.sin(yaw)),
        head.position[1] + (key === 'e' ? step : key === 'q' ? -step : 0),
        head.position[2] + step * (-side * Math.sin(yaw) + back * Math.cos(yaw))];
      moveHead();
      e.preventDefault();
    } else if (stickKeys[key] || clickKeys[key]) {
      if (held.has(key)) { e.preventDefault(); return; }
      held.add(key);
      stickFromKeys(stickKeys[key] ? stickKeys[key][0] : clickKeys[key]);
      e.preventDefault();
    }
  });
  document.addEventListener('keyup', (e) => {
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (!held.delete(key)) return;
    stickFromKeys(stickKeys[key] ? stickKeys[key][0] : clickKeys[key]);
  });
}

// The state: rates, daemons, dashboard, camera and overlays, once a second.
let dashboardOn = false;
function cell(row, text) {
  const td = row.insertCell();
  td.textContent = text;
  return td;
}
// An overlay key, allowed to wrap after each of its dots.
function keyCell(row, key) {
  const td = row.insertCell();
  key.split('.').forEach((part, i, parts) => {
    td.append(part + (i < parts.length - 1 ? '.' : ''));
    if (i < parts.length - 1) td.append(document.createElement('wbr'));
  });
  return td;
}
function button(parent, text, action) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.addEventListener('click', action);
  parent.appendChild(b);
  return b;
}

function showTexture(key) {
  const img = $('texture');
  $('texture-name').textContent = key;
  img.onerror = () => { say('no texture for ' + key); };
  img.src = '/api/texture?key=' + encodeURIComponent(key) + '&token=' + encodeURIComponent(token) + '&at=' + Date.now();
  const dialog = $('texture-dialog');
  if (!dialog.open) dialog.showModal();
}

function showOverlays(list) {
  const body = $('overlays').tBodies[0];
  body.replaceChildren();
  for (const o of list || []) {
    const row = body.insertRow();
    row.dataset.key = o.key;
    keyCell(row, o.key);
    cell(row, (o.steam ? 'Steam' : 'pid ' + o.owner) + (o.visible ? ', shown' : ', hidden') +
      (o.texture ? ', ' + o.texture.join('x') + ', ' + o.submits + (o.submits === 1 ? ' submit' : ' submits') : ''));
    const actions = row.insertCell();
    if (o.steam) {
      button(actions, o.visible ? 'hide' : 'show', () => run(['steam', o.key, o.visible ? '--hide' : '--show']))
        .className = 'visibility';
    }
    if (o.texture) button(actions, 'texture', () => showTexture(o.key)).className = 'show-texture';
  }
}

function showDaemons(list) {
  const ul = $('daemons');
  ul.replaceChildren();
  for (const d of list || []) {
    const li = document.createElement('li');
    li.textContent = d.file + ': ' + d.line;
    ul.appendChild(li);
  }
}

async function refresh() {
  try {
    const r = await request('/api/status');
    if (!r.ok) { say('status: HTTP ' + r.status); return; }
    const s = await r.json();
    $('rates').textContent = 'view ' + shownPerSecond() + ' fps shown, ' + s.view.fps.toFixed(1) +
      ' fps drawn (' + s.view.renderMs.toFixed(1) + ' ms each, ' + s.view.size.join('x') + ')';
    showDaemons(s.daemons);
    if (s.state) {
      dashboardOn = s.state.dashboard;
      $('dashboard').classList.toggle('on', dashboardOn);
      $('dashboard').textContent = dashboardOn ? 'dashboard shown: hide' : 'dashboard hidden: show';
      learnHead(s.state.head);
    }
    if (s.camera) {
      const f = s.camera.faults;
      $('camera').textContent = !s.camera.present ? 'absent' : f.stall ? 'stalled' : f.black ? 'black' : 'normal';
    }
    if (s.overlays) showOverlays(s.overlays.overlays);
  } catch (e) { say('status: ' + e.message); }
}

async function refreshForever() {
  for (;;) {
    await refresh();
    await sleep(1000);
  }
}

// A click on the view (a press that does not drag) that lands on a card of the Steam main window
// moves the interface's focus there: vrsim finds the card the eye sees at that point.
function setUpCardClicks() {
  const view = $('view');
  let down = null;
  view.addEventListener('pointerdown', (e) => { down = { x: e.clientX, y: e.clientY }; });
  view.addEventListener('click', (e) => {
    if (!down || Math.hypot(e.clientX - down.x, e.clientY - down.y) > 4) return;
    const r = view.getBoundingClientRect();
    const fx = (e.clientX - r.left) / r.width, fy = (e.clientY - r.top) / r.height;
    const eye = fx < 0.5 ? 'left' : 'right';
    const x = Math.min(1, Math.max(0, eye === 'left' ? 2 * fx : 2 * fx - 1));
    run(['focus-at', eye, x.toFixed(4), Math.min(1, Math.max(0, fy)).toFixed(4)]);
  });
}

function setUp() {
  if (!token) say('this address has no token: open the URL that vrsim printed at start-up');
  $('dashboard').addEventListener('click', () => run(['dashboard', dashboardOn ? 'off' : 'on']));
  for (const b of document.querySelectorAll('button.camera')) {
    b.addEventListener('click', () => run(b.dataset.fault === '--normal' ? ['camera', '--normal']
      : ['camera', '--normal', b.dataset.fault]));
  }
  setUpDragging();
  setUpCardClicks();
  setUpSticks();
  setUpKeys();
  refreshForever();
  streamFrames();
}

setUp();
