// The PDF export as a reader sees it: every script's text embedded and read
// back exactly, as wide as on screen; pictures of every kind, shadows and
// dashes as the screen draws them (the PDF rendered by poppler beside the
// page's own PNG export).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { browser, decodeDataUrl, openEditor, pageSession, server } from './harness.mjs';
import { page, project } from './fixtures.mjs';

pageSession();

let dir;
before(() => { dir = mkdtempSync(path.join(tmpdir(), 'tarnwick-pdf-')); });
after(() => rmSync(dir, { recursive: true, force: true }));

async function load(ed, proj) {
  assert.equal(await ed.openProject(proj), true);
}

// Exports the current page in one format through the Export panel; the bytes.
async function exportAs(ed, format) {
  await ed.clearPosted();
  await ed.page.keyboard.press('Control+e');
  for (const f of ['png', 'jpeg', 'pdf', 'svg']) await ed.page.setChecked(`#export input[value=${f}]`, f === format);
  await ed.page.setChecked('#export-transparent', false);
  await ed.page.click('#export-go');
  return decodeDataUrl((await ed.waitPosted('nativeDownload')).data).bytes;
}

function writePdf(bytes, name) {
  const file = path.join(dir, `${name}.pdf`);
  writeFileSync(file, bytes);
  return file;
}

const text = (o) => ({ type: 'IText', originX: 'left', originY: 'top', fill: '#111111', fontSize: 28, ...o });

