// A picture of vrsim's live page as a viewer sees it: headless Chromium (tests/web's set-up) loads
// the page's address, waits for the view to show a few frames and saves a screenshot.
//
//   node scripts/page-picture.mjs URL OUT.png
//
// Chromium is $CHROMIUM, else `chromium` on PATH; puppeteer-core is installed in tests/web by
// scripts/deps.sh.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

const [url, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node scripts/page-picture.mjs URL OUT.png');
  process.exit(2);
}
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':'))
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-picture-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--user-data-dir=' + dataDir, '--window-size=1500,900'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium's sandbox refuses root
const browser = await puppeteer.launch({ executablePath: findChromium(), headless: false, args });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1500, height: 900 });
  await page.goto(url);
  // The view is an image the page replaces with every frame: wait until it has shown some.
  await page.waitForFunction(() => document.getElementById('view').naturalWidth > 0, { timeout: 30000 });
  await new Promise((done) => setTimeout(done, 3000));
  await page.screenshot({ path: out });
  console.log(`the live page: ${out}`);
} finally {
  await browser.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
}
