// vrsim's web page in a real headless Chromium: the page loads with the token and shows frames,
// dragging the view turns the head (and the view), the dashboard button changes the runtime's
// state, a thumbstick pressed on the page lights gizmod's wheel marker in the texture it hands the
// compositor and on the page's view of the player, a new video frame moves on that view, the Steam
// and camera buttons reach the runtime, and requests without the token are refused and change
// nothing; a click on a card moves the interface's focus and the glass. Leaves a screenshot of the
// page.
//
//   node page_browser_test.mjs VRSIM GIZMOD ASSET_DIR SCREENSHOT.png
//
// Chromium is $CHROMIUM, else `chromium` on PATH. Run in private namespaces (isolate.sh): gizmod's
// fixed paths and the process names it looks for belong to this test alone.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

// Installed beside this file by scripts/deps.sh (npm ci from the lock file).
const puppeteer = (await import('puppeteer-core').catch(() => {
  console.error('puppeteer-core is not installed in tests/web: run scripts/deps.sh');
  process.exit(1);
})).default;

const [vrsimBin, gizmodBin, assets, screenshot] = process.argv.slice(2);
if (!screenshot) {
  console.error('usage: node page_browser_test.mjs VRSIM GIZMOD ASSET_DIR SCREENSHOT.png');
  process.exit(2);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vrsim-page-'));
const socket = path.join(scratch, 'vrsim.sock');
const children = [];
let browser = null;
let failures = 0;

function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function eventually(ms, test) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value || Date.now() > until) return value;
    await sleep(50);
  }
}

function ctl(...words) {
  return JSON.parse(execFileSync(vrsimBin, ['ctl', '--socket', socket, ...words], { encoding: 'utf8' }));
}

function overlayNamed(key) { return ctl('overlays').overlays.find((o) => o.key === key); }

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// Starts vrsim with the page on a free port; the page's address from its start-up lines.
async function startVrsim() {
  const p = spawn(vrsimBin, ['run', '--socket', socket, '--http', '0',
    '--status', '/dev/shm/tzo/gizmod-out.json'], {
    stdio: ['ignore', 'pipe', 'inherit'],
    // The view is drawn on llvmpipe: two of its threads keep this test from crowding the tests
    // that run beside it.
    env: { ...process.env, LP_NUM_THREADS: '2' },
  });
  children.push(p);
  const lines = readline.createInterface({ input: p.stdout });
  let url = null;
  for await (const line of lines) {
    const m = /^vrsim http (\S+)$/.exec(line);
    if (m) url = m[1];
    if (line.startsWith('vrsim ready')) break;
  }
  lines.on('line', () => {});  // keep draining, so vrsim never blocks on a full pipe
  if (!url) throw new Error('vrsim printed no page address');
  return url;
}

function startGizmod() {
  const spec = path.join(scratch, 'gizmod.json');
  fs.writeFileSync(spec, '{"open": true}');
  const p = spawn(gizmodBin, ['--model', assets, '--spec', spec, '--out', '/dev/shm/tzo/gizmod-out.json'],
    { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, VRSIM_SOCKET: socket } });
  children.push(p);
  return p;
}

// The pixels of an image element of the page, read through a canvas (once a picture that is still
// arriving has been decoded: the view's changes its source with every frame).
function pixelsOf(page, selector) {
  return page.$eval(selector, async (img) => {
    for (let tries = 0; tries < 50 && !(img.complete && img.naturalWidth > 0); tries++) {
      await img.decode().catch(() => new Promise((done) => setTimeout(done, 20)));
    }
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(img, 0, 0);
    return { w: c.width, h: c.height, px: Array.from(g.getImageData(0, 0, c.width, c.height).data) };
  });
}

function differing(a, b, tolerance) {
  if (a.w !== b.w || a.h !== b.h) return a.w * a.h;
  let n = 0;
  for (let i = 0; i < a.px.length; i += 4) {
    let d = 0;
    for (let k = 0; k < 4; k++) d += Math.abs(a.px[i + k] - b.px[i + k]);
    if (d > tolerance) n++;
  }
  return n;
}

const viewSeq = (page) => page.$eval('#view', (v) => Number(v.dataset.seq || 0));

