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
const PAGE_BYTES = 320 * 1024;
const PAGE_FILES = 'icon-192.png icon-512.png icon.svg index.html manifest.webmanifest sw.js vorn.js';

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
  // Typed words: after a number only blanks and the unit's word.
  ['18/45@2OO', 'letters O for zeros'],
  ['18/45@200,5', 'a decimal comma in a URL'],
  ['-t 232,5 21/35@150', 'a top-off pressure with a decimal comma'],
  ['-t 18/45@100 21/35@50', 'a mix where -t wants a pressure'],
  ['18/45@200bar', 'the word of the unit in force'],
  ['--psi 18/45@3000psi', 'psi and its word'],
  // Numbers printed as the sheet prints them.
  ['--volume=12 --he-bank=50@120.5,50@200 10/70@232', 'a bank typed to a half'],
  ['--psi --volume=12 --he-bank=3@300 10/70@3000', 'a short bank in cubic feet'],
  ['--volume=11.1 -t 200.123456 32/0@100.77777', 'a top-off typed with long decimals'],
  ['21/35@58.5 18/45@30.5', 'a start typed to a half'],
  ['--psi 18/45@30000 10/70@20000.5', 'a bleed from a half, five digits in psi'],
  ['--top=32.25/0 25/25@200', 'a top gas in hundredths'],
  ['-r --temp=-0 --fill-temp=-0 18/45@200', 'temperatures typed -0'],
  ['--psi --volume=3 --he-bank=1000@3167 32/0@929 10/0@568.8', 'a step that adds nothing'],
  ['-r --psi --volume=3 --he-bank=1000@300 10/70@3000', 'a booster from a nearly empty bank'],
  ['-r --psi --fill-temp=40 --volume=77.4cf@3000 --top-bank=80@3000 -t 3000 21/35@1000',
    'a top-off in psi with a hot reading, a bank and a booster'],
  // The safety notes.
  ['10/70@232', 'hypoxic, oxygen in, and an ideal end a point off'],
  ['32/0@3000', 'a pressure in bar no cylinder holds'],
  ['-r -t 232 10/70@100', 'a hypoxic top-off'],
  ['21/0@200', 'air: no safety note'],
  // How the fill goes in: oxygen first, the mixing stick, the booster.
  ['--o2-first 18/45@200', 'ideal, oxygen first'],
  ['-r --o2-first --fill-temp=35 18/45@232 21/35@80', 'real, oxygen first, hot'],
  ['-r --o2-first --volume=2x12 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60',
    'oxygen first from the banks'],
  ['--o2-first -t 200 21/0@50', 'oxygen first does nothing to a top-off'],
  ['-r --stick 21/35@232', 'a trimix stick'],
  ['-r --stick=nitrox 18/45@232 18/45@50', 'helium, then a nitrox stick'],
  ['--stick --stick-max=36 --volume=12 --price=0.01/0.05 32/0@232', 'a stick with its limit, free gas and cost'],
  ['--stick 21/0@200', 'a stick that draws air alone'],
  ['--stick=nitrox 21/35@200', 'a nitrox stick with no oxygen to add'],
  ['--psi --stick 18/45@3000 10/70@2200', 'a stick in psi after a bleed-down'],
  ['--stick 50/0@232', 'a stick above its oxygen limit'],
  ['--stick 10/50@200', 'a stick whose intake would need less oxygen than air'],
  ['--stick --volume=12 --he-bank=50@100 18/45@200', 'a stick with a bank'],
  ['--stick --o2-first 18/45@200', 'a stick oxygen first'],
  ['--stick -t 200 21/0@100', 'a stick with a top-off'],
  ['--stick-max=30 18/45@200', 'a stick limit without a stick'],
  ['--volume=12 --he-bank=3@100 10/70@232', 'a short fill'],
  ['-r --volume=12 --he-bank=50@100 --booster-floor=90 10/70@232', 'a booster floor that leaves it short'],
  ['-r --no-booster --volume=2x12 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60',
    'no booster: a lower pressure'],
  ['-r --no-booster --volume=2x12 --he-bank=50@200,50@250,50@280 --o2-bank=50@180 10/70@232 18/45@60',
    'no booster: a lower pressure, or oxygen first'],
  ['--volume=12 --top-bank=50@100 --no-booster -t 200 21/0@50', 'no booster: a top-off'],
  ['--volume=12 --o2-bank=3@50 --no-booster 32/0@232 21/0@100', 'no booster: nothing fills'],
  ['-r --no-booster --volume=12 --he-bank=50@100 10/70@232bar', 'no booster: an offer keeps the unit word typed'],
  ['--psi --volume=12 --he-bank=50@1500 --no-booster 10/70@3000psi', 'no booster in psi, the unit typed'],
  ['--no-booster 18/45@200', 'no booster without a bank'],
  // A start above the pressure to fill to: the bleed offered, or not.
  ['18/45@200 10/70@201', 'a start a bar above the target: bleed to 200'],
  ['-r --psi 18/45@3000psi 10/70@3100psi', 'a start above the target in psi, the unit word kept'],
  ['-t 200 21/0@250', 'a top-off from above its pressure'],
  ['10/50@200 10/70@201', 'a start above a target that no bleed reaches: no offer'],
  ['18/45@200 10/70@3000', 'a start no cylinder holds: no offer'],
  ['-r 18/45@400', 'a target above 300 bar: are these psi?'],
  ['--volume=12 --he-bank=50@100 --no-booster --booster-floor=50 10/70@232', 'no booster and a floor'],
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

// A linear congruential generator from a seed: a number in [0, 1), a whole
// number from lo to hi, and one item of a list.
function congruential(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
  const int = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1));
  const pick = (list) => list[int(0, list.length - 1)];
  return { next, int, pick };
}

// Seeded fills with a volume, prices and banks, pressures typed to halves
// and tenths, bar and psi, hot readings: every number the sheet prints.
const SHEET_COUNT = 150;

function seededQuantityLines(count, seed) {
  const { next, int, pick } = congruential(seed);
  const lines = [];
  for (let i = 0; i < count; ++i) {
    const psi = next() < 0.4;
    const real = next() < 0.5;
    const scale = psi ? 14.5 : 1;
    const p = (lo, hi) => String(int(lo * scale, hi * scale) + pick(['', '', '.5', '.1', '.25']));
    const w = [];
    if (real) w.push('-r');
    if (real && next() < 0.5) w.push('--fill-temp=' + pick(['35', '40', '100F']));
    if (psi) w.push('--psi');
    w.push('--volume=' + pick(['12', '2x12', '11.1', '3']));
    if (next() < 0.5) w.push('--price=' + pick(['0.01/0.05', '0.012/0.047/0.002']));
    const bank = () => pick(['50', '3', '80']) + '@' + p(20, 230);
    if (next() < 0.7) w.push('--he-bank=' + [bank(), bank()].join(','));
    if (next() < 0.5) w.push('--o2-bank=' + bank());
    if (next() < 0.3) w.push('--top-bank=' + bank());
    const start = pick(['21/0', '32/0', '18/45', '10/70', '21/35']) + '@' + p(0, 100);
    if (next() < 0.2) {
      w.push('-t', p(150, 232), start);
    } else {
      w.push(pick(['18/45', '10/70', '21/35', '32/0', '15/55', '25/25']) + '@' + p(150, 232));
      if (next() < 0.7) w.push(start);
    }
    lines.push(w.join(' '));
  }
  return lines;
}

// Seeded command lines of the ways to fill: a stick with its limit, oxygen
// first, banks with a floor or no booster, top-offs; plans, short fills and
// refusals with their offers.
const METHOD_COUNT = 80;

function seededMethodLines(count, seed) {
  const { next, int, pick } = congruential(seed);
  const lines = [];
  for (let i = 0; i < count; ++i) {
    const psi = next() < 0.3;
    const scale = psi ? 14.5 : 1;
    const p = (lo, hi) => String(int(lo * scale, hi * scale));
    const w = [];
    if (next() < 0.6) w.push('-r');
    if (w.length && next() < 0.3) w.push('--fill-temp=35');
    if (psi) w.push('--psi');
    const target = pick(['18/45', '10/70', '21/35', '32/0', '15/55', '25/25', '36/0']) + '@' + p(150, 232);
    const start = pick(['21/0', '32/0', '18/45', '10/70', '21/35']) + '@' + p(0, 100);
    if (next() < 0.35) {
      w.push(pick(['--stick', '--stick=nitrox']));
      if (next() < 0.4) w.push('--stick-max=' + pick(['30', '36', '50']));
      if (next() < 0.4) w.push('--volume=12', '--price=0.01/0.05');
    } else {
      if (next() < 0.5) w.push('--o2-first');
      w.push('--volume=' + pick(['12', '2x12']));
      const bank = () => pick(['50', '3', '80']) + '@' + p(60, 250);
      w.push('--he-bank=' + [bank(), bank()].join(','));
      if (next() < 0.6) w.push('--o2-bank=' + bank());
      if (next() < 0.3) w.push('--top-bank=' + bank());
      const booster = next();
      if (booster < 0.4) w.push('--no-booster');
      else if (booster < 0.7) w.push('--booster-floor=' + p(10, 100));
      if (next() < 0.15) {
        w.push('-t', p(150, 232), start);
        lines.push(w.join(' '));
        continue;
      }
    }
    w.push(target);
    if (next() < 0.6) w.push(start);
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

// A command line as the page shows it: -v and --json asked for other
// renderings, and the page shows its own.
const RENDERINGS = new Set(['-v', '--verbose', '--json']);
const shownWords = (line) => {
  const w = words(line);
  const operand = w.findIndex((x) => !x.startsWith('-') || x === '-t');
  const options = operand < 0 ? w : w.slice(0, operand);
  return options.filter((x) => !RENDERINGS.has(x)).concat(operand < 0 ? [] : w.slice(operand));
};

// What the page must show for a command line, from the program itself.
function expected(line) {
  return expectedOf(shownWords(line));
}

// The same for the words themselves, any of which may hold blanks.
function expectedOf(shown) {
  const plain = runVorn(shown);
  const asJson = runVorn(['--json', ...shown]);
  let data = null;
  try {
    data = JSON.parse(asJson.out);
  } catch (e) {
    data = null;
  }
  if (!data || typeof data !== 'object' || !data.kind) data = null;
  const laidOut = plain.status === 0 && data && (data.kind === 'plan' || data.kind === 'topoff');
  // A refusal for want of a booster: the commands the program offers on
  // standard error with -v, as the words after `vorn`.
  let offers = null;
  if (data && data.code === 'supply') {
    offers = runVorn(['-v', ...shown]).err.split('\n')
      .map((l) => /^vorn: (?:the highest|oxygen first)[^:]*: vorn -v (.*)$/.exec(l))
      .filter((m) => m).map((m) => words(m[1]));
  }
  // A start above the pressure to fill to: the bleed the program offers.
  if (data && data.offers && 'bleed_to' in data.offers) {
    offers = runVorn(['-v', ...shown]).err.split('\n')
      .map((l) => /^vorn: bleed to [^:]*: vorn -v (.*)$/.exec(l))
      .filter((m) => m).map((m) => shellWords(m[1]));
  }
  return {
    plain,
    offers,
    compact: plain.status === 0 ? plain.out : '',
    json: asJson.out,
    data,
    sheet: laidOut ? runVorn(['-v', ...shown]).out : null,
  };
}

const hashOf = (line) => '#' + words(line).map(encodeURIComponent).join('%20');

// A command line as vorn prints it in its offers: words parted by blanks,
// a word with blanks in single quotes.
function shellWords(text) {
  const out = [];
  const re = /'([^']*)'|(\S+)/g;
  let m;
  while ((m = re.exec(text)) !== null) out.push(m[1] !== undefined ? m[1] : m[2]);
  return out;
}

// A URL's fragment for words that may hold blanks: each word quoted as a
// shell quotes it where it holds a blank or a quote.
const quoted = (w) => (/[\s'"]/.test(w) || w === '' ? "'" + w.split("'").join("'\"'\"'") + "'" : w);

// The page's command line read back as a shell reads it: blanks part the
// words, single and double quotes hold them together.
function lineWords(line) {
  const out = [];
  const re = /(?:'[^']*'|"[^"]*"|[^\s'"]+)+/g;
  let m;
  while ((m = re.exec(line)) !== null) {
    out.push(m[0].replace(/'([^']*)'|"([^"]*)"/g, (q, a, b) => (a !== undefined ? a : b)));
  }
  return out;
}
const hashOfWords = (ws) => '#' + ws.map((w) => encodeURIComponent(quoted(w))).join('%20');

// The numbers of a reason or a note, without the options' names (--o2-bank
// holds a 2) and the gases' (ppO2): the page names fields for options, and
// the numbers must stay the core's.
const reasonNumbers = (t) => numbersIn(t.replace(/--?[a-z][a-z0-9-]*/g, ' ').replace(/\b(?:pp)?O2\b/g, ' '));
// An option's name in the page's words: vorn's options are the command
// line's, not the page's, which names its fields and buttons.
const OPTION_WORD = /(^|[\s'(,])(-r|-t|--[a-z][a-z0-9-]*)(?=[\s=,.;:)']|$)/;

