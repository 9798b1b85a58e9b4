// SPDX-License-Identifier: Apache-2.0
// The inspector page in a real headless Chromium (puppeteer-core), served
// from its own folder by a static server on 127.0.0.1 that this script
// starts and stops. It feeds the reference blobs of scripts/test-js
// ($BLOBCODEC_REF): raw blobs of mainnet and real blocks, a hex file, a
// sidecar document of two blobs, damaged blobs and a compress run's folder,
// and checks every block row and every sender against the native blobtool's
// inspect documents, and each damaged blob's error against the native text.
// Saves a screenshot to $BUILD_JS/inspector.png.
//   Chromium: $CHROMIUM, else chromium / chromium-browser / google-chrome on PATH.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, statSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, resolve, sep, delimiter } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const pageDir = fileURLToPath(new URL('..', import.meta.url));
const ref = process.env.BLOBCODEC_REF;
const shot = join(process.env.BUILD_JS ?? '.', 'inspector.png');
if (!ref) throw new Error('BLOBCODEC_REF is not set (scripts/test-js sets it)');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  throw new Error('no Chromium found: install chromium or set CHROMIUM');
}

// A static server for the page's folder only.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.bin': 'application/octet-stream' };
const server = createServer((req, res) => {
  const path = resolve(pageDir, `.${decodeURIComponent(new URL(req.url, 'http://x').pathname)}`);
  const file = path.endsWith(sep) ? join(path, 'index.html') : path;
  if (!file.startsWith(pageDir) || !existsSync(file) || !statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const profile = mkdtempSync(join(tmpdir(), 'inspector-chromium-'));
const work = mkdtempSync(join(tmpdir(), 'inspector-files-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: findChromium(), args, headless: true, userDataDir: profile,
  defaultViewport: { width: 1280, height: 1400 } });

let failures = 0;
const check = (what, fn) => {
  try {
    fn();
    console.log(`ok: ${what}`);
  } catch (e) {
    failures++;
    console.log(`FAIL: ${what}: ${e.message}`);
  }
};

try {
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 30000 });

  // Feeds files to an input and waits for the reading to finish.
  const feed = async (selector, files) => {
    const run = await page.evaluate(() => document.body.dataset.run);
    const input = await page.$(selector);
    await input.uploadFile(...files);
    await page.waitForFunction((r) => document.body.dataset.run !== r && document.body.dataset.state !== 'loading',
      { timeout: 60000 }, run);
    return page.evaluate(() => ({
      state: document.body.dataset.state,
      error: document.getElementById('error').textContent,
      blobs: Array.from(document.querySelectorAll('section.blob'), (s) => ({
        name: s.querySelector('h2').textContent,
        blocks: Array.from(s.querySelectorAll('tr[data-block-index]'), (r) => ({
          index: Number(r.dataset.blockIndex),
          txCount: Number(r.dataset.txCount),
          senders: Array.from(r.nextElementSibling?.querySelectorAll('tr[data-sender]') ?? [], (t) => t.dataset.sender),
        })),
      })),
      chartBars: document.querySelectorAll('#chart rect[data-block]').length,
    }));
  };
  const nativeDocs = (name) => {
    const d = JSON.parse(readFileSync(join(ref, 'out', `${name}.json`), 'utf8'));
    return Array.isArray(d) ? d : [d];
  };
  const expectRows = (got, docs, what) => {
    assert.equal(got.length, docs.length, `${what}: ${got.length} blobs shown, want ${docs.length}`);
    got.forEach((g, k) => {
      const want = docs[k].blocks;
      assert.equal(g.blocks.length, want.length, `${what} ${g.name}: block rows`);
      g.blocks.forEach((b, i) => {
        assert.equal(b.index, i);
        assert.equal(b.txCount, want[i].transactions, `${g.name} block ${i}: data-tx-count`);
        assert.deepEqual(b.senders, want[i].txs.map((t) => t.sender), `${g.name} block ${i}: senders`);
      });
    });
  };
  const blobs = join(ref, 'blobs');
  const made = readdirSync(blobs).filter((n) => /^(mainnet|scroll|zeth)-blob-/.test(n)).sort();

  let r = await feed('#blobs', [join(blobs, 'mainnet-blob-000.bin')]);
  check('one raw blob: every row and sender', () => {
    assert.equal(r.state, 'ready', r.error);
    expectRows(r.blobs, nativeDocs('mainnet-blob-000.bin'), 'raw');
  });

  r = await feed('#blobs', made.map((n) => join(blobs, n)));
  check(`${made.length} blobs of mainnet, Scroll and Ethereum blocks at once`, () => {
    assert.equal(r.state, 'ready', r.error);
    expectRows(r.blobs, made.flatMap(nativeDocs), 'many');
  });

  const b0 = readFileSync(join(blobs, 'mainnet-blob-000.bin'));
  const b1 = readFileSync(join(blobs, 'mainnet-blob-001.bin'));
  writeFileSync(join(work, 'blob.hex'), `0x${b0.toString('hex')}\n`);
  writeFileSync(join(work, 'sidecar.json'), JSON.stringify({ data: [b0, b1].map((b, i) => ({ index: String(i), blob: `0x${b.toString('hex')}` })) }));
  r = await feed('#blobs', [join(work, 'blob.hex')]);
  check('a hex file', () => {
    assert.equal(r.state, 'ready', r.error);
    expectRows(r.blobs, nativeDocs('mainnet-blob-000.bin'), 'hex');
  });
  r = await feed('#blobs', [join(work, 'sidecar.json')]);
  check('a sidecar document of two blobs', () => {
    assert.equal(r.state, 'ready', r.error);
    assert.deepEqual(r.blobs.map((b) => b.name), ['sidecar.json[0]', 'sidecar.json[1]']);
    expectRows(r.blobs, [...nativeDocs('mainnet-blob-000.bin'), ...nativeDocs('mainnet-blob-001.bin')], 'sidecar');
  });

  for (const name of readdirSync(blobs).filter((n) => n.startsWith('damaged-')).sort()) {
    const errFile = join(ref, 'out', `${name}.err`);
    if (!existsSync(errFile) || existsSync(join(ref, 'out', `${name}.rlp`))) continue; // read without error
    const native = readFileSync(errFile, 'utf8').trim().split('\n').pop();
    const text = native.slice(native.indexOf(`${name}: `) + name.length + 2);
    r = await feed('#blobs', [join(blobs, name)]);
    check(`${name}: the native error`, () => {
      assert.equal(r.state, 'error');
      // blobtool names the dictionaries it was given; the library the checksum alone.
      const missing = text.match(/has the checksum ([0-9a-f]{64}) this v(\d) blob/);
      const want = missing ? `dictionary not found: blob v${missing[2]} needs the dictionary with checksum ${missing[1]}` : text;
      assert.equal(r.error, `${name}: ${want}`);
      assert.equal(r.blobs.length, 0);
    });
  }

  const run = join(ref, 'mainnet');
  // A folder input takes the folder itself.
  r = await feed('#folder', [run]);
  const manifest = JSON.parse(readFileSync(join(run, 'manifest.json'), 'utf8'));
  check('a compress run folder: rows, senders and one chart bar per block', () => {
    assert.equal(r.state, 'ready', r.error);
    expectRows(r.blobs, manifest.blobs.map((b) => nativeDocs(`mainnet-${b.file}`)).flat(), 'folder');
    assert.equal(r.chartBars, manifest.blobs.reduce((n, b) => n + b.blocks.length, 0));
  });
  await page.screenshot({ path: shot });
  console.log(`screenshot: ${shot}`);
  check('no script error on the page', () => assert.deepEqual(pageErrors, []));
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
}
if (failures > 0) {
  console.log(`browser test: ${failures} failed`);
  process.exit(1);
}
console.log('browser test ok');
