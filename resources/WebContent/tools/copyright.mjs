// Writes the Debian package's copyright file (the machine-readable format):
// Tarnwick's own paragraph from the arguments, then one paragraph for each npm
// package whose code the page's bundle holds. Which packages those are comes
// from esbuild's metafile (only inputs with bytes in an output count, so what
// tree shaking dropped is not listed); each one's version and licence from
// package-lock.json; its copyright holders from the licence file it ships and
// the copyright notices in the comments of its bundled files.
// Some packages ship a build of their own that already holds another
// package's code (svg2pdf.js holds tslib's helpers); npm knows nothing of it,
// but the source maps do: such code is listed from the output's source map,
// its licence recognised in the text of its sources.
// The fonts copied into the page's fonts/ from Debian's font packages (each
// --font names the installed file) get a paragraph per package, from that
// package's own machine-readable copyright file.
//   node copyright.mjs --metafile FILE --lock package-lock.json --bundle DIR
//        --out FILE --name NAME --contact CONTACT --source URL
//        --copyright HOLDER --licence-paragraph TEXT [--licence-paragraph TEXT…]
//        [--font FILE…]
import { execFileSync } from 'node:child_process';
import { readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseArgs } from 'node:util';

const required = ['metafile', 'lock', 'bundle', 'out', 'name', 'contact', 'source', 'copyright'];
const { values: options } = parseArgs({
  options: {
    ...Object.fromEntries(required.map((name) => [name, { type: 'string' }])),
    'licence-paragraph': { type: 'string', multiple: true },
    font: { type: 'string', multiple: true, default: [] },
  },
});
for (const name of [...required, 'licence-paragraph']) {
  if (!options[name] || options[name].length === 0) fail(`--${name} is missing; see the head of copyright.mjs`);
}

function fail(message) {
  console.error(`copyright.mjs: ${message}`);
  process.exit(2);
}

// npm's licences (SPDX identifiers) as the copyright format names them; the
// format calls the MIT licence "Expat", as "MIT" names several texts.
const dep5Names = { MIT: 'Expat', 'BSD-2-Clause': 'BSD-2-clause', 'BSD-3-Clause': 'BSD-3-clause' };
// Licences whose text every Debian system holds in /usr/share/common-licenses.
const commonLicences = new Set(['Apache-2.0', 'CC0-1.0', 'MPL-1.1', 'MPL-2.0', 'GPL-2', 'GPL-3',
  'LGPL-2', 'LGPL-2.1', 'LGPL-3', 'Artistic', 'GFDL-1.2', 'GFDL-1.3']);
// The texts of the short permissive licences that are not there. These are the
// licences' own standard wording; which package is under which of them is read
// from the lock file, never written here.
const licenceTexts = {
  Expat: `Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.`,
  Zlib: `This software is provided 'as-is', without any express or implied
warranty. In no event will the authors be held liable for any damages
arising from the use of this software.

Permission is granted to anyone to use this software for any purpose,
including commercial applications, and to alter it and redistribute it
freely, subject to the following restrictions:

1. The origin of this software must not be misrepresented; you must not
   claim that you wrote the original software. If you use this software
   in a product, an acknowledgment in the product documentation would be
   appreciated but is not required.
2. Altered source versions must be plainly marked as such, and must not be
   misrepresented as being the original software.
3. This notice may not be removed or altered from any source distribution.`,
  ISC: `Permission to use, copy, modify, and/or distribute this software for any
purpose with or without fee is hereby granted, provided that the above
copyright notice and this permission notice appear in all copies.

THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES
WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF
MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR
ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN
ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF
OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.`,
  '0BSD': `Permission to use, copy, modify, and/or distribute this software for any
purpose with or without fee is hereby granted.

THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH
REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY
AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT,
INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM
LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR
OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR
PERFORMANCE OF THIS SOFTWARE.`,
};

