// The page's texts and their catalogues, checked against each other:
//   node messages.mjs            checks; fails naming what is wrong
//   node messages.mjs --write    adds new texts to locales/en.json and drops
//                                texts no longer used (from every catalogue)
// A text is any English text of index.html (its text nodes and the
// attributes that tooltips and assistive tools read) and any literal given to
// t() or tn() in src/. The check fails when a catalogue lacks a text or keeps
// one the page no longer has, when a translation drops or adds a {name},
// when a plural text lacks a form its language uses, when t() or tn() is
// given anything but a literal, and when a text reaches the user without them
// (a toast, a tooltip, a label or an error given a bare literal).
import { readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const localesDir = path.join(root, 'locales');
const write = process.argv.includes('--write');
const problems = [];

const hasLetter = (s) => /\p{L}/u.test(s);
const decode = (s) => s.replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&nbsp;/g, '\u00a0')
  .replace(/&amp;/g, '&');

// A template literal's text without its ${…} parts (which may nest braces).
function withoutSubstitutions(body) {
  let out = '';
  for (let i = 0; i < body.length; i++) {
    if (body[i] === '$' && body[i + 1] === '{') {
      let depth = 0;
      for (i++; i < body.length; i++) {
        if (body[i] === '{') depth++;
        else if (body[i] === '}' && --depth === 0) break;
      }
    } else out += body[i];
  }
  return out;
}

function unquote(literal) {
  const quote = literal[0];
  const body = literal.slice(1, -1);
  if (quote === '`' && body.includes('${')) return null;
  return body.replace(/\\(u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|.)/g, (whole, e) => {
    if (e[0] === 'u') return String.fromCodePoint(parseInt(e.replace(/[u{}]/g, ''), 16));
    if (e[0] === 'x') return String.fromCharCode(parseInt(e.slice(1), 16));
    return { n: '\n', t: '\t' }[e] ?? e;
  });
}

const LITERAL = String.raw`('(?:\\.|[^'\\])*'|"(?:\\.|[^"\\])*"|\x60(?:\\.|[^\x60\\])*\x60)`;
// Where a text reaches the user: these given a bare literal (not t()) are
// texts that escaped the catalogue.
const SINKS = [
  String.raw`\btoast\(\s*`, String.raw`\.toast\(\s*`, String.raw`\.(?:textContent|title|placeholder|innerText)\s*=\s*`,
  String.raw`setAttribute\(\s*'(?:aria-label|title|placeholder|aria-description)'\s*,\s*`,
  String.raw`\b(?:label|error|text|message|detail|title)\s*:\s*`, String.raw`\bask\(\s*`,
  // The reasons an import gives, shown in its error.
  String.raw`\bnew (?:Import|Mermaid)Error\(\s*`,
];

// The page's modules, by their path under src/ (its folders one level or more
// deep); walked by hand, as Debian 12's Node.js 18 has no recursive readdir.
async function modulesUnder(dir, prefix = '') {
  const found = [];
  for (const entry of await readdir(path.join(dir, prefix), { withFileTypes: true })) {
    const name = path.posix.join(prefix, entry.name);
    if (entry.isDirectory()) found.push(...await modulesUnder(dir, name));
    else if (entry.name.endsWith('.js')) found.push(name);
  }
  return found;
}

async function fromScripts(texts, plurals, contexts) {
  const dir = path.join(root, 'src');
  for (const name of (await modulesUnder(dir)).sort()) {
    if (name === 'i18n.js') continue;
    const source = await readFile(path.join(dir, name), 'utf8');
    const code = source.replace(/^\s*\/\/.*$/gm, '');
    for (const m of code.matchAll(new RegExp(String.raw`\btc\(\s*` + LITERAL + String.raw`\s*,\s*` + LITERAL, 'g'))) {
      contexts.set(`${unquote(m[1])}|${unquote(m[2])}`, unquote(m[2]));
    }
    for (const m of code.matchAll(/\b(t|tn)\(/g)) {
      const rest = code.slice(m.index + m[0].length);
      // tn's text is its second argument, after the count.
      const at = m[1] === 'tn' ? rest.match(/^[^,()]*(?:\([^()]*\)[^,()]*)*,/)?.[0].length ?? -1 : 0;
      const literal = at < 0 ? null : rest.slice(at).match(new RegExp(String.raw`^\s*` + LITERAL))?.[1];
      const text = literal && unquote(literal);
      const after = literal ? rest.slice(at).replace(/^\s*/, '').slice(literal.length) : '';
      if (text != null && /^\s*\+/.test(after)) {
        problems.push(`${name}: ${m[1]}() is given ${literal.slice(0, 40)}… joined with +: one literal is one text`);
        continue;
      }
      if (text == null) {
        problems.push(`${name}: ${m[1]}() is given ${rest.slice(0, 50).split('\n')[0]}, not a literal text without \${}`);
        continue;
      }
      (m[1] === 'tn' ? plurals : texts).add(text);
    }
    // A local t (or tn, tc) would hide the translation function in its scope.
    if (/from '\.\/i18n\.js'/.test(code)) {
      const declarations = /\b(?:const|let|var)\s+(t|tn|tc)\s*=|\(\s*(t|tn|tc)\s*(?:,[^()]*)?\)\s*=>|\b(t|tn|tc)\s*=>|\bfunction\s*\w*\s*\(\s*(t|tn|tc)\s*[,)]/g;
      for (const m of code.matchAll(declarations)) {
        problems.push(`${name}: ${m[0].trim()} declares a ${m[1] || m[2] || m[3] || m[4]} that hides the translation function`);
      }
    }
    for (const sink of SINKS) {
      for (const m of code.matchAll(new RegExp(sink + LITERAL, 'g'))) {
        const line = code.slice(code.lastIndexOf('\n', m.index) + 1, code.indexOf('\n', m.index));
        // A history step's name, and lines marked as holding no text for the user.
        if (line.includes("emit('change'") || line.includes('// untranslated:')) continue;
        if (hasLetter(withoutSubstitutions(m[1].slice(1, -1)))) problems.push(`${name}: ${m[0].slice(0, 70)} shows a text not given to t()`);
      }
    }
  }
}

async function fromPage(texts) {
  let html = await readFile(path.join(root, 'index.html'), 'utf8');
  html = html.replace(/<!--[\s\S]*?-->/g, '').replace(/<(svg|script|style)\b[\s\S]*?<\/\1>/g, '').replace(/<head>[\s\S]*?<\/head>/, '');
  for (const m of html.matchAll(/>([^<]+)</g)) {
    const text = decode(m[1]).trim();
    if (hasLetter(text)) texts.add(text);
  }
  for (const m of html.matchAll(/\s(?:title|aria-label|aria-description|placeholder|alt)="([^"]*)"/g)) {
    const text = decode(m[1]).trim();
    if (hasLetter(text)) texts.add(text);
  }
}