// The page's next frame (or, when none comes for a while, the one it shows).
async function nextView(page) {
  const seq = await viewSeq(page);
  await eventually(5000, async () => (await viewSeq(page)) > seq);
  return pixelsOf(page, '#view');
}

// The page's view once two frames in a row show the same: a shown overlay's daemon submits every
// frame, so the page draws on, and only the pictures tell that the change has landed.
async function steadyView(page) {
  let last = await nextView(page);
  for (const until = Date.now() + 20000; Date.now() < until;) {
    const next = await nextView(page);
    if (differing(last, next, 30) === 0) return next;
    last = next;
  }
  return last;
}

// Waits for a few more of gizmod's frames to be handed over.
async function gizmodFrames(count) {
  const from = overlayNamed('gizmod.pod').submits;
  await eventually(20000, () => overlayNamed('gizmod.pod').submits >= from + count);
}

// gizmod's video frame, replaced whole as its writer does: one flat colour.
function writeVideo(rgb) {
  const w = 320, h = 240, frame = Buffer.alloc(16 + w * h * 4);
  frame.write('PVID', 0, 'latin1');
  frame.writeInt32LE(w, 8);
  frame.writeInt32LE(h, 12);
  for (let i = 16; i < frame.length; i += 4) frame.set([...rgb, 255], i);
  const file = '/dev/shm/tzo/gizmod-video';
  fs.writeFileSync(file + '.new', frame);
  fs.renameSync(file + '.new', file);
}

// Opens gizmod's texture from the overlay list and reads it once it has loaded.
async function texture(page) {
  await page.$eval('#overlays tr[data-key="gizmod.pod"] button.show-texture', (b) => b.click());
  await page.waitForFunction(() => {
    const img = document.getElementById('texture');
    return document.getElementById('texture-dialog').open && img.complete && img.naturalWidth > 0 &&
      img.src !== img.dataset.read;
  });
  const pixels = await pixelsOf(page, '#texture');
  await page.$eval('#texture', (img) => { img.dataset.read = img.src; });
  await page.$eval('#texture-close', (b) => b.click());  // the mouse may be holding a stick
  return pixels;
}

// Waits for gizmod's frames to land after a change: two more handed-off frames, then still.
async function gizmodSettled() {
  const from = overlayNamed('gizmod.pod').submits;
  await eventually(20000, () => overlayNamed('gizmod.pod').submits >= from + 2);
  let last = -1;
  await eventually(20000, async () => {
    const now = overlayNamed('gizmod.pod').submits;
    if (now === last) return true;
    last = now;
    await sleep(1000);
    return false;
  });
}

