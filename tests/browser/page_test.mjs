// Opens vorn's fill page in Debian's headless chromium and checks it against
// the command-line program: for each command line in CASES the page, opened
// at #ARGS, must show exactly what `vorn ARGS` and `vorn --json ARGS` print,
// and lay out the JSON; typing, toggling and the nearest mix's link must plan
// what they say; the page must ask nothing of the network, fit a phone and
// print on one page.  Screenshots go to the folder printed at the end.
//
//   node page_test.mjs NATIVE_VORN [PAGE_DIR] [SCREENSHOT_DIR]
//
// NATIVE_VORN (or $VORN_BINARY) is the program built for this machine;
// PAGE_DIR (or $VORN_WEB_PAGE) holds index.html and vorn.js, by default
// build-web/page; screenshots go to SCREENSHOT_DIR ($VORN_WEB_SCREENSHOTS),
// by default build-web/screenshots.  The last line is "N passed, N failed".

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const vorn = path.resolve(process.argv[2] || process.env.VORN_BINARY || '');
const pageDir = path.resolve(process.argv[3] || process.env.VORN_WEB_PAGE ||
  path.join(root, 'build-web/page'));
const shotDir = path.resolve(process.argv[4] || process.env.VORN_WEB_SCREENSHOTS ||
  path.join(root, 'build-web/screenshots'));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PAGE_BYTES = 300 * 1024;

// The command lines the page must show as the program prints them.  A row
// is the words as typed after `vorn`, and what it exercises.  Rows marked
// "needs json" use the sheet, --json, --fill-temp and the conventions that
// came with the fill record; rows marked "needs banks" use --volume,
// --price and the bank options.  Until the program has those, it refuses
// them and the page must still show that refusal exactly.  Add rows freely:
// the expected texts come from the program itself.
const CASES = [
  // Ideal gas.
  ['18/45@200', 'ideal, empty cylinder'],
  ['18/45@200 10/70@150', 'ideal, bleed-down'],
  ['32/0@232', 'ideal nitrox'],
  ['21/35@200 32/0@50', 'ideal, start of another mix'],
  ['12/65@232', 'ideal, amounts that add up to 233'],
  ['21/35@58.5', 'ideal, a fractional target pressure'],
  ['50/0@200 21/0@100', 'ideal, oxygen-rich nitrox from air'],
  ['--psi 21/35@3000 21/0@500', 'ideal in psi'],
  // Real gas.
  ['-r 18/45@200', 'real, empty cylinder'],
  ['-r 18/45@232 21/35@80', 'real, start of another mix'],
  ['-r --temp=30 18/45@200 10/70@150', 'real at 30 C, bleed-down'],
  ['--real --temp=86F 10/70@232 10/70@50', 'real at 86 F'],
  ['-r --psi 18/45@3000', 'real in psi'],
  ['-r --psi 32/0@3000 32/0@500', 'real nitrox in psi'],
  // Top gases.
  ['--top=32/0 25/25@200', 'a nitrox bank as top gas'],
  ['-r --top=32/0 21/35@232 21/35@30', 'real, nitrox top gas'],
  // Top-offs.
  ['-t 200 32/0@100', 'ideal top-off'],
  ['-r -t 232 18/45@120', 'real top-off'],
  ['--psi -t 3000 21/35@1000', 'top-off in psi'],
  ['-r --top=32/0 -t 220 21/0@50', 'real top-off with a nitrox bank'],
  // Refusals.
  ['10/50@200', 'unreachable: air brings too much nitrogen'],
  ['-r 32/0@232 18/45@100', 'unreachable: residual helium'],
  ['-r 100/0@200', 'unreachable: pure oxygen'],
  ['--top=32/0 15/10@200', 'unreachable: the top gas brings too much oxygen'],
  ['18/45@100 18/45@200', 'a start above the target'],
  ['60/50@200', 'oxygen and helium above 100 %'],
  ['-r 18/45@400', 'beyond GERG-2008 range'],
  ['--temp=30 18/45@200', '--temp without -r'],
  ['18/45', 'a mix without a pressure'],
  ['-r -r 18/45@200', 'a repeated option'],
  ['-h', 'the usage text'],
  // needs json: the sheet, --json, --fill-temp and the conventions.
  ['-r --fill-temp=35 18/45@232 21/35@80', 'hot readings (needs json)'],
  ['-r --temp 30 18/45@200', '--temp as two words (needs json)'],
  ['32/0@3000psi', 'a unit word that contradicts bar (needs json)'],
  ['-v -r 32/0@232 18/45@100', 'a sheet asked for as well (needs json)'],
  // needs banks: --volume, --price and the banks.
  ['-r --volume=2x12 --price=0.01/0.05 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60',
    'a cascade with a boost (needs banks)'],
  ['--volume=12 --price=0.01/0.05/0.002 18/45@200', 'free gas and cost (needs banks)'],
  ['--psi --volume=77.4cf@3000 32/0@3000', 'a rated capacity in psi (needs banks)'],
  ['--volume=12 --he-bank=50@100 10/70@232', 'a helium shortage (needs banks)'],
  ['--price=0.01/0.05 18/45@200', '--price without --volume (needs banks)'],
  ['-r --volume=11.1 --top-bank=50@200 -t 200 32/0@100', 'a top-off from a bank (needs banks)'],
];