// ---- a static server on the loopback, for the page's folder ---------------

function serve(dir) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.webmanifest': 'application/manifest+json',
    '.svg': 'image/svg+xml', '.png': 'image/png' };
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
      stepRows: table.querySelectorAll('tbody tr:not(.supply):not(.intake)').length,
      intakeRows: table.querySelectorAll('tbody tr.intake').length,
      shortNote: document.getElementById('short-note').hidden ? '' : text('short-note'),
      methodLine: document.getElementById('method-line').hidden ? '' : text('method-line'),
      offersShown: !document.getElementById('offers').hidden,
      offersText: text('offers'),
      offers: [...document.querySelectorAll('#offers a')].map((a) => a.getAttribute('href')),
      supplyRows: table.querySelectorAll('tbody tr.supply').length,
      hotColumn: [...table.querySelectorAll('thead th')].some((th) => th.textContent.startsWith('Hot')),
      facts: [...document.querySelectorAll('#facts dt')].map((dt) => dt.textContent),
      factsByKey: Object.fromEntries([...document.querySelectorAll('#facts dd')].map((dd) =>
        [dd.dataset.sheet, [...dd.children].map((d) => d.textContent).join('; ')])),
      caption: table.caption ? table.caption.textContent : '',
      rows: [...table.querySelectorAll('tbody tr')].map((tr) => ({
        supply: tr.classList.contains('supply'),
        intake: tr.classList.contains('intake'),
        name: tr.querySelector('th') ? tr.querySelector('th').textContent : '',
        cells: [...tr.querySelectorAll('td')].map((td) => td.textContent),
        // The bar still to fill of a shortage is the page's own difference
        // of two readings it shows; the sheet's line has the litres.
        text: [...tr.childNodes].map((n) => [...n.childNodes].filter((c) => !(c.classList && c.classList.contains('still')))
          .map((c) => c.textContent).join('')).join(''),
        still: tr.querySelector('.still') ? tr.querySelector('.still').textContent : '',
      })),
      warnings: [...document.querySelectorAll('#warnings li')].map((li) =>
        ({ code: li.dataset.code, message: li.textContent })),
      warningsAbove: (() => {
        const list = document.getElementById('warnings');
        return list.hidden || list.compareDocumentPosition(table) === Node.DOCUMENT_POSITION_FOLLOWING;
      })(),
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
  await waitForLine(page, shownWords(line).join(' '));
  return readPage(page);
}

// Shows another line on the page already open, through its URL.
async function show(page, line) {
  await page.evaluate((h) => { location.hash = h; }, hashOf(line));
  await waitForLine(page, shownWords(line).join(' '));
  return readPage(page);
}

// Opens the page as a new visitor would: nothing remembered on the device.
async function openFresh(page, base) {
  await page.goto(base, { waitUntil: 'load' });
  await page.evaluate(() => localStorage.clear());
  await page.goto('about:blank');
  await page.goto(base, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.state === 'empty');
}

// The numbers of a text in order, without the equation's name; notes in
// parentheses left out where asked.
const numbersIn = (t) => (t.replace(/GERG-2008/g, '').match(/\d+(?:\.\d+)?(?:e[+-]\d+)?/g) || []).join(' ');
const withoutNotes = (t) => t.replace(/\([^)]*\)/g, '');

// The fill sheet's parts: the heading, the lines of the steps and banks,
// and each labelled figure under them.
function sheetParts(text) {
  const lines = text.split('\n');
  const blank = lines.indexOf('');
  const body = [];
  let i = blank + 1;
  while (i < lines.length && lines[i] !== '') body.push(lines[i++]);
  const facts = {};
  for (; i < lines.length; ++i) {
    const m = /^(\w+):\s+(.*)$/.exec(lines[i]);
    if (m) facts[m[1]] = m[2];
    else if (/^\s+the amounts add up/.test(lines[i])) facts['Result+'] = lines[i].trim();
  }
  const method = lines.slice(0, blank).find((l) => l.startsWith('Method:'));
  return { head: lines[0].replace(/^[A-Za-z-]+:\s+/, ''), method: method ? method.slice(9) : '', body, facts };
}

