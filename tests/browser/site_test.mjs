// site_test.mjs - proves a package self-contained in a real browser.
//
// Packages a site (the example site, say) with bxpack from a temporary copy,
// checks it with bxpack verify, removes the copy, and opens the packaged
// pages (by default the example's index, two subpages, the iframe's page
// and a page of the references only some readers know of) and the original
// ones in headless Chromium with every request outside file: blocked. Each
// packaged page must request only files inside the package's stage, all of
// them successfully, as many as the original makes; it must request the same
// blocked remote URLs; and its screenshot must be the original's, pixel for
// pixel. A link of a page with a base element to its own section must stay
// on the page.
//
//   node site_test.mjs BXPACK SITE_DIR [PAGE...]
//
// Exits 77 (a skipped test) only when Chromium cannot start at all.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, visit, differences } from './chromium.mjs';

const [bxpack, siteDir, ...pageArgs] = process.argv.slice(2);
const pages = pageArgs.length ? pageArgs
                              : ['index.html', 'docs/guide.html', 'docs/tides.html', 'frames/note.html',
                                 'readers/browsers.html'];
if (!bxpack || !siteDir) {
  console.error('usage: node site_test.mjs BXPACK SITE_DIR [PAGE...]');
  process.exit(2);
}

const failures = [];
function check(condition, message) {
  if (!condition)
    failures.push(message);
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
    for (const page of pages) {
      const outputPath = packagedAs.get(page);
      check(outputPath, `${page} was not packaged`);
      if (!outputPath)
        continue;
      const original = await visit(browser, pathToFileURL(path.join(siteDir, page)).href);
      const packaged = await visit(browser, pathToFileURL(path.join(stage, outputPath)).href);

      failures.push(...differences(page, original, packaged, stage));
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