// The command line used for the screenshots: every part of the sheet.
const SHOWCASE = '-r --volume=2x12 --price=0.01/0.05 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60';

// Seeded command lines for the wide comparison of the core in the browser
// with the program: plans and top-offs, ideal and real gas, bar and psi,
// temperatures, top gases, and some that must be refused.
const WIDE_COUNT = 600;

function seededLines(count, seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1));
  const pick = (list) => list[int(0, list.length - 1)];
  const number = (lo, hi) => (next() < 0.3 ? String(int(lo * 10, hi * 10) / 10) : String(int(lo, hi)));
  const lines = [];
  for (let i = 0; i < count; ++i) {
    const w = [];
    const real = next() < 0.5;
    const psi = next() < 0.25;
    if (real) w.push(pick(['-r', '--real']));
    if (real && next() < 0.3) w.push('--temp=' + pick([String(int(-40, 80)), int(-40, 176) + 'F', int(0, 40) + 'C']));
    if (psi) w.push('--psi');
    if (next() < 0.2) w.push('--top=' + pick(['32/0', '36/0', '18/45', '21/0', '28/20', '21/79']));
    const top = psi ? 4500 : 300;
    const o2 = int(5, 100);
    const he = next() < 0.2 ? 0 : int(0, Math.max(0, 100 - o2 + (next() < 0.05 ? 5 : 0)));
    const p = number(1, top);
    const start = () => {
      const so2 = pick([21, 32, 18, 10, 50, int(0, 100)]);
      const she = so2 === 21 ? 0 : int(0, 100 - so2);
      return so2 + '/' + she + '@' + number(0, Number(p));
    };
    if (next() < 0.15) {
      w.push('-t', p, start());
    } else {
      w.push(o2 + '/' + he + '@' + p);
      if (next() < 0.6) w.push(start());
    }
    lines.push(w.join(' '));
  }
  return lines;
}

// ---- results ----------------------------------------------------------------

let passed = 0;
let failed = 0;

function report(name, problems) {
  if (problems.length === 0) {
    ++passed;
    console.log('ok    ' + name);
  } else {
    ++failed;
    console.log('FAIL  ' + name);
    for (const p of problems) console.log('      ' + p.replace(/\n/g, '\n      '));
  }
}

async function check(name, body) {
  const problems = [];
  try {
    await body(problems);
  } catch (e) {
    problems.push('threw: ' + (e && e.stack ? e.stack : String(e)));
  }
  report(name, problems);
}

// Where two texts first differ, for a readable failure.
function difference(label, got, want) {
  if (got === want) return null;
  const g = got.split('\n');
  const w = want.split('\n');
  let i = 0;
  while (i < g.length && i < w.length && g[i] === w[i]) ++i;
  return label + ' differs at line ' + (i + 1) + ':\n  page: ' +
    JSON.stringify(g[i]) + '\n  vorn: ' + JSON.stringify(w[i]);
}

// ---- the program ------------------------------------------------------------

const words = (line) => line.split(' ').filter((w) => w !== '');

function runVorn(args) {
  const r = spawnSync(vorn, args, { encoding: 'utf8', timeout: 20000 });
  if (r.error) throw r.error;
  return { status: r.status, out: r.stdout, err: r.stderr };
}

// What the page must show for a command line, from the program itself.
function expected(line) {
  const plain = runVorn(words(line));
  const asJson = runVorn(['--json', ...words(line)]);
  let data = null;
  try {
    data = JSON.parse(asJson.out);
  } catch (e) {
    data = null;
  }
  if (!data || typeof data !== 'object' || !data.kind) data = null;
  return {
    plain,
    compact: plain.status === 0 ? plain.out : '',
    json: asJson.out,
    data,
  };
}