describe('text in a PDF', () => {
  // One line per script, in each family and style: what a face lacks comes
  // from the next (✓ and ★ are not in DejaVu Serif, CJK is in no DejaVu).
  const lines = [
    { text: 'Latin: The quick brown fox, café, naïve, Øre', fontFamily: 'sans-serif' },
    { text: 'Кириллица: Съешь же ещё этих мягких булок', fontFamily: 'serif' },
    { text: 'Ελληνικά: Γαζέες καὶ μυρτιὲς', fontFamily: 'monospace' },
    { text: 'CJK: 中文 日本語 한국어 mixed', fontFamily: 'sans-serif', fontWeight: 'bold' },
    { text: 'Symbols: → ⇒ ✓ ★ ∑ ≠ € ©', fontFamily: 'serif', fontStyle: 'italic' },
    { text: 'Read input, write output', fontFamily: 'DejaVu Sans Mono', fontWeight: 'bold', fontStyle: 'italic' },
    // Kerned pairs on screen, none in the PDF's text: placed anew after them.
    { text: 'AVATAR Toyota WAVE, Type', fontFamily: 'serif' },
  ];
  const doc = () => project([page('Scripts', lines.map((l, i) => text({ left: 40, top: 40 + i * 60, ...l })), 900, 480)]);

  it('reads back exactly, in embedded fonts, as wide as on screen', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, doc());
    const pdf = writePdf(await exportAs(ed, 'pdf'), 'scripts');

    const read = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).replace(/\f/g, '').split('\n').filter(Boolean);
    assert.deepEqual(read, lines.map((l) => l.text));

    const fonts = execFileSync('pdffonts', [pdf], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean);
    const names = fonts.map((row) => row.split(/\s{2,}/)[0]);
    for (const name of ['DejaVu Sans', 'DejaVu Serif', 'DejaVu Sans Mono', 'WenQuanYi Micro Hei']) {
      assert.ok(names.includes(name), `${name} in ${names}`);
    }
    for (const row of fonts) assert.match(row, /Identity-H\s+yes\s+\S+\s+yes/, `embedded, with its Unicode map: ${row}`);
    // Subsets: a few dozen glyphs, not the whole fonts (DejaVu Sans alone is 740 KB).
    assert.ok(readFileSync(pdf).length < 400_000, `${readFileSync(pdf).length} bytes`);

    // Each line as wide as the editor lays it out, and each word where the
    // editor puts it: starting and ending within a pixel (kerned pairs too).
    const widths = [...execFileSync('pdftotext', ['-bbox-layout', pdf, '-'], { encoding: 'utf8' })
      .matchAll(/<line xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"/g)].map((m) => (m[2] - m[1]) / 0.75);
    const screen = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => {
      // fabric's character boxes count graphemes.
      const chars = [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(o.text)].map((g) => g.segment);
      const boxes = o.__charBounds[0];
      const words = [];
      chars.forEach((c, i) => {
        if (c === ' ') return;
        if (i === 0 || chars[i - 1] === ' ') words.push({ start: o.left + boxes[i].left });
        words.at(-1).end = o.left + (chars[i + 1] === ' ' ? boxes[i + 1].left : boxes[i].left + boxes[i].width);
      });
      return { width: o.width, words };
    }));
    assert.equal(widths.length, screen.length);
    widths.forEach((w, i) => {
      assert.ok(Math.abs(w / screen[i].width - 1) < 0.01, `${lines[i].text}: ${w.toFixed(1)} px in the PDF, ${screen[i].width.toFixed(1)} on screen`);
    });
    const words = [...execFileSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' })
      .matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)</g)]
      .map((m) => ({ start: m[1] / 0.75, end: m[2] / 0.75, text: m[3] }));
    const expected = screen.flatMap((line) => line.words);
    assert.equal(words.length, expected.length);
    words.forEach((word, i) => {
      const at = expected[i];
      assert.ok(Math.abs(word.start - at.start) < 1 && Math.abs(word.end - at.end) < 1,
        `“${word.text}” from ${word.start.toFixed(1)} to ${word.end.toFixed(1)} px, on screen ${at.start.toFixed(1)} to ${at.end.toFixed(1)}`);
    });
    await ed.assertClean(assert);
  });

  it('fetches the fonts only when a PDF is made, and only those its text needs', async () => {
    const ed = await openEditor(browser, server);
    const fetched = [];
    ed.page.on('request', (r) => { if (r.url().includes('/fonts/')) fetched.push(path.basename(new URL(r.url()).pathname)); });
    await load(ed, project([page('Latin', [text({ left: 40, top: 40, text: 'Plain words', fontFamily: 'serif' })], 400, 200)]));
    assert.deepEqual(fetched, [], 'nothing at start');
    await exportAs(ed, 'png');
    assert.deepEqual(fetched, [], 'nothing for a PNG');
    const pdf = writePdf(await exportAs(ed, 'pdf'), 'latin');
    assert.deepEqual(fetched, ['DejaVuSerif.ttf']);
    assert.equal(execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).trim(), 'Plain words');
    await ed.assertClean(assert);
  });

  it('draws what no font has as a picture in its place, the text around it still text', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('Emoji', [text({ left: 40, top: 40, text: 'Party 🎉 time', fontFamily: 'sans-serif' })], 400, 200)]));
    const bytes = await exportAs(ed, 'pdf');
    const pdf = writePdf(bytes, 'emoji');
    assert.deepEqual(execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).split(/\s+/).filter(Boolean), ['Party', 'time']);
    assert.match(bytes.toString('latin1'), /\/Subtype\s*\/Image/);
    // "time" starts where the screen puts it.
    const [, xMin] = /<word xMin="([\d.]+)"[^>]*>time</.exec(execFileSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' }));
    const screenX = await ed.page.evaluate(() => {
      const o = window.tarnwickEditor.canvas.getObjects()[0];
      const bounds = o.__charBounds[0];
      // fabric counts graphemes: the emoji is one.
      return o.left + bounds[[...o.text.slice(0, o.text.indexOf('time'))].length].left;
    });
    assert.ok(Math.abs(xMin / 0.75 - screenX) < 2, `"time" at ${xMin / 0.75} px, on screen ${screenX}`);
    await ed.assertClean(assert);
  });
});

// ---- pixels -------------------------------------------------------------------

// The PDF rendered at 96 dpi (a pixel per CSS pixel), as RGB rows.
function pdfPixels(file) {
  const base = file.replace(/\.pdf$/, '');
  execFileSync('pdftoppm', ['-r', '96', '-singlefile', file, base]);
  const ppm = readFileSync(`${base}.ppm`);
  const [header, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 40));
  return { width: Number(w), height: Number(h), data: ppm.subarray(header.length), channels: 3 };
}

// The page's PNG export decoded by the browser, as RGBA rows.
async function pngPixels(ed, bytes) {
  const { width, height, data } = await ed.page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return { width: c.width, height: c.height, data: [...g.getImageData(0, 0, c.width, c.height).data] };
  }, `data:image/png;base64,${bytes.toString('base64')}`);
  return { width, height, data, channels: 4 };
}

const pixel = (im, x, y) => {
  const i = (y * im.width + x) * im.channels;
  return [im.data[i], im.data[i + 1], im.data[i + 2]];
};

// Mean difference (0–255, over the three channels) of a box of two pictures.
function meanDifference(a, b, { x, y, w, h }) {
  let sum = 0;
  for (let j = y; j < y + h; j++) {
    for (let i = x; i < x + w; i++) {
      const p = pixel(a, i, j);
      const q = pixel(b, i, j);
      sum += Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]);
    }
  }
  return sum / (w * h * 3);
}