async function main() {
  const url = await startVrsim();
  const base = new URL(url);
  const token = base.searchParams.get('token');
  check(/^[0-9a-f]{32}$/.test(token || ''), 'the page address carries a token of 32 hex digits');

  // Without the token (or with a wrong one) nothing is served and nothing changes.
  const origin = base.origin;
  const posts = [{}, { 'X-Vrsim-Token': '0'.repeat(32) }];
  for (const headers of posts) {
    const r = await fetch(origin + '/api/ctl', { method: 'POST', headers, body: '["dashboard", "on"]' });
    check(r.status === 403, 'a dashboard request ' + (headers['X-Vrsim-Token'] ? 'with a wrong' : 'without the') +
      ' token gets 403 (got ' + r.status + ')');
  }
  for (const p of ['/frame', '/api/status', '/api/texture?key=gizmod.pod', '/api/ctl']) {
    const r = await fetch(origin + p);
    check(r.status === 403, 'GET ' + p + ' without the token gets 403 (got ' + r.status + ')');
  }
  const cross = await fetch(origin + '/api/ctl', {
    method: 'POST', headers: { 'X-Vrsim-Token': token, Origin: 'http://elsewhere.example' }, body: '["dashboard", "on"]',
  });
  check(cross.status === 403, 'a change posted from another site gets 403, token or not (got ' + cross.status + ')');
  check(ctl('state').dashboard === false, 'the refused requests left the dashboard hidden');

  const dataDir = fs.mkdtempSync(path.join(scratch, 'chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + dataDir, '--window-size=1500,900'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium's sandbox refuses root
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: false, args });
  const page = await browser.newPage();
  await page.setViewport({ width: 1500, height: 900 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));

  await page.goto(url);
  check(await page.title() === "vrsim: the wearer's view", 'the page loads with the token');
  check(await eventually(20000, async () => (await viewSeq(page)) > 0), 'the view shows frames');
  await page.waitForFunction(() => document.getElementById('head').textContent !== '');

  // The dashboard button, as `vrsim ctl state` reports it.
  await page.click('#dashboard');
  check(await eventually(5000, () => ctl('state').dashboard === true), 'the dashboard button shows the dashboard');
  await page.waitForFunction(() => document.getElementById('dashboard').classList.contains('on'));
  await page.click('#dashboard');
  check(await eventually(5000, () => ctl('state').dashboard === false), 'pressed again, it hides the dashboard');
  await page.waitForFunction(() => !document.getElementById('dashboard').classList.contains('on'));
  await page.click('#dashboard');
  await eventually(5000, () => ctl('state').dashboard === true);

  // Dragging the view turns the head, and the view follows.
  const before = await pixelsOf(page, '#view');
  const forwardBefore = ctl('state').head.forward;
  const box = await (await page.$('#view')).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + box.width / 2 + i * 16, box.y + box.height / 2 - i * 4);
  await page.mouse.up();
  const turned = await eventually(5000, () => {
    const f = ctl('state').head.forward;
    return Math.hypot(f[0] - forwardBefore[0], f[1] - forwardBefore[1], f[2] - forwardBefore[2]) > 0.3;
  });
  check(turned, 'dragging the view turns the head');
  const seqAfterTurn = await viewSeq(page);
  await eventually(5000, async () => (await viewSeq(page)) > seqAfterTurn);
  const after = await pixelsOf(page, '#view');
  const changed = differing(before, after, 30);
  check(changed > before.w * before.h / 10, 'the view changed with the head (' + changed + ' pixels differ)');
  // Back to looking ahead, where gizmod's player is in view of nothing in particular.
  ctl('head', '0', '1.6', '0');

  // A thumbstick pressed on the page lights the wheel's marker in gizmod's next texture, and on the
  // page's view of the player on its box in the right hand (the head a hand's length in front of it).
  startGizmod();
  check(await eventually(30000, () => (overlayNamed('gizmod.pod') || {}).submits > 0), 'gizmod hands over frames');
  await page.waitForSelector('#overlays tr[data-key="gizmod.pod"] button.show-texture');
  await gizmodSettled();
  const rest = await texture(page);
  const restAgain = await texture(page);
  check(differing(rest, restAgain, 3) === 0, 'the player at rest hands over the same texture twice');
  // Shown, the player is drawn every frame (and so is the page's view of it).
  ctl('place-box', 'gizmod.pod', '--status', '/dev/shm/tzo/gizmod-out.json');
  ctl('head', '0.18', '1.35', '-0.13');
  await gizmodFrames(3);
  const calm = await steadyView(page);
  const restShown = await texture(page);
  const pad = await (await page.$('#pad-right')).boundingBox();
  await page.mouse.move(pad.x + pad.width * 0.75, pad.y + pad.height / 2);  // half way to the right
  await page.mouse.down();
  const stick = await eventually(5000, () => {
    const s = ctl('state').controllers.right.stick;
    return Math.abs(s[0] - 0.5) < 0.05 && Math.abs(s[1]) < 0.05;
  });
  check(stick, 'the pad sets the right stick to half right');
  await gizmodFrames(3);
  const litView = await steadyView(page);
  const touched = await texture(page);
  await page.mouse.up();
  const lit = differing(restShown, touched, 3);
  check(lit > 100 && lit < rest.w * rest.h / 50,
    'the wheel marker lights in the next capture (' + lit + ' of ' + rest.w * rest.h + ' pixels differ)');
  // The same buffers of the same size carry the new frames: the view must follow their contents.
  const litOnPage = differing(calm, litView, 30);
  check(litOnPage > 30 && litOnPage < calm.w * calm.h / 50,
    'the wheel marker lights on the page (' + litOnPage + ' of ' + calm.w * calm.h + ' pixels differ)');
  check(await eventually(5000, () => ctl('state').controllers.right.stick[0] === 0), 'released, the stick centres');
  // The click, held from the keyboard while the view has the focus.
  await page.focus('#view');
  await page.keyboard.down('Enter');
  check(await eventually(5000, () => ctl('state').controllers.right.click === true), 'Enter holds the right click');
  await page.keyboard.up('Enter');
  check(await eventually(5000, () => ctl('state').controllers.right.click === false), 'and lets it go');

  // A new video frame moves behind the player's screen on the page: red, then blue.
  const shown = [];
  for (const rgb of [[230, 20, 20], [20, 20, 230]]) {
    writeVideo(rgb);
    await gizmodFrames(3);
    shown.push(await steadyView(page));
  }
  const moved = differing(shown[0], shown[1], 60);
  check(moved > 500 && moved < shown[0].w * shown[0].h / 10,
    'the video moves on the page (' + moved + ' of ' + shown[0].w * shown[0].h + ' pixels differ)');
  ctl('head', '0', '1.6', '0');

  // Steam overlays and camera faults.
  const main = 'tr[data-key="valve.steam.gamepadui.main"] button.visibility';
  await page.waitForSelector(main);
  // The overlay table breaks no word and no button ("textur" over "e"); keys wrap only after their
  // dots; the submit count says what it counts.
  const table = await page.$eval('#overlays', (t) => {
    const broken = [];
    const lines = (node, from, to) => {
      const r = document.createRange();
      r.setStart(node, from);
      r.setEnd(node, to);
      return new Set([...r.getClientRects()].map((rect) => Math.round(rect.top))).size;
    };
    for (const td of t.querySelectorAll('td')) {
      for (const node of [...td.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE)) {
        for (const m of node.textContent.matchAll(/[^\s]+/g)) {
          if (lines(node, m.index, m.index + m[0].length) > 1) broken.push(m[0]);
        }
      }
    }
    const single = document.createElement('button');
    single.textContent = 'texture';
    t.parentNode.appendChild(single);
    const oneLine = single.getBoundingClientRect().height;
    single.remove();
    for (const b of t.querySelectorAll('button')) {
      if (b.getBoundingClientRect().height > oneLine * 1.3) broken.push('button ' + b.textContent);
    }
    const pod = t.querySelector('tr[data-key="gizmod.pod"]');
    return { broken, pod: pod ? pod.cells[1].textContent : '' };
  });
  check(table.broken.length === 0, 'the overlay table breaks no word or button ' + JSON.stringify(table.broken));
  check(/, \d+ submits?$/.test(table.pod), "gizmod's row labels its submit count (" + table.pod + ')');
  await page.$eval(main, (b) => b.click());
  check(await eventually(5000, () => overlayNamed('valve.steam.gamepadui.main').visible === false),
    'the hide button hides the Steam main window');
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'show', {}, main);
  await page.$eval(main, (b) => b.click());
  check(await eventually(5000, () => overlayNamed('valve.steam.gamepadui.main').visible === true), 'and show shows it');
  for (const [fault, test] of [['--black', (c) => c.faults.black], ['--stall', (c) => c.faults.stall && !c.faults.black],
    ['--absent', (c) => !c.present], ['--normal', (c) => c.present && !c.faults.stall && !c.faults.black]]) {
    await page.click('button.camera[data-fault="' + fault + '"]');
    check(await eventually(5000, () => test(ctl('camera'))), 'the camera button ' + fault + ' sets the camera');
  }

  // gizmod's status line on the page.
  check(await eventually(5000, () => page.$eval('#daemons', (d) => /gizmod-out\.json: .*frames=/.test(d.textContent))),
    "the page shows gizmod's status line");
  check(pageErrors.length === 0, 'the page raised no errors ' + JSON.stringify(pageErrors));

  // For the picture: the player on the box in the right hand, as the headset's interface places it,
  // with the head turned towards it.
  ctl('place-box', 'gizmod.pod', '--status', '/dev/shm/tzo/gizmod-out.json');
  ctl('head', '0', '1.6', '0', '-18', '-28', '0');
  const seqBefore = await viewSeq(page);
  await eventually(10000, async () => (await viewSeq(page)) > seqBefore + 1);
  await sleep(1500);  // one status refresh, so the page shows the overlay and the head as they are
  fs.mkdirSync(path.dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot });
  check(fs.statSync(screenshot).size > 10000, 'the screenshot ' + screenshot + ' was written');
}