const names = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(',');

const texts = new Set();
const plurals = new Set();
// "context|text" → text, for tc().
const contexts = new Map();
await fromScripts(texts, plurals, contexts);
await fromPage(texts);
for (const text of plurals) texts.delete(text);

const enPath = path.join(localesDir, 'en.json');
const en = JSON.parse(await readFile(enPath, 'utf8'));
const wanted = new Set([...texts, ...plurals, ...contexts.keys()]);
if (write) {
  const next = {};
  for (const key of [...wanted].sort()) {
    next[key] = en[key] ?? (plurals.has(key) ? { one: key, other: key } : contexts.get(key) ?? key);
  }
  await writeFile(enPath, `${JSON.stringify(next, null, 2)}\n`);
  Object.keys(en).forEach((k) => delete en[k]);
  Object.assign(en, next);
}
for (const key of wanted) if (!Object.hasOwn(en, key)) problems.push(`locales/en.json lacks ${JSON.stringify(key)}`);
for (const [key, value] of Object.entries(en)) {
  if (!wanted.has(key)) problems.push(`locales/en.json holds ${JSON.stringify(key)}, which the page no longer has`);
  if (plurals.has(key) !== (typeof value === 'object')) problems.push(`locales/en.json: ${JSON.stringify(key)} ${plurals.has(key) ? 'needs' : 'has'} plural forms`);
}

for (const file of (await readdir(localesDir)).filter((n) => n.endsWith('.json') && n !== 'en.json').sort()) {
  const language = file.slice(0, -5);
  const filePath = path.join(localesDir, file);
  const catalogue = JSON.parse(await readFile(filePath, 'utf8'));
  if (write) {
    for (const key of Object.keys(catalogue)) if (!Object.hasOwn(en, key)) delete catalogue[key];
    await writeFile(filePath, `${JSON.stringify(Object.fromEntries(Object.entries(catalogue).sort(([a], [b]) => (a < b ? -1 : 1))), null, 2)}\n`);
  }
  const forms = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  for (const [key, english] of Object.entries(en)) {
    const value = catalogue[key];
    if (value === undefined) {
      problems.push(`locales/${file} lacks ${JSON.stringify(key)}`);
      continue;
    }
    const englishNames = names(typeof english === 'string' ? english : english.other);
    const translations = typeof english === 'string' ? [value] : forms.map((f) => value?.[f]);
    if (typeof english === 'string' ? typeof value !== 'string' : translations.some((v) => typeof v !== 'string')) {
      problems.push(`locales/${file}: ${JSON.stringify(key)} needs ${typeof english === 'string' ? 'one text' : `the forms ${forms.join(', ')}`}`);
      continue;
    }
    for (const translation of translations) {
      // A form for one count may leave the count out ("eine Datei").
      const have = names(translation);
      const need = typeof english === 'string' ? englishNames : englishNames;
      if (have !== need && have !== need.split(',').filter((n) => n !== 'count').join(',')) {
        problems.push(`locales/${file}: ${JSON.stringify(translation)} has {${have}}, the English {${need}}`);
      }
    }
  }
  for (const key of Object.keys(catalogue)) {
    if (!Object.hasOwn(en, key)) problems.push(`locales/${file} holds ${JSON.stringify(key)}, which the page no longer has`);
  }
}

if (problems.length) {
  console.error(problems.join('\n'));
  console.error(`${problems.length} problem(s); node resources/WebContent/tools/messages.mjs --write brings locales/en.json up to date.`);
  process.exit(1);
}
console.log(`${wanted.size} texts, every catalogue complete.`);