// A PNG of the given kind made by ImageMagick (a gradient, 120 × 80), checked
// to be that kind.
function pngOfKind({ name, args, format, depth, colourType }) {
  const file = path.join(dir, `${name}.png`);
  execFileSync('convert', ['-size', '120x80', ...args, `${format}:${file}`]);
  const bytes = readFileSync(file);
  assert.deepEqual([bytes[24], bytes[25]], [depth, colourType], `${name}: bit depth and colour type`);
  return `data:image/png;base64,${bytes.toString('base64')}`;
}

describe('pictures, shadows and dashes in a PDF', () => {
  const kinds = [
    { name: '16-bit RGBA', args: ['gradient:rgba(255,0,0,1)-rgba(0,0,255,0.4)', '-depth', '16'], format: 'PNG64', depth: 16, colourType: 6 },
    { name: '16-bit grey', args: ['gradient:white-black', '-colorspace', 'Gray', '-depth', '16', '-define', 'png:color-type=0', '-define', 'png:bit-depth=16'], format: 'PNG', depth: 16, colourType: 0 },
    { name: 'palette', args: ['gradient:yellow-green', '+dither', '-colors', '12'], format: 'PNG8', depth: 8, colourType: 3 },
    { name: '8-bit RGB', args: ['gradient:orange-purple'], format: 'PNG24', depth: 8, colourType: 2 },
  ];

  it('come out as the screen draws them', async () => {
    const pictures = kinds.map((k, i) => ({
      ...k,
      box: { x: 20 + i * 140, y: 20, w: 120, h: 80 },
      src: pngOfKind({ ...k, name: k.name.replace(/\W+/g, '-') }),
    }));
    const note = { x: 40, y: 160, w: 160, h: 160 };
    const dashed = { x: 300, y: 160, w: 200, h: 120 };
    const ed = await openEditor(browser, server);
    await load(ed, project([page('Pictures', [
      ...pictures.map(({ box, src }) => ({ type: 'Image', originX: 'left', originY: 'top', left: box.x, top: box.y, width: box.w, height: box.h, src })),
      // A sticky note as the tool makes it, and a dashed outline.
      { type: 'Rect', originX: 'left', originY: 'top', left: note.x, top: note.y, width: note.w, height: note.h, fill: '#fde68a', strokeWidth: 0, shadow: { type: 'shadow', color: 'rgba(15,23,42,0.22)', blur: 14, offsetX: 0, offsetY: 4 } },
      { type: 'Rect', originX: 'left', originY: 'top', left: dashed.x, top: dashed.y, width: dashed.w, height: dashed.h, fill: '', stroke: '#1e293b', strokeWidth: 4, strokeDashArray: [16, 12] },
    ], 600, 360)]));
    const screen = await pngPixels(ed, await exportAs(ed, 'png'));
    const pdf = pdfPixels(writePdf(await exportAs(ed, 'pdf'), 'pictures'));
    assert.deepEqual([pdf.width, pdf.height], [screen.width, screen.height]);

    const inset = ({ x, y, w, h }, d) => ({ x: x + d, y: y + d, w: w - 2 * d, h: h - 2 * d });
    for (const p of pictures) {
      const d = meanDifference(screen, pdf, inset(p.box, 2));
      assert.ok(d < 3, `${p.name}: mean difference ${d.toFixed(2)}`);
    }
    // The shadow below the note is there on screen, and in the PDF alike.
    const shadow = { x: note.x + 10, y: note.y + note.h, w: note.w - 20, h: 12 };
    assert.ok(pixel(screen, note.x + note.w / 2, note.y + note.h + 3)[0] < 245, 'the screen shows a shadow');
    const ds = meanDifference(screen, pdf, shadow);
    assert.ok(ds < 5, `shadow: mean difference ${ds.toFixed(2)}`);
    // The dashed top edge: dashes and gaps where the screen has them.
    const edge = { x: dashed.x, y: dashed.y - 2, w: dashed.w, h: 4 };
    const gaps = Array.from({ length: edge.w }, (_, i) => pixel(screen, edge.x + i, dashed.y)[0] > 200).filter(Boolean).length;
    assert.ok(gaps > 40 && gaps < 160, `the screen's edge has gaps (${gaps} px)`);
    const dd = meanDifference(screen, pdf, edge);
    assert.ok(dd < 12, `dashes: mean difference ${dd.toFixed(2)}`);
    await ed.assertClean(assert);
  });
});