// Every number the page shows of a plan is the one the sheet prints there.
function agreeWithSheet(shown, want, problems) {
  const sheet = sheetParts(want.sheet);
  const same = (label, page, vorn) => {
    if (numbersIn(page) !== numbersIn(vorn)) {
      problems.push(label + ': the page shows ' + JSON.stringify(page) + ', the sheet ' + JSON.stringify(vorn));
    }
  };
  same('heading', shown.caption.split(' · ')[0], sheet.head);
  // The stick's method line; oxygen first, which the sheet shows by its
  // steps alone, in words.
  if (sheet.method) {
    same('method', shown.methodLine, sheet.method);
    if (!shown.methodLine.toLowerCase().includes(sheet.method.includes('nitrox') ? 'nitrox stick' : 'trimix stick')) {
      problems.push('method ' + JSON.stringify(shown.methodLine) + ', the sheet ' + JSON.stringify(sheet.method));
    }
  } else {
    const names = sheet.body.map((l) => l.slice(2, 9).trim());
    const o2First = names.indexOf('Oxygen') >= 0 && names.indexOf('Oxygen') < names.indexOf('Helium');
    if (o2First !== shown.methodLine.startsWith('Oxygen first')) problems.push('method line ' + JSON.stringify(shown.methodLine));
  }
  const rows = want.data.kind === 'topoff' ? shown.rows.slice(1) : shown.rows;
  if (rows.length !== sheet.body.length) {
    problems.push('the table has ' + rows.length + ' rows, the sheet ' + sheet.body.length + ' lines');
    return;
  }
  rows.forEach((row, k) => {
    const line = sheet.body[k];
    if (row.supply || row.intake) {
      same((row.intake ? 'intake' : 'bank') + ' row ' + k, row.text, line);
      // The bar still to fill is the step's reading less where the banks
      // and the booster leave it, both as the sheet prints them.
      const still = /; (\d+) \S+ still to fill, (\d+) → (\d+) /.exec(row.still);
      if (row.still && (!still || Number(still[1]) !== Number(still[3]) - Number(still[2]))) {
        problems.push('still to fill ' + JSON.stringify(row.still));
      }
      if (row.intake !== /^\s+intake /.test(line)) problems.push('row ' + k + ' ' + JSON.stringify(row.text) + ', the sheet ' + JSON.stringify(line));
    } else if (row.name === 'Start') {
      const bleed = /bleed from \S+ to (\S+) \S+, vent (\S+)/.exec(line);
      if (bleed) same('start', row.cells[0] + ' ' + row.cells[1], 'vent ' + bleed[2] + ' ' + bleed[1]);
      else same('start', row.cells.join(' '), line);
    } else {
      if (row.name !== line.slice(2, 9).trim()) problems.push('step ' + row.name + ', the sheet ' + line.slice(2, 9));
      // A top-off's line gives no mix: its result is the sheet's Result.
      const cells = want.data.kind === 'topoff' ? row.cells.slice(0, -1) : row.cells;
      same(row.name, cells.join(' '), line.slice(line.indexOf(' add ')));
    }
  });
  for (const key of new Set(Object.keys(sheet.facts).concat(Object.keys(shown.factsByKey)))) {
    same(key, withoutNotes(shown.factsByKey[key] || ''), withoutNotes(sheet.facts[key] || ''));
  }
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
    // The core's reason in the page's words: its numbers, and no option
    // named, unless the line holds a word that is no field's (an unknown or
    // late option from a URL).
    if (refused && data.message && reasonNumbers(shown.reason) !== reasonNumbers(data.message)) {
      problems.push('reason ' + JSON.stringify(shown.reason) + ', JSON message ' + JSON.stringify(data.message));
    }
    if (refused && OPTION_WORD.test(shown.reason) && !/not an option of vorn|stands after a mix/.test(data.message)) {
      problems.push('the reason names an option: ' + JSON.stringify(shown.reason));
    }
    if (data.nearest && !shown.nearest) problems.push('no link to the nearest mix');
    // The offers of a refusal for want of a booster: each the command the
    // program offers, in its order; a pressure that none fills said so.
    if (data.code === 'supply') {
      const hrefs = want.offers.map((w) => hashOf(w.join(' ')));
      if (JSON.stringify(shown.offers) !== JSON.stringify(hrefs)) {
        problems.push('offers ' + JSON.stringify(shown.offers) + ', vorn -v offers ' + JSON.stringify(hrefs));
      }
      if (data.offers.pressure === null && !/No pressure/.test(shown.offersText)) problems.push('no word that nothing fills');
      if (!shown.offersShown) problems.push('the offers are hidden');
    } else if (data.offers && 'bleed_to' in data.offers) {
      const hrefs = want.offers.map(hashOfWords);
      if (JSON.stringify(shown.offers) !== JSON.stringify(hrefs)) {
        problems.push('offers ' + JSON.stringify(shown.offers) + ', vorn -v offers ' + JSON.stringify(hrefs));
      }
    } else if (shown.offersShown) {
      problems.push('offers shown for ' + data.code);
    }
  } else if (!refused) {
    if (!shown.sheetShown) problems.push('no fill sheet laid out from the JSON');
    const steps = Array.isArray(data.steps) ? data.steps.length : 0;
    if (steps && shown.stepRows !== steps) problems.push('table has ' + shown.stepRows + ' step rows, JSON ' + steps);
    const hot = (data.steps || []).some((s) => typeof s.hot_reading === 'number') ||
      typeof data.hot_reading === 'number';
    if (hot !== shown.hotColumn) problems.push('hot column ' + shown.hotColumn + ', JSON hot readings ' + hot);
    // A step's bank rows: each bank opened, or none above the reading, the
    // booster and the shortage.
    const supplied = (s, add) => (!s.supply ? 0 : s.supply.length || (add > 0 ? 1 : 0)) +
      (s.boost ? 1 : 0) + (typeof s.short === 'number' ? 1 : 0);
    const supplies = (data.steps || []).reduce((n, s) => n + supplied(s, s.add),
      data.kind === 'topoff' && data.top_step ? supplied(data.top_step, data.add) : 0);
    if (supplies !== shown.supplyRows) problems.push('table has ' + shown.supplyRows + ' supply rows, JSON ' + supplies);
    for (const [member, term] of [['mod', 'MOD'], ['gas', 'Free gas'], ['cost', 'Cost'], ['real_result', 'Real-gas end']]) {
      if (member in data && !shown.facts.includes(term)) problems.push('JSON has ' + member + ', the page no ' + term);
    }
    // The safety notes stand above the table, the JSON's in the page's
    // words: the same codes and numbers, no option named.
    const notes = JSON.stringify(shown.warnings.map((w) => [w.code, reasonNumbers(w.message)]));
    if (notes !== JSON.stringify((data.warnings || []).map((w) => [w.code, reasonNumbers(w.message)]))) {
      problems.push('safety notes ' + JSON.stringify(shown.warnings) + ', JSON ' + JSON.stringify(data.warnings));
    }
    for (const w of shown.warnings) if (OPTION_WORD.test(w.message)) problems.push('a note names an option: ' + w.message);
    if (!shown.warningsAbove) problems.push('the safety notes are not above the table');
    if ((data.short === true) !== (shown.shortNote !== '')) {
      problems.push('JSON short ' + data.short + ', the page says ' + JSON.stringify(shown.shortNote));
    }
    const compressor = (data.steps || []).filter((s) => s.step === 'compressor').length;
    if (shown.intakeRows !== compressor) problems.push(shown.intakeRows + ' intake rows, JSON ' + compressor + ' compressor steps');
    if (want.sheet) agreeWithSheet(shown, want, problems);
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
    await check('the page is index.html, one script and the files that install it, at most 320 KB', (problems) => {
      const files = fs.readdirSync(pageDir).sort();
      if (files.join(' ') !== PAGE_FILES) problems.push('files: ' + files.join(' '));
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
        const status = Module.ccall('vorn_web_run', 'number', ['string'], [l.split(' ').join('\n')]);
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
        for (const d of document.querySelectorAll('details')) d.open = true;
        for (const b of document.querySelectorAll('button')) {
          if (b.closest('[hidden]')) continue;
          if (b.getBoundingClientRect().height < 44) out.push('the button ' + b.textContent + ' is small');
        }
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

    // Waits for the page to run a line, then checks the URL and the printed
    // lines against the program.
    const expectLine = async (problems, line, step) => {
      await waitForLine(page, line).catch(() => {});
      const shown = await readPage(page);
      if (shown.line !== words(line).join(' ')) {
        problems.push(step + ': the page ran ' + JSON.stringify(shown.line) + ', not ' + JSON.stringify(line));
        return shown;
      }
      if (shown.hash !== hashOf(line)) problems.push(step + ': URL fragment ' + shown.hash + ', not ' + hashOf(line));
      const d = difference(step + ': compact', shown.compact, expected(line).compact);
      if (d) problems.push(d);
      return shown;
    };
    const clear = async (selector) => {
      await page.click(selector, { clickCount: 3 });
      await page.keyboard.press('Backspace');
    };
    const inputValue = (id) => page.$eval('#' + id, (e) => e.value);

    await check('opened for the first time, real gas is selected and the first target plans with -r', async (problems) => {
      await openFresh(page, base);
      const real = await page.$eval('#model-real', (e) => e.checked);
      if (!real) problems.push('ideal gas is selected');
      await page.type('#target', '10/70@232');
      await expectLine(problems, '-r 10/70@232', 'the first target');
      await page.click('label:has(#model-ideal)');
      await expectLine(problems, '10/70@232', 'ideal gas one tap away');
    });

    await check('typing and toggling update the result and the URL', async (problems) => {
      await openFresh(page, base);
      // The keyboard alone: Tab reaches the target, and typing plans.
      await page.focus('#mode-plan');
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => document.activeElement.id);
      if (focused !== 'target') problems.push('Tab from the mode went to ' + focused + ', not the target');
      await page.keyboard.type('18/45@200');
      await expectLine(problems, '-r 18/45@200', 'typing the target');
      await page.type('#start', '10/70@150');
      await expectLine(problems, '-r 18/45@200 10/70@150', 'typing the start');
      await page.click('label:has(#model-ideal)');
      await expectLine(problems, '18/45@200 10/70@150', 'ideal gas');
      await page.click('label:has(#model-real)');
      await expectLine(problems, '-r 18/45@200 10/70@150', 'real gas');
      await page.type('#temp', '30');
      await expectLine(problems, '-r --temp=30 18/45@200 10/70@150', 'a temperature');
      // Switching the unit converts what is typed: 200 bar is 2901 psi.
      await page.focus('#unit-bar');
      await page.keyboard.press('ArrowRight');
      await expectLine(problems, '-r --temp=30 --psi 18/45@2901 10/70@2176', 'psi by the arrow key');
      await page.keyboard.press('ArrowLeft');
      await expectLine(problems, '-r --temp=30 18/45@200 10/70@150', 'back to bar');
      await page.click('label:has(#model-ideal)');
      await expectLine(problems, '18/45@200 10/70@150', 'back to ideal gas in bar');
      await page.type('#top', '32/0');
      await expectLine(problems, '--top=32/0 18/45@200 10/70@150', 'a top gas');
      await clear('#top');
      await expectLine(problems, '18/45@200 10/70@150', 'the top gas cleared');
      await page.click('label:has(#mode-topoff)');
      await page.type('#topoff', '200');
      await expectLine(problems, '-t 200 10/70@150', 'top off');
      await page.click('label:has(#mode-plan)');
      await page.type('#volume', '12');
      await page.type('#price-he', '0.05');
      await expectLine(problems, '--volume=12 --price=0/0.05 18/45@200 10/70@150', 'volume and price');
      await page.type('#he-bank', '50@200');
      await expectLine(problems, '--volume=12 --price=0/0.05 --he-bank=50@200 18/45@200 10/70@150', 'a helium bank');
    });

    await check('switching bar and psi converts every pressure typed, to whole units, and says so', async (problems) => {
      await openFresh(page, base);
      await page.type('#target', '18/45@232');
      await page.type('#start', '21/35@80.4');
      await page.type('#volume', '12');
      await page.type('#he-bank', '50@120,50@200.5');
      await page.type('#o2-bank', '50@180');
      await page.type('#top-bank', '50@230');
      await expectLine(problems, '-r --volume=12 --he-bank=50@120,50@200.5 --o2-bank=50@180 --top-bank=50@230 18/45@232 21/35@80.4', 'in bar');
      await page.click('label:has(#unit-psi)');
      const psi = '-r --psi --volume=12 --he-bank=50@1740,50@2908 --o2-bank=50@2611 --top-bank=50@3336 18/45@3365 21/35@1166';
      await expectLine(problems, psi, 'tapping psi');
      const note = await page.$eval('#unit-note', (e) => (e.hidden ? '' : e.textContent));
      for (const part of ['psi', '14.503773773', 'whole', '18/45@232 → 18/45@3365', '50@120,50@200.5 → 50@1740,50@2908']) {
        if (!note.includes(part)) problems.push('the note ' + JSON.stringify(note) + ' does not say ' + JSON.stringify(part));
      }
      // The top-off's pressure too, and back to bar.
      await page.click('label:has(#mode-topoff)');
      await page.type('#topoff', '3000');
      await expectLine(problems, '-r --psi --volume=12 --he-bank=50@1740,50@2908 --o2-bank=50@2611 --top-bank=50@3336 -t 3000 21/35@1166', 'a top-off in psi');
      await page.click('label:has(#unit-bar)');
      // Back in bar, what was typed in bar comes back as typed; the
      // top-off typed in psi is converted.
      await expectLine(problems, '-r --volume=12 --he-bank=50@120,50@200.5 --o2-bank=50@180 --top-bank=50@230 -t 207 21/35@80.4', 'back to bar');
      await page.click('label:has(#mode-plan)');
      if (await inputValue('target') !== '18/45@232') problems.push('the target came back as ' + await inputValue('target'));
      // Typing again hides the note.
      await page.type('#start', '0');
      const hidden = await page.$eval('#unit-note', (e) => e.hidden);
      if (!hidden) problems.push('the note stays after typing');
    });

    await check('a decimal comma typed in any number field is read as a point', async (problems) => {
      await openFresh(page, base);
      await page.type('#target', '18/45@200,5');
      await page.type('#start', '10/70@50,5');
      await page.type('#temp', '30,5');
      await page.type('#filltemp', '35,5');
      await page.type('#volume', '11,1');
      await page.type('#price-o2', '0,01');
      await page.type('#price-he', '0,05');
      await page.type('#he-bank', '50@120,5,50@200');
      await page.type('#o2-bank', '12,5@180');
      const shown = await expectLine(problems,
        '-r --temp=30.5 --fill-temp=35.5 --volume=11.1 --price=0.01/0.05 --he-bank=50@120.5,50@200 --o2-bank=12.5@180 18/45@200.5 10/70@50.5',
        'decimal commas');
      if (shown.state !== 'planned') problems.push('the plan is ' + shown.state);
    });

    await check('an empty cylinder reads "empty"; temperatures show as typed, to a tenth', async (problems) => {
      const shown = await open(page, base, '-r --temp=75F --fill-temp=100.04F 18/45@200');
      if (!shown.caption.includes('from empty')) problems.push('caption ' + shown.caption);
      if (shown.rows[0].cells[3] !== 'empty') problems.push('start row ' + JSON.stringify(shown.rows[0].cells));
      if (!shown.caption.includes('at 75.0 °F, hot at 100.0 °F')) problems.push('caption ' + shown.caption);
      if (/\d\.\d{2}/.test(shown.caption)) problems.push('a long decimal in ' + shown.caption);
      const ideal = await show(page, '--psi 18/45@3000');
      if (!ideal.caption.includes('from empty') || ideal.rows[0].cells[2] !== 'empty') problems.push('ideal: ' + ideal.caption);
      const cold = await show(page, '-r --temp=-0 18/45@200 21/0@0');
      if (!cold.caption.includes('at 0.0 °C') || cold.caption.includes('empty')) problems.push('caption ' + cold.caption);
    });

    await check('a URL holding -v or --json shows the sheet of the same line without them', async (problems) => {
      for (const [line, plain] of [['-v -r 18/45@232 21/35@80', '-r 18/45@232 21/35@80'],
        ['--json --psi 32/0@3000', '--psi 32/0@3000'], ['-r -v --fill-temp=35 -t 232 18/45@120', '-r --fill-temp=35 -t 232 18/45@120'],
        ['-v 18/45@2OO', '18/45@2OO']]) {
        const shown = await open(page, base, line);
        const want = expected(plain);
        compare(shown, want, problems);
        if (shown.line !== plain) problems.push(line + ' ran ' + shown.line);
        if (shown.hash !== hashOf(plain)) problems.push(line + ': URL ' + shown.hash);
        if (want.plain.status === 0 && !shown.sheetShown) problems.push(line + ': no sheet');
      }
    });

    // The core reads a C string: a NUL from the URL must not cut the line
    // it runs short of the line the page shows (here its start, which the
    // plan would then leave out).
    await check('a URL holding a NUL is refused as shown, not planned up to the NUL', async (problems) => {
      const ran = '-r 18/45@200\uFFFD 10/70@150';
      await page.goto('about:blank');
      await page.goto(base + '#-r%2018/45@200%00%2010/70@150', { waitUntil: 'load' });
      await waitForLine(page, ran).catch(() => {});
      const shown = await readPage(page);
      if (shown.line !== ran) problems.push('ran ' + JSON.stringify(shown.line) + ', not ' + JSON.stringify(ran));
      compare(shown, expected(ran), problems);
      if (shown.state !== 'refused') problems.push('state ' + shown.state);
    });

    await check('the page remembers the station settings on this device, and forgets them', async (problems) => {
      await openFresh(page, base);
      await page.click('label:has(#unit-psi)');
      await page.type('#temp', '86F');
      await page.type('#filltemp', '40');
      await page.type('#volume', '2x12');
      await page.type('#price-o2', '0.01');
      await page.type('#price-he', '0.05');
      await page.type('#he-bank', '50@1800,50@3000');
      await page.type('#o2-bank', '50@2500');
      await page.type('#top-bank', '50@3000');
      await page.type('#target', '21/35@3000');
      await expectLine(problems, '-r --temp=86F --fill-temp=40 --psi --volume=2x12 --price=0.01/0.05 --he-bank=50@1800,50@3000 --o2-bank=50@2500 --top-bank=50@3000 21/35@3000', 'typed');
      // A visit later, without a command line: the settings, no fill.
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      if (await inputValue('target') !== '') problems.push('the target was remembered');
      await page.type('#target', '18/45@3000');
      const again = '-r --temp=86F --fill-temp=40 --psi --volume=2x12 --price=0.01/0.05 --he-bank=50@1800,50@3000 --o2-bank=50@2500 --top-bank=50@3000 18/45@3000';
      await expectLine(problems, again, 'typing a target after a visit');
      // A URL that holds a command line plans as it says, and is
      // remembered in turn, but its volume only once taken (see the link's
      // test below).
      await open(page, base, '--volume=12 18/45@200');
      if (await inputValue('he-bank') !== '') problems.push('the URL did not win over the banks');
      await page.click('#link-use');
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      if (await inputValue('volume') !== '12' || await page.$eval('#model-real', (e) => e.checked)) {
        problems.push('the URL opened last was not remembered');
      }
      // Forgetting: nothing stored, and the first visit's settings.
      await page.type('#he-bank', '50@200');
      await page.click('#forget');
      const after = await page.evaluate(() => ({
        stored: Object.keys(localStorage).length,
        volume: document.getElementById('volume').value,
        bank: document.getElementById('he-bank').value,
        real: document.getElementById('model-real').checked,
      }));
      if (after.stored !== 0 || after.volume !== '' || after.bank !== '' || !after.real) {
        problems.push('after forgetting: ' + JSON.stringify(after));
      }
    });

    // Storage written by another version of the page, or corrupted: what
    // makes sense is taken, the rest is the first visit's, and no script
    // error stops the page from reading the settings after it.
    await check('settings stored corrupt are read as far as they make sense, with no script error', async (problems) => {
      const stored = JSON.stringify({ volume: 12, 'he-bank': { a: 1 }, psi: true, order: 'o2',
        method: 'stick"]', booster: 'none', 'o2-bank': '50@2500' });
      await openFresh(page, base);
      await page.evaluate((v) => localStorage.setItem('vorn.page', v), stored);
      const errorsBefore = pageErrors.length;
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      await page.type('#target', '18/45@3000');
      await expectLine(problems, '-r --psi --o2-first --volume=12 --o2-bank=50@2500 --no-booster 18/45@3000',
        'a target typed over corrupt settings');
      if (pageErrors.length > errorsBefore) problems.push('script errors: ' + pageErrors.slice(errorsBefore).join('; '));
      pageErrors.length = errorsBefore;
      await page.evaluate(() => localStorage.clear());
    });

    await check('a depth with its limits asks vorn best, and the answer fills the target when taken', async (problems) => {
      await openFresh(page, base);
      await page.click('#best-fields > summary');
      await page.type('#depth', '60');
      await page.waitForFunction(() => document.body.dataset.best === 'best 60');
      const answer = () => page.$eval('#best-answer', (e) => ({ state: e.dataset.state, text: e.textContent }));
      let a = await answer();
      const want = JSON.parse(runVorn(['--json', 'best', '60']).out);
      if (a.state !== 'answered' || !a.text.includes('20/45 for 60 m') || !a.text.includes('decided by density; END alone needs 43 %') ||
        !a.text.includes('Density ' + want.density.toFixed(2) + ' g/l')) problems.push('answer ' + a.text);
      if (await inputValue('target') !== '') problems.push('an answer not taken changed the target: ' + await inputValue('target'));
      await page.click('#best-use');
      if (await inputValue('target') !== '20/45@') problems.push('target ' + await inputValue('target'));
      await page.type('#target', '232');
      await expectLine(problems, '-r 20/45@232', 'the answer with a pressure');
      // The limits, each passed on as its option.
      await page.click('#limits > summary');
      await page.type('#ppo2', '1,2');
      await page.type('#end', '40');
      await page.type('#density', '6.2');
      await page.click('label:has(#narcotic-no)');
      const limited = '--ppo2=1.2 --end=40 --density=6.2 --o2-narcotic=no best 60';
      await page.waitForFunction((l) => document.body.dataset.best === l, {}, limited);
      const mix = runVorn(words(limited)).out.trim();
      a = await answer();
      if (!a.text.startsWith('vorn ' + limited) || !a.text.includes(mix + ' for 60 m')) problems.push('limited answer ' + a.text);
      await expectLine(problems, '-r 20/45@232', 'the limited answer, not taken');
      await page.click('#best-use');
      await expectLine(problems, '-r ' + mix + '@232', 'the limited answer');
      // Standard gases, and one that none keeps: the reason, and the
      // target left alone.
      await page.type('#standard', '21/35,18/45,15/55,12/65,10/70');
      const std = '--ppo2=1.2 --end=40 --density=6.2 --o2-narcotic=no --standard=21/35,18/45,15/55,12/65,10/70 best 60';
      await page.waitForFunction((l) => document.body.dataset.best === l, {}, std);
      a = await answer();
      if (!a.text.includes(runVorn(words(std)).out.trim() + ' for 60 m') || !a.text.includes('breaks')) problems.push('standard answer ' + a.text);
      const before = await inputValue('target');
      await clear('#depth');
      await page.type('#depth', '300');
      await page.waitForFunction(() => document.body.dataset.best.endsWith('best 300'));
      a = await answer();
      const refusal = JSON.parse(runVorn(['--json', ...words(std.replace('best 60', 'best 300'))]).out);
      if (a.state !== 'refused' || !reasonNumbers(a.text).endsWith(reasonNumbers(refusal.message))) problems.push('refusal ' + a.text);
      if (OPTION_WORD.test(a.text.replace(/^vorn .*? best 300/, ''))) problems.push('the refusal names an option: ' + a.text);
      if (await inputValue('target') !== before) problems.push('a refusal changed the target');
      // In psi a bare depth is feet; a depth typed in metres keeps its unit.
      await clear('#depth');
      await page.type('#depth', '60');
      await page.click('label:has(#unit-psi)');
      if (await inputValue('depth') !== '60m') problems.push('depth after psi: ' + await inputValue('depth'));
      // Opened from a URL asking vorn best, the page answers it.
      await page.goto('about:blank');
      await page.goto(base + hashOf('--psi best 200'), { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.best === '--psi best 200');
      a = await answer();
      if (!a.text.includes(runVorn(['--psi', 'best', '200']).out.trim() + ' for 200 ft')) problems.push('from a URL: ' + a.text);
    });

    const checked = (id) => page.$eval('#' + id, (e) => e.checked);
    const shownNow = (id) => page.$eval('#' + id, (e) => !e.closest('[hidden]'));
    const disabled = (id) => page.$eval('#' + id, (e) => e.disabled);

    await check('the method, the order and the booster each put their option in the command line', async (problems) => {
      await openFresh(page, base);
      if (!await checked('method-partial') || !await checked('order-he')) problems.push('not partial pressures, helium first at first');
      if (await shownNow('booster-full')) problems.push('the booster is offered with no bank');
      await page.type('#target', '18/45@232');
      await page.click('label:has(#order-o2)');
      await expectLine(problems, '-r --o2-first 18/45@232', 'oxygen first');
      await page.type('#top', '32/0');
      await page.type('#volume', '12');
      await page.type('#he-bank', '50@200');
      await expectLine(problems, '-r --o2-first --top=32/0 --volume=12 --he-bank=50@200 18/45@232', 'a bank');
      if (!await shownNow('booster-full') || await shownNow('booster-floor')) problems.push('a bank typed: the booster not offered, or its floor shown');
      await page.click('label:has(#booster-none)');
      await expectLine(problems, '-r --o2-first --top=32/0 --volume=12 --he-bank=50@200 --no-booster 18/45@232', 'no booster');
      await page.click('label:has(#booster-floor-on)');
      await page.type('#booster-floor', '50');
      await expectLine(problems, '-r --o2-first --top=32/0 --volume=12 --he-bank=50@200 --booster-floor=50 18/45@232', 'a floor');
      // A stick takes no top gas, banks, order or booster: they stay typed,
      // greyed, and out of the command line.
      await page.click('label:has(#method-stick)');
      await expectLine(problems, '-r --stick --volume=12 18/45@232', 'a trimix stick');
      for (const id of ['top', 'he-bank', 'o2-bank', 'top-bank']) if (!await disabled(id)) problems.push(id + ' open with a stick');
      if (await shownNow('order-o2') || await shownNow('booster-none') || !await shownNow('stick-max')) problems.push('with a stick: the order or the booster offered, or no limit');
      await page.type('#stick-max', '36');
      await expectLine(problems, '-r --stick --stick-max=36 --volume=12 18/45@232', 'the stick\'s limit');
      await page.click('label:has(#method-nitrox)');
      await page.type('#start', '18/45@50');
      await expectLine(problems, '-r --stick=nitrox --stick-max=36 --volume=12 18/45@232 18/45@50', 'a nitrox stick');
      let shown = await readPage(page);
      if (shown.state !== 'planned' || shown.intakeRows !== 1) problems.push('the nitrox stick: ' + shown.state + ', ' + shown.intakeRows + ' intake rows');
      // A top-off is neither a stick nor an order: the top gas and the bank
      // come back, with the floor.
      await page.click('label:has(#mode-topoff)');
      await page.type('#topoff', '232');
      await expectLine(problems, '-r --top=32/0 --volume=12 --he-bank=50@200 --booster-floor=50 -t 232 18/45@50', 'a top-off');
      if (await shownNow('method-stick') || await shownNow('order-o2')) problems.push('a top-off offers a method or an order');
      await page.click('label:has(#mode-plan)');
      await expectLine(problems, '-r --stick=nitrox --stick-max=36 --volume=12 18/45@232 18/45@50', 'back to the plan');
      // Remembered on this device, and the floor converted with the unit.
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      await page.type('#target', '18/45@232');
      await expectLine(problems, '-r --stick=nitrox --stick-max=36 --volume=12 18/45@232', 'remembered');
      await page.click('label:has(#method-partial)');
      // The top gas goes with the fill, not the station: not remembered.
      await expectLine(problems, '-r --o2-first --volume=12 --he-bank=50@200 --booster-floor=50 18/45@232', 'remembered, partial pressures');
      await page.click('label:has(#unit-psi)');
      await expectLine(problems, '-r --psi --o2-first --volume=12 --he-bank=50@2901 --booster-floor=725 18/45@3365', 'psi');
      const note = await page.$eval('#unit-note', (e) => e.textContent);
      if (!note.includes('booster floor 50 → 725')) problems.push('the note ' + JSON.stringify(note));
      // A URL sets them all, and is remembered in turn, its banks once
      // taken.
      shown = await open(page, base, '--no-booster --volume=12 --he-bank=50@100 --stick-max=30 10/70@232');
      await page.click('#link-use');
      if (!await checked('booster-none') || !await checked('order-he') || !await checked('method-partial') || await inputValue('booster-floor') !== '') {
        problems.push('the URL did not set the booster, the order and the method');
      }
      await open(page, base, '-r --stick=nitrox --stick-max=30 18/45@232');
      if (!await checked('method-nitrox') || await inputValue('stick-max') !== '30') problems.push('the URL did not set the stick');
      await open(page, base, '--o2-first --booster-floor=20 --volume=12 --he-bank=50@100 10/70@232');
      if (!await checked('order-o2') || !await checked('booster-floor-on') || await inputValue('booster-floor') !== '20') {
        problems.push('the URL did not set oxygen first and the floor');
      }
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      await page.type('#target', '10/70@200');
      await expectLine(problems, '--o2-first --volume=12 --he-bank=50@100 --booster-floor=20 10/70@200', 'the URL remembered');
    });

    await check('a refusal for want of a booster offers its commands, each a link that plans it', async (problems) => {
      const line = '-r --no-booster --volume=2x12 --he-bank=50@200,50@250,50@280 --o2-bank=50@180 10/70@232 18/45@60';
      for (const id of ['offer-pressure', 'offer-o2-first']) {
        const shown = await open(page, base, line);
        const want = expected(line);
        const href = await page.$eval('#' + id, (a) => a.getAttribute('href')).catch(() => null);
        if (!href) {
          problems.push('no ' + id + ': ' + JSON.stringify(shown.offers));
          continue;
        }
        await page.click('#' + id);
        await page.waitForFunction((h) => location.hash === h && document.body.dataset.state !== 'refused', {}, href);
        const after = await readPage(page);
        const offered = want.offers[id === 'offer-pressure' ? 0 : 1].join(' ');
        if (after.line !== offered) problems.push(id + ' ran ' + after.line + ', vorn offers ' + offered);
        compare(after, expected(after.line), problems);
        if (id === 'offer-o2-first' && !await checked('order-o2')) problems.push('oxygen first is not checked after its offer');
        if (id === 'offer-pressure' && await inputValue('target') !== '10/70@201') problems.push('target ' + await inputValue('target'));
      }
    });

    // Seeded fills of every method and order, with and without a booster.
    await check('seeded fills by stick, oxygen first and without a booster, laid out as the sheet', async (problems) => {
      await open(page, base, '18/45@200');
      let plans = 0;
      let offers = 0;
      for (const line of seededMethodLines(METHOD_COUNT, 20261218)) {
        const want = expected(line);
        const shown = await show(page, line);
        if (want.sheet) ++plans;
        if (want.offers && want.offers.length) ++offers;
        const before = problems.length;
        compare(shown, want, problems);
        if (problems.length > before) {
          problems.push('  for vorn ' + line);
          if (problems.length > 12) break;
        }
      }
      console.log('      ' + plans + ' laid out, ' + offers + ' refusals with an offer');
    });

    // What does not fit at 390 px: a table that scrolls or a cell past the
    // card's edge, anything of the result past the screen's, a link too
    // small for a finger, a page wider than the screen.
    const narrowProblems = () => page.evaluate(() => {
      const out = [];
      const table = document.getElementById('sheet');
      const box = table.parentElement.getBoundingClientRect();
      if (!document.getElementById('sheet-card').hidden) {
        if (table.parentElement.scrollWidth > table.parentElement.clientWidth) out.push('the table scrolls: ' + table.parentElement.scrollWidth + ' px');
        for (const cell of table.querySelectorAll('th, td, caption')) {
          const c = cell.getBoundingClientRect();
          if (c.right > box.right + 0.5 || c.left < box.left - 0.5) out.push(JSON.stringify(cell.textContent) + ' reaches ' + c.right + ' of ' + box.right);
        }
      }
      for (const e of document.querySelectorAll('#result *')) {
        const c = e.getBoundingClientRect();
        if (c.width > 0 && c.right > 390.5) out.push(e.tagName + '#' + e.id + ' ' + JSON.stringify(e.textContent.slice(0, 40)) + ' reaches ' + c.right);
      }
      for (const a of document.querySelectorAll('#offers a, #nearest a')) {
        if (a.getBoundingClientRect().height < 44) out.push('the link ' + a.textContent + ' is small');
      }
      if (document.documentElement.scrollWidth > 390) out.push('the page is ' + document.documentElement.scrollWidth + ' px wide');
      return out;
    });

    // At phone width: a stick, oxygen first from banks, a short fill, and
    // refusals with offers.
    const PHONE = [
      ['-r --stick=nitrox --fill-temp=35 --volume=12 --price=0.01/0.05 18/45@232 18/45@50', 'stick'],
      ['-r --psi --stick --fill-temp=100F --volume=77.4cf@3000 21/35@3365 21/35@900', 'psi-stick'],
      ['-r --o2-first --fill-temp=35 --volume=2x12 --price=0.01/0.05 --he-bank=50@120,50@150,50@200 --o2-bank=50@180 10/70@232 18/45@60', 'o2-first-banks'],
      ['-r --psi --o2-first --fill-temp=100F --volume=2x12 --booster-floor=1500 --he-bank=10@1800,10@2500 --o2-bank=50@2500 10/70@3365 18/45@900', 'psi-short'],
      ['-r --no-booster --volume=2x12 --he-bank=50@200,50@250,50@280 --o2-bank=50@180 10/70@232 18/45@60', 'supply-offers'],
      ['--psi --volume=12 --top-bank=50@1500 --no-booster -t 3000 21/0@700', 'psi-supply-topoff'],
      ['--stick 50/0@232', 'stick-refusal'],
      // An offer keeps the target's word as typed, however long.
      ['--no-booster --volume=12 --he-bank=50@100 10.00000000000/70.0000000000000@232.00000000000000bar', 'supply-long-word'],
    ];
    await check('at 390 px a stick, oxygen first, a short fill and the offers show whole, no sideways scroll', async (problems) => {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      for (const [line, name] of PHONE) {
        const shown = await open(page, base, line);
        const r = await narrowProblems();
        for (const p of r) problems.push(name + ': ' + p);
        if (name.includes('supply') && shown.offers.length === 0) problems.push(name + ': no offer');
        if (name.includes('short') && !shown.shortNote) problems.push(name + ': not said short');
        if (name.includes('stick') && !name.includes('refusal') && shown.intakeRows !== 1) problems.push(name + ': no intake');
        await page.$eval('#command', (e) => e.scrollIntoView());
        await page.screenshot({ path: path.join(shotDir, 'phone-' + name + '.png') });
      }
      // The controls themselves, with a bank typed and no booster.
      await open(page, base, '-r --o2-first --no-booster --volume=12 --he-bank=50@200 18/45@232');
      await page.$eval('#how-fields', (e) => e.scrollIntoView());
      await page.screenshot({ path: path.join(shotDir, 'phone-how.png') });
      await page.$eval('#o2-bank', (e) => e.scrollIntoView());
      await page.screenshot({ path: path.join(shotDir, 'phone-booster.png') });
      await open(page, base, '-r --stick --stick-max=36 --volume=12 --he-bank=50@200 18/45@232');
      await page.$eval('#how-fields', (e) => e.scrollIntoView());
      await page.screenshot({ path: path.join(shotDir, 'phone-how-stick.png') });
      await page.setViewport({ width: 390, height: 844 });
    });

    // The widest tables the page lays out: psi with hot readings and banks,
    // five-digit readings, a trimix top gas, a top-off from a bank.
    const WIDEST = [
      ['-r --psi --fill-temp=100F --volume=2x12 --price=0.01/0.05 --he-bank=50@1800,50@2500,50@3000 --o2-bank=50@2500 10/70@3365 18/45@900', 'psi-hot-banks'],
      ['-r --psi --fill-temp=40 --volume=77.4cf@3000 --top-bank=80@3000 -t 3000 21/35@1000', 'psi-topoff'],
      ['--psi --volume=12 --he-bank=3@300 18/45@99999 10/70@50000.5', 'psi-five-digits'],
      ['-r --psi --temp=-40 --fill-temp=80 --top=18/45 10/70@5000 10/70@4000', 'psi-trimix-top'],
      ['-r --fill-temp=35 --volume=12 --he-bank=50@100 --top-bank=50@200 10/70@232 18/45@60', 'bar-hot-banks'],
    ];
    await check('at 390 px every column of the step table shows, nothing cut, no sideways scroll', async (problems) => {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      for (const [line, name] of WIDEST) {
        const shown = await open(page, base, line);
        if (!shown.sheetShown) {
          problems.push(name + ': no sheet (' + shown.reason + ')');
          continue;
        }
        const r = await narrowProblems();
        for (const p of r) problems.push(name + ': ' + p);
        if (line.includes('--fill-temp') && !shown.hotColumn) problems.push(name + ': no hot column');
        await page.$eval('#command', (e) => e.scrollIntoView());
        await page.screenshot({ path: path.join(shotDir, 'phone-' + name + '.png') });
      }
      await page.setViewport({ width: 390, height: 844 });
    });

    await check('the sheet\'s numbers on the page, for seeded fills with banks, prices and halves', async (problems) => {
      await open(page, base, '18/45@200');
      let count = 0;
      for (const line of seededQuantityLines(SHEET_COUNT, 20261217)) {
        const want = expected(line);
        if (!want.sheet) continue;
        ++count;
        const shown = await show(page, line);
        const before = problems.length;
        compare(shown, want, problems);
        if (problems.length > before) {
          problems.push('  for vorn ' + line);
          if (problems.length > 12) break;
        }
      }
      console.log('      ' + count + ' fills laid out');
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

    // ---- the second pass at the panel: each point at a phone's size and a
    // laptop's.
    const VIEWPORTS = [
      ['phone', { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
      ['laptop', { width: 1280, height: 800 }],
    ];
    const state = () => page.evaluate(() => ({ line: document.body.dataset.line, state: document.body.dataset.state }));
    const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('vorn.page') || '{}'));
    const typeInto = async (id, text) => {
      await clear('#' + id);
      await page.type('#' + id, text);
    };

    for (const [size, viewport] of VIEWPORTS) {
      await page.setViewport(viewport);

      // Typing 300 passes through 30, whose answer (35/0) must not become
      // the target; a refused depth leaves the target and shows why.
      await check(size + ': the best mix never leaves a stale target', async (problems) => {
        await openFresh(page, base);
        await page.type('#target', '18/45@232');
        await expectLine(problems, '-r 18/45@232', 'the target typed');
        await page.click('#best-fields > summary');
        for (const key of '300') {
          await page.type('#depth', key);
          await page.waitForFunction((d) => document.body.dataset.best.endsWith('best ' + d), {}, await inputValue('depth'));
          if (await inputValue('target') !== '18/45@232') problems.push('depth ' + await inputValue('depth') + ' set the target ' + await inputValue('target'));
        }
        const a = await page.$eval('#best-answer', (e) => ({ state: e.dataset.state, text: e.textContent,
          shown: !e.hidden && e.getBoundingClientRect().height > 0 }));
        const refusal = JSON.parse(runVorn(['--json', 'best', '300']).out);
        if (a.state !== 'refused' || !a.shown || !reasonNumbers(a.text).endsWith(reasonNumbers(refusal.message))) problems.push('300 m: ' + a.text);
        const after = await state();
        if (after.line !== '-r 18/45@232' || after.state !== 'planned') problems.push('after 300 m the page plans ' + JSON.stringify(after));
        await page.screenshot({ path: path.join(shotDir, size + '-stale-target-fixed.png'), fullPage: size === 'phone' });
        if (await page.$('#best-use')) problems.push('a refused depth offers a mix to use');
        // 60 m: 20/45, taken; it fills to 20.2/45.0, MOD 59 m, shallower
        // than the 60 asked for, which the page says above the table.
        await typeInto('depth', '60');
        await page.waitForFunction(() => document.body.dataset.best === 'best 60');
        if (await inputValue('target') !== '18/45@232') problems.push('an answer not taken changed the target');
        await page.click('#best-use');
        await expectLine(problems, '-r 20/45@232', 'the answer taken');
        const note = await page.$eval('#mod-note', (e) => (e.hidden ? '' : e.textContent));
        const sheet = sheetParts(runVorn(['-v', '-r', '20/45@232']).out);
        const mod = /^(\d+) m at ppO2 1.4/.exec(sheet.facts.MOD);
        if (!mod || !note.includes('MOD at ppO2 1.4 is ' + mod[1] + ' m') || !note.includes('60 m')) problems.push('the MOD note ' + JSON.stringify(note) + ', sheet ' + sheet.facts.MOD);
        const above = await page.evaluate(() => {
          const n = document.getElementById('mod-note');
          return !n.hidden && (n.compareDocumentPosition(document.getElementById('sheet')) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
        });
        if (!above) problems.push('the MOD note is not above the table');
        // The same question again, to a refusal: the target stays 20/45.
        await typeInto('depth', '300');
        await page.waitForFunction(() => document.body.dataset.best === 'best 300');
        if (await inputValue('target') !== '20/45@232') problems.push('a refusal changed the target to ' + await inputValue('target'));
        await typeInto('depth', '60');
        await page.waitForFunction(() => document.body.dataset.best === 'best 60');
        await page.evaluate(() => document.activeElement.blur());
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: path.join(shotDir, size + '-mod-note.png') });
      });

      // Each field's value is one word, read as the program reads that word;
      // a mix's name and a temperature's degree sign are written in vorn's
      // notation.  The program's answer for those words is the oracle.
      const ONE_FIELD = [
        [{ target: '18/45@200 bar' }, ['-r', '18/45@200 bar']],
        [{ target: '18/45@ 200 bar', start: '10/70@150 bar' }, ['-r', '18/45@ 200 bar', '10/70@150 bar']],
        [{ mode: 'topoff', topoff: '200 bar', start: '21/35@100' }, ['-r', '-t', '200 bar', '21/35@100']],
        [{ temp: '86 F', target: '18/45@200' }, ['-r', '--temp=86F', '18/45@200']],
        [{ temp: '30 °C', target: '18/45@200' }, ['-r', '--temp=30C', '18/45@200']],
        [{ temp: '30°C', filltemp: '95 °F', target: '18/45@200' }, ['-r', '--temp=30C', '--fill-temp=95F', '18/45@200']],
        [{ volume: '12', 'he-bank': '50@120, 50@150', target: '10/70@232' }, ['-r', '--volume=12', '--he-bank=50@120, 50@150', '10/70@232']],
        [{ volume: '12 l', target: '18/45@200' }, ['-r', '--volume=12 l', '18/45@200']],
        [{ target: 'EAN32@232' }, ['-r', '32/0@232']],
        [{ target: 'EANx32@232', start: 'air@50' }, ['-r', '32/0@232', '21/0@50']],
        [{ target: 'nitrox 32@232' }, ['-r', '32/0@232']],
        [{ target: '32@232' }, ['-r', '32/0@232']],
        [{ target: 'air@200' }, ['-r', '21/0@200']],
        [{ top: 'air', target: '25/25@200' }, ['-r', '--top=21/0', '25/25@200']],
        [{ top: 'EAN32', target: '25/25@200' }, ['-r', '--top=32/0', '25/25@200']],
        [{ top: '36', target: '25/25@200' }, ['-r', '--top=36/0', '25/25@200']],
        [{ target: '18/45@200 psi' }, ['-r', '18/45@200 psi']],  // refused, as the program refuses it
      ];
      await check(size + ': one field, one value, as the program reads that word', async (problems) => {
        for (const [fields, want] of ONE_FIELD) {
          await openFresh(page, base);
          if (fields.mode === 'topoff') await page.click('label:has(#mode-topoff)');
          for (const id of ['temp', 'filltemp', 'volume', 'he-bank', 'top', 'topoff', 'start', 'target']) {
            if (fields[id] !== undefined) await page.type('#' + id, fields[id]);
          }
          const line = want.map(quoted).join(' ');
          await page.waitForFunction((l) => document.body.dataset.line === l, {}, line).catch(() => {});
          const shown = await readPage(page);
          if (shown.line !== line) {
            problems.push(JSON.stringify(fields) + ' ran ' + JSON.stringify(shown.line) + ', not ' + JSON.stringify(line));
            continue;
          }
          if (shown.hash !== hashOfWords(want)) problems.push(JSON.stringify(fields) + ': URL ' + shown.hash);
          const before = problems.length;
          compare(shown, expectedOf(want), problems);
          if (problems.length > before) problems.push('  for ' + JSON.stringify(fields));
          const command = await page.$eval('#command', (e) => e.textContent.trim());
          if (command !== 'vorn ' + line) problems.push('the command shown ' + JSON.stringify(command));
        }
        // The link of a word with blanks opens the same words.
        const want = ['-r', '18/45@200 bar', '10/70@150 bar'];
        await page.goto('about:blank');
        await page.goto(base + hashOfWords(want), { waitUntil: 'load' });
        await waitForLine(page, want.map(quoted).join(' ')).catch(() => {});
        if (await inputValue('target') !== '18/45@200 bar' || await inputValue('start') !== '10/70@150 bar') {
          problems.push('the link opened ' + await inputValue('target') + ' from ' + await inputValue('start'));
        }
      });

      // What was typed comes back to the character when the unit is
      // switched back, however often; the prices' unit is said beside them.
      await check(size + ': switching units keeps what was typed', async (problems) => {
        await openFresh(page, base);
        const fields = { target: '18/45@232', start: '21/35@80.4', volume: '12', 'price-o2': '0.01', 'price-he': '0.05',
          'he-bank': '50@120,50@200.5', 'o2-bank': '50@180', 'top-bank': '50@230' };
        for (const [id, v] of Object.entries(fields)) await page.type('#' + id, v);
        const values = () => page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).value])), Object.keys(fields));
        for (let k = 0; k < 3; ++k) {
          await page.click('label:has(#unit-psi)');
          await page.waitForFunction(() => document.body.dataset.line.includes('--psi'));
          const unitText = await page.$eval('#price-unit', (e) => e.textContent);
          if (!unitText.includes('cubic foot') || !unitText.includes('Converted from per litre')) problems.push('in psi the prices say ' + JSON.stringify(unitText));
          const psi = await values();
          if (psi['price-he'] !== '1.416' || psi['he-bank'] !== '50@1740,50@2908') problems.push('in psi: ' + JSON.stringify(psi));
          await page.click('label:has(#unit-bar)');
          await page.waitForFunction(() => !document.body.dataset.line.includes('--psi'));
          const back = await values();
          if (JSON.stringify(back) !== JSON.stringify(fields)) problems.push('back in bar: ' + JSON.stringify(back));
        }
        // Typed in psi: 3000 and 500, banks 2400 and 3500, back exactly.
        await openFresh(page, base);
        await page.click('label:has(#unit-psi)');
        const psiFields = { target: '21/35@3000', start: '21/0@500', volume: '12', 'he-bank': '50@2400,50@3500', 'price-he': '1.5' };
        for (const [id, v] of Object.entries(psiFields)) await page.type('#' + id, v);
        await expectLine(problems, '-r --psi --volume=12 --price=0/1.5 --he-bank=50@2400,50@3500 21/35@3000 21/0@500', 'typed in psi');
        await page.click('label:has(#unit-bar)');
        await expectLine(problems, '-r --volume=12 --price=0/0.05297 --he-bank=50@165,50@241 21/35@207 21/0@34', 'in bar');
        await page.click('label:has(#unit-psi)');
        await expectLine(problems, '-r --psi --volume=12 --price=0/1.5 --he-bank=50@2400,50@3500 21/35@3000 21/0@500', 'psi again, as typed');
        // A value typed after a switch is the new one to keep.
        await typeInto('start', '21/0@600');
        await page.click('label:has(#unit-bar)');
        await page.click('label:has(#unit-psi)');
        if (await inputValue('start') !== '21/0@600') problems.push('a value typed after a switch came back as ' + await inputValue('start'));
      });

      // A link never silently replaces the station remembered here.
      await check(size + ': a link that brings other banks asks before they replace this device\'s', async (problems) => {
        await openFresh(page, base);
        await page.type('#volume', '12');
        await page.type('#price-he', '0.05');
        await page.type('#he-bank', '50@200');
        await page.type('#target', '18/45@200');
        await expectLine(problems, '-r --volume=12 --price=0/0.05 --he-bank=50@200 18/45@200', 'mine');
        const mine = await stored();
        const askShown = () => page.$eval('#link-ask', (e) => !e.hidden);
        // A link with other banks: planned as it says, asked about, and
        // this device's kept until the blender chooses.
        const link = '-r --volume=2x12 --he-bank=50@100 10/70@232';
        let shown = await open(page, base, link);
        if (!await askShown()) problems.push('no question for a link with other banks');
        if (size === 'phone') {
          await page.$eval('#link-ask', (e) => e.scrollIntoView());
          await page.screenshot({ path: path.join(shotDir, 'phone-link-ask.png') });
        }
        const askText = await page.$eval('#link-ask-text', (e) => e.textContent);
        if (!askText.includes('volume') || !askText.includes('banks') || !askText.includes('prices')) problems.push('the question says ' + askText);
        compare(shown, expected(link), problems);
        let now = await stored();
        if (now['he-bank'] !== '50@200' || now.volume !== '12' || now['price-he'] !== '0.05') problems.push('opening the link stored ' + JSON.stringify(now));
        // Typing the target of the link's plan stores nothing of its station.
        await typeInto('target', '10/70@200');
        await expectLine(problems, '-r --volume=2x12 --he-bank=50@100 10/70@200', 'the link\'s, typed on');
        now = await stored();
        if (now['he-bank'] !== '50@200') problems.push('typing stored the link\'s bank ' + now['he-bank']);
        await page.click('#link-keep');
        await expectLine(problems, '-r --volume=12 --price=0/0.05 --he-bank=50@200 10/70@200', 'Keep mine');
        if (await askShown()) problems.push('the question stays after Keep mine');
        // The same link, taken: stored.
        await open(page, base, link);
        await page.click('#link-use');
        now = await stored();
        if (now['he-bank'] !== '50@100' || now.volume !== '2x12' || now['price-he'] !== '') problems.push('Use this link\'s stored ' + JSON.stringify(now));
        if (await askShown()) problems.push('the question stays after taking the link\'s');
        // A bare link plans without them and erases nothing.
        shown = await open(page, base, '-r 18/45@200');
        if (await askShown()) problems.push('a bare link asks');
        if (shown.line !== '-r 18/45@200') problems.push('the bare link ran ' + shown.line);
        await typeInto('target', '18/45@210');
        now = await stored();
        if (now['he-bank'] !== '50@100' || now.volume !== '2x12') problems.push('a bare link erased ' + JSON.stringify(now));
        // Opened without a command line: from what is remembered.
        await page.goto('about:blank');
        await page.goto(base, { waitUntil: 'load' });
        await page.waitForFunction(() => document.body.dataset.state === 'empty');
        await page.type('#target', '10/70@232');
        await expectLine(problems, '-r --volume=2x12 --he-bank=50@100 10/70@232', 'opened bare, what is remembered');
        // Nothing remembered: the link's values are taken without a word.
        await openFresh(page, base);
        await open(page, base, link);
        if (await askShown()) problems.push('a link on a new device asks');
        now = await stored();
        if (now['he-bank'] !== '50@100' || now.volume !== '2x12') problems.push('a link on a new device stored ' + JSON.stringify(now));
        // The link in the other unit: mine compared in its unit, kept in it.
        await openFresh(page, base);
        await page.type('#volume', '12');
        await page.type('#he-bank', '50@200');
        await page.type('#target', '18/45@200');
        await expectLine(problems, '-r --volume=12 --he-bank=50@200 18/45@200', 'mine, in bar');
        await open(page, base, '-r --psi --volume=12 --he-bank=50@1000 18/45@3000');
        if (!await askShown()) problems.push('no question for a link in psi with other banks');
        await page.click('#link-keep');
        await expectLine(problems, '-r --psi --volume=12 --he-bank=50@2901 18/45@3000', 'Keep mine, in psi');
        if (size === 'phone') await page.screenshot({ path: path.join(shotDir, 'phone-link-kept.png') });
        void mine;
      });

      // Copy puts the sheet on the clipboard as vorn -v prints it; Share
      // hands the link to the system's share sheet.
      await check(size + ': Copy is the text of vorn -v, Share the link', async (problems) => {
        const context = browser.defaultBrowserContext();
        await context.overridePermissions(new URL(base).origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
        for (const line of [SHOWCASE, '-r --fill-temp=35 -t 232 18/45@120', '18/45@200 10/70@201', '10/50@200']) {
          await open(page, base, line);
          await page.click('#copy');
          await page.waitForFunction(() => document.getElementById('copy-note').textContent !== '');
          const copied = await page.evaluate(() => navigator.clipboard.readText());
          const v = runVorn(['-v', ...words(line)]);
          const want = v.status === 0 ? v.out : v.err;
          const d = difference('copied', copied, want);
          if (d) problems.push(line + ': ' + d);
          await page.evaluate(() => { document.getElementById('copy-note').textContent = ''; });
        }
        await page.evaluateOnNewDocument(() => {
          navigator.share = (data) => {
            window.shared = data;
            return Promise.resolve();
          };
        });
        await open(page, base, SHOWCASE);
        await page.click('#share');
        const shared = await page.evaluate(() => window.shared || null);
        const url = await page.evaluate(() => location.href);
        if (!shared || shared.url !== url || !url.endsWith(hashOf(SHOWCASE))) problems.push('shared ' + JSON.stringify(shared));
      });
    }
    await page.setViewport({ width: 390, height: 844 });

    // The readings at the panel: at 390 x 844 with the keyboard down every
    // step shows without scrolling; with it up (the window cut to the
    // 500 px a keyboard leaves) the strip of readings stands under the
    // field typed in, whole in view, above the best mix and the command.
    await check('at the panel: the steps in view, and with the keyboard up the readings under the field', async (problems) => {
      const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
      await page.setViewport(phone);
      for (const line of ['-r --fill-temp=35 18/45@232 21/35@80', '-r 10/70@232 18/45@60', '--psi -t 3000 21/35@1000']) {
        await open(page, base, line);
        await page.evaluate(() => window.scrollTo(0, 0));
        const last = await page.evaluate(() => {
          const rows = [...document.querySelectorAll('#sheet tbody tr:not(.supply):not(.intake)')];
          return rows.length ? rows[rows.length - 1].getBoundingClientRect().bottom : 9999;
        });
        if (last > 844) problems.push(line + ': the last step ends at ' + last + ' px');
      }
      await page.screenshot({ path: path.join(shotDir, 'phone-keyboard-down.png') });
      // The hot reading is the number watched: big, labelled to stop at.
      const line = '-r --fill-temp=35 18/45@232 21/35@80';
      await open(page, base, line);
      const hot = await page.evaluate(() => {
        const heads = [...document.querySelectorAll('#sheet thead th')].map((th) => th.textContent);
        const i = heads.findIndex((h) => h.startsWith('Hot'));
        const cells = [...document.querySelectorAll('#sheet tbody tr:not(.supply)')].slice(1).map((tr) => tr.children[i]);
        return { heads, big: cells.every((c) => c && c.classList.contains('big')),
          settledSmall: [...document.querySelectorAll('#sheet tbody td.settled')].every((c) => !c.classList.contains('big')) };
      });
      if (!hot.big || !hot.settledSmall || !hot.heads.includes('Hot: stop at') || hot.heads.some((h) => h.startsWith('Fill to'))) {
        problems.push('the hot column: ' + JSON.stringify(hot));
      }
      // The keyboard up: 844 less the keyboard's 344 px.
      await page.setViewport(Object.assign({}, phone, { height: 500 }));
      const want = sheetParts(runVorn(['-v', ...words(line)]).out).body;
      for (const id of ['start', 'start-p', 'target', 'he-bank']) {
        await page.focus('#' + id);
        const strip = await page.evaluate((fid) => {
          const s = document.getElementById('strip');
          const field = document.getElementById(fid).closest('.keypad, .field');
          const r = s.getBoundingClientRect();
          const f = document.getElementById(fid).getBoundingClientRect();
          return { shown: !s.hidden, after: s.previousElementSibling === field, top: r.top, bottom: r.bottom, fieldBottom: f.bottom,
            rows: [...s.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
            beforeBest: (s.compareDocumentPosition(document.getElementById('best-fields')) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
            beforeCommand: (s.compareDocumentPosition(document.getElementById('command')) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0 };
        }, id);
        // The fill's fields stand above the best mix and the command; a
        // bank's stands below them.
        const fill = id !== 'he-bank';
        if (!strip.shown || !strip.after || strip.top < strip.fieldBottom - 1 || strip.bottom > 500.5 ||
          (fill && (!strip.beforeBest || !strip.beforeCommand))) {
          problems.push(id + ': the strip ' + JSON.stringify(strip));
        }
        // Its numbers are the sheet's: each step's reading and hot reading.
        const steps = want.filter((l) => /^ {2}(Helium|Oxygen|Air)/.test(l));
        const got = strip.rows.map((r) => r.join(' '));
        steps.forEach((l, k) => {
          const m = /fill to\s+(\d+) bar \(hot\s+(\d+)\)/.exec(l) || /fill to\s+(\d+) bar/.exec(l);
          const wantRow = l.slice(2, 9).trim() + ' ' + m[1] + (m[2] ? ' ' + m[2] : '');
          if (got[k] !== wantRow) problems.push(id + ': strip row ' + JSON.stringify(got[k]) + ', the sheet ' + JSON.stringify(l));
        });
        if (id === 'start-p') await page.screenshot({ path: path.join(shotDir, 'phone-keyboard-up.png') });
      }
      // Away from the fields the strip goes: the table is in view again.
      await page.evaluate(() => document.activeElement.blur());
      await page.waitForFunction(() => document.getElementById('strip').hidden);
      await page.setViewport({ width: 390, height: 844 });
    });

    await check('routine booster lines are not red; a shortage says the bar still to fill; folds show a marker; contrast', async (problems) => {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
      await open(page, base, '--volume=12 --he-bank=3@100 10/70@232');
      const rows = await page.evaluate(() => [...document.querySelectorAll('#sheet tr.supply td')].map((td) =>
        ({ text: td.textContent, colour: getComputedStyle(td).color })));
      const bad = await page.evaluate(() => getComputedStyle(document.getElementById('reason')).color);
      const boost = rows.find((r) => r.text.startsWith('Booster'));
      const short = rows.find((r) => r.text.startsWith('Short'));
      void bad;
      const red = await page.evaluate(() => { const p = document.createElement('p'); p.style.color = 'var(--bad)'; document.body.appendChild(p);
        const c = getComputedStyle(p).color; p.remove(); return c; });
      if (!boost || boost.colour === red) problems.push('the booster line is red: ' + JSON.stringify(boost));
      // 3 l at 100 bar bring 12 l to 20 bar, the booster to 25: 162 - 25.
      if (!short || !short.text.includes('137 bar still to fill, 25 → 162 bar') || !short.text.includes('1644 l')) problems.push('the short line ' + JSON.stringify(short));
      const markers = await page.evaluate(() => [...document.querySelectorAll('details > summary')].map((s) =>
        getComputedStyle(s, '::before').content));
      if (markers.some((m) => !/[▸▾]/.test(m))) problems.push('fold markers ' + JSON.stringify(markers));
      // 4.5:1 for table headers and placeholders, light and dark.
      for (const scheme of ['light', 'dark']) {
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        const pairs = await page.evaluate(() => {
          const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
          const lum = (c) => {
            const [r, g, b] = rgb(c).map((v) => { const x = v / 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; });
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
          };
          const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
          const paper = getComputedStyle(document.body).backgroundColor === 'rgba(0, 0, 0, 0)'
            ? getComputedStyle(document.documentElement).backgroundColor : getComputedStyle(document.body).backgroundColor;
          const out = [];
          const th = document.querySelector('#sheet thead th');
          out.push(['th', ratio(getComputedStyle(th).color, paper)]);
          for (const id of ['start', 'volume', 'top']) {
            const input = document.getElementById(id);
            out.push(['placeholder ' + id, ratio(getComputedStyle(input, '::placeholder').color, getComputedStyle(input).backgroundColor)]);
          }
          return out;
        });
        for (const [what, r] of pairs) if (!(r >= 4.5)) problems.push(scheme + ': ' + what + ' contrast ' + r.toFixed(2));
      }
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
      // Numbers on the numeric keypad.
      const modes = await page.evaluate(() => Object.fromEntries(['target-o2', 'target-he', 'target-p', 'start-o2', 'start-he', 'start-p',
        'topoff', 'price-o2', 'price-he', 'price-top', 'ppo2', 'density', 'depth', 'stick-max', 'booster-floor', 'end']
        .map((id) => [id, document.getElementById(id).inputMode])));
      for (const [id, m] of Object.entries(modes)) if (m !== 'decimal') problems.push(id + ' has inputmode ' + m);
      // The three numbers of a mix plan as the one line does.
      await openFresh(page, base);
      await page.type('#target-o2', '18');
      await page.type('#target-he', '45');
      await page.type('#target-p', '232');
      await expectLine(problems, '-r 18/45@232', 'the target as three numbers');
      await page.type('#start-o2', '21');
      await page.type('#start-p', '50');
      await expectLine(problems, '-r 18/45@232 21/0@50', 'the start as two of three numbers');
      await typeInto('target', '10/70@200');
      if (await inputValue('target-o2') !== '10' || await inputValue('target-p') !== '200') problems.push('the three numbers do not follow the line');
      await page.setViewport({ width: 390, height: 844 });
    });

    await check('a target above 300 bar asks whether it is psi, and the switch keeps the numbers', async (problems) => {
      await openFresh(page, base);
      await page.type('#target', '18/45@3000');
      await page.type('#start', '10/70@500');
      await expectLine(problems, '-r 18/45@3000 10/70@500', 'in bar');
      const ask = await page.$eval('#psi-ask', (e) => (e.hidden ? '' : e.textContent));
      if (!ask.includes('3000 bar') || !ask.includes('psi')) problems.push('the question ' + JSON.stringify(ask));
      const reason = await page.$eval('#reason', (e) => e.textContent);
      if (/ideal/i.test(reason)) problems.push('the reason points to ideal gas: ' + reason);
      await page.click('#psi-yes');
      await expectLine(problems, '-r --psi 18/45@3000 10/70@500', 'the numbers as psi');
      if (!await page.$eval('#psi-ask', (e) => e.hidden)) problems.push('the question stays in psi');
      // A depth is no pressure: typed bare in bar it was metres, and the
      // psi answer keeps it metres, as the unit's switch does (60 ft would
      // offer EAN49 for a dive to 60 m).
      await openFresh(page, base);
      await page.click('#best-fields > summary');
      await page.type('#depth', '60');
      await page.type('#target', '18/45@3000');
      await page.click('#psi-yes');
      await expectLine(problems, '-r --psi 18/45@3000', 'psi, with a depth');
      const best = await page.evaluate(() => document.body.dataset.best);
      if (best !== '--psi best 60m') problems.push('after the psi answer the best mix is asked as ' + JSON.stringify(best));
      // Prices are no pressures either: typed per litre, they are converted
      // to per cubic foot and said so, as the unit's switch does, and come
      // back as typed in bar.
      await openFresh(page, base);
      await page.type('#volume', '12');
      await page.type('#price-o2', '0.01');
      await page.type('#price-he', '0.05');
      await page.type('#target', '18/45@3000');
      await page.click('#psi-yes');
      await expectLine(problems, '-r --psi --volume=12 --price=0.2832/1.416 18/45@3000', 'psi, with prices');
      const unit = await page.$eval('#price-unit', (e) => e.textContent);
      if (!unit.includes('per cubic foot') || !unit.includes('Converted from per litre')) problems.push('the prices say ' + JSON.stringify(unit));
      await page.click('label:has(#unit-bar)');
      await expectLine(problems, '-r --volume=12 --price=0.01/0.05 18/45@207', 'back to bar, the prices as typed');
    });

    await check('the bleed offered to a start above the target is a link that plans it', async (problems) => {
      for (const line of ['18/45@200 10/70@201', '-t 200 21/0@250']) {
        const shown = await open(page, base, line);
        const want = expected(line);
        if (shown.offers.length !== 1) {
          problems.push(line + ': offers ' + JSON.stringify(shown.offers));
          continue;
        }
        await page.click('#offer-bleed');
        await page.waitForFunction(() => document.body.dataset.state === 'planned').catch(() => {});
        const after = await readPage(page);
        if (after.line !== want.offers[0].join(' ')) problems.push(line + ': the offer ran ' + after.line);
        compare(after, expected(after.line), problems);
      }
    });

    // Served from a web server, the page keeps itself: with the server gone
    // it still plans after a reload; a new version served replaces it.
    await check('served, the page works offline after its first load, and takes a new version', async (problems) => {
      const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-page-'));
      for (const f of fs.readdirSync(pageDir)) fs.copyFileSync(path.join(pageDir, f), path.join(copy, f));
      const sockets = new Set();
      const own = await serve(copy);
      own.on('connection', (c) => { sockets.add(c); c.on('close', () => sockets.delete(c)); });
      const url = 'http://127.0.0.1:' + own.address().port + '/index.html';
      const line = '-r 18/45@232 21/35@80';
      try {
        const tab = await browser.newPage();
        tab.on('pageerror', (e) => pageErrors.push(e.message));
        await tab.goto(url + hashOf(line), { waitUntil: 'load' });
        await tab.waitForFunction(() => navigator.serviceWorker.controller !== null ||
          navigator.serviceWorker.ready.then(() => true), { timeout: 10000 });
        await tab.evaluate(() => navigator.serviceWorker.ready);
        await tab.reload({ waitUntil: 'load' });
        await tab.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
        const manifest = await tab.evaluate(() => {
          const l = document.querySelector('link[rel=manifest]');
          return l ? fetch(l.href).then((r) => r.json()) : null;
        });
        if (!manifest || manifest.display !== 'standalone' || !manifest.icons.some((i) => i.sizes === '512x512')) problems.push('manifest ' + JSON.stringify(manifest));
        // A new version served is taken on the next load.
        fs.writeFileSync(path.join(copy, 'index.html'),
          fs.readFileSync(path.join(copy, 'index.html'), 'utf8').replace('<title>vorn: trimix fill</title>', '<title>vorn: trimix fill, new</title>'));
        await tab.reload({ waitUntil: 'load' });
        await waitForLine(tab, line);
        if (await tab.title() !== 'vorn: trimix fill, new') problems.push('the new version is not shown: ' + await tab.title());
        // The server gone: a reload still plans, from what was kept.
        await new Promise((resolve) => { own.close(resolve); for (const c of sockets) c.destroy(); });
        await tab.reload({ waitUntil: 'load' });
        await waitForLine(tab, line);
        const shown = await readPage(tab);
        compare(shown, expected(line), problems);
        if (await tab.title() !== 'vorn: trimix fill, new') problems.push('offline, the old version: ' + await tab.title());
        const other = '18/45@200 10/70@150';
        await tab.evaluate((h) => { location.hash = h; }, hashOf(other));
        await waitForLine(tab, other);
        await tab.close();
      } finally {
        own.close();
        fs.rmSync(copy, { recursive: true, force: true });
      }
    });

    // A shop's static server (python3 -m http.server, as the README says)
    // sends Last-Modified and no Cache-Control, so that the browser may keep
    // a week-old file for hours without asking.  A new version served must
    // still reach the next visit whole: vorn.js with its index.html, not the
    // old core under the new page.
    await check('served as a static server serves it, a new vorn.js reaches the next visit', async (problems) => {
      const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-page-'));
      const old = new Date(Date.now() - 7 * 24 * 3600 * 1000);
      for (const f of fs.readdirSync(pageDir)) {
        fs.copyFileSync(path.join(pageDir, f), path.join(copy, f));
        fs.utimesSync(path.join(copy, f), old, old);
      }
      const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.webmanifest': 'application/manifest+json' };
      const own = http.createServer((req, res) => {
        const name = new URL(req.url, 'http://127.0.0.1').pathname;
        const file = path.join(copy, name === '/' ? 'index.html' : name);
        if (!file.startsWith(copy + path.sep) || !fs.existsSync(file)) {
          res.writeHead(404);
          res.end();
          return;
        }
        const modified = fs.statSync(file).mtime;
        modified.setMilliseconds(0);
        const since = req.headers['if-modified-since'];
        if (since && new Date(since) >= modified) {
          res.writeHead(304);
          res.end();
          return;
        }
        res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
          'Last-Modified': modified.toUTCString() });
        fs.createReadStream(file).pipe(res);
      });
      await new Promise((resolve) => own.listen(0, '127.0.0.1', resolve));
      const url = 'http://127.0.0.1:' + own.address().port + '/index.html' + hashOf('18/45@200');
      const tabs = [];
      try {
        const visit = async () => {
          const tab = await browser.newPage();
          tabs.push(tab);
          tab.on('pageerror', (e) => pageErrors.push(e.message));
          await tab.goto(url, { waitUntil: 'load' });
          await waitForLine(tab, '18/45@200');
          return tab;
        };
        const first = await visit();
        await first.evaluate(() => navigator.serviceWorker.ready);
        await visit();
        fs.appendFileSync(path.join(copy, 'vorn.js'), '\nwindow.vornNewVersion = true;\n');
        const later = await visit();
        if (!await later.evaluate(() => navigator.serviceWorker.controller !== null)) problems.push('the visit is not the service worker\'s');
        if (!await later.evaluate(() => window.vornNewVersion === true)) problems.push('the next visit runs the old vorn.js');
      } finally {
        for (const t of tabs) await t.close();
        own.close();
        fs.rmSync(copy, { recursive: true, force: true });
      }
    });

    // Hostile and mistaken text in every field: whatever is typed, the
    // words the page runs are the ones its command line shows, and the page
    // shows what the program prints for them.
    await check('hostile text in every field: the line shown is the line planned', async (problems) => {
      await page.setViewport({ width: 390, height: 844 });
      await openFresh(page, base);
      const HOSTILE = ["'", '"', '\\', "18/45@200 '", "18/45@200'x y", '18/45@200"', '%20', '%00', '18/45@200🙂',
        '  18/45@200  ', '18/45@@200', '@', '/', '18/45@200,5', 'EAN', 'AIR@200', 'nitrox 32 %@232', '-r', '--psi',
        '-t', 'best', 'x'.repeat(300), '18/45@1e999', '18/45@-5', '١٨/٤٥@٢٠٠', '18/45@200\t10/70@100', '50@1x0, 5',
        '30 °F', '°C', '12 l', "it's", '0'];
      const FIELDS = ['target', 'start', 'top', 'temp', 'filltemp', 'volume', 'price-he', 'he-bank', 'o2-bank'];
      const set = (id, v) => page.evaluate((i, x) => {
        const e = document.getElementById(i);
        e.value = x;
        e.dispatchEvent(new Event('input', { bubbles: true }));
      }, id, v);
      let runs = 0;
      for (const id of FIELDS) {
        for (const v of HOSTILE) {
          for (const f of FIELDS) await set(f, f === 'target' ? '18/45@200' : '');
          await set(id, v);
          const shown = await readPage(page);
          if (!shown.line) continue;  // waiting for a pressure: nothing run
          ++runs;
          const ws = lineWords(shown.line);
          const before = problems.length;
          const want = expectedOf(ws);
          for (const d of [difference('compact', shown.compact, want.compact), difference('json', shown.json, want.json)]) {
            if (d) problems.push(d);
          }
          if ((want.plain.status !== 0) !== shown.refusalShown) problems.push('refusal shown ' + shown.refusalShown);
          if (shown.hash !== hashOfWords(ws)) problems.push('URL ' + shown.hash + ' for ' + JSON.stringify(ws));
          if (problems.length > before) problems.push('  ' + id + ' = ' + JSON.stringify(v));
          if (problems.length > 12) return;
        }
      }
      console.log('      ' + runs + ' hostile lines run');
      if (pageErrors.length) problems.push('script errors: ' + pageErrors.join('; '));
    });

    await check('switched units, links and quotes: what was typed stays what is planned', async (problems) => {
      await page.setViewport({ width: 390, height: 844 });
      // The three numbers follow a unit switch: typing in one of them after
      // it must not bring back the pressure of the other unit.
      await openFresh(page, base);
      await page.type('#target-o2', '18');
      await page.type('#target-he', '45');
      await page.type('#target-p', '232');
      await page.click('label:has(#unit-psi)');
      await expectLine(problems, '-r --psi 18/45@3365', 'psi');
      if (await inputValue('target-p') !== '3365') problems.push('the pressure field shows ' + await inputValue('target-p'));
      await clear('#target-he');
      await page.type('#target-he', '50');
      await expectLine(problems, '-r --psi 18/50@3365', 'helium typed after the switch');
      // A bare link, then a unit switch: the remembered banks stay this
      // device's, in the unit they are stored in.
      await openFresh(page, base);
      await page.type('#volume', '12');
      await page.type('#he-bank', '50@200');
      await page.type('#target', '18/45@200');
      await expectLine(problems, '-r --volume=12 --he-bank=50@200 18/45@200', 'mine');
      await open(page, base, '-r 18/45@200');
      await page.click('label:has(#unit-psi)');
      await page.goto('about:blank');
      await page.goto(base, { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty');
      await page.type('#target', '18/45@3000');
      await expectLine(problems, '-r --psi --volume=12 --he-bank=50@2901 18/45@3000', 'the bank remembered, in psi');
      // A word with a quote and blanks goes through the URL and back whole.
      await openFresh(page, base);
      await page.type('#target', "18/45@200'x y");
      const want = ['-r', "18/45@200'x y"];
      await waitForLine(page, want.map(quoted).join(' ')).catch(() => {});
      const hash = await page.evaluate(() => location.hash);
      if (hash !== hashOfWords(want)) problems.push('URL ' + hash);
      await page.goto('about:blank');
      await page.goto(base + hash, { waitUntil: 'load' });
      await waitForLine(page, want.map(quoted).join(' ')).catch(() => {});
      if (await inputValue('target') !== "18/45@200'x y") problems.push('reopened as ' + await inputValue('target'));
      // An empty word in a link is none, shown and run alike.
      await page.goto('about:blank');
      await page.goto(base + "#''", { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'empty').catch(() => {});
      const empty = await page.evaluate(() => ({ line: document.body.dataset.line, state: document.body.dataset.state }));
      if (empty.line !== '' || empty.state !== 'empty') problems.push("the link '' shows " + JSON.stringify(empty));
      // A link with a quote never closed (from before words were quoted)
      // runs the word with its quote, which the program refuses.
      await page.goto('about:blank');
      await page.goto(base + "#18/45@200'", { waitUntil: 'load' });
      await page.waitForFunction(() => document.body.dataset.state === 'refused').catch(() => {});
      const st = await page.evaluate(() => ({ line: document.body.dataset.line, state: document.body.dataset.state,
        target: document.getElementById('target').value }));
      if (st.target !== "18/45@200'" || st.state !== 'refused') problems.push('the unclosed quote: ' + JSON.stringify(st));
    });

    // A pressure typed with the word of a unit is in that unit: a switch to
    // that unit leaves its number alone, instead of converting it as if it
    // were in the other (200bar in psi became 14 bar, and was planned).
    await check('a switch to the unit a pressure is typed in keeps its number', async (problems) => {
      const set = (id, v) => page.evaluate((i, x) => {
        const e = document.getElementById(i);
        e.value = x;
        e.dispatchEvent(new Event('input', { bubbles: true }));
      }, id, v);
      await openFresh(page, base);
      await page.click('label:has(#model-ideal)');
      await page.click('label:has(#unit-psi)');
      await set('target', '18/45@200bar');
      await set('he-bank', '50@150bar,50@3000');
      await page.click('label:has(#unit-bar)');
      await expectLine(problems, '--he-bank=50@150bar,50@207 18/45@200bar', 'psi to bar');
      await page.click('label:has(#unit-psi)');
      await expectLine(problems, '--psi --he-bank=50@150bar,50@3000 18/45@200bar', 'back to psi, as typed');
      // Words with blanks: the line read back as a shell reads it.
      const quotedLine = async (line, step) => {
        await waitForLine(page, line).catch(() => {});
        const shown = await readPage(page);
        if (shown.line !== line) problems.push(step + ': the page ran ' + JSON.stringify(shown.line) + ', not ' + JSON.stringify(line));
        const want = expectedOf(lineWords(line));
        const d = difference(step + ': compact', shown.compact, want.compact);
        if (d) problems.push(d);
      };
      await openFresh(page, base);
      await page.click('label:has(#model-ideal)');
      await set('target', '18/45@3000psi');
      await set('start', '10/70@500 psi');
      await page.click('label:has(#unit-psi)');
      await quotedLine("--psi 18/45@3000psi '10/70@500 psi'", 'bar to psi');
      await page.click('label:has(#mode-topoff)');
      await set('topoff', '200 bar');
      await page.click('label:has(#unit-bar)');
      await quotedLine("-t '200 bar' '10/70@500 psi'", 'the top-off, psi to bar');
    });

    // The command line shown is one a blender may copy into a terminal: a
    // shell must make of it the very words the page ran, or the program
    // there plans what the page refused (18/45@2\\00 is 18/45@200 to a
    // shell; 18/45@200;x runs vorn 18/45@200 and then x).
    await check('the command line shown, given to a shell, is the words the page ran', async (problems) => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-shell-'));
      fs.writeFileSync(path.join(dir, 'x1'), '');
      const set = (id, v) => page.evaluate((i, x) => {
        const e = document.getElementById(i);
        e.value = x;
        e.dispatchEvent(new Event('input', { bubbles: true }));
      }, id, v);
      try {
        await openFresh(page, base);
        await page.evaluate(() => {
          const ccall = Module.ccall;
          Module.ccall = function (name, ...rest) {
            if (name === 'vorn_web_run' && !rest[2][0].startsWith('--json')) window.ranWords = rest[2][0].split('\n');
            return ccall.call(this, name, ...rest);
          };
        });
        const TEXTS = ['18/45@2\\00', '10/70@100;x', '10/70@100 #x', '#10/70@100', '10/70@$HOME', '10/70@`x`',
          '10/70@100|x', '10/70@100&', 'x*', '~', '10/70@(1)', '10/70@100>x', '10/70@{1,2}', '10/70@100!x', '=x', '10/70@100^x'];
        for (const field of ['start', 'temp', 'he-bank']) {
          for (const text of TEXTS) {
            await set('start', '');
            await set('temp', '');
            await set('he-bank', '');
            await set('target', '18/45@200');
            await set(field, text);
            const shown = await page.evaluate(() => ({ line: document.body.dataset.line, ran: window.ranWords,
              command: document.getElementById('command').textContent.trim() }));
            if (shown.command !== 'vorn ' + shown.line) problems.push('shown ' + JSON.stringify(shown.command) + ', run ' + shown.line);
            const r = spawnSync('bash', ['-c', 'printf "%s\\0" ' + shown.line], { cwd: dir, encoding: 'utf8', timeout: 5000 });
            const shell = r.stdout.split('\0').slice(0, -1);
            if (r.status !== 0 || JSON.stringify(shell) !== JSON.stringify(shown.ran)) {
              problems.push(field + ' = ' + JSON.stringify(text) + ': the page ran ' + JSON.stringify(shown.ran) +
                ', a shell makes of ' + JSON.stringify(shown.line) + ' ' + JSON.stringify(shell) + (r.status ? ' (exit ' + r.status + ')' : ''));
            }
          }
        }
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });

    // 1,500 is 1500 as often as 1.5: the program refuses a comma that may
    // group thousands and says both readings.  The page must not read it as
    // a decimal comma and plan from 1.5 psi a cylinder that holds 1500.
    await check('a comma that may group thousands is left for vorn to refuse, not read as a decimal', async (problems) => {
      const set = (id, v) => page.evaluate((i, x) => {
        const e = document.getElementById(i);
        e.value = x;
        e.dispatchEvent(new Event('input', { bubbles: true }));
      }, id, v);
      await openFresh(page, base);
      await page.click('label:has(#model-ideal)');
      await page.click('label:has(#unit-psi)');
      await set('target', '18/45@3000');
      for (const [id, text, line] of [
        ['start', '10/70@1,500', '--psi 18/45@3000 10/70@1,500'],
        ['target-p', '3,000', '--psi 18/45@3,000'],
        ['volume', '11,100', '--psi --volume=11,100 18/45@3000'],
        ['he-bank', '50@1,500', '--psi --he-bank=50@1,500 18/45@3000'],
        ['he-bank', '50@1,500,50@3,000', '--psi --he-bank=50@1,500,50@3,000 18/45@3000'],
      ]) {
        for (const f of ['start', 'volume', 'he-bank']) await set(f, '');
        await set('target', '18/45@3000');
        await set(id, text);
        const shown = await expectLine(problems, line, id + ' = ' + text);
        if (shown.state !== 'refused') problems.push(id + ' = ' + text + ': ' + shown.state);
      }
      // A decimal comma that cannot group thousands is still a point.
      for (const f of ['start', 'volume', 'he-bank']) await set(f, '');
      await set('target', '18/45@3000');
      await set('start', '10/70@1,5');
      await expectLine(problems, '--psi 18/45@3000 10/70@1.5', 'one decimal');
      await set('start', '10/70@0,500');
      await expectLine(problems, '--psi 18/45@3000 10/70@0.500', 'a leading zero');
    });

    // The density mark follows the limit typed below at once: the plan on
    // the page is not run again when only the limit changes, and a mark
    // left from the last limit is a stale safety note.
    await check('the density mark follows the density limit as it is typed', async (problems) => {
      const set = (id, v) => page.evaluate((i, x) => {
        const e = document.getElementById(i);
        e.value = x;
        e.dispatchEvent(new Event('input', { bubbles: true }));
      }, id, v);
      const over = () => page.evaluate(() => {
        const dd = [...document.querySelectorAll('#facts dd')].find((d) => d.dataset.sheet === 'Density');
        return dd ? dd.classList.contains('over') && dd.textContent.includes('above the density limit') : null;
      });
      await openFresh(page, base);
      await set('target', '18/45@232');
      await expectLine(problems, '-r 18/45@232', 'the plan');
      const density = JSON.parse(runVorn(['--json', '-r', '18/45@232']).out).density;
      if (!(density > 5.2 && density < 6)) problems.push('the case needs a density between 5.2 and 6 g/l, not ' + density);
      for (const [limit, want] of [['', true], ['6', false], ['', true], ['5,5', true], ['6.5', false]]) {
        await set('density', limit);
        if (await over() !== want) problems.push('limit ' + JSON.stringify(limit) + ': marked ' + await over() + ', not ' + want);
      }
    });

    // With the keyboard up, the strip stands under the field typed in, for
    // the fields that share a row too: not beside it, narrow, pushing the
    // field next to it away.
    await check('with the keyboard up the strip stands under the field typed in, in rows of fields too', async (problems) => {
      await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
      await open(page, base, '-r --volume=12 --he-bank=50@120,50@150 --o2-bank=50@180 10/70@232');
      await page.setViewport({ width: 390, height: 450, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
      for (const id of ['target', 'target-p', 'start-he', 'temp', 'filltemp', 'price-o2', 'price-he', 'price-top', 'he-bank']) {
        await page.evaluate(() => {
          for (const d of document.querySelectorAll('details')) d.open = true;
          if (document.activeElement) document.activeElement.blur();
        });
        await page.focus('#' + id);
        await new Promise((resolve) => setTimeout(resolve, 100));
        const r = await page.evaluate((i) => {
          const f = document.getElementById(i).getBoundingClientRect();
          const strip = document.getElementById('strip');
          const s = strip.getBoundingClientRect();
          const next = strip.nextElementSibling ? strip.nextElementSibling.getBoundingClientRect() : null;
          return { hidden: strip.hidden, f: [f.left, f.top, f.right, f.bottom], s: [s.left, s.top, s.right, s.bottom],
            beside: !!next && next.top < s.top && next.bottom > s.top, height: innerHeight };
        }, id);
        if (r.hidden) {
          problems.push(id + ': no strip');
          continue;
        }
        const [fl, ft, fr, fb] = r.f;
        const [sl, st, sr, sb] = r.s;
        if (st < fb - 1 || sl > fl + 1 || sr < fr - 1) {
          problems.push(id + ': the field at ' + r.f.map(Math.round) + ', the strip at ' + r.s.map(Math.round) + ', not under it');
        }
        if (ft < 0 || sb > r.height + 1) problems.push(id + ': the field or the strip out of view: ' + r.f.map(Math.round) + ' ' + r.s.map(Math.round));
      }
      await page.setViewport({ width: 390, height: 844 });
    });

    await check('index.html without its vorn.js says so', async (problems) => {
      const alone = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-alone-'));
      fs.copyFileSync(path.join(pageDir, 'index.html'), path.join(alone, 'index.html'));
      try {
        await page.goto('about:blank');
        await page.goto(pathToFileURL(path.join(alone, 'index.html')).href + hashOf('18/45@200'));
        await page.waitForFunction(() => document.body.dataset.state === 'missing', { timeout: 5000 }).catch(() => {});
        const status = await page.$eval('#status', (e) => e.textContent);
        if (!status.includes('vorn.js') || status.includes('Loading')) problems.push('status ' + JSON.stringify(status));
      } finally {
        fs.rmSync(alone, { recursive: true, force: true });
      }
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