const hashOf = (line) => '#' + words(line).map(encodeURIComponent).join('%20');

// ---- a static server on the loopback, for the page's folder ---------------

function serve(dir) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// ---- the page ---------------------------------------------------------------

async function readPage(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const table = document.getElementById('sheet');
    return {
      line: document.body.dataset.line,
      state: document.body.dataset.state,
      compact: text('compact'),
      json: text('json'),
      reason: text('reason'),
      refusalShown: !document.getElementById('refusal').hidden,
      sheetShown: !document.getElementById('sheet-card').hidden,
      stepRows: table.querySelectorAll('tbody tr:not(.supply)').length,
      supplyRows: table.querySelectorAll('tbody tr.supply').length,
      hotColumn: [...table.querySelectorAll('thead th')].some((th) => th.textContent === 'Hot'),
      facts: [...document.querySelectorAll('#facts dt')].map((dt) => dt.textContent),
      nearest: document.getElementById('nearest-link')
        ? document.getElementById('nearest-link').getAttribute('href') : null,
      hash: location.hash,
    };
  });
}

async function waitForLine(page, line) {
  await page.waitForFunction((l) => document.body.dataset.line === l,
    { timeout: 10000 }, words(line).join(' '));
}

async function open(page, base, line) {
  await page.goto('about:blank');
  await page.goto(base + hashOf(line), { waitUntil: 'load' });
  await waitForLine(page, line);
  return readPage(page);
}

// The checks every command line gets: the texts, byte for byte, and the
// layout of the JSON where the program gives JSON.
function compare(shown, want, problems) {
  for (const d of [difference('compact', shown.compact, want.compact),
    difference('json', shown.json, want.json)]) {
    if (d) problems.push(d);
  }
  const refused = want.plain.status !== 0;
  if (refused !== shown.refusalShown) problems.push('refusal shown: ' + shown.refusalShown + ', vorn exit ' + want.plain.status);
  if (refused && shown.reason.trim() === '') problems.push('a refusal without a reason');
  const data = want.data;
  if (!data) return;
  if (data.kind === 'error') {
    if (refused && data.message && shown.reason !== data.message) {
      problems.push('reason ' + JSON.stringify(shown.reason) + ', JSON message ' + JSON.stringify(data.message));
    }
    if (data.nearest && !shown.nearest) problems.push('no link to the nearest mix');
  } else if (!refused) {
    if (!shown.sheetShown) problems.push('no fill sheet laid out from the JSON');
    const steps = Array.isArray(data.steps) ? data.steps.length : 0;
    if (steps && shown.stepRows !== steps) problems.push('table has ' + shown.stepRows + ' step rows, JSON ' + steps);
    const hot = (data.steps || []).some((s) => typeof s.hot_reading === 'number');
    if (hot !== shown.hotColumn) problems.push('hot column ' + shown.hotColumn + ', JSON hot readings ' + hot);
    const supplied = (s) => (s.supply || []).length + (s.boost ? 1 : 0) +
      (typeof s.short === 'number' ? 1 : 0);
    const supplies = (data.steps || []).reduce((n, s) => n + supplied(s),
      data.kind === 'topoff' && !data.steps ? supplied(data) : 0);
    if (supplies !== shown.supplyRows) problems.push('table has ' + shown.supplyRows + ' supply rows, JSON ' + supplies);
    for (const [member, term] of [['mod', 'MOD'], ['gas', 'Free gas'], ['cost', 'Cost'], ['real_result', 'Real-gas end']]) {
      if (member in data && !shown.facts.includes(term)) problems.push('JSON has ' + member + ', the page no ' + term);
    }
  }
}

// ---- the run ----------------------------------------------------------------

