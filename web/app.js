// The fill page's own code.  It follows vorn's runtime in the same script
// (the build passes it to emcc with --post-js), so `Module` is in scope.
//
// The page computes nothing: it turns the inputs into a command line, runs
// vorn's own core on it (once as typed, once with --json), and lays out what
// the core prints.  Every number on the page is one the core wrote; the
// only thing done to numbers here is printing them as printf would.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);

  // Options that carry a value, and the input each one fills.  --temp and
  // --fill-temp may also stand as two words (--temp 30).
  const VALUE_OPTIONS = new Map([
    ['--temp', 'temp'],
    ['--fill-temp', 'filltemp'],
    ['--top', 'top'],
    ['--volume', 'volume'],
    ['--price', 'price'],
    ['--he-bank', 'he-bank'],
    ['--o2-bank', 'o2-bank'],
    ['--top-bank', 'top-bank'],
  ]);
  const TWO_WORD_OPTIONS = new Set(['--temp', '--fill-temp']);
  const TEXT_INPUTS = ['target', 'topoff', 'start', 'temp', 'filltemp', 'top',
    'volume', 'price-o2', 'price-he', 'price-top', 'he-bank', 'o2-bank',
    'top-bank'];

  // ---- the core ------------------------------------------------------------

  function run(words) {
    const status = Module.ccall('vorn_web_run', 'number', ['string'],
      [words.join(' ')]);
    return {
      status: status,
      out: Module.ccall('vorn_web_stdout', 'string', [], []),
      err: Module.ccall('vorn_web_stderr', 'string', [], []),
    };
  }

  // ---- the command line and the URL ----------------------------------------

  function splitWords(text) {
    return text.split(' ').filter((w) => w !== '');
  }

  function wordsFromHash() {
    let text = location.hash.replace(/^#/, '');
    try {
      text = decodeURIComponent(text);
    } catch (e) {
      // A fragment that is not valid percent-encoding is taken as typed.
    }
    return splitWords(text);
  }

  function hashOf(words) {
    return '#' + words.map(encodeURIComponent).join('%20');
  }

  function setHash(words) {
    const hash = hashOf(words);
    if (location.hash === hash) return;
    try {
      history.replaceState(null, '', hash);
    } catch (e) {
      location.replace(hash);
    }
  }

  // Reads a command line as vorn's option reader does: options first, then
  // the operands.  Returns what the inputs should show, and where the target
  // stands among the words (for the nearest mix's link).
  function parse(words) {
    const s = {
      mode: 'plan', target: '', topoff: '', start: '', real: false,
      psi: false, temp: '', filltemp: '', top: '', volume: '', price: '',
      'he-bank': '', 'o2-bank': '', 'top-bank': '', targetIndex: -1,
    };
    let i = 0;
    for (; i < words.length; ++i) {
      const w = words[i];
      if (w === '-r' || w === '--real') {
        s.real = true;
      } else if (w === '--psi') {
        s.psi = true;
      } else if (w === '-v' || w === '--verbose' || w === '--json') {
        // The page shows both renderings whatever was asked for.
      } else {
        const eq = w.indexOf('=');
        const name = eq < 0 ? w : w.slice(0, eq);
        if (!VALUE_OPTIONS.has(name)) break;
        if (eq >= 0) {
          s[VALUE_OPTIONS.get(name)] = w.slice(eq + 1);
        } else if (TWO_WORD_OPTIONS.has(name) && i + 1 < words.length) {
          s[VALUE_OPTIONS.get(name)] = words[++i];
        } else {
          break;
        }
      }
    }
    if (words[i] === '-t') {
      s.mode = 'topoff';
      s.topoff = words[i + 1] || '';
      s.start = words[i + 2] || '';
    } else {
      s.target = words[i] || '';
      s.targetIndex = i < words.length ? i : -1;
      s.start = words[i + 1] || '';
    }
    return s;
  }

  function fillForm(s) {
    $(s.mode === 'topoff' ? 'mode-topoff' : 'mode-plan').checked = true;
    $(s.real ? 'model-real' : 'model-ideal').checked = true;
    $(s.psi ? 'unit-psi' : 'unit-bar').checked = true;
    const prices = s.price ? s.price.split('/') : [];
    const values = {
      target: s.target, topoff: s.topoff, start: s.start, temp: s.temp,
      filltemp: s.filltemp, top: s.top, volume: s.volume,
      'price-o2': prices[0] || '', 'price-he': prices[1] || '',
      'price-top': prices.slice(2).join('/'),
      'he-bank': s['he-bank'], 'o2-bank': s['o2-bank'],
      'top-bank': s['top-bank'],
    };
    for (const id of TEXT_INPUTS) $(id).value = values[id];
    syncInputs();
  }

  function syncInputs() {
    const real = $('model-real').checked;
    $('temp').disabled = !real;
    $('filltemp').disabled = !real;
    const topoff = $('mode-topoff').checked;
    $('target-field').hidden = topoff;
    $('topoff-field').hidden = !topoff;
  }

  // The command line the inputs stand for, or null while the one input a
  // fill needs is empty.  A value typed with blanks becomes several words,
  // as it would in a shell.
  function wordsFromForm() {
    const v = (id) => $(id).value.trim();
    const words = [];
    const real = $('model-real').checked;
    if (real) words.push('-r');
    if (real && v('temp')) words.push('--temp=' + v('temp'));
    if (real && v('filltemp')) words.push('--fill-temp=' + v('filltemp'));
    if ($('unit-psi').checked) words.push('--psi');
    if (v('top')) words.push('--top=' + v('top'));
    if (v('volume')) words.push('--volume=' + v('volume'));
    if (v('price-o2') || v('price-he') || v('price-top')) {
      const prices = [v('price-o2') || '0', v('price-he') || '0'];
      if (v('price-top')) prices.push(v('price-top'));
      words.push('--price=' + prices.join('/'));
    }
    for (const bank of ['he-bank', 'o2-bank', 'top-bank']) {
      if (v(bank)) words.push('--' + bank + '=' + v(bank));
    }
    if ($('mode-topoff').checked) {
      if (!v('topoff')) return null;
      words.push('-t', v('topoff'), v('start'));
    } else {
      if (!v('target')) return null;
      words.push(v('target'));
      if (v('start')) words.push(v('start'));
    }
    return splitWords(words.join(' '));
  }

  // ---- printing numbers ----------------------------------------------------

  // A number as printf's %.Nf prints it: the double's exact decimal value
  // (toFixed(100) is exact for the magnitudes a fill has), rounded half to
  // even at the last place kept, so that the page agrees with vorn's sheet.
  function fixed(x, places) {
    if (typeof x !== 'number') return String(x);
    if (!Number.isFinite(x)) return String(x);
    const negative = x < 0 || Object.is(x, -0);
    const exact = Math.abs(x).toFixed(100);
    const point = exact.indexOf('.');
    let digits = exact.slice(0, point) + exact.slice(point + 1, point + 1 + places);
    const next = exact.charAt(point + 1 + places);
    const rest = exact.slice(point + 2 + places);
    const odd = '13579'.includes(digits.charAt(digits.length - 1));
    if (next > '5' || (next === '5' && (/[1-9]/.test(rest) || odd))) {
      const d = digits.split('');
      let k = d.length - 1;
      while (k >= 0 && d[k] === '9') d[k--] = '0';
      if (k >= 0) d[k] = String.fromCharCode(d[k].charCodeAt(0) + 1);
      else d.unshift('1');
      digits = d.join('');
    }
    const whole = digits.slice(0, digits.length - places);
    const text = places > 0 ? whole + '.' + digits.slice(digits.length - places) : whole;
    return (negative ? '-' : '') + text;
  }

  const isNumber = (x) => typeof x === 'number';
  const mixText = (m) => (m && isNumber(m.o2) && isNumber(m.he)
    ? fixed(m.o2, 1) + '/' + fixed(m.he, 1) : '—');
  const mixAt = (m) => (m ? mixText(m) + '@' + String(m.pressure) : '—');
  const whole = (x) => (isNumber(x) ? fixed(x, 0) : '—');
  // A mix as the notation takes it, for a link: 50.0 is typed 50.
  const mixWord = (m) => fixed(m.o2, 1).replace(/\.0$/, '') + '/' +
    fixed(m.he, 1).replace(/\.0$/, '') + '@' + String(m.pressure);

  // ---- laying out the JSON -------------------------------------------------

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }

  function topGasName(data) {
    const t = data.top_gas;
    if (!t || (t.o2 === 21 && t.he === 0)) return 'Air';
    return 'Top gas ' + mixText(t);
  }

  const STEP_NAMES = { helium: 'Helium', oxygen: 'Oxygen' };
  const GAS_NAMES = { helium: 'helium', oxygen: 'oxygen', top: 'top gas' };

  function supplyRows(step, columns, unit, gasUnit) {
    const rows = [];
    const row = (text, cls) => {
      const tr = el('tr', null, 'supply');
      const td = el('td', text, cls);
      td.colSpan = columns;
      tr.appendChild(td);
      rows.push(tr);
    };
    for (const s of step.supply || []) {
      row('Bank ' + String(s.bank) + ': ' + whole(s.from) + ' → ' + whole(s.to) +
        ' ' + unit + ', cylinder at ' + whole(s.reading));
    }
    if (step.boost) {
      row('Booster: ' + whole(step.boost.from) + ' → ' + whole(step.boost.to) +
        ' ' + unit + ', ' + whole(step.boost.gas) + ' ' + gasUnit + ' boosted', 'warn');
    }
    if (isNumber(step.short)) {
      row('Short: ' + whole(step.short) + ' ' + gasUnit + ' missing', 'warn');
    }
    return rows;
  }

  function renderPlanTable(data, table) {
    const unit = data.unit || 'bar';
    const gasUnit = data.gas && data.gas.unit ? data.gas.unit : '';
    const steps = Array.isArray(data.steps) ? data.steps : [];
    const hot = steps.some((s) => isNumber(s.hot_reading));
    const heads = ['Step', 'Add', 'Fill to (' + unit + ')'];
    if (hot) heads.push('Hot');
    heads.push('Mix after');
    const columns = heads.length;

    const caption = el('caption', (data.kind === 'topoff' ? 'Top off ' : '') +
      (data.target ? mixAt(data.target) + ' from ' : '') + mixAt(data.start) +
      ' · ' + (data.model === 'gerg-2008'
        ? 'GERG-2008 at ' + String(data.temperature) + ' °C' : 'ideal gas') +
      ' · ' + unit);
    table.appendChild(caption);
    const thead = el('thead');
    const hr = el('tr');
    for (const h of heads) {
      const th = el('th', h);
      th.scope = 'col';
      hr.appendChild(th);
    }
    thead.appendChild(hr);
    table.appendChild(thead);
    const tbody = el('tbody');
    for (const step of steps) {
      const tr = el('tr');
      const name = step.step === 'start' ? 'Start'
        : step.step === 'top' ? topGasName(data) : STEP_NAMES[step.step] || String(step.step);
      const th = el('th', name);
      th.scope = 'row';
      tr.appendChild(th);
      if (step.step === 'start') {
        tr.appendChild(el('td', isNumber(step.vent) && step.vent !== 0
          ? 'vent ' + String(step.vent) : 'no bleed'));
        tr.appendChild(el('td', String(step.reading), 'big'));
        if (hot) tr.appendChild(el('td', ''));
        tr.appendChild(el('td', mixText(data.start)));
      } else {
        tr.appendChild(el('td', String(step.add)));
        tr.appendChild(el('td', String(step.reading), 'big'));
        if (hot) tr.appendChild(el('td', isNumber(step.hot_reading) ? String(step.hot_reading) : ''));
        tr.appendChild(el('td', mixText(step.mix)));
      }
      tbody.appendChild(tr);
      for (const r of supplyRows(step, columns, unit, gasUnit)) tbody.appendChild(r);
    }
    if (data.kind === 'topoff' && steps.length === 0) {
      const rows = [
        ['Start', '', String(data.start ? data.start.pressure : ''), mixText(data.start)],
        [topGasName(data), '', String(data.pressure), mixText(data.result)],
      ];
      for (const r of rows) {
        const tr = el('tr');
        const th = el('th', r[0]);
        th.scope = 'row';
        tr.appendChild(th);
        tr.appendChild(el('td', r[1]));
        tr.appendChild(el('td', r[2], 'big'));
        if (hot) tr.appendChild(el('td', ''));
        tr.appendChild(el('td', r[3]));
        tbody.appendChild(tr);
      }
      // A top-off's one addition may come from a bank, reported beside it.
      for (const r of supplyRows(data, columns, unit, gasUnit)) tbody.appendChild(r);
    }
    table.appendChild(tbody);
  }

  function renderFacts(data, dl) {
    // A fact of several parts (one per gas) gets a line for each.
    const fact = (term, text) => {
      dl.appendChild(el('dt', term));
      const dd = el('dd');
      for (const part of [].concat(text)) dd.appendChild(el('div', part));
      dl.appendChild(dd);
    };
    const unit = data.unit || 'bar';
    if (data.result) fact('Result', mixAt(data.result));
    if ('real_result' in data) {
      fact('Real-gas end', data.real_result
        ? mixText(data.real_result) + ' (followed in GERG-2008 at 20 °C)'
        : 'beyond GERG-2008’s range');
    }
    if (data.mod) {
      const u = data.mod.unit || (unit === 'psi' ? 'ft' : 'm');
      fact('MOD', ['ppO2 1.4: ' + String(data.mod['1.4']) + ' ' + u,
        'ppO2 1.6: ' + String(data.mod['1.6']) + ' ' + u]);
    }
    if (isNumber(data.volume)) fact('Volume', fixed(data.volume, 1) + ' l water');
    if (data.gas) {
      const u = data.gas.unit || '';
      const places = u === 'cf' ? 1 : 0;
      const parts = ['helium', 'oxygen', 'top']
        .filter((g) => isNumber(data.gas[g]))
        .map((g) => GAS_NAMES[g] + ' ' + fixed(data.gas[g], places) + ' ' + u);
      fact('Free gas', parts);
    }
    if (data.cost) {
      const parts = ['helium', 'oxygen', 'top']
        .filter((g) => isNumber(data.cost[g]))
        .map((g) => GAS_NAMES[g] + ' ' + fixed(data.cost[g], 2));
      if (isNumber(data.cost.total)) parts.push('total ' + fixed(data.cost.total, 2));
      fact('Cost', parts);
    }
    if (data.banks) {
      for (const g of ['helium', 'oxygen', 'top']) {
        const list = data.banks[g];
        if (Array.isArray(list)) {
          fact('Banks, ' + GAS_NAMES[g], list.map(whole).join(', ') + ' ' + unit);
        }
      }
    }
  }

  // ---- one fill on the page ------------------------------------------------

  let shown = null;

  function clearResult(message) {
    $('command').textContent = 'vorn';
    for (const id of ['compact', 'json', 'reason', 'stderr']) $(id).textContent = '';
    $('refusal').hidden = true;
    $('compact-card').hidden = true;
    $('sheet-card').hidden = true;
    $('stderr-card').hidden = true;
    $('status').textContent = message;
    shown = null;
    document.body.dataset.line = '';
    document.body.dataset.state = 'empty';
  }

  function show(words) {
    const line = words.join(' ');
    if (line === shown) return;
    shown = line;
    const plain = run(words);
    const asJson = run(['--json'].concat(words));
    let data = null;
    try {
      data = JSON.parse(asJson.out);
    } catch (e) {
      data = null;
    }
    if (!data || typeof data !== 'object' || !data.kind) data = null;

    const refused = plain.status !== 0;
    // One box per word, so that a long line breaks between words and not
    // at the hyphens inside an option.
    const command = $('command');
    command.textContent = '';
    for (const w of ['vorn'].concat(words)) {
      command.appendChild(el('span', w));
      command.appendChild(document.createTextNode(' '));
    }
    $('compact').textContent = refused ? '' : plain.out;
    $('compact-card').hidden = refused;
    $('json').textContent = asJson.out;

    // A refusal: the core's reason, and its nearest mix as a link that plans
    // it.  Without JSON the reason is the error line the program printed.
    $('refusal').hidden = !refused;
    $('reason').textContent = refused
      ? (data && data.kind === 'error' && data.message ? data.message : plain.err.trim())
      : '';
    const nearest = $('nearest');
    nearest.textContent = '';
    nearest.hidden = true;
    const target = parse(words).targetIndex;
    if (refused && data && data.nearest && target >= 0) {
      const next = words.slice();
      next[target] = mixWord(data.nearest);
      const a = el('a', 'Plan the nearest mix, ' + next[target]);
      a.id = 'nearest-link';
      a.href = hashOf(next);
      nearest.appendChild(a);
      nearest.hidden = false;
    }

    const table = $('sheet');
    const facts = $('facts');
    table.textContent = '';
    facts.textContent = '';
    const laidOut = !refused && data && (data.kind === 'plan' || data.kind === 'topoff');
    if (laidOut) {
      renderPlanTable(data, table);
      renderFacts(data, facts);
    }
    $('sheet-card').hidden = !laidOut;

    // Whatever the core said on standard error beside a plan (a sheet's
    // notes), or, when it could not give JSON, why: the page then shows the
    // printed lines alone.
    let note = '';
    if (!refused && plain.err) note = plain.err;
    else if (!refused && !data) {
      note = 'No fill sheet: vorn --json printed no JSON object for this line' +
        (asJson.err.trim() ? ' (' + asJson.err.trim() + ')' : '') + '.';
    }
    $('stderr').textContent = note;
    $('stderr-card').hidden = note === '';
    $('status').textContent = data && data.vorn ? 'vorn ' + String(data.vorn) + ', offline' : '';
    document.body.dataset.line = line;
    document.body.dataset.state = refused ? 'refused' : 'planned';
  }

  function fromForm() {
    syncInputs();
    const words = wordsFromForm();
    if (words === null) {
      setHash([]);
      clearResult($('mode-topoff').checked ? 'Type the pressure to top off to.' : 'Type a target mix.');
      return;
    }
    setHash(words);
    show(words);
  }

  function fromHash() {
    const words = wordsFromHash();
    fillForm(parse(words));
    if (words.length === 0) {
      clearResult('Type a target mix.');
      return;
    }
    show(words);
  }

  function start() {
    for (const form of document.querySelectorAll('form.inputs')) {
      form.addEventListener('input', fromForm);
      form.addEventListener('change', fromForm);
    }
    window.addEventListener('hashchange', fromHash);
    fromHash();
  }

  Module.onAbort = function () {
    $('status').textContent = 'vorn could not start in this browser.';
  };
  if (runtimeInitialized) {
    start();
  } else {
    const before = Module.onRuntimeInitialized;
    Module.onRuntimeInitialized = function () {
      if (before) before();
      start();
    };
  }
})();
