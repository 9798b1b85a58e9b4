// SPDX-License-Identifier: Apache-2.0
// The blob inspector: reads blobs (raw, hex or sidecar JSON) with the
// package's Expander and shows what each holds. Everything taken from a blob
// or a file reaches the page through textContent or SVG attributes, never as
// markup.
//
// Hooks that tests rely on: each block row carries data-block-index and
// data-tx-count, each transaction row data-sender (lower-case 0x hex);
// document.body.dataset.state is "ready" or "error" ("loading" meanwhile), and
// data-run counts the readings done; #error holds the error text.
import { Expander, readBlobs } from './vendor/index.js';

const kPackedLimit = 131072; // bytes of an EIP-4844 blob
const kContentLimit = 780000; // the most content a blob maker puts in one blob

const $ = (id) => document.getElementById(id);
let expander = null;

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('data-')) e.setAttribute(k, String(v));
    else e[k] = v;
  }
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}

const fmt = (n) => Number(n).toLocaleString('en-US');

let runs = 0;
function setState(state, status, errors = []) {
  if (state !== 'loading') document.body.dataset.run = String(runs++);
  $('status').textContent = status;
  $('error').textContent = errors.join('\n');
  $('error').hidden = errors.length === 0;
  document.body.dataset.state = state;
}

function bar(kind, value, limit, label) {
  const pct = Math.min(100, (100 * value) / limit);
  const b = el('div', { class: `bar ${kind}`, title: label });
  const fill = el('span');
  fill.style.width = `${pct.toFixed(2)}%`;
  b.append(fill, el('em', {}, `${label}: ${fmt(value)} of ${fmt(limit)} bytes (${pct.toFixed(1)}%)`));
  return b;
}

function txTable(txs) {
  const t = el('table', { class: 'txs' });
  t.append(el('thead', {}, el('tr', {}, ...['#', 'type', 'sender', 'to', 'nonce', 'value (wei)', 'gas limit', 'data bytes']
    .map((h) => el('th', {}, h)))));
  const body = el('tbody');
  txs.forEach((tx, i) => {
    body.append(el('tr', { 'data-sender': tx.sender.toLowerCase() },
      el('td', { class: 'num' }, i), el('td', { class: 'num' }, tx.type), el('td', { class: 'mono' }, tx.sender),
      el('td', { class: 'mono' }, tx.to ?? '(contract creation)'), el('td', { class: 'num' }, tx.nonce),
      el('td', { class: 'num' }, tx.value), el('td', { class: 'num' }, fmt(tx.gasLimit)),
      el('td', { class: 'num' }, fmt(tx.dataLength))));
  });
  t.append(body);
  return t;
}

function blockTable(blocks) {
  const t = el('table', { class: 'blocks' });
  t.append(el('thead', {}, el('tr', {}, ...['block', 'transactions', 'timestamp', 'hash', 'payload bytes']
    .map((h) => el('th', {}, h)))));
  const body = el('tbody');
  blocks.forEach((b, i) => {
    if (b.error !== undefined) {
      body.append(el('tr', { class: 'block bad', 'data-block-index': i, 'data-tx-count': 0 },
        el('td', { class: 'num' }, i), el('td', { colSpan: 3 }, `does not decode: ${b.error}`),
        el('td', { class: 'num' }, fmt(b.payloadSize))));
      return;
    }
    const when = new Date(b.timestamp * 1000).toISOString().replace('.000Z', 'Z');
    const row = el('tr', { class: 'block', 'data-block-index': i, 'data-tx-count': b.transactions },
      el('td', { class: 'num' }, i), el('td', { class: 'num' }, b.transactions),
      el('td', {}, `${b.timestamp} (${when})`), el('td', { class: 'mono' }, b.hash),
      el('td', { class: 'num' }, fmt(b.payloadSize)));
    const txs = el('tr', { class: 'txs' }, el('td', { colSpan: 5 }, txTable(b.txs)));
    txs.hidden = i > 0; // the first block's transactions open; a click on a block toggles its own
    row.addEventListener('click', () => { txs.hidden = !txs.hidden; });
    body.append(row, txs);
  });
  t.append(body);
  return t;
}