async function cleanUp() {
  if (browser) await browser.close().catch(() => {});
  try { ctl('stop'); } catch { /* already gone */ }
  for (const p of children) if (p.exitCode === null) p.kill('SIGTERM');
  await sleep(300);
  for (const p of children) if (p.exitCode === null) p.kill('SIGKILL');
  fs.rmSync(scratch, { recursive: true, force: true });
}

// A click on a card of the Steam main window in the page's view moves the interface's focus, and
// vrui (the interface process's stand-in) rewrites vitrd's spec: the glass's texture changes.
async function clickOnACardMovesTheGlass() {
  const build = path.resolve(path.dirname(vrsimBin), '..', '..');
  const prefix = 'pageglass.';
  const status = path.join(scratch, 'vitrd-out.json');
  const env = { ...process.env, VRSIM_SOCKET: socket, LP_NUM_THREADS: '2' };
  ctl('dashboard', 'on');
  ctl('head', '0', '1.6', '0');
  const vrui = spawn(path.join(build, 'sim', 'client', 'vrui'), ['--glass-spec', path.join(scratch, 'vitrd.json'),
    '--glass-status', status, '--player-spec', path.join(scratch, 'vrui-gizmod.json'),
    '--player-status', path.join(scratch, 'no-gizmod.json'), '--glass-on', 'main'],
  { stdio: ['ignore', 'ignore', 'inherit'], env });
  children.push(vrui);
  const vitrd = spawn(path.join(build, 'vitrd', 'vitrd'), ['--spec', path.join(scratch, 'vitrd.json'), '--out', status,
    '--key-prefix', prefix, '--no-feed', '--scale', '0.25', '--fps', '10'], { stdio: ['ignore', 'ignore', 'inherit'], env });
  children.push(vitrd);
  const glass = prefix + 'main';
  check(await eventually(60000, () => (overlayNamed(glass) || {}).visible === true), 'vrui shows the glass behind the main window');
  const seqOf = () => { try { return JSON.parse(fs.readFileSync(status, 'utf8')).seq; } catch { return -1; } };
  check(await eventually(20000, () => seqOf() === 1), 'vitrd follows the spec vrui wrote');
  const capture = (name) => {
    const file = path.join(scratch, name);
    ctl('capture', glass, file);
    return fs.readFileSync(file);
  };
  await sleep(1500);
  const before = capture('glass-before.png');

  const page = (await browser.pages()).at(-1);  // the one main() opened
  const box = await (await page.$('#view')).boundingBox();
  // The third game's tile (the main window's card 3, after the feature card) from the left eye: its
  // centre in the window's pixels, on the window 1.43 m ahead, through the eye's field of view
  // (vrsim's default display).
  const [sx, sy] = [1339.5, 823], fov = [-1.25, 1.0, 1.1, -1.2];
  const wx = (sx / 1920 - 0.5) * 0.98, wy = (0.5 - sy / 1080) * 0.98 * 1080 / 1920;
  const tx = (wx + 0.032) / 1.43, ty = wy / 1.43;
  const fx = (tx - fov[0]) / (fov[1] - fov[0]), fy = (fov[2] - ty) / (fov[2] - fov[3]);
  await page.mouse.click(box.x + fx * box.width / 2, box.y + fy * box.height);
  check(await eventually(5000, () => ctl('focus').focus === 3), 'the click on the third game moves the focus to it (focus ' + ctl('focus').focus + ')');
  check(await eventually(20000, () => seqOf() === 2), 'vrui rewrites the spec and vitrd applies it');
  await sleep(2500);  // the slabs' lift at rest
  check(!capture('glass-after.png').equals(before), 'the glass changes with the focus');
  // A click off the cards leaves the focus where it is.
  await page.mouse.click(box.x + 2, box.y + 2);
  await sleep(500);
  check(ctl('focus').focus === 3, 'a click beside the cards keeps the focus');
}

try {
  await main();
  await clickOnACardMovesTheGlass();
} catch (e) {
  console.log('FAIL ' + (e.stack || e));
  failures++;
}
await cleanUp();
console.log(failures ? failures + ' check(s) failed' : 'all checks passed');
process.exit(failures ? 1 : 0);
