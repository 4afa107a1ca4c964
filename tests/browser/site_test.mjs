// site_test.mjs - proves a package self-contained in a real browser.
//
// Packages the example site with bxpack from a temporary copy, checks it
// with bxpack verify, removes the copy, and opens the packaged pages (index,
// two subpages, the iframe's page) and the original ones in headless
// Chromium with every request outside file: blocked. Each packaged page must request only files inside the package's
// stage, all of them successfully, as many as the original makes; it must
// request the same blocked remote URLs; and its screenshot must be the
// original's, pixel for pixel. A link of a page with a base element to its
// own section must stay on the page.
//
//   node site_test.mjs BXPACK SITE_DIR
//
// Exits 77 (a skipped test) only when Chromium cannot start at all.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';

// The browser driver and the PNG decoder come from tests/browser/node_modules.
let chromium, PNG;
try {
  ({ chromium } = await import('playwright-core'));
  ({ PNG } = await import('pngjs'));
} catch (error) {
  console.error(`the browser test needs its node packages: run "npm ci" in ${path.dirname(fileURLToPath(import.meta.url))} (${error.message})`);
  process.exit(1);
}

const [bxpack, siteDir] = process.argv.slice(2);
if (!bxpack || !siteDir) {
  console.error('usage: node site_test.mjs BXPACK SITE_DIR');
  process.exit(2);
}

const failures = [];
function check(condition, message) {
  if (!condition)
    failures.push(message);
}

// The browser: a setting, or chromium on PATH.
function findChromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate))
        return candidate;
    }
  }
  return null;
}

async function launch() {
  const executablePath = findChromium();
  if (!executablePath)
    return null;
  try {
    return await chromium.launch({
      executablePath,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--font-render-hinting=none'],
    });
  } catch (error) {
    console.error(`chromium at ${executablePath} does not start: ${error.message.split('\n')[0]}`);
    return null;
  }
}

// Opens url at a fixed size with only file: requests let through; gives
// the requests made, which of them succeeded, and a screenshot's pixels.
async function visit(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 1400 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const requests = [];
  await page.route('**/*', route => {
    const target = route.request().url();
    return target.startsWith('file:') ? route.continue() : route.abort('blockedbyclient');
  });
  page.on('request', request => requests.push({ url: request.url(), ok: null }));
  page.on('requestfinished', request => {
    const entry = requests.find(r => r.url === request.url() && r.ok === null);
    if (entry)
      entry.ok = true;
  });
  page.on('requestfailed', request => {
    const entry = requests.find(r => r.url === request.url() && r.ok === null);
    if (entry)
      entry.ok = false;
  });
  await page.goto(url, { waitUntil: 'load' });
  for (const frame of page.frames())
    await frame.evaluate(() => document.fonts ? document.fonts.ready.then(() => true) : true).catch(() => {});
  await page.waitForTimeout(200);
  const shot = PNG.sync.read(await page.screenshot());
  await context.close();
  return { requests, shot };
}

// Opens url, clicks the first link matching selector, and gives where the
// browser then is.
async function locationAfterClick(browser, url, selector) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route('**/*', route => route.request().url().startsWith('file:') ? route.continue() : route.abort('blockedbyclient'));
  await page.goto(url, { waitUntil: 'load' });
  await page.click(selector);
  await page.waitForLoadState('load');
  const location = page.url();
  await context.close();
  return location;
}

function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.compare(a.data, b.data) === 0;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'bxbrowser.'));
try {
  const copy = path.join(work, 'site');
  const pkg = path.join(work, 'pkg');
  fs.cpSync(siteDir, copy, { recursive: true });
  execFileSync(bxpack, ['pack', '--quiet', pkg, path.join(copy, 'index.html')], { stdio: 'inherit' });
  const report = JSON.parse(execFileSync(bxpack, ['inspect', '--json', pkg]).toString());
  execFileSync(bxpack, ['verify', pkg], { stdio: 'inherit' });  // throws unless it passes

  // Where each page of the copy went: its path inside the copy -> its output path.
  const stage = fs.realpathSync(path.join(pkg, 'stage'));
  const copyPrefix = 'file:' + fs.realpathSync(copy) + '/';
  const packagedAs = new Map();
  for (const part of report.parts) {
    if (part.url.startsWith(copyPrefix))
      packagedAs.set(decodeURIComponent(part.url.slice(copyPrefix.length)), part.outputPath);
  }

  fs.rmSync(copy, { recursive: true, force: true });

  const browser = await launch();
  if (!browser) {
    console.log('SKIP: chromium cannot start on this machine');
    process.exit(77);
  }
  try {
    for (const page of ['index.html', 'docs/guide.html', 'docs/tides.html', 'frames/note.html']) {
      const outputPath = packagedAs.get(page);
      check(outputPath, `${page} was not packaged`);
      if (!outputPath)
        continue;
      const original = await visit(browser, pathToFileURL(path.join(siteDir, page)).href);
      const packaged = await visit(browser, pathToFileURL(path.join(stage, outputPath)).href);

      const local = packaged.requests.filter(r => r.url.startsWith('file:'));
      for (const request of local) {
        const file = fileURLToPath(request.url.split('#')[0].split('?')[0]);
        check(file.startsWith(stage + path.sep), `${page}: requests ${request.url}, outside the package`);
        check(request.ok === true, `${page}: request for ${request.url} failed`);
      }
      const remote = list => list.filter(r => !r.url.startsWith('file:')).map(r => r.url).sort();
      check(JSON.stringify(remote(packaged.requests)) === JSON.stringify(remote(original.requests)),
            `${page}: remote requests differ: ${remote(packaged.requests)} / ${remote(original.requests)}`);
      const succeeded = list => list.filter(r => r.ok === true).length;
      check(succeeded(packaged.requests) === succeeded(original.requests),
            `${page}: ${succeeded(packaged.requests)} successful requests, the original makes ${succeeded(original.requests)}`);
      check(samePixels(packaged.shot, original.shot), `${page}: the packaged page does not look like the original`);
      if (!samePixels(packaged.shot, original.shot)) {
        fs.writeFileSync(path.join(os.tmpdir(), `bx-${path.basename(page)}-original.png`), PNG.sync.write(original.shot));
        fs.writeFileSync(path.join(os.tmpdir(), `bx-${path.basename(page)}-packaged.png`), PNG.sync.write(packaged.shot));
      }
      console.log(`${page}: ${local.length} local requests, ${remote(packaged.requests).length} remote blocked`);
    }

    // A link from a page with a base element to one of its own sections
    // stays on the page, as in the original.
    const tides = packagedAs.get('docs/tides.html');
    if (tides) {
      for (const url of [pathToFileURL(path.join(siteDir, 'docs/tides.html')).href,
                         pathToFileURL(path.join(stage, tides)).href]) {
        const location = await locationAfterClick(browser, url, 'a[href$="#springs"]');
        check(location === url + '#springs', `after the link to #springs on ${url} the browser is at ${location}`);
      }
    }
  } finally {
    await browser.close();
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}

for (const failure of failures)
  console.error(`FAIL: ${failure}`);
process.exit(failures.length ? 1 : 0);