function blobSection(name, index, doc) {
  const s = el('section', { class: 'blob', 'data-blob-index': index });
  s.append(el('h2', {}, name));
  const head = el('dl', { class: 'head' });
  const row = (k, v) => head.append(el('dt', {}, k), el('dd', {}, v));
  row('version', doc.version === 1 ? '1' : '0 (legacy)');
  row('dictionary checksum', doc.dictChecksum);
  row('sizes', `packed ${fmt(doc.packedSize)}, header ${fmt(doc.headerSize)}, stream ${fmt(doc.streamSize)}, ` +
    `content ${fmt(doc.contentSize)} bytes`);
  if (doc.streamForm) row('stream form', doc.streamForm);
  row('batches', doc.batches.map((b, i) => (b.blocks !== undefined ? `#${i}: ${b.blocks} blocks, ${fmt(b.size)} bytes`
    : `#${i}: ${fmt(b.size)} bytes`)).join('; ') || 'none');
  row('blocks', `${doc.blocks.length}, ${doc.blocks.reduce((n, b) => n + (b.transactions ?? 0), 0)} transactions`);
  s.append(head, bar('content', doc.contentSize, kContentLimit, 'content'),
    bar('packed', doc.packedSize, kPackedLimit, 'packed'), blockTable(doc.blocks));
  return s;
}