// An SPDX expression ("(MIT AND Zlib)") in the format's syntax ("Expat and
// Zlib"), with the licence names it uses.
function dep5Licence(spdx) {
  const names = [];
  const expression = spdx.replace(/[()]/g, '').trim().split(/\s+/).map((word) => {
    if (word === 'AND' || word === 'OR') return word.toLowerCase();
    if (word === 'WITH') fail(`licence exceptions are not handled: ${spdx}`);
    const name = dep5Names[word] ?? word;
    names.push(name);
    return name;
  }).join(' ');
  return { expression, names };
}

// The package folder of a bundled input, as the lock file keys it:
// node_modules/a/node_modules/@b/c/lib/x.js → node_modules/a/node_modules/@b/c.
function packageFolder(input) {
  const match = input.match(/^(?:node_modules\/(?:@[^/]+\/)?[^/]+\/)+/);
  return match ? match[0].replace(/\/$/, '') : null;
}

// Copyright lines of a licence file or of a source file's comments
// ("Copyright (c) 2015 A", " * (C) 2010 B"), without the words themselves;
// templates' placeholders are left out.
// A line that holds only the years names its holders in the list under it
// ("Copyright (c) 2023" then "  - A" and "  - B"): each is a line of its own.
function copyrightLines(text, { comments = false } = {}) {
  const lines = [];
  const all = text.split(/\r?\n/);
  for (const [n, raw] of all.entries()) {
    const line = (comments ? raw.replace(/^\s*(\/\/+|\/?\*+)/, '') : raw).trim();
    if (comments && !/^(copyright\b|\(c\)\s*\d|©)/i.test(line)) continue;
    if (!/^(copyright\b|\(c\)|©)/i.test(line) || /\[yyyy\]|<year>/i.test(line)) continue;
    const holder = line.replace(/^((copyright\b|\(c\)|©)[\s,:]*)+/i, '').trim();
    const listed = [];
    if (!comments && /^[\d\s,–-]+$/.test(holder)) {
      for (let i = n + 1; i < all.length && /^\s+[-*]\s+\S/.test(all[i]); i++) {
        listed.push(`${holder} ${all[i].replace(/^\s+[-*]\s+/, '').trim().replace(/\.$/, '')}`);
      }
    }
    if (listed.length) lines.push(...listed);
    else if (holder) lines.push(holder);
  }
  return lines;
}

function authorOf(manifest) {
  const author = manifest.author;
  if (typeof author === 'string') return author;
  if (author && author.name) return author.email ? `${author.name} <${author.email}>` : author.name;
  return null;
}

async function holdersOf(folder, name, inputs) {
  const files = (await readdir(folder)).filter((f) => /^(licen[cs]e|copying)/i.test(f));
  const lines = [];
  for (const file of files.sort()) {
    lines.push(...copyrightLines(await readFile(path.join(folder, file), 'utf8')));
  }
  for (const input of [...inputs].sort()) {
    lines.push(...copyrightLines(await readFile(input, 'utf8'), { comments: true }));
  }
  if (lines.length) return [...new Set(lines)];
  const author = authorOf(JSON.parse(await readFile(path.join(folder, 'package.json'), 'utf8')));
  if (author) return [author];
  fail(`${name}: no copyright line in its licence file and no author in its package.json`);
}

// A field's text in the format's continuation form: each further line begins
// with a space, and an empty line is " .".
function continued(lines) {
  return lines.map((line) => (line.trim() === '' ? ' .' : ` ${line}`.trimEnd())).join('\n');
}

const metafile = JSON.parse(await readFile(options.metafile, 'utf8'));
const lock = JSON.parse(await readFile(options.lock, 'utf8'));
const repo = path.dirname(path.resolve(options.lock));

// Each bundled package with its bundled files and the outputs (relative to the
// bundle) they are in.
const bundled = new Map();
for (const [output, { inputs }] of Object.entries(metafile.outputs)) {
  for (const [input, { bytesInOutput }] of Object.entries(inputs)) {
    const folder = packageFolder(input);
    if (!folder || bytesInOutput === 0) continue;
    if (!bundled.has(folder)) bundled.set(folder, { inputs: new Set(), outputs: new Set() });
    bundled.get(folder).inputs.add(path.resolve(repo, input));
    bundled.get(folder).outputs.add(path.relative(options.bundle, path.resolve(repo, output)));
  }
}

