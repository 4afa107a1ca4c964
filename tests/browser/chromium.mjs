// chromium.mjs - what the browser tests share: their node packages, Debian's
// Chromium, a visit of a page with every request outside file: blocked, and
// the comparison of a packaged page with its original.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The browser driver and the PNG decoder come from tests/browser/node_modules.
let chromium, PNG;
try {
  ({ chromium } = await import('playwright-core'));
  ({ PNG } = await import('pngjs'));
} catch (error) {
  console.error(`the browser tests need their node packages: run "npm ci" in ${path.dirname(fileURLToPath(import.meta.url))} (${error.message})`);
  process.exit(1);
}
export { PNG };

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

export async function launch() {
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
export async function visit(browser, url) {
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

function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && Buffer.compare(a.data, b.data) === 0;
}

// What tells the visit of a packaged page from the visit of its original:
// a request outside the stage or one that failed, other blocked remote
// URLs, fewer or more successful requests, other pixels. Screenshots that
// differ are left in the temporary directory, named after label.
export function differences(label, original, packaged, stage) {
  const found = [];
  const local = packaged.requests.filter(r => r.url.startsWith('file:'));
  for (const request of local) {
    const file = fileURLToPath(request.url.split('#')[0].split('?')[0]);
    if (!file.startsWith(stage + path.sep))
      found.push(`${label}: requests ${request.url}, outside the package`);
    if (request.ok !== true)
      found.push(`${label}: request for ${request.url} failed`);
  }
  const remote = list => list.filter(r => !r.url.startsWith('file:')).map(r => r.url).sort();
  if (JSON.stringify(remote(packaged.requests)) !== JSON.stringify(remote(original.requests)))
    found.push(`${label}: remote requests differ: ${remote(packaged.requests)} / ${remote(original.requests)}`);
  const succeeded = list => list.filter(r => r.ok === true).length;
  if (succeeded(packaged.requests) !== succeeded(original.requests))
    found.push(`${label}: ${succeeded(packaged.requests)} successful requests, the original makes ${succeeded(original.requests)}`);
  if (!samePixels(packaged.shot, original.shot)) {
    found.push(`${label}: the packaged page does not look like the original`);
    const name = label.replace(/[^A-Za-z0-9.-]/g, '_');
    fs.writeFileSync(path.join(os.tmpdir(), `bx-${name}-original.png`), PNG.sync.write(original.shot));
    fs.writeFileSync(path.join(os.tmpdir(), `bx-${name}-packaged.png`), PNG.sync.write(packaged.shot));
  }
  console.log(`${label}: ${local.length} local requests, ${remote(packaged.requests).length} remote blocked`);
  return found;
}