const svgNS = 'http://www.w3.org/2000/svg';
function svg(tag, attrs, text) {
  const e = document.createElementNS(svgNS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (text !== undefined) e.textContent = text;
  return e;
}

// Fullness per blob of a compress run, each bar split into the packed bytes
// every block added (the manifest's packedBytes, else the block's payload
// bytes scaled to the blob's size).
function drawChart(manifest, docs) {
  const blobs = manifest.blobs ?? [];
  const limit = manifest.limit ?? kPackedLimit;
  const w = 900;
  const rowH = 22;
  const left = 110;
  const h = 40 + rowH * blobs.length;
  const root = svg('svg', { viewBox: `0 0 ${w} ${h}`, role: 'img', 'aria-label': 'fullness per blob' });
  root.append(svg('text', { x: left, y: 14 }, `fullness per blob (of the ${fmt(limit)}-byte limit), split by the bytes each block added`));
  const colors = ['#3a7bd5', '#6fa8f0', '#2f9e6e', '#7fcfa6', '#d59a3a', '#f0c27f'];
  blobs.forEach((b, i) => {
    const y = 24 + i * rowH;
    const scale = (w - left - 80) / limit;
    root.append(svg('text', { x: 0, y: y + 14 }, b.file));
    root.append(svg('rect', { x: left, y, width: w - left - 80, height: rowH - 6, fill: '#e6e9ee' }));
    const doc = docs.get(b.file);
    const blocks = b.blocks ?? [];
    const payload = blocks.map((blk, j) => blk.packedBytes ?? ((doc?.blocks[j]?.payloadSize ?? 0) * b.size) / Math.max(1, doc?.contentSize ?? 1));
    let x = left;
    payload.forEach((bytes, j) => {
      const width = bytes * scale;
      const r = svg('rect', { x, y, width: Math.max(0, width), height: rowH - 6, fill: colors[j % colors.length], 'data-blob': i, 'data-block': j });
      r.append(svg('title', {}, `${b.file} block ${j}${blocks[j].number !== undefined ? ` (#${blocks[j].number})` : ''}: ${fmt(Math.round(bytes))} packed bytes`));
      root.append(r);
      x += width;
    });
    root.append(svg('text', { x: w - 75, y: y + 14 }, `${((100 * b.size) / limit).toFixed(1)}%`));
  });
  $('chart').replaceChildren(root);
  $('chart').hidden = false;
}

async function sha256hex(bytes) {
  if (!globalThis.crypto?.subtle) return null;
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d, (x) => x.toString(16).padStart(2, '0')).join('');
}

// files: [{name, bytes}]. A manifest.json among them makes it a compress run.
async function show(files) {
  const errors = [];
  const results = $('results');
  results.replaceChildren();
  $('chart').hidden = true;
  const manifestFile = files.find((f) => f.name === 'manifest.json');
  let manifest = null;
  if (manifestFile) {
    try {
      manifest = JSON.parse(new TextDecoder().decode(manifestFile.bytes));
    } catch (e) {
      errors.push(`manifest.json: ${e.message}`);
    }
  }
  const blobFiles = files.filter((f) => f !== manifestFile);
  if (manifest?.blobs) {
    const order = new Map(manifest.blobs.map((b, i) => [b.file, i]));
    blobFiles.sort((a, b) => (order.get(a.name) ?? 1e9) - (order.get(b.name) ?? 1e9));
    for (const b of manifest.blobs) {
      const f = blobFiles.find((x) => x.name === b.file);
      if (!f) { errors.push(`${b.file}: listed in manifest.json but not given`); continue; }
      const sum = await sha256hex(f.bytes);
      if (sum !== null && b.sha256 && sum !== b.sha256) errors.push(`${b.file}: SHA-256 ${sum} differs from the manifest's ${b.sha256}`);
    }
  }
  const docs = new Map();
  let index = 0;
  let nbBlocks = 0;
  for (const f of blobFiles) {
    let held;
    try {
      held = readBlobs(f.bytes);
    } catch (e) {
      errors.push(`${f.name}: ${e.message}`);
      continue;
    }
    held.forEach((bytes, i) => {
      const name = held.length > 1 ? `${f.name}[${i}]` : f.name;
      try {
        const doc = expander.inspect(bytes);
        docs.set(name, doc);
        nbBlocks += doc.blocks.length;
        results.append(blobSection(name, index++, doc));
      } catch (e) {
        errors.push(`${name}: ${e.message}`);
      }
    });
  }
  if (manifest?.blobs) drawChart(manifest, docs);
  const summary = `${docs.size} blob${docs.size === 1 ? '' : 's'}, ${nbBlocks} block${nbBlocks === 1 ? '' : 's'}`;
  if (errors.length > 0) setState('error', `${summary}; ${errors.length} failed`, errors);
  else setState('ready', summary);
}

const readFiles = (list) => Promise.all(Array.from(list, async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));

async function onBlobs(list) {
  setState('loading', 'Reading…');
  try {
    await show(await readFiles(list));
  } catch (e) {
    setState('error', 'failed', [String(e.message ?? e)]);
  }
}

async function main() {
  try {
    expander = await Expander.create();
  } catch (e) {
    setState('error', 'The expander did not load', [String(e.message ?? e)]);
    return;
  }
  $('blobs').addEventListener('change', (e) => onBlobs(e.target.files));
  $('folder').addEventListener('change', (e) => onBlobs(e.target.files));
  $('dicts').addEventListener('change', async (e) => {
    const errors = [];
    for (const f of await readFiles(e.target.files)) {
      try {
        expander.addDictionary(f.bytes);
      } catch (err) {
        errors.push(`${f.name}: ${err.message}`);
      }
    }
    if (errors.length > 0) setState('error', 'A dictionary was refused', errors);
    else setState('ready', `${e.target.files.length} dictionar${e.target.files.length === 1 ? 'y' : 'ies'} added`);
  });
  $('paste-go').addEventListener('click', () => {
    const text = $('paste').value;
    setState('loading', 'Reading…');
    show([{ name: 'pasted', bytes: new TextEncoder().encode(text) }]).catch((e) => setState('error', 'failed', [e.message]));
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer?.files?.length) onBlobs(e.dataTransfer.files);
  });
  setState('ready', `Expander ${expander.version} loaded with the default dictionary. Pick or drop a blob.`);
}

main();
