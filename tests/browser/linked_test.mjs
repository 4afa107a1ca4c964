// linked_test.mjs - pages reached through symbolic links, packaged, look
// the same in a real browser.
//
// Builds a site in a temporary directory in which site/docs is a link to
// elsewhere/docs and site/solo.html a link to elsewhere/docs/solo.html. The
// linked pages show site/img/x.png through "../img/x.png" and "img/x.png",
// as a browser resolves them from the link's folder; beside the real folder
// lies a decoy of another colour that the same texts name from there. Each
// layout is packaged with bxpack and checked with bxpack verify; then the
// site is removed and every packaged page must look like its original,
// pixel for pixel, with only files of its stage requested.
//
//   node linked_test.mjs BXPACK
//
// Exits 77 (a skipped test) only when Chromium cannot start at all.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { PNG, launch, visit, differences } from './chromium.mjs';

const [bxpack] = process.argv.slice(2);
if (!bxpack) {
  console.error('usage: node linked_test.mjs BXPACK');
  process.exit(2);
}

// A square of one colour.
function square([red, green, blue]) {
  const png = new PNG({ width: 120, height: 120 });
  for (let i = 0; i < png.data.length; i += 4)
    png.data.set([red, green, blue, 255], i);
  return PNG.sync.write(png);
}

// Each case packages root and opens page, both as reached inside site/.
const cases = [
  { name: 'linked-folder', root: 'docs/page.html', page: 'docs/page.html' },
  { name: 'linked-file', root: 'solo.html', page: 'solo.html' },
  { name: 'through-a-page', root: 'index.html', page: 'docs/page.html' },
];

const failures = [];
const work = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'bxlinked.')));
try {
  const site = path.join(work, 'site');
  const elsewhere = path.join(work, 'elsewhere');
  for (const dir of ['site/img', 'elsewhere/docs', 'elsewhere/img'])
    fs.mkdirSync(path.join(work, dir), { recursive: true });
  fs.writeFileSync(path.join(site, 'img/x.png'), square([200, 40, 40]));
  fs.writeFileSync(path.join(elsewhere, 'img/x.png'), square([40, 40, 200]));
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><a href="docs/page.html">docs</a>\n');
  fs.writeFileSync(path.join(elsewhere, 'docs/page.html'),
                   '<!doctype html><p>page</p><img src="../img/x.png"><a href="../index.html">home</a>\n');
  fs.writeFileSync(path.join(elsewhere, 'docs/solo.html'), '<!doctype html><p>solo</p><img src="img/x.png">\n');
  fs.symlinkSync('../elsewhere/docs', path.join(site, 'docs'));
  fs.symlinkSync('../elsewhere/docs/solo.html', path.join(site, 'solo.html'));

  // Where each case's page went, by the page's real path.
  for (const c of cases) {
    c.pkg = path.join(work, `pkg-${c.name}`);
    execFileSync(bxpack, ['pack', '--quiet', c.pkg, path.join(site, c.root)], { stdio: 'inherit' });
    execFileSync(bxpack, ['verify', c.pkg], { stdio: 'inherit' });  // throws unless it passes
    const report = JSON.parse(execFileSync(bxpack, ['inspect', '--json', c.pkg]).toString());
    const real = pathToFileURL(fs.realpathSync(path.join(site, c.page))).href;
    const part = report.parts.find(p => pathToFileURL(decodeURIComponent(p.url.slice('file:'.length))).href === real);
    c.stage = fs.realpathSync(path.join(c.pkg, 'stage'));
    c.packaged = part && path.join(c.stage, part.outputPath);
    if (!part)
      failures.push(`${c.name}: ${c.page} was not packaged`);
  }

  const browser = await launch();
  if (!browser) {
    console.log('SKIP: chromium cannot start on this machine');
    process.exit(77);
  }
  try {
    for (const c of cases)
      c.original = await visit(browser, pathToFileURL(path.join(site, c.page)).href);
    fs.rmSync(site, { recursive: true, force: true });
    fs.rmSync(elsewhere, { recursive: true, force: true });
    for (const c of cases.filter(c => c.packaged)) {
      const packaged = await visit(browser, pathToFileURL(c.packaged).href);
      failures.push(...differences(`${c.name} ${c.page}`, c.original, packaged, c.stage));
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