const paragraphs = [
  [
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
    `Upstream-Name: ${options.name}`,
    `Upstream-Contact: ${options.contact}`,
    `Source: ${options.source}`,
  ].join('\n'),
  [
    'Files: *',
    `Copyright: ${options.copyright}`,
    'License: LicenseRef-proprietary',
    continued(options['licence-paragraph'].flatMap((text, i) => (i ? ['', text] : [text]))),
  ].join('\n'),
];

// Code that a bundled package's own build carries, named only by the source
// maps (esbuild follows the maps of its inputs): the package folder as the
// map names it, with its sources' texts and the outputs it is in.
const inlined = new Map();
for (const output of Object.keys(metafile.outputs).filter((o) => o.endsWith('.map'))) {
  const map = JSON.parse(await readFile(path.resolve(repo, output), 'utf8'));
  const mapFolder = path.dirname(path.resolve(repo, output));
  map.sources.forEach((source, i) => {
    const folder = packageFolder(path.relative(repo, path.resolve(mapFolder, source)));
    if (!folder || bundled.has(folder)) return;
    if (!inlined.has(folder)) inlined.set(folder, { texts: [], outputs: new Set() });
    inlined.get(folder).texts.push(map.sourcesContent?.[i] ?? '');
    inlined.get(folder).outputs.add(path.relative(options.bundle, path.resolve(repo, output.replace(/\.map$/, ''))));
  });
}

const squeeze = (text) => text.replace(/[\s*/]+/g, ' ').trim();
// The licence of inlined code: an SPDX line in its sources, else the standard
// text of one of the licences above found in them.
function recognisedLicence(texts) {
  for (const text of texts) {
    const match = text.match(/SPDX-License-Identifier:\s*([\w.+-]+(?:\s+(?:AND|OR)\s+[\w.+-]+)*)/);
    if (match) return match[1];
  }
  const spdxOf = { Expat: 'MIT', Zlib: 'Zlib', ISC: 'ISC', '0BSD': '0BSD' };
  for (const [name, licence] of Object.entries(licenceTexts)) {
    if (texts.some((text) => squeeze(text).includes(squeeze(licence)))) return spdxOf[name];
  }
  return null;
}