async function main() {
  if (!fs.existsSync(vorn)) {
    console.log('usage: node page_test.mjs NATIVE_VORN [PAGE_DIR] [SCREENSHOT_DIR]');
    console.log('0 passed, 1 failed');
    process.exit(2);
  }
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const base = 'http://127.0.0.1:' + server.address().port + '/index.html';
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    pipe: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
      '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      '--disable-extensions', '--disable-default-apps'],
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(10000);
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  // Every request the page makes; only its own two files may be among them.
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.setViewport({ width: 390, height: 844 });

  try {
    await check('the page is index.html and one script, at most 300 KB', (problems) => {
      const files = fs.readdirSync(pageDir).sort();
      if (files.join(' ') !== 'index.html vorn.js') problems.push('files: ' + files.join(' '));
      const bytes = files.reduce((n, f) => n + fs.statSync(path.join(pageDir, f)).size, 0);
      console.log('      page size ' + bytes + ' bytes');
      if (bytes > PAGE_BYTES) problems.push(bytes + ' bytes');
    });

    const probe = expected('18/45@200');
    await check('vorn gives JSON (the fill record is built)', (problems) => {
      if (!probe.data) problems.push('`vorn --json 18/45@200` printed no JSON object: the sheet rows below are checked only where it does');
    });

    for (const [line, what] of CASES) {
      await check('#' + line + '  (' + what + ')', async (problems) => {
        const want = expected(line);
        const shown = await open(page, base, line);
        compare(shown, want, problems);
      });
    }

    await check(WIDE_COUNT + ' seeded command lines: the core in the page prints what the program prints', async (problems) => {
      await open(page, base, '18/45@200');
      const lines = seededLines(WIDE_COUNT, 20261216);
      const got = await page.evaluate((ls) => ls.map((l) => {
        const status = Module.ccall('vorn_web_run', 'number', ['string'], [l]);
        return {
          status,
          out: Module.ccall('vorn_web_stdout', 'string', [], []),
          err: Module.ccall('vorn_web_stderr', 'string', [], []),
        };
      }), lines);
      let plans = 0;
      for (let i = 0; i < lines.length && problems.length < 5; ++i) {
        const want = runVorn(words(lines[i]));
        if (want.status === 0) ++plans;
        if (got[i].status !== want.status || got[i].out !== want.out || got[i].err !== want.err) {
          problems.push('vorn ' + lines[i] + ': ' + (difference('stdout', got[i].out, want.out) ||
            difference('stderr', got[i].err, want.err) || 'exit ' + got[i].status + ', not ' + want.status));
        }
      }
      console.log('      ' + plans + ' of them planned, the rest refused');
    });

    await check('opened from file:// it plans at once', async (problems) => {
      const line = '-r 18/45@200 10/70@150';
      await page.goto('about:blank');
      await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href + hashOf(line));
      await waitForLine(page, line);
      compare(await readPage(page), expected(line), problems);
    });

    await check('every input is labelled and finger-sized at 390 px; nothing scrolls sideways', async (problems) => {
      await open(page, base, SHOWCASE);
      const r = await page.evaluate(() => {
        const out = [];
        for (const input of document.querySelectorAll('input')) {
          if (input.closest('[hidden]')) continue;
          if (input.labels.length === 0 || input.labels[0].textContent.trim() === '') out.push(input.id + ' has no label');
          const box = (input.type === 'radio' ? input.labels[0] : input).getBoundingClientRect();
          if (box.height < 44) out.push(input.id + ' is ' + box.height + ' px high');
        }
        const a = document.getElementById('nearest-link');
        if (a && a.getBoundingClientRect().height < 44) out.push('the nearest-mix link is small');
        if (document.documentElement.scrollWidth > 390) out.push('page is ' + document.documentElement.scrollWidth + ' px wide');
        return out;
      });
      problems.push(...r);
    });

    await check('typing and toggling update the result and the URL', async (problems) => {
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      const expectLine = async (line, step) => {
        await waitForLine(page, line).catch(() => {});
        const shown = await readPage(page);
        if (shown.line !== words(line).join(' ')) {
          problems.push(step + ': the page ran ' + JSON.stringify(shown.line) + ', not ' + JSON.stringify(line));
          return;
        }
        if (shown.hash !== hashOf(line)) problems.push(step + ': URL fragment ' + shown.hash + ', not ' + hashOf(line));
        const want = expected(line);
        const d = difference(step + ': compact', shown.compact, want.compact);
        if (d) problems.push(d);
      };
      // The keyboard alone: Tab reaches the target, and typing plans.
      await page.focus('#mode-plan');
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => document.activeElement.id);
      if (focused !== 'target') problems.push('Tab from the mode went to ' + focused + ', not the target');
      await page.keyboard.type('18/45@200');
      await expectLine('18/45@200', 'typing the target');
      await page.type('#start', '10/70@150');
      await expectLine('18/45@200 10/70@150', 'typing the start');
      await page.click('label:has(#model-real)');
      await expectLine('-r 18/45@200 10/70@150', 'real gas');
      await page.type('#temp', '30');
      await expectLine('-r --temp=30 18/45@200 10/70@150', 'a temperature');
      await page.focus('#unit-bar');
      await page.keyboard.press('ArrowRight');
      await expectLine('-r --temp=30 --psi 18/45@200 10/70@150', 'psi by the arrow key');
      await page.keyboard.press('ArrowLeft');
      await page.click('label:has(#model-ideal)');
      await expectLine('18/45@200 10/70@150', 'back to ideal gas in bar');
      await page.type('#top', '32/0');
      await expectLine('--top=32/0 18/45@200 10/70@150', 'a top gas');
      await page.click('#top', { clickCount: 3 });
      await page.keyboard.press('Backspace');
      await expectLine('18/45@200 10/70@150', 'the top gas cleared');
      await page.click('label:has(#mode-topoff)');
      await page.type('#topoff', '200');
      await expectLine('-t 200 10/70@150', 'top off');
      await page.click('label:has(#mode-plan)');
      await page.type('#volume', '12');
      await page.type('#price-he', '0.05');
      await expectLine('--volume=12 --price=0/0.05 18/45@200 10/70@150', 'volume and price');
      await page.type('#he-bank', '50@200');
      await expectLine('--volume=12 --price=0/0.05 --he-bank=50@200 18/45@200 10/70@150', 'a helium bank');
    });

    await check('the nearest mix is a link that plans it', async (problems) => {
      const line = '10/50@200';
      const shown = await open(page, base, line);
      if (!shown.nearest) {
        problems.push('no link to the nearest mix (needs json)');
        return;
      }
      await page.click('#nearest-link');
      await page.waitForFunction((h) => location.hash === h && document.body.dataset.line !== '10/50@200',
        {}, shown.nearest);
      const after = await readPage(page);
      const want = expected(after.line);
      if (want.plain.status !== 0) problems.push('the nearest mix ' + after.line + ' is refused too');
      const d = difference('compact', after.compact, want.compact);
      if (d) problems.push(d);
      const target = await page.$eval('#target', (e) => e.value);
      if (!after.line.endsWith(target)) problems.push('the target input shows ' + target);
    });

    await check('printed, a plan is one clean page', async (problems) => {
      await open(page, base, SHOWCASE);
      await page.emulateMediaType('print');
      const hiddenForm = await page.$$eval('form.inputs', (fs) => fs.every((f) => getComputedStyle(f).display === 'none'));
      if (!hiddenForm) problems.push('the inputs are printed');
      await page.screenshot({ path: path.join(shotDir, 'print.png'), fullPage: true });
      await page.emulateMediaType(null);
      const pdf = await page.pdf({ format: 'A4' });
      fs.writeFileSync(path.join(shotDir, 'sheet.pdf'), pdf);
      const pages = (Buffer.from(pdf).toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
      if (pages !== 1) problems.push('the sheet prints on ' + pages + ' pages');
    });

    await check('screenshots at phone and desktop width', async (problems) => {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await open(page, base, SHOWCASE);
      await page.screenshot({ path: path.join(shotDir, 'phone.png') });
      await page.screenshot({ path: path.join(shotDir, 'phone-full.png'), fullPage: true });
      await open(page, base, '10/50@200');
      await page.screenshot({ path: path.join(shotDir, 'phone-refusal.png'), fullPage: true });
      await page.setViewport({ width: 1280, height: 900 });
      await open(page, base, SHOWCASE);
      await page.screenshot({ path: path.join(shotDir, 'desktop.png') });
      for (const f of ['phone.png', 'desktop.png']) {
        if (!fs.existsSync(path.join(shotDir, f))) problems.push(f + ' not written');
      }
    });

    await check('no request leaves the page, and no script error', (problems) => {
      const own = (u) => u.startsWith('http://127.0.0.1:' + server.address().port + '/') ||
        u.startsWith('file://') || u.startsWith('data:') || u === 'about:blank';
      for (const u of requests) if (!own(u)) problems.push('request to ' + u);
      for (const e of pageErrors) problems.push('script error: ' + e);
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log('screenshots: ' + shotDir);
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(String(e && e.stack ? e.stack : e));
  console.log(passed + ' passed, ' + (failed + 1) + ' failed');
  process.exit(1);
});
