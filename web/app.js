// The fill page's own code.  It follows vorn's runtime in the same script
// (the build passes it to emcc with --post-js), so `Module` is in scope.
//
// The page computes nothing of a fill: it turns the inputs into a command
// line, runs vorn's own core on it (once as typed, once with --json), and
// lays out what the core prints, each number in the format the fill sheet
// prints it.  The one piece of arithmetic is the blender's own: when the
// unit is switched, the pressures and prices typed are shown converted to
// the new unit, and come back exactly as typed when it is switched back.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);

  // 1 bar in psi, the factor vorn itself converts with.
  const PSI_PER_BAR = 14.503773773;
  const STORE_KEY = 'vorn.page';

  // Options that carry a value, and the input each one fills.  Every one
  // takes its value after '=' or as the next word, as vorn reads them.
  const VALUE_OPTIONS = new Map([
    ['--temp', 'temp'],
    ['--fill-temp', 'filltemp'],
    ['--top', 'top'],
    ['--volume', 'volume'],
    ['--price', 'price'],
    ['--he-bank', 'he-bank'],
    ['--o2-bank', 'o2-bank'],
    ['--top-bank', 'top-bank'],
    ['--ppo2', 'ppo2'],
    ['--end', 'end'],
    ['--o2-narcotic', 'narcotic'],
    ['--density', 'density'],
    ['--standard', 'standard'],
    ['--stick-max', 'stick-max'],
    ['--booster-floor', 'booster-floor'],
  ]);
  // Options that stand alone, and the setting each one makes.  --stick is
  // one word, or --stick=nitrox; it never takes the next word.
  const FLAG_OPTIONS = new Map([
    ['-r', ['real', true]],
    ['--real', ['real', true]],
    ['--psi', ['psi', true]],
    ['--o2-first', ['order', 'o2']],
    ['--stick', ['method', 'stick']],
    ['--stick=nitrox', ['method', 'nitrox']],
    ['--no-booster', ['booster', 'none']],
  ]);
  // Words that ask for another rendering: the page shows its own, so a
  // command line holding them is shown as the same line without them.
  const RENDERINGS = new Set(['-v', '--verbose', '--json']);
  const FILL_INPUTS = ['target', 'topoff', 'start', 'top'];
  const BEST_INPUTS = ['depth', 'ppo2', 'end', 'density', 'standard'];
  // What the page remembers on this device: the station's settings, not
  // the fill.
  const REMEMBERED = ['temp', 'filltemp', 'volume', 'price-o2', 'price-he',
    'price-top', 'he-bank', 'o2-bank', 'top-bank', 'ppo2', 'end', 'density',
    'standard', 'stick-max', 'booster-floor'];
  // The choices among buttons, remembered with them: each a radio group
  // whose inputs are named NAME-VALUE.
  const CHOICES = { method: 'partial', order: 'he', booster: 'full' };
  const BANKS = ['he-bank', 'o2-bank', 'top-bank'];
  const TEXT_INPUTS = FILL_INPUTS.concat(REMEMBERED, ['depth']);

  // ---- the core ------------------------------------------------------------

  function run(words) {
    const status = Module.ccall('vorn_web_run', 'number', ['string'],
      [words.map(cleanWord).join('\n')]);
    return {
      status: status,
      out: Module.ccall('vorn_web_stdout', 'string', [], []),
      err: Module.ccall('vorn_web_stderr', 'string', [], []),
    };
  }

  function runJson(words) {
    const r = run(['--json'].concat(words));
    let data = null;
    try {
      data = JSON.parse(r.out);
    } catch (e) {
      data = null;
    }
    r.data = data && typeof data === 'object' && data.kind ? data : null;
    return r;
  }

  // ---- printing numbers as the sheet prints them ---------------------------

  // The exact decimal digits of |x| and how many of them stand before the
  // point (toFixed(100) is exact for the magnitudes a fill has).
  function exactDigits(x) {
    const text = Math.abs(x).toFixed(100);
    const point = text.indexOf('.');
    return { digits: text.slice(0, point) + text.slice(point + 1), point: point };
  }

  // Keeps the first `keep` digits, rounding half to even on the exact value
  // as printf does; returns the digits kept, one longer on a carry.
  function roundDigits(digits, keep) {
    if (keep < 0) return '';
    let kept = digits.slice(0, keep);
    const next = digits.charAt(keep);
    const rest = digits.slice(keep + 1);
    const odd = '13579'.includes(kept.charAt(kept.length - 1));
    if (next > '5' || (next === '5' && (/[1-9]/.test(rest) || odd))) {
      const d = kept.split('');
      let k = d.length - 1;
      while (k >= 0 && d[k] === '9') d[k--] = '0';
      if (k >= 0) d[k] = String.fromCharCode(d[k].charCodeAt(0) + 1);
      else d.unshift('1');
      kept = d.join('');
    }
    return kept;
  }

  // printf's %.Nf.
  function fixed(x, places) {
    if (typeof x !== 'number' || !Number.isFinite(x)) return String(x);
    const e = exactDigits(x);
    const digits = roundDigits(e.digits, e.point + places);
    const whole = digits.slice(0, digits.length - places) || '0';
    const text = places > 0 ? whole + '.' + digits.slice(digits.length - places) : whole;
    return (x < 0 || Object.is(x, -0) ? '-' : '') + text;
  }

  // printf's %g: six significant digits, trailing zeros dropped, the
  // exponent form outside 1e-4 to 1e6.
  function g(x) {
    if (typeof x !== 'number' || !Number.isFinite(x)) return String(x);
    if (x === 0) return (Object.is(x, -0) ? '-' : '') + '0';
    const e = exactDigits(x);
    const first = e.digits.search(/[1-9]/);
    let exponent = e.point - first - 1;
    let sig = roundDigits(e.digits.slice(first), 6);
    if (sig.length > 6) {
      ++exponent;
      sig = sig.slice(0, 6);
    }
    const sign = x < 0 ? '-' : '';
    const trim = (t) => (t.includes('.') ? t.replace(/0+$/, '').replace(/\.$/, '') : t);
    if (exponent < -4 || exponent >= 6) {
      const mantissa = trim(sig.charAt(0) + '.' + sig.slice(1));
      const ex = Math.abs(exponent);
      return sign + mantissa + 'e' + (exponent < 0 ? '-' : '+') + (ex < 10 ? '0' : '') + ex;
    }
    return sign + trim(fixed(Math.abs(x), 5 - exponent));
  }

  // vorn's round_bar: the nearest whole number, a half away from zero.
  function roundBar(x) {
    if (x >= 0) {
      const u = Math.ceil(x);
      return u - x > 0.5 ? u - 1 : u;
    }
    const m = -x;
    const u = Math.ceil(m);
    return -(u - m > 0.5 ? u - 1 : u);
  }

  const isNumber = (x) => typeof x === 'number';
  const whole = (x) => (isNumber(x) ? fixed(x, 0) : '—');
  // A gauge reading of a bank or the booster, rounded as the sheet rounds it.
  const gauge = (x) => (isNumber(x) ? fixed(roundBar(x) + 0, 0) : '—');
  const mixText = (m) => (m && isNumber(m.o2) && isNumber(m.he)
    ? fixed(m.o2, 1) + '/' + fixed(m.he, 1) : 'none yet');
  // A mix as the notation takes it, for a link: 50.0 is typed 50.
  const mixWord = (m) => fixed(m.o2, 1).replace(/\.0$/, '') + '/' +
    fixed(m.he, 1).replace(/\.0$/, '') + '@' + String(m.pressure);

  // A temperature as typed (30, 30C, 86F), in its unit to a tenth.
  function temperatureText(typed, celsius) {
    const t = typed.trim();
    const fahrenheit = /[fF]$/.test(t);
    const n = Number(t.replace(/[cCfF]$/, ''));
    if (t === '' || !Number.isFinite(n)) return fixed(celsius + 0, 1) + ' °C';
    return fixed(n + 0, 1) + (fahrenheit ? ' °F' : ' °C');
  }

  // ---- decimal commas --------------------------------------------------------

  // A phone's decimal keypad types a comma in many locales; vorn writes
  // decimals with a point.  In a single value every comma is a point.  In a
  // list, where commas separate the items, a comma between two digits is a
  // decimal comma when the text on one side of it could not be an item on
  // its own (it lacks the item's mark, '@' or '/'): 50@120,5 is 50@120.5,
  // 12,5@200 is 12.5@200, and 50@120,50@200 stays two items.
  // A comma that may group thousands (1,500: one to three digits, the first
  // not 0, then three) is 1500 as often as 1.5: it stays, and so does every
  // comma of a list that holds one, for vorn to refuse as it refuses them
  // typed on the command line.
  function points(text, mark) {
    if (!mark) return text.replace(/,/g, (c, at) => (thousands(text, at) ? ',' : '.'));
    const pieces = text.split(',');
    const items = [pieces[0]];
    for (let k = 1; k < pieces.length; ++k) {
      const last = items[items.length - 1];
      const p = pieces[k];
      const between = /[0-9]$/.test(last) && /^[0-9]/.test(p);
      if (between && (!last.includes(mark) || !p.includes(mark))) {
        // A list with a comma that may group thousands stays whole as typed.
        if (thousands(last + ',' + p, last.length)) return text;
        items[items.length - 1] = last + '.' + p;
      } else {
        items.push(p);
      }
    }
    return items.join(',');
  }

  // Whether the comma at `at` may group thousands: one to three digits
  // before it, the first not 0 and not after a point, and three after it.
  function thousands(text, at) {
    const digit = (i) => i >= 0 && i < text.length && text.charAt(i) >= '0' && text.charAt(i) <= '9';
    let first = at;
    while (digit(first - 1)) --first;
    let end = at + 1;
    while (digit(end)) ++end;
    return at - first >= 1 && at - first <= 3 && text.charAt(first) !== '0' &&
      text.charAt(first - 1) !== '.' && end - at - 1 === 3;
  }

  const LIST_MARK = { 'he-bank': '@', 'o2-bank': '@', 'top-bank': '@', standard: '/' };

  // A mix's name as the blender says it, in vorn's notation: air is 21/0,
  // EAN32, EANx32, nitrox 32 and a bare 32 are 32/0.  Anything else stays
  // as typed, for vorn to read or refuse.
  function mixName(text) {
    if (/^air$/i.test(text.trim())) return '21/0';
    const m = /^\s*(?:(?:ean\s*x?|nitrox|nx)\s*)?([0-9]+(?:\.[0-9]*)?)\s*%?\s*$/i.exec(text);
    return m ? m[1] + '/0' : text;
  }

  // A temperature as the hint writes it (30 °C, 86 °F, 86 F) in vorn's
  // notation: the number, and F where it is Fahrenheit.
  function temperatureWord(text) {
    const m = /^\s*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+))\s*(?:°\s*)?([cCfF])?\s*$/.exec(text);
    if (!m) return text;
    return m[1] + (/[fF]/.test(m[2] || '') ? 'F' : (m[2] ? 'C' : ''));
  }

  // An input's value as vorn is to read it: one word, whatever blanks it
  // holds, as the command line reads a quoted word; a mix's name in vorn's
  // notation, a temperature's degree sign dropped.
  function value(id) {
    const text = points($(id).value.trim(), LIST_MARK[id]);
    if (id === 'target' || id === 'start') {
      const at = text.indexOf('@');
      return at < 0 ? mixName(text) : mixName(text.slice(0, at)) + text.slice(at);
    }
    if (id === 'top') return mixName(text);
    if (id === 'temp' || id === 'filltemp') return temperatureWord(text);
    return text;
  }

  // ---- the command line and the URL ----------------------------------------

  // The core reads the line as a C string, which ends at a NUL: a NUL in
  // a word (a URL's %00) would have it plan only the words before it while
  // the page shows them all.  The NUL is shown and run as U+FFFD, which no
  // word of vorn's holds, so that the core refuses the very line shown.
  // The page hands the core its words joined by line breaks, so that a word
  // may hold blanks ('200 bar', as one field's value); a line break, which no
  // field holds, is shown and run as U+FFFD too.
  const cleanWord = (w) => w.replace(/[\0\n\r]/g, '\uFFFD');

  // A word in a link: in single quotes where it holds a blank or a quote,
  // as vorn quotes a word in the commands it offers; a single quote inside
  // stands in double quotes ('it'"'"'s').
  function linkWord(w) {
    return /[\s'"]/.test(w) || w === '' ? "'" + w.split("'").join("'\"'\"'") + "'" : w;
  }

  // A word of the command line shown, which a blender may copy into a
  // terminal: quoted, too, where it holds a character that a shell reads as
  // more than itself (18/45@2\00 is 18/45@200 to a shell, 10/70@100;x runs
  // x), so that the shell hands vorn the very word the page ran.
  function quoteWord(w) {
    return /[\\$`;&|<>()*?[\]{}~#!^]|^=/.test(w) ? "'" + w.split("'").join("'\"'\"'") + "'" : linkWord(w);
  }

  // Splits a command line as a shell does: at blanks, but not inside single
  // or double quotes.  A quote that is never closed is a character of its
  // word, so that a link from before words were quoted reads as it did.
  function splitWords(text) {
    const words = [];
    let word = null;
    for (let i = 0; i < text.length; ++i) {
      const c = text.charAt(i);
      const end = c === "'" || c === '"' ? text.indexOf(c, i + 1) : -1;
      if (end > i) {
        word = (word || '') + text.slice(i + 1, end);
        i = end;
      } else if (c === ' ') {
        if (word !== null) words.push(word);
        word = null;
      } else {
        word = (word || '') + c;
      }
    }
    if (word !== null) words.push(word);
    // An empty word ('') would reach the core as none at all when it is the
    // only one: the page runs and shows none, as links always have.
    return words.filter((w) => w !== '').map(cleanWord);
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
    return '#' + words.map((w) => encodeURIComponent(linkWord(w))).join('%20');
  }

  const lineOf = (words) => words.map(quoteWord).join(' ');

  function setHash(words) {
    const hash = words.length ? hashOf(words) : '';
    if (location.hash === hash || (hash === '' && location.hash === '#')) return;
    try {
      history.replaceState(null, '', hash || location.pathname + location.search);
    } catch (e) {
      location.replace(hash || '#');
    }
  }

  // Reads a command line as vorn's option reader does: options first, then
  // the operands.  Returns what the inputs should show, where the target
  // stands among the words (for the nearest mix's link), and the words
  // without -v and --json.
  function parse(words) {
    const s = {
      mode: 'plan', target: '', topoff: '', start: '', real: false,
      psi: false, temp: '', filltemp: '', top: '', volume: '', price: '',
      'he-bank': '', 'o2-bank': '', 'top-bank': '', ppo2: '', end: '',
      narcotic: '', density: '', standard: '', depth: '', best: false,
      method: 'partial', order: 'he', booster: 'full', 'stick-max': '',
      'booster-floor': '', targetIndex: -1, operandIndex: -1, words: [],
    };
    let i = 0;
    for (; i < words.length; ++i) {
      const w = words[i];
      if (RENDERINGS.has(w)) continue;
      if (FLAG_OPTIONS.has(w)) {
        const [key, setting] = FLAG_OPTIONS.get(w);
        s[key] = setting;
      } else {
        const eq = w.indexOf('=');
        const name = eq < 0 ? w : w.slice(0, eq);
        if (!VALUE_OPTIONS.has(name)) break;
        if (eq >= 0) {
          s[VALUE_OPTIONS.get(name)] = w.slice(eq + 1);
        } else if (i + 1 < words.length) {
          s.words.push(w);
          s[VALUE_OPTIONS.get(name)] = words[++i];
          s.words.push(words[i]);
          continue;
        } else {
          break;
        }
      }
      s.words.push(w);
    }
    // A floor typed is the floor's button, unless the station has none,
    // which the core refuses together with it.
    if (s['booster-floor'] !== '' && s.booster !== 'none') s.booster = 'floor';
    s.operandIndex = i < words.length ? s.words.length : -1;
    if (words[i] === '-t') {
      s.mode = 'topoff';
      s.topoff = words[i + 1] || '';
      s.start = words[i + 2] || '';
    } else if (words[i] === 'best') {
      s.best = true;
      s.depth = words[i + 1] || '';
    } else {
      s.target = words[i] || '';
      s.targetIndex = i < words.length ? s.words.length : -1;
      s.start = words[i + 1] || '';
    }
    s.words = s.words.concat(words.slice(i));
    return s;
  }

  // Remembered values come from storage that another version of the page,
  // or anything else on this device, may have written: a text input takes a
  // string or a number and nothing else, and a choice takes one of its own
  // buttons' values or else its first setting.
  function setInputs(values) {
    for (const id of TEXT_INPUTS) {
      if (!(id in values)) continue;
      const v = values[id];
      $(id).value = typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v)) ? String(v) : '';
    }
    if ('real' in values) $(values.real ? 'model-real' : 'model-ideal').checked = true;
    if ('psi' in values) $(values.psi ? 'unit-psi' : 'unit-bar').checked = true;
    if ('narcotic' in values) $(values.narcotic === 'no' ? 'narcotic-no' : 'narcotic-yes').checked = true;
    for (const name of Object.keys(CHOICES)) {
      if (name in values) {
        const inputs = [...document.querySelectorAll('input[name=' + name + ']')];
        const input = inputs.find((i) => i.value === values[name]) ||
          inputs.find((i) => i.value === CHOICES[name]);
        input.checked = true;
      }
    }
    unitShown = $('unit-psi').checked;
  }

  function fillForm(s) {
    $(s.mode === 'topoff' ? 'mode-topoff' : 'mode-plan').checked = true;
    // A question for the best mix sets the depth, its limits and the unit,
    // and leaves the fill's inputs as they are; a fill's line leaves the
    // depth and the limits.
    if (s.best) {
      $('best-fields').open = true;
      setInputs({ psi: s.psi, narcotic: s.narcotic, depth: s.depth, ppo2: s.ppo2,
        end: s.end, density: s.density, standard: s.standard });
    } else {
      const prices = s.price ? s.price.split('/') : [];
      setInputs({
        real: s.real, psi: s.psi,
        target: s.target, topoff: s.topoff, start: s.start, temp: s.temp,
        filltemp: s.filltemp, top: s.top, volume: s.volume,
        'price-o2': prices[0] || '', 'price-he': prices[1] || '',
        'price-top': prices.slice(2).join('/'),
        'he-bank': s['he-bank'], 'o2-bank': s['o2-bank'],
        'top-bank': s['top-bank'], method: s.method, order: s.order,
        booster: s.booster, 'stick-max': s['stick-max'],
        'booster-floor': s['booster-floor'],
      });
    }
    syncInputs();
  }

  function syncInputs() {
    const real = $('model-real').checked;
    $('temp').disabled = !real;
    $('filltemp').disabled = !real;
    const topoff = $('mode-topoff').checked;
    $('target-field').hidden = topoff;
    $('topoff-field').hidden = !topoff;
    $('best-fields').hidden = topoff;
    // The core refuses a stick with a top gas, banks, a top-off or oxygen
    // first, and the booster's options without a bank: the page offers
    // none of these together.  What is typed stays, greyed and unused.
    const how = fillHow();
    $('how-fields').hidden = topoff;
    $('stick-max-field').hidden = !how.stick;
    $('stick-hint').hidden = !how.stick;
    $('order-choice').hidden = how.stick;
    $('top').disabled = how.stick;
    for (const bank of BANKS) $(bank).disabled = how.stick;
    $('stick-banks').hidden = !how.stick;
    $('booster-fields').hidden = !how.banks;
    $('floor-field').hidden = !how.banks || choice('booster') !== 'floor';
    const depthUnit = $('unit-psi').checked ? 'ft' : 'm';
    $('depth-unit').textContent = depthUnit;
    for (const u of document.querySelectorAll('.p-unit')) u.textContent = $('unit-psi').checked ? 'psi' : 'bar';
    showPriceUnit();
    $('end').placeholder = depthUnit === 'ft' ? '100' : '30';
  }

  function choice(name) {
    const checked = document.querySelector('input[name=' + name + ']:checked');
    return checked ? checked.value : CHOICES[name];
  }

  // How the fill goes in, as the inputs allow it: a stick (not for a
  // top-off), and whether banks are typed that the booster draws on.
  function fillHow() {
    const topoff = $('mode-topoff').checked;
    const method = topoff ? 'partial' : choice('method');
    const stick = method !== 'partial';
    return {
      method: method, stick: stick,
      o2First: !topoff && !stick && choice('order') === 'o2',
      banks: !stick && BANKS.some((bank) => value(bank) !== ''),
    };
  }

  // The fill's options, shared by the fill and the best mix's question.
  function optionWords(forBest) {
    const words = [];
    const real = $('model-real').checked;
    if (!forBest && real) words.push('-r');
    if (!forBest && real && value('temp')) words.push('--temp=' + value('temp'));
    if (!forBest && real && value('filltemp')) words.push('--fill-temp=' + value('filltemp'));
    if ($('unit-psi').checked) words.push('--psi');
    return words;
  }

  // The command line the inputs stand for, or null while the one input a
  // fill needs is empty or waits for its pressure.  Each field is one word,
  // whatever blanks it holds.
  function wordsFromForm() {
    const words = optionWords(false);
    const how = fillHow();
    if (how.stick) {
      words.push(how.method === 'stick' ? '--stick' : '--stick=nitrox');
      if (value('stick-max')) words.push('--stick-max=' + value('stick-max'));
    }
    if (how.o2First) words.push('--o2-first');
    if (!how.stick && value('top')) words.push('--top=' + value('top'));
    if (value('volume')) words.push('--volume=' + value('volume'));
    if (value('price-o2') || value('price-he') || value('price-top')) {
      const prices = [value('price-o2') || '0', value('price-he') || '0'];
      if (value('price-top')) prices.push(value('price-top'));
      words.push('--price=' + prices.join('/'));
    }
    for (const bank of how.stick ? [] : BANKS) {
      if (value(bank)) words.push('--' + bank + '=' + value(bank));
    }
    if (how.banks && choice('booster') === 'none') words.push('--no-booster');
    if (how.banks && choice('booster') === 'floor' && value('booster-floor')) {
      words.push('--booster-floor=' + value('booster-floor'));
    }
    if ($('mode-topoff').checked) {
      if (!value('topoff')) return null;
      words.push('-t', value('topoff'), value('start'));
    } else {
      if (!value('target') || /@$/.test(value('target'))) return null;
      words.push(value('target'));
      if (value('start')) words.push(value('start'));
    }
    return words.filter((w) => w !== '').map(cleanWord);
  }

  // The best mix's command line, or null without a depth.
  function bestWords() {
    if (!value('depth')) return null;
    const words = optionWords(true);
    for (const limit of ['ppo2', 'end', 'density']) {
      if (value(limit)) words.push('--' + limit + '=' + value(limit));
    }
    if ($('narcotic-no').checked) words.push('--o2-narcotic=no');
    if (value('standard')) words.push('--standard=' + value('standard'));
    words.push('best', value('depth'));
    return words.map(cleanWord);
  }

  // ---- remembered on this device -------------------------------------------

  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;
    }
  }

  function remember() {
    const values = { real: $('model-real').checked, psi: $('unit-psi').checked,
      narcotic: $('narcotic-no').checked ? 'no' : 'yes' };
    for (const name of Object.keys(CHOICES)) values[name] = choice(name);
    // A link's station, not yet taken, leaves the one remembered in place.
    for (const id of REMEMBERED) {
      values[id] = linkStation && STATION.includes(id) ? stationNow(id) : $(id).value;
    }
    try {
      storage().setItem(STORE_KEY, JSON.stringify(values));
    } catch (e) {
      // Private browsing may refuse to store; the page works without it.
    }
  }

  function remembered() {
    try {
      const values = JSON.parse(storage().getItem(STORE_KEY));
      return values && typeof values === 'object' ? values : null;
    } catch (e) {
      return null;
    }
  }

  // The settings of a page opened for the first time: real gas, in bar.
  function firstSettings() {
    const values = Object.assign({ real: true, psi: false, narcotic: 'yes' }, CHOICES);
    for (const id of REMEMBERED) values[id] = '';
    return values;
  }

  function forget() {
    linkStation = null;
    typed = {};
    try {
      storage().removeItem(STORE_KEY);
    } catch (e) {
      // Nothing was stored.
    }
    setInputs(firstSettings());
    showUnitNote('');
    fromForm();
    // fromForm stored the first settings again; forgotten means nothing kept.
    try {
      storage().removeItem(STORE_KEY);
    } catch (e) {
      // Nothing was stored.
    }
    $('forget-note').textContent = 'Forgotten: the page starts from real gas in bar, partial pressures helium first, with no volume, prices or banks.';
  }

  // ---- switching the unit ----------------------------------------------------

  let unitShown = false;
  const LITRES_PER_CUBIC_FOOT = 28.316846592;
  const PRESSURE_INPUTS = ['target', 'start', 'topoff', 'he-bank', 'o2-bank', 'top-bank', 'booster-floor'];
  const PRICE_INPUTS = ['price-o2', 'price-he', 'price-top'];
  // What the blender typed in each converted field, and in which unit:
  // switching converts from it, so that switching back gives it back to the
  // character, however often the unit goes back and forth.
  let typed = {};

  // A pressure typed in one unit, in the other, rounded to a whole unit; or
  // null for text that is not a plain pressure, which stays as typed for
  // vorn to judge.  A number followed by the word of the unit switched to
  // (200bar, when switching to bar) is in that unit already: it stays as
  // typed, not converted as if it were in the other.
  function convertPressure(text, toPsi) {
    const m = /^\s*((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\s*(bar|barg|psi|psig)?\s*$/i.exec(text);
    if (!m) return null;
    if (m[2] && /^psi/i.test(m[2]) === toPsi) return text;
    const n = Number(m[1]);
    if (!Number.isFinite(n)) return null;
    return String(roundBar(toPsi ? n * PSI_PER_BAR : n / PSI_PER_BAR) + 0);
  }

  // A price per litre as one per cubic foot, or back, to four significant
  // digits; null for text that is not a plain number.
  function convertPrice(text, toPsi) {
    const m = /^\s*((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\s*$/.exec(text);
    if (!m) return null;
    const n = Number(m[1]);
    if (!Number.isFinite(n)) return null;
    const x = toPsi ? n * LITRES_PER_CUBIC_FOOT : n / LITRES_PER_CUBIC_FOOT;
    return String(Number(x.toPrecision(4)));
  }

  // One field's text in the other unit, or null where it is not plain
  // numbers; a mix's name and a list's volumes stay as typed.
  function convertText(id, text, toPsi) {
    const t = points(text.trim(), LIST_MARK[id]);
    if (PRICE_INPUTS.includes(id)) return convertPrice(t, toPsi);
    if (id === 'target' || id === 'start') {
      const at = t.lastIndexOf('@');
      const p = at < 0 ? null : convertPressure(t.slice(at + 1), toPsi);
      return p === null ? null : t.slice(0, at + 1) + p;
    }
    if (id === 'topoff' || id === 'booster-floor') return convertPressure(t, toPsi);
    const items = t.split(',').map((item) => {
      const at = item.indexOf('@');
      const p = at < 0 ? null : convertPressure(item.slice(at + 1), toPsi);
      return p === null ? null : item.slice(0, at + 1) + p;
    });
    return items.includes(null) ? null : items.join(',');
  }

  // Notes what the blender typed in a converted field, in the unit shown.
  function noteTyped(id) {
    if (PRESSURE_INPUTS.includes(id) || PRICE_INPUTS.includes(id)) {
      typed[id] = { psi: unitShown, text: $(id).value };
    }
  }

  const fieldName = (id) => $(id).dataset.name || id;

  function convertUnits() {
    const toPsi = $('unit-psi').checked;
    if (toPsi === unitShown) return;
    unitShown = toPsi;
    const notes = convertFields(PRESSURE_INPUTS, toPsi);
    const depthNote = keepDepthUnit(toPsi);
    if (depthNote) notes.push(depthNote);
    showUnitNote(notes.length === 0 ? '' : 'Switched to ' + (toPsi ? 'psi' : 'bar') +
      ': the pressures typed are shown converted (1 bar = 14.503773773 psi), rounded to whole ' +
      (toPsi ? 'psi' : 'bar') + ', and come back as typed when switched back: ' + notes.join('; ') + '.');
    convertPrices(toPsi);
  }

  // Shows the fields in the unit switched to, each from what was typed in
  // it; returns what was done, a note for each field changed.
  function convertFields(ids, toPsi) {
    const notes = [];
    for (const id of ids) {
      const now = $(id).value;
      if (now.trim() === '') {
        delete typed[id];
        continue;
      }
      const origin = typed[id] || { psi: !toPsi, text: now };
      typed[id] = origin;
      const after = origin.psi === toPsi ? origin.text : convertText(id, origin.text, toPsi);
      if (after === null) {
        notes.push(fieldName(id) + ' ' + now.trim() + ' left as typed');
        continue;
      }
      $(id).value = after;
      if (after !== now) notes.push(fieldName(id) + ' ' + now.trim() + ' → ' + after.trim());
    }
    return notes;
  }

  // The prices in the unit switched to, said beside them.
  function convertPrices(toPsi) {
    const prices = convertFields(PRICE_INPUTS, toPsi);
    priceNote = prices.length === 0 ? '' : ' Converted from per ' + (toPsi ? 'litre' : 'cubic foot') +
      ' (1 cubic foot = 28.316846592 litres): ' + prices.join('; ') + '.';
  }

  // A bare depth is metres in bar and feet in psi: when the unit changes it
  // keeps the unit it was typed in, so that the same dive is asked about.
  // Returns what was done, for the note, or ''.
  function keepDepthUnit(toPsi) {
    const depth = value('depth');
    if (!/^[0-9.eE+-]+$/.test(depth)) return '';
    $('depth').value = depth + (toPsi ? 'm' : 'ft');
    return 'depth ' + depth + ' → ' + $('depth').value;
  }

  let priceNote = '';

  // The prices' unit, said beside them, with what a switch converted.
  function showPriceUnit() {
    $('price-unit').textContent = 'Prices per ' + ($('unit-psi').checked ? 'cubic foot' : 'litre') +
      ' of free gas.' + priceNote;
    for (const id of PRICE_INPUTS) {
      $(id).labels[0].textContent = id.slice(6).replace('o2', 'O2').replace('he', 'He').replace('top', 'Top') +
        ' price (per ' + ($('unit-psi').checked ? 'cf' : 'l') + ')';
    }
  }

  function showUnitNote(text) {
    $('unit-note').textContent = text;
    $('unit-note').hidden = text === '';
  }

  // ---- laying out the JSON -------------------------------------------------

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    if (cls) e.className = cls;
    return e;
  }

  // The top gas as the sheet names it: Air, or its percentages as typed.
  function topGasName(data, typed) {
    const t = data.top_gas;
    if (!t || (t.o2 === 21 && t.he === 0)) return 'Air';
    const parts = typed.split('/').map(Number);
    if (parts.length === 2 && parts.every(Number.isFinite)) return g(parts[0] + 0) + '/' + g(parts[1] + 0);
    return g(t.o2) + '/' + g(t.he);
  }

  const STEP_NAMES = { helium: 'Helium', oxygen: 'Oxygen', compressor: 'Stick' };

  // A stick's intake as the blender sets it, in the sheet's words: the mix,
  // and the analyser's oxygen to open each gas to, in the order opened.
  function intakeText(data) {
    const set = data.setpoints || {};
    const helium = isNumber(set.helium);
    const oxygen = isNumber(set.oxygen);
    let text = 'Intake ' + mixText(data.intake) + (helium || oxygen ? ': open' : ': air alone');
    if (helium) text += ' helium to ' + fixed(set.helium, 1) + ' % O2' + (oxygen ? ',' : ', no oxygen');
    if (oxygen) text += ' oxygen to ' + fixed(set.oxygen, 1) + ' % O2';
    return text;
  }

  // How the fill goes in, where it is not helium, oxygen and the top gas
  // from the cylinders: the sheet's method line, or the order the steps
  // name.
  function methodText(data, topName) {
    if (data.method === 'stick') {
      return 'Trimix stick at the compressor’s intake, oxygen at most ' + g(data.stick_max) + ' %';
    }
    if (data.method === 'stick-nitrox') {
      return 'Helium by partial pressure, then a nitrox stick, oxygen at most ' + g(data.stick_max) + ' %';
    }
    const order = (Array.isArray(data.steps) ? data.steps : []).map((s) => s.step);
    if (order.indexOf('oxygen') >= 0 && order.indexOf('oxygen') < order.indexOf('helium')) {
      return 'Oxygen first, then helium, then ' + (topName === 'Air' ? 'air' : topName);
    }
    return '';
  }

  // Free gas as the sheet counts it: whole litres, or cubic feet to a tenth.
  function gasText(x, gasUnit) {
    return fixed(x + 0, gasUnit === 'cf' ? 1 : 0) + ' ' + gasUnit;
  }

  function supplyRows(step, columns, unit, gasUnit, before) {
    const rows = [];
    const row = (text, cls) => {
      const tr = el('tr', null, 'supply');
      const td = el('td', text, cls);
      td.colSpan = columns;
      tr.appendChild(td);
      rows.push(tr);
    };
    if (!Array.isArray(step.supply)) return rows;
    for (const s of step.supply) {
      row('Bank ' + String(s.bank) + ': ' + gauge(s.from) + ' → ' + gauge(s.to) +
        ' ' + unit + ', cylinder at ' + gauge(s.reading) + ' ' + unit);
    }
    if (step.supply.length === 0 && isNumber(step.add) && step.add > 0) {
      // With a booster behind it this is routine; without one, short.
      row('No bank cylinder above the cylinder’s reading', step.boost ? 'boost' : 'warn');
    }
    // A booster is routine at a station that has one: not a warning.
    if (step.boost) {
      row('Booster: ' + gauge(step.boost.from) + ' → ' + gauge(step.boost.to) +
        ' ' + unit + ', ' + gasText(step.boost.gas, gasUnit) + ' of free gas', 'boost');
    }
    if (isNumber(step.short)) {
      // Where the banks leave the cylinder, from the readings shown above:
      // the booster's last, the last bank cylinder's, or the step's start.
      const supplies = step.supply;
      const reached = step.boost ? gauge(step.boost.to)
        : supplies.length ? gauge(supplies[supplies.length - 1].reading) : before;
      const reading = whole(step.reading);
      const still = Number(reading) - Number(reached);
      row('Short: the bank lacks ' + gasText(step.short, gasUnit), 'warn');
      const last = rows[rows.length - 1].firstChild;
      if (reached !== undefined && Number.isFinite(still) && still > 0) {
        last.appendChild(el('span', '; ' + still + ' ' + unit + ' still to fill, ' + reached + ' → ' + reading +
          ' ' + unit, 'still'));
      }
    }
    return rows;
  }

  function stepRow(tbody, name, cells, hot) {
    const tr = el('tr');
    const th = el('th', name);
    th.scope = 'row';
    tr.appendChild(th);
    tr.appendChild(el('td', cells[0], cells[0].startsWith('vent') || cells[0] === 'no bleed' ? 'bleed' : ''));
    // The number watched while filling is the big one: the hot reading
    // where there is one, else the reading itself.
    tr.appendChild(el('td', cells[1], hot ? 'settled' : 'big'));
    if (hot) tr.appendChild(el('td', cells[2], 'big'));
    tr.appendChild(el('td', cells[3]));
    tbody.appendChild(tr);
  }

  function renderTable(data, fill, table) {
    const unit = data.unit || 'bar';
    const gasUnit = data.gas && data.gas.unit ? data.gas.unit : '';
    const topoff = data.kind === 'topoff';
    const steps = Array.isArray(data.steps) ? data.steps : [];
    const hot = isNumber(data.hot_reading) || steps.some((s) => isNumber(s.hot_reading));
    // The reading column holds the start's bleed too: not "fill to".
    const heads = ['Step', 'Add', hot ? 'Settles (' + unit + ')' : 'Gauge (' + unit + ')'];
    if (hot) heads.push('Hot: stop at');
    heads.push('Mix after');
    const columns = heads.length;

    // The heading names what the sheet's heading does, with the
    // temperatures as typed.
    const start = fill.start === '' ? 'empty' : mixText(data.start) + '@' + g(data.start.pressure);
    const what = topoff
      ? 'Top off ' + start + ' to ' + g(data.pressure)
      : mixText(data.target) + '@' + g(data.target.pressure) + ' from ' + start;
    let model = 'ideal gas';
    if (data.model === 'gerg-2008') {
      model = 'GERG-2008 at ' + temperatureText(fill.temp, data.temperature);
      if (isNumber(data.fill_temperature)) {
        model += ', hot at ' + temperatureText(fill.filltemp, data.fill_temperature);
      }
    }
    table.appendChild(el('caption', what + ' · ' + model + ' · ' + unit));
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
    const topName = topGasName(data, fill.top);
    if (topoff) {
      stepRow(tbody, 'Start', ['', g(data.start.pressure), '', mixText(data.start)], hot);
      stepRow(tbody, topName, [g(data.add), g(data.pressure),
        isNumber(data.hot_reading) ? whole(data.hot_reading) : '', mixText(data.result)], hot);
      // A top-off's one addition may come from a bank, reported under it.
      const supply = data.top_step || {};
      for (const r of supplyRows(Object.assign({ add: data.add, reading: data.pressure }, supply), columns, unit,
        gasUnit, g(data.start.pressure))) {
        tbody.appendChild(r);
      }
    }
    let before;
    for (const step of steps) {
      const from = before;
      before = whole(step.reading);
      if (step.step === 'start') {
        stepRow(tbody, 'Start', [isNumber(step.vent) && step.vent > 0 ? 'vent ' + g(step.vent) : 'no bleed',
          whole(step.reading), '', fill.start === '' ? 'empty' : mixText(data.start)], hot);
        continue;
      }
      const name = step.step === 'top' ? topName : STEP_NAMES[step.step] || String(step.step);
      stepRow(tbody, name, [whole(step.add), whole(step.reading),
        isNumber(step.hot_reading) ? whole(step.hot_reading) : '', mixText(step.mix)], hot);
      if (step.step === 'compressor') {
        const tr = el('tr', null, 'intake');
        const td = el('td', intakeText(data));
        td.colSpan = columns;
        tr.appendChild(td);
        tbody.appendChild(tr);
      }
      for (const r of supplyRows(step, columns, unit, gasUnit, from)) tbody.appendChild(r);
    }
    table.appendChild(tbody);
  }

  // The safety notes, above the table, in the words of the JSON.
  function renderWarnings(data, list) {
    for (const w of Array.isArray(data.warnings) ? data.warnings : []) {
      const li = el('li', pageWords(w.message));
      li.dataset.code = w.code;
      list.appendChild(li);
    }
    list.hidden = list.children.length === 0;
  }

  function renderFacts(data, fill, dl) {
    // A fact of several parts (one per gas) gets a line for each.
    const fact = (term, text, key) => {
      const dt = el('dt', term);
      dt.dataset.sheet = key;
      dl.appendChild(dt);
      const dd = el('dd');
      dd.dataset.sheet = key;
      for (const part of [].concat(text)) dd.appendChild(el('div', part));
      dl.appendChild(dd);
    };
    const unit = data.unit || 'bar';
    const topoff = data.kind === 'topoff';
    const topName = topGasName(data, fill.top);
    if (data.result) {
      fact('Result', mixText(data.result) + ' at ' +
        (topoff ? g(data.result.pressure) : whole(data.result.pressure)) + ' ' + unit, 'Result');
    }
    if (data.fill_last_to_target) {
      fact('Last gas', 'the amounts add up to ' + whole(data.result.pressure) + ' ' + unit +
        ': fill the last gas to ' + g(data.target.pressure) + ' ' + unit, 'Result+');
    }
    if ('real_result' in data) {
      fact('Real-gas end', data.real_result
        ? mixText(data.real_result) + ' in a real cylinder (GERG-2008 at 20 °C)'
        : 'beyond GERG-2008’s 350 bar', 'Real');
    }
    if (data.mod) {
      const u = data.mod.unit || (unit === 'psi' ? 'ft' : 'm');
      if (isNumber(data.mod['1.4'])) {
        fact('MOD', [whole(data.mod['1.4']) + ' ' + u + ' at ppO2 1.4',
          whole(data.mod['1.6']) + ' ' + u + ' at ppO2 1.6'], 'MOD');
        if (isNumber(data.end)) {
          fact('END', fixed(data.end + 0, 1) + ' ' + u + ' at ' + whole(data.mod['1.4']) + ' ' + u +
            ' (oxygen narcotic)', 'END');
        }
        if (isNumber(data.density)) {
          // Above the limit of the best mix's field (5.2 g/l unless typed)
          // the gas is hard work to breathe at its MOD: marked.
          const limit = densityLimit();
          const over = data.density > limit;
          fact('Density', fixed(data.density, 2) + ' g/l at ' + whole(data.mod['1.4']) + ' ' + u +
            ' (GERG-2008 at 20 °C)' + (over ? ', above the density limit' : ''), 'Density');
          if (over) dl.lastChild.classList.add('over');
        }
      } else {
        fact('MOD', 'none, the mix holds no oxygen', 'MOD');
      }
    }
    if (isNumber(data.volume)) fact('Volume', g(data.volume) + ' l of water', 'Volume');
    const names = { helium: 'helium', oxygen: 'oxygen', top: topName === 'Air' ? 'air' : topName };
    const gases = topoff ? ['top'] : ['helium', 'oxygen', 'top'];
    if (data.gas) {
      fact('Free gas', gases.filter((k) => isNumber(data.gas[k]))
        .map((k) => names[k] + ' ' + gasText(data.gas[k], data.gas.unit || '')), 'Gas');
    }
    if (data.cost) {
      const parts = gases.filter((k) => isNumber(data.cost[k]))
        .map((k) => names[k] + ' ' + fixed(data.cost[k] + 0, 2));
      if (isNumber(data.cost.total)) parts.push('total ' + fixed(data.cost.total + 0, 2));
      fact('Cost', parts, 'Cost');
    }
    if (data.banks) {
      const parts = [];
      for (const k of ['helium', 'oxygen', 'top']) {
        const list = data.banks[k];
        if (Array.isArray(list)) parts.push(names[k] + ' ' + list.map(gauge).join(', ') + ' ' + unit);
      }
      fact('Banks left', parts, 'Banks');
    }
  }

  // ---- the page's own words ----------------------------------------------------

  // The fields and buttons that stand for vorn's options, by the options'
  // names: the core's reasons name options, the page names what the blender
  // sees.
  const FIELD_OF = {
    '--temp': 'the temperature field', '--fill-temp': 'the fill temperature field',
    '--top': 'the top gas field', '--volume': 'the cylinder water volume',
    '--price': 'the prices', '--he-bank': 'the helium bank', '--o2-bank': 'the oxygen bank',
    '--top-bank': 'the top-gas bank', '--stick-max': 'the stick’s oxygen limit',
    '--booster-floor': 'the booster’s floor', '--ppo2': 'the ppO2 limit', '--end': 'the END limit',
    '--density': 'the density limit', '--standard': 'the standard gases', '--o2-narcotic': 'O2 narcotic',
    '-r': 'Real gas', '--real': 'Real gas', '--psi': 'psi', '--o2-first': 'Oxygen first',
    '--stick': 'Trimix stick', '--stick=nitrox': 'Helium, then nitrox stick', '--no-booster': 'No booster',
    '-t': 'Top off',
  };
  // Whole phrases first, then any option left, by its field's name.
  const PHRASES = [
    [/;? ?plan it without -r\b/g, ': choose Ideal gas'],
    [/: plan with -r\b/g, ': choose Real gas'],
    [/needs -r: temperatures change only a real-gas plan/g, 'needs Real gas: temperatures change only a real-gas plan'],
    [/: give --psi to fill in psi/g, ': switch to psi to fill in psi'],
    [/then give --psi\b/g, 'then switch to psi'],
    [/: if these are psi, plan with --psi/g, ': are these psi?'],
    [/needs --volume, the cylinder's water litres/g, 'needs the cylinder water volume'],
    [/check --volume, --price and the banks/g, 'check the volume, prices and banks'],
    [/needs a bank: --he-bank, --o2-bank or --top-bank/g, 'needs a bank'],
    [/needs --stick or --stick=nitrox/g, 'needs a stick'],
    [/vorn \[options\] best DEPTH/g, 'type the depth'],
    [/ \((--[a-z0-9-]+)\)/g, ''],
  ];

  // A quoted option word ('--top=32', '-r') as the field it came from.
  function fieldWord(option, rest) {
    const name = FIELD_OF[option + (rest === '=nitrox' ? rest : '')] || FIELD_OF[option];
    if (!name) return null;
    const v = rest && rest !== '=nitrox' ? rest.slice(1) : '';
    return v ? name + ' (' + v + ')' : name;
  }

  // The core's reason or note in the page's words: the fields and buttons
  // named for the options, the numbers as the core gives them.
  function pageWords(text) {
    let t = String(text);
    for (const phrase of PHRASES) t = t.replace(phrase[0], phrase[1]);
    t = t.replace(/'(--?[a-z0-9-]+)(=[^']*)?'/g, (m, option, rest) => {
      const name = fieldWord(option, rest || '');
      return name === null ? m : name;
    });
    // "is malformed: write --temp=20, --temp=68F": the forms without the
    // option's name.
    t = t.replace(/(is malformed: write )(.*)$/, (m, head, forms) => head + forms.replace(/--[a-z0-9-]+=/g, ''));
    t = t.replace(/(^|[\s(])(--?[a-z][a-z0-9-]*(?:=nitrox)?)\b(?![=\w-])/g, (m, before, option) => {
      const name = fieldWord(option, '');
      return name === null ? m : before + name;
    });
    return t.charAt(0).toUpperCase() + t.slice(1);
  }

  // ---- one fill on the page ------------------------------------------------

  // A typed pressure word with another number in it, as the core writes its
  // offer: the mix and any text after the number kept as typed.
  function withPressure(word, pressure) {
    const at = word.indexOf('@');
    const m = /^([ \t]*)([0-9.eE+-]*)(.*)$/.exec(word.slice(at + 1));
    return word.slice(0, at + 1) + m[1] + fixed(pressure, 0) + m[3];
  }

  // The number of a pressure word as typed (after the mix's first '@', or
  // from the start of a top-off's pressure, past blanks) and where the text
  // after it begins, as the core reads it for its offers.
  function typedNumber(word) {
    const at = word.indexOf('@');
    let begin = at + 1;
    while (word.charAt(begin) === ' ' || word.charAt(begin) === '\t') ++begin;
    let end = begin;
    while (end < word.length && /[0-9.eE+-]/.test(word.charAt(end))) ++end;
    return { begin: begin, end: end };
  }

  // A refusal for want of a booster, or of a start above the pressure to
  // fill to: the core's offers, each a link that puts its command into the
  // page.
  function showOffers(data, fill, words) {
    const box = $('offers');
    box.textContent = '';
    box.hidden = true;
    if (!data || !data.offers || fill.operandIndex < 0) return;
    const topoff = fill.mode === 'topoff';
    const at = topoff ? fill.operandIndex + 1 : fill.operandIndex;
    const offer = (text, next, id) => {
      const a = el('a', text);
      a.id = id;
      a.href = hashOf(next);
      const p = el('p');
      p.appendChild(a);
      box.appendChild(p);
    };
    if ('bleed_to' in data.offers) {
      // The start bled to the target's pressure: its number becomes the
      // target's as typed, its mix and unit word stay.
      if (!isNumber(data.offers.bleed_to) || at + 1 >= words.length) return;
      const start = words[at + 1];
      const s = typedNumber(start);
      const t = typedNumber(words[at]);
      const next = words.slice();
      next[at + 1] = start.slice(0, s.begin) + words[at].slice(t.begin, t.end) + start.slice(s.end);
      offer('Bleed to ' + g(data.offers.bleed_to) + ' ' + (data.unit || 'bar') + ' first, then fill from ' +
        next[at + 1], next, 'offer-bleed');
      box.hidden = false;
      return;
    }
    if (data.code !== 'supply') return;
    if (isNumber(data.offers.pressure)) {
      const next = words.slice();
      next[at] = withPressure(words[at], data.offers.pressure);
      const to = fixed(data.offers.pressure, 0) + ' ' + (data.unit || 'bar');
      offer((topoff ? 'Top off to ' + to : 'Fill to ' + to + ', ' + next[at]) +
        ': the most the banks fill without a booster', next, 'offer-pressure');
    } else {
      box.appendChild(el('p', 'No pressure of this ' + (topoff ? 'top-off' : 'mix') +
        ' fills from these banks without a booster.'));
    }
    if (data.offers.o2_first) {
      const next = words.slice();
      next.splice(fill.operandIndex, 0, '--o2-first');
      offer('Fill oxygen first: the banks fill it without a booster', next, 'offer-o2-first');
    }
    box.hidden = false;
  }

  let shown = null;

  function clearResult(message) {
    $('command').textContent = 'vorn';
    for (const id of ['compact', 'json', 'reason', 'stderr']) $(id).textContent = '';
    $('refusal').hidden = true;
    $('compact-card').hidden = true;
    $('sheet-card').hidden = true;
    $('stderr-card').hidden = true;
    $('status').textContent = message;
    $('actions').hidden = true;
    $('mod-note').hidden = true;
    $('psi-ask').hidden = true;
    shown = null;
    shownWords = [];
    shownData = null;
    shownRefusal = '';
    showStrip();
    document.body.dataset.line = '';
    document.body.dataset.state = 'empty';
  }

  // One box per word, so that a long line breaks between words and not at
  // the hyphens inside an option.
  function showCommand(box, words) {
    box.textContent = '';
    for (const w of ['vorn'].concat(words.map(quoteWord))) {
      box.appendChild(el('span', w));
      box.appendChild(document.createTextNode(' '));
    }
  }

  // The density limit a plan's density is marked against: the best mix's
  // field, or 5.2 g/l.
  const densityLimit = () => Number(value('density')) || 5.2;

  function show(words) {
    const line = lineOf(words);
    // The plan is laid out again when the line or the density limit changed:
    // the mark above the limit follows the field as it is typed.
    const key = line + '\n' + densityLimit();
    if (key === shown) return;
    shown = key;
    const fill = parse(words);
    const plain = run(words);
    const asJson = runJson(words);
    const data = asJson.data;

    const refused = plain.status !== 0;
    showCommand($('command'), words);
    $('compact').textContent = refused ? '' : plain.out;
    $('compact-card').hidden = refused;
    $('json').textContent = asJson.out;

    // A refusal: the core's reason, and its nearest mix as a link that plans
    // it.  Without JSON the reason is the error line the program printed.
    $('refusal').hidden = !refused;
    // Above 300 bar in bar the numbers are likely psi (asked above): the
    // core's advice to plan by ideal gas would lead the wrong way.
    let reason = refused ? (data && data.kind === 'error' && data.message ? data.message : plain.err.trim()) : '';
    if (likelyPsi(fill)) reason = reason.replace(/; (is the number in psi\? then give --psi; else )?plan it without -r$/, '');
    $('reason').textContent = refused ? pageWords(reason) : '';
    const nearest = $('nearest');
    nearest.textContent = '';
    nearest.hidden = true;
    if (refused && data && data.nearest && fill.targetIndex >= 0) {
      const next = words.slice();
      next[fill.targetIndex] = mixWord(data.nearest);
      const a = el('a', 'Plan the nearest mix, ' + next[fill.targetIndex]);
      a.id = 'nearest-link';
      a.href = hashOf(next);
      nearest.appendChild(a);
      nearest.hidden = false;
    }
    showOffers(refused ? data : null, fill, words);

    const table = $('sheet');
    const facts = $('facts');
    const warnings = $('warnings');
    table.textContent = '';
    facts.textContent = '';
    warnings.textContent = '';
    const laidOut = !refused && data && (data.kind === 'plan' || data.kind === 'topoff');
    const short = laidOut && data.short === true;
    $('short-note').textContent = short
      ? 'Short: the banks cannot make this fill. Each step marked Short needs that gas from elsewhere.' : '';
    $('short-note').hidden = !short;
    const method = laidOut ? methodText(data, topGasName(data, fill.top)) : '';
    $('method-line').textContent = method;
    $('method-line').hidden = method === '';
    if (laidOut) {
      renderWarnings(data, warnings);
      renderTable(data, fill, table);
      renderFacts(data, fill, facts);
    }
    $('sheet-card').hidden = !laidOut;

    // Whatever the core said on standard error beside a plan, or, when it
    // could not give JSON, why: the page then shows the printed lines alone.
    let note = '';
    if (!refused && plain.err) note = plain.err;
    else if (!refused && !data) {
      note = 'No fill sheet: vorn --json printed no JSON object for this line' +
        (asJson.err.trim() ? ' (' + asJson.err.trim() + ')' : '') + '.';
    }
    $('stderr').textContent = note;
    $('stderr-card').hidden = note === '';
    $('status').textContent = data && data.vorn ? 'vorn ' + String(data.vorn) + ', offline' : '';
    $('actions').hidden = false;
    shownWords = words;
    shownData = laidOut ? data : null;
    shownRefusal = refused ? $('reason').textContent : '';
    showModNote();
    showPsiAsk(fill);
    showStrip();
    document.body.dataset.line = line;
    document.body.dataset.state = refused ? 'refused' : 'planned';
  }

  let shownWords = [];
  let shownData = null;
  let shownRefusal = '';

  // A depth asked for below, deeper than the plan's mix may be breathed at
  // ppO2 1.4: said above the table, with the MOD as the sheet gives it.
  function showModNote() {
    const box = $('mod-note');
    const data = shownData;
    let text = '';
    if (data && askedDepth && data.mod && isNumber(data.mod['1.4'])) {
      const u = data.mod.unit || (data.unit === 'psi' ? 'ft' : 'm');
      const depth = askedDepth.unit === u ? askedDepth.depth
        : u === 'ft' ? askedDepth.depth / 0.3048 : askedDepth.depth * 0.3048;
      if (data.mod['1.4'] < depth) {
        text = 'Not for ' + g(askedDepth.depth) + ' ' + askedDepth.unit + ': this mix’s MOD at ppO2 1.4 is ' +
          whole(data.mod['1.4']) + ' ' + u + ', shallower than the depth asked for below.';
      }
    }
    box.textContent = text;
    box.hidden = text === '';
  }

  // A target above what any cylinder holds in bar is likely psi: ask, and
  // offer the switch that reads the numbers as psi.
  // The pressure to fill to, typed above 300 in bar, or NaN.
  function likelyPsi(fill) {
    if ($('unit-psi').checked || fill.psi) return NaN;
    const text = fill.mode === 'topoff' ? fill.topoff : fill.target.slice(fill.target.indexOf('@') + 1);
    const n = Number.parseFloat(text);
    return n > 300 ? n : NaN;
  }

  function showPsiAsk(fill) {
    const n = likelyPsi(fill);
    const text = n > 300 ? 'No scuba cylinder holds ' + g(n) + ' bar. Are these numbers psi?' : '';
    $('psi-ask-text').textContent = text;
    $('psi-ask').hidden = text === '';
  }

  // The numbers typed are psi: the unit becomes psi with every pressure as
  // it stands, none converted.  A depth is no pressure: one typed bare
  // was metres, and stays metres (60 must not become 60 ft, for which the
  // best mix is far richer in oxygen).  Prices are no pressures either:
  // typed per litre, they are converted to per cubic foot as the unit's
  // switch converts them, and said so.
  function takeAsPsi() {
    $('unit-psi').checked = true;
    if (!unitShown) convertPrices(true);
    unitShown = true;
    for (const id of PRESSURE_INPUTS) noteTyped(id);
    const depthNote = keepDepthUnit(true);
    showUnitNote(depthNote ? 'Switched to psi, the pressures as typed; the depth stays in metres: ' + depthNote + '.' : '');
    fromForm();
  }

  // ---- the readings under the field typed in -------------------------------

  const narrow = () => window.matchMedia('(max-width: 899px)').matches;
  let stripField = null;

  // The step, the reading to fill to and the hot reading of each step, in
  // a strip under the field being typed in, while a phone's keyboard hides
  // the table.
  function showStrip() {
    const strip = $('strip');
    strip.textContent = '';
    if (!stripField || !narrow()) {
      strip.hidden = true;
      return;
    }
    const container = stripField.closest('.keypad, .field');
    if (container && strip.previousElementSibling !== container) container.after(strip);
    const data = shownData;
    if (shownRefusal) {
      strip.appendChild(el('p', 'Refused: ' + shownRefusal, 'refused'));
    } else if (data) {
      const table = el('table');
      table.id = 'strip-table';
      const steps = data.kind === 'topoff'
        ? [{ step: 'top', reading: data.pressure, hot_reading: data.hot_reading }]
        : (Array.isArray(data.steps) ? data.steps : []).filter((st) => st.step !== 'start');
      const hot = steps.some((st) => isNumber(st.hot_reading));
      const head = el('tr');
      for (const h of hot ? ['Step', 'Settles (' + data.unit + ')', 'Hot: stop at'] : ['Step', 'Fill to (' + data.unit + ')']) {
        const th = el('th', h);
        th.scope = 'col';
        head.appendChild(th);
      }
      const thead = el('thead');
      thead.appendChild(head);
      table.appendChild(thead);
      const tbody = el('tbody');
      const topName = topGasName(data, parse(shownWords).top);
      for (const st of steps) {
        const tr = el('tr');
        const th = el('th', st.step === 'top' ? topName : STEP_NAMES[st.step] || String(st.step));
        th.scope = 'row';
        tr.appendChild(th);
        const reading = data.kind === 'topoff' ? g(st.reading) : whole(st.reading);
        tr.appendChild(el('td', reading, hot ? 'settled' : 'big'));
        if (hot) tr.appendChild(el('td', isNumber(st.hot_reading) ? whole(st.hot_reading) : '', 'big'));
        tbody.appendChild(tr);
      }
      table.appendChild(tbody);
      strip.appendChild(table);
    } else {
      strip.hidden = true;
      return;
    }
    strip.hidden = false;
  }

  // Only a text field moves the strip: a tap on a button or a choice
  // leaves it where it is, since the page must not move under a finger
  // between its press and its release.
  function stripFocus(event) {
    const t = event.target;
    if (!t || t.type !== 'text') return;
    stripField = BEST_INPUTS.includes(t.id) ? null : t;
    showStrip();
    // The readings in view with the field, above the keyboard.
    if (stripField && !$('strip').hidden) $('strip').scrollIntoView({ block: 'nearest' });
  }

  // Focus gone from every control (the keyboard put away): the table is in
  // view again, and the strip goes.
  function stripBlur() {
    setTimeout(() => {
      const a = document.activeElement;
      if (!a || a === document.body) {
        stripField = null;
        showStrip();
      }
    }, 0);
  }

  // ---- copy and share --------------------------------------------------------

  // The plan as the program's sheet prints it (vorn -v), or the refusal's
  // reason and offers as it prints them.
  function sheetText() {
    const r = run(['-v'].concat(shownWords));
    return r.status === 0 ? r.out : r.err;
  }

  function copyText(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      return navigator.clipboard.writeText(text).catch(() => copyByHand(text));
    }
    return Promise.resolve(copyByHand(text));
  }

  // Where the clipboard's interface is missing (a page opened as a file in
  // some browsers), a selected text area copies.
  function copyByHand(text) {
    const area = el('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    let ok = false;
    try {
      ok = document.execCommand('copy');
    } catch (e) {
      ok = false;
    }
    area.remove();
    if (!ok) throw new Error('no clipboard');
  }

  function copyPlan() {
    const text = sheetText();
    document.body.dataset.copied = text;
    copyText(text).then(() => {
      $('copy-note').textContent = 'Copied: the sheet of vorn -v ' + lineOf(shownWords);
    }, () => {
      $('copy-note').textContent = 'This browser let nothing be copied.';
    });
  }

  function sharePlan() {
    const url = location.href;
    if (navigator.share) {
      navigator.share({ title: 'vorn ' + lineOf(shownWords), text: sheetText(), url: url }).catch(() => {});
      return;
    }
    copyText(url).then(() => {
      $('copy-note').textContent = 'No share sheet here: the link is copied.';
    }, () => {
      $('copy-note').textContent = 'The link: ' + url;
    });
  }

  // ---- the best mix for a dive ---------------------------------------------

  let bestShown = null;
  // The depth the blender asks about below, in its unit, while one is
  // typed that reads as a depth: a plan's MOD is held against it.
  let askedDepth = null;

  // The depth typed, as vorn reads it: a number, then m or ft, or the
  // unit's own (feet in psi).
  function depthTyped() {
    const m = /^\s*([0-9]+\.?[0-9]*|\.[0-9]+)\s*(m|ft)?\s*$/.exec(value('depth'));
    if (!m) return null;
    return { depth: Number(m[1]), unit: m[2] || ($('unit-psi').checked ? 'ft' : 'm') };
  }

  // Answers the question of the depth and limits typed.  The answer goes
  // into the target only when the blender takes it: a depth being typed
  // passes through others (300 through 30), whose answers must not plan.
  function showBest() {
    const words = bestWords();
    const line = words ? lineOf(words) : '';
    if (line === bestShown) return false;
    bestShown = line;
    askedDepth = words ? depthTyped() : null;
    const box = $('best-answer');
    box.textContent = '';
    box.hidden = words === null;
    document.body.dataset.best = line;
    if (!words) return false;
    const command = el('code', null, 'command');
    showCommand(command, words);
    box.appendChild(command);
    const plain = run(words);
    const data = runJson(words).data;
    if (plain.status !== 0 || !data || data.kind !== 'best') {
      box.appendChild(el('p', pageWords(data && data.message ? data.message : plain.err.trim()), 'refused'));
      box.dataset.state = 'refused';
      return false;
    }
    askedDepth = { depth: data.depth, unit: data.unit };
    box.dataset.state = 'answered';
    const mix = plain.out.trim();
    const u = data.unit;
    const p = el('p', null, 'answer');
    p.appendChild(el('strong', mix));
    p.appendChild(document.createTextNode(' for ' + g(data.depth) + ' ' + u));
    box.appendChild(p);
    const by = { ppo2: 'ppO2', end: 'END', density: 'density', standard: 'the standard gases', none: 'none' };
    const lines = [];
    if (Array.isArray(data.standard)) {
      for (const s of data.standard) {
        const name = g(s.o2) + '/' + g(s.he);
        const breaks = s.breaks.map((b) => by[b] || b).join(', ');
        lines.push(name + ': ' + (breaks ? 'breaks ' + breaks
          : 'keeps the limits' + (name === mix ? ': chosen' : '')));
      }
    } else {
      lines.push('Oxygen ' + g(data.mix.o2) + ' %, ' + (data.o2_by === 'ppo2'
        ? 'decided by ppO2' : 'all there is: ppO2 keeps its limit'));
      lines.push('Helium ' + g(data.mix.he) + ' %, ' + (data.he_by === 'end' ? 'decided by END'
        : data.he_by === 'density' ? 'decided by density; END alone needs ' + g(data.he_for_end) + ' %'
          : 'none needed'));
    }
    const narcotic = data.limits.o2_narcotic;
    lines.push('ppO2 ' + fixed(data.ppo2, 2) + ', END ' + fixed(data.end + 0, 1) + ' ' + u +
      ' with oxygen narcotic' + (narcotic ? ' (the limit’s)' : '') + ', ' +
      fixed(data.end_o2_not_narcotic + 0, 1) + ' ' + u + ' without' + (narcotic ? '' : ' (the limit’s)'));
    lines.push('Density ' + fixed(data.density, 2) + ' g/l at ' + g(data.depth) + ' ' + u +
      ' (GERG-2008 at ' + fixed(data.temperature + 0, 1) + ' °C)');
    lines.push('MOD ' + whole(data.mod['1.4']) + ' ' + u + ' at ppO2 1.4, ' +
      whole(data.mod['1.6']) + ' ' + u + ' at ppO2 1.6');
    if (isNumber(data.minimum_depth)) {
      lines.push('Hypoxic: breathe it from ' + whole(data.minimum_depth) + ' ' + u + ' (ppO2 0.18)');
    }
    const ul = el('ul');
    for (const l of lines) ul.appendChild(el('li', l));
    box.appendChild(ul);
    const use = el('button', 'Use ' + mix);
    use.type = 'button';
    use.id = 'best-use';
    use.addEventListener('click', () => useBest(mix));
    box.appendChild(use);
    return true;
  }

  // The answer taken: the mix in the target, with the pressure typed there.
  function useBest(mix) {
    if ($('mode-topoff').checked) $('mode-plan').checked = true;
    const target = $('target').value.trim();
    const at = target.lastIndexOf('@');
    $('target').value = mix + '@' + (at < 0 ? '' : target.slice(at + 1));
    noteTyped('target');
    fromForm({ target: $('target') });
    $('target').focus();
  }

  // ---- reacting to the blender ---------------------------------------------

  // The three numbers of a mix, from its one-line field, and the line from
  // them.
  function keypadFromLine(id) {
    const text = value(id);
    const m = /^([^/@]*)\/([^/@]*)@(.*)$/.exec(text);
    const at = text.indexOf('@');
    const parts = m ? [m[1], m[2], m[3]] : at >= 0 ? [text.slice(0, at), '', text.slice(at + 1)] : [text, '', ''];
    ['o2', 'he', 'p'].forEach((k, i) => {
      $(id + '-' + k).value = parts[i].trim();
    });
  }

  function lineFromKeypad(id) {
    const [o2, he, p] = ['o2', 'he', 'p'].map((k) => $(id + '-' + k).value.trim());
    $(id).value = o2 === '' && he === '' && p === '' ? '' : (o2 || '0') + '/' + (he || '0') + '@' + p;
    noteTyped(id);
  }

  function fromForm(event) {
    const source = event && event.target ? event.target : null;
    const keypad = source && source.closest ? source.closest('.keypad') : null;
    if (keypad) lineFromKeypad(keypad.dataset.mix);
    else if (source && (source.id === 'target' || source.id === 'start')) keypadFromLine(source.id);
    if (source && source.name === 'unit') convertUnits();
    else if (source && source.type === 'text' && !BEST_INPUTS.includes(source.id)) {
      showUnitNote('');
      if (source.id) noteTyped(source.id);
    }
    // A value typed into the station's fields is the blender's own: kept.
    if (source && STATION.includes(source.id)) linkStation = null;
    // The three numbers follow their line wherever it changed (a unit
    // switched, an answer taken, the remembered station kept), except the
    // ones being typed.
    for (const id of ['target', 'start']) if (!keypad || keypad.dataset.mix !== id) keypadFromLine(id);
    syncInputs();
    if (!source || source.name === 'unit' || source.name === 'narcotic' ||
      BEST_INPUTS.includes(source.id)) {
      showBest();
    }
    remember();
    const words = wordsFromForm();
    if (words === null) {
      setHash([]);
      clearResult($('mode-topoff').checked ? 'Type the pressure to top off to.'
        : /@$/.test(value('target')) ? 'Type the fill pressure after the @.' : 'Type a target mix.');
      return;
    }
    setHash(words);
    show(words);
    showModNote();
    showLinkAsk();
  }

  // ---- a link's station against this device's --------------------------------

  // The station's own values: a link may bring others, and they replace
  // the ones remembered here only when the blender says so.
  const STATION = ['volume', 'price-o2', 'price-he', 'price-top', 'he-bank', 'o2-bank', 'top-bank'];
  // While a link's station differs from the one remembered: the remembered
  // values, in the link's unit, which stay stored until the blender chooses.
  let linkStation = null;

  // A value of the station kept aside, in the unit now shown: converted
  // each time from the one kept, so that switching back and forth loses
  // nothing.
  function stationNow(id) {
    const v = linkStation[id];
    if (linkStation.psi === $('unit-psi').checked || v === '' || id === 'volume') return v;
    const converted = convertText(id, v, $('unit-psi').checked);
    return converted === null ? v : converted;
  }

  // The remembered station in the unit shown, for comparing and keeping.
  function rememberedStation(stored) {
    const mine = { psi: $('unit-psi').checked };
    for (const id of STATION) {
      const v = stored && typeof stored[id] === 'string' ? stored[id] : '';
      const converted = stored && !!stored.psi !== $('unit-psi').checked && v !== '' && id !== 'volume'
        ? convertText(id, v, $('unit-psi').checked) : null;
      mine[id] = converted === null ? v : converted;
    }
    return mine;
  }

  function showLinkAsk() {
    const ask = linkStation !== null && !linkStation.quiet;
    $('link-ask').hidden = !ask;
    if (!ask) return;
    const differ = STATION.filter((id) => value(id) !== points(stationNow(id).trim(), LIST_MARK[id]));
    const names = { volume: 'volume', 'price-o2': 'prices', 'price-he': 'prices', 'price-top': 'prices',
      'he-bank': 'banks', 'o2-bank': 'banks', 'top-bank': 'banks' };
    const what = [...new Set(differ.map((id) => names[id]))];
    $('link-ask-text').textContent = 'This link brings its own ' + what.join(', ').replace(/, ([^,]*)$/, ' and $1') +
      ', not the ones this device remembers. It is planned with the link’s; this device keeps its own until you choose.';
  }

  function useLinkStation() {
    linkStation = null;
    remember();
    $('link-ask').hidden = true;
  }

  function keepMyStation() {
    if (linkStation) {
      for (const id of STATION) $(id).value = stationNow(id);
    }
    linkStation = null;
    for (const id of STATION) noteTyped(id);
    $('link-ask').hidden = true;
    fromForm();
  }

  function fromHash() {
    const words = wordsFromHash();
    const s = parse(words);
    showUnitNote('');
    typed = {};
    priceNote = '';
    linkStation = null;
    const stored = remembered();
    if (words.length === 0) {
      // Opened without a command line: from what this device remembers, or
      // real gas for a page opened for the first time.
      setInputs(Object.assign(firstSettings(), stored || {}, { target: '', topoff: '', start: '', top: '' }));
      for (const id of ['target', 'start']) keypadFromLine(id);
      syncInputs();
      showBest();
      clearResult('Type a target mix.');
      $('link-ask').hidden = true;
      return;
    }
    fillForm(s);
    for (const id of ['target', 'start']) keypadFromLine(id);
    // A link's volume, prices and banks: taken where this device remembers
    // none, asked about where they differ, and never erasing the ones
    // remembered where the link has none.
    const mine = rememberedStation(stored);
    const linkHas = STATION.some((id) => value(id) !== '');
    const mineHas = STATION.some((id) => mine[id] !== '');
    const differ = STATION.some((id) => value(id) !== points(mine[id].trim(), LIST_MARK[id]));
    if (mineHas && !linkHas) {
      // Nothing to ask: the link plans without them, and they stay stored.
      linkStation = Object.assign({ quiet: true }, mine);
    } else if (mineHas && differ) {
      linkStation = mine;
    }
    remember();
    if (s.best) {
      // A question for the best mix: answered, for the blender to take.
      fromForm();
      return;
    }
    if (s.words.length !== words.length) setHash(s.words);
    showBest();
    show(s.words);
    showModNote();
    showLinkAsk();
  }

  function start() {
    for (const form of document.querySelectorAll('form.inputs')) {
      form.addEventListener('input', fromForm);
      form.addEventListener('change', fromForm);
    }
    $('forget').addEventListener('click', forget);
    $('psi-yes').addEventListener('click', takeAsPsi);
    $('link-use').addEventListener('click', useLinkStation);
    $('link-keep').addEventListener('click', keepMyStation);
    $('copy').addEventListener('click', copyPlan);
    $('share').addEventListener('click', sharePlan);
    document.addEventListener('focusin', stripFocus);
    document.addEventListener('focusout', stripBlur);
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