const used = new Set();
for (const folder of [...bundled.keys()].sort()) {
  const entry = lock.packages?.[folder];
  if (!entry) fail(`${folder} is bundled but not in ${options.lock}`);
  const name = entry.name ?? folder.replace(/^.*node_modules\//, '');
  if (!entry.license) fail(`${name} ${entry.version}: the lock file names no licence`);
  const { expression, names } = dep5Licence(entry.license);
  names.forEach((n) => used.add(n));
  const holders = await holdersOf(path.join(repo, folder), name, bundled.get(folder).inputs);
  const outputs = [...bundled.get(folder).outputs].sort().join(', ');
  paragraphs.push([
    `Files: ${folder}/*`,
    `Copyright: ${holders[0]}`,
    ...holders.slice(1).map((line) => `           ${line}`),
    `License: ${expression}`,
    `Comment: ${name} ${entry.version}, from npm; bundled into the editor page's ${outputs}.`,
  ].join('\n'));
}

for (const folder of [...inlined.keys()].sort()) {
  const { texts, outputs } = inlined.get(folder);
  const name = folder.replace(/^.*node_modules\//, '');
  const carrier = [...bundled.keys()].filter((f) => folder.startsWith(`${f}/`)).sort().pop();
  const carrierName = carrier ? `${carrier.replace(/^.*node_modules\//, '')} ${lock.packages[carrier].version}` : 'a bundled package';
  // A build that inlines a dependency of its own names the copy it was
  // built from, inside its own folder; the lock file lists that package
  // where npm installed it for us, at the top.
  const installed = lock.packages?.[folder] ? folder : lock.packages?.[`node_modules/${name}`] ? `node_modules/${name}` : null;
  const spdx = (installed && lock.packages[installed].license) ?? recognisedLicence(texts);
  if (!spdx) fail(`${name} (inlined by ${carrierName}'s own build): no licence recognised in its sources`);
  const { expression, names } = dep5Licence(spdx);
  names.forEach((n) => used.add(n));
  let holders = [...new Set(texts.flatMap((text) => copyrightLines(text, { comments: true })))];
  if (!holders.length && installed) holders = await holdersOf(path.join(repo, installed), name, []);
  if (!holders.length) fail(`${name} (inlined by ${carrierName}'s own build): no copyright line in its sources`);
  paragraphs.push([
    `Files: ${folder}/*`,
    `Copyright: ${holders[0]}`,
    ...holders.slice(1).map((line) => `           ${line}`),
    `License: ${expression}`,
    `Comment: ${name}, inlined by ${carrierName}'s own build (its source map names it); bundled into the editor page's ${[...outputs].sort().join(', ')}.`,
  ].join('\n'));
}

// A machine-readable copyright file as paragraphs of fields, each field's
// value with its continuation lines as they stand.
function dep5Paragraphs(text) {
  return text.split(/\n[ \t]*\n/).map((block) => {
    const fields = {};
    let current = null;
    for (const line of block.split('\n')) {
      const field = /^([\w-]+):[ \t]*(.*)$/.exec(line);
      if (field) fields[(current = field[1])] = field[2].trimEnd();
      else if (current && /^\s/.test(line)) fields[current] += `\n${line.trimEnd()}`;
    }
    return fields;
  }).filter((fields) => Object.keys(fields).length);
}

// Licence paragraphs that the font packages' files hold and Debian's
// common-licenses do not, by name.
const fontLicences = new Map();
const fontsByPackage = new Map();
for (const font of options.font) {
  const owner = execFileSync('dpkg-query', ['-S', font], { encoding: 'utf8' }).split(':')[0].trim();
  if (!fontsByPackage.has(owner)) fontsByPackage.set(owner, []);
  fontsByPackage.get(owner).push(`fonts/${path.basename(font)}`);
}
for (const [owner, files] of [...fontsByPackage].sort()) {
  const version = execFileSync('dpkg-query', ['-W', '-f', '${Version}', owner], { encoding: 'utf8' }).trim();
  const source = dep5Paragraphs(await readFile(`/usr/share/doc/${owner}/copyright`, 'utf8'));
  const upstream = source.find((p) => p.Files?.split(/\s+/).includes('*'));
  if (!upstream?.Copyright || !upstream.License) fail(`${owner}: its copyright file has no "Files: *" paragraph with a licence`);
  const [expression, ...text] = upstream.License.split('\n');
  if (!text.length) {
    for (const name of expression.split(/\s+(?:or|and)\s+|,\s*/)) {
      if (commonLicences.has(name)) used.add(name);
      else if (!fontLicences.has(name)) {
        const own = source.find((p) => !p.Files && p.License?.split('\n')[0] === name);
        if (!own) fail(`${owner}: no text for its licence ${name}`);
        fontLicences.set(name, `License: ${own.License}`);
      }
    }
  }
  paragraphs.push([
    `Files: ${files.sort().join('\n       ')}`,
    `Copyright: ${upstream.Copyright}`,
    `License: ${upstream.License}`,
    `Comment: from the Debian package ${owner} ${version}; copied into the editor page's fonts/, of which a PDF export embeds the glyphs its text uses.`,
  ].join('\n'));
}

for (const name of [...used].sort()) {
  if (commonLicences.has(name)) {
    paragraphs.push(`License: ${name}\n On Debian systems the full text of this licence is in\n /usr/share/common-licenses/${name}.`);
  } else if (licenceTexts[name]) {
    paragraphs.push(`License: ${name}\n${continued(licenceTexts[name].split('\n'))}`);
  } else {
    fail(`no text for the licence ${name}: add it to copyright.mjs`);
  }
}

for (const name of [...fontLicences.keys()].sort()) {
  if (!used.has(name)) paragraphs.push(fontLicences.get(name));
}

await writeFile(options.out, paragraphs.join('\n\n') + '\n');
