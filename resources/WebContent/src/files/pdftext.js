// The text of a page's SVG made ready for the PDF converter: every run of
// characters set in an embedded font that has them, at the place the screen
// shows it.
//
// The fonts are DejaVu Sans, Serif and Sans Mono, which Debian's fontconfig
// gives the page's sans-serif, serif and monospace families by default (so
// the PDF's text is as wide as on screen), and WenQuanYi Micro Hei for
// Chinese, Japanese and Korean (Debian's smallest CJK font that has Hangul
// too). All four are TrueType, the only outlines the PDF library embeds (as
// subsets of the glyphs used), under licences that allow it (Bitstream
// Vera's; Apache 2.0, or the GPL with its font exception). The build copies them from
// Debian's packages into fonts/; they are fetched only when a PDF is made,
// each the first time a text needs it.
//
// What no font has (colour emoji, characters outside the Basic Multilingual
// Plane, which the library cannot encode) is drawn as the screen draws it
// into a small picture at its place.

const FACES = {
  sans: {
    family: 'DejaVu Sans',
    files: { normal: 'DejaVuSans.ttf', bold: 'DejaVuSans-Bold.ttf', italic: 'DejaVuSans-Oblique.ttf', bolditalic: 'DejaVuSans-BoldOblique.ttf' },
  },
  serif: {
    family: 'DejaVu Serif',
    files: { normal: 'DejaVuSerif.ttf', bold: 'DejaVuSerif-Bold.ttf', italic: 'DejaVuSerif-Italic.ttf', bolditalic: 'DejaVuSerif-BoldItalic.ttf' },
  },
  mono: {
    family: 'DejaVu Sans Mono',
    files: { normal: 'DejaVuSansMono.ttf', bold: 'DejaVuSansMono-Bold.ttf', italic: 'DejaVuSansMono-Oblique.ttf', bolditalic: 'DejaVuSansMono-BoldOblique.ttf' },
  },
  // One face only: bold or slanted CJK text is set upright and regular.
  cjk: { family: 'WenQuanYi Micro Hei', files: { normal: 'wqy-microhei.ttc' } },
};

// A family as a project names it ("sans-serif", "DejaVu Serif", "Courier
// New", a list) to the nearest of the three.
const MONO = /mono|courier|consol|menlo|code/i;
const SERIF = /serif|times|georgia|garamond|roman|cambria|book/i;
export function familyKind(family) {
  if (MONO.test(family)) return 'mono';
  if (SERIF.test(family) && !/sans/i.test(family)) return 'serif';
  return 'sans';
}

export function faceStyle(fontWeight, fontStyle) {
  const bold = fontWeight === 'bold' || fontWeight === 'bolder' || Number(fontWeight) >= 600;
  const italic = /italic|oblique/.test(fontStyle || '');
  return `${bold ? 'bold' : ''}${italic ? 'italic' : ''}` || 'normal';
}

// A font collection (.ttc) as its first font, which the PDF library can read:
// that font's table directory moved to the start (the tables' offsets count
// from the start of the file).
function firstOfCollection(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 16 || view.getUint32(0) !== 0x74746366) return bytes; // "ttcf"
  const at = view.getUint32(12);
  const length = 12 + 16 * view.getUint16(at + 4);
  const out = bytes.slice();
  out.set(bytes.subarray(at, at + length), 0);
  return out;
}

// The PDF library's subset keeps some tables whole; the largest of them,
// the glyph names of "post" (half a megabyte in a CJK font), are no use in
// a PDF: the table is cut to its header as version 3, which has none.
function withoutGlyphNames(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tables = view.getUint16(4);
  for (let i = 0; i < tables; i++) {
    const entry = 12 + 16 * i;
    if (view.getUint32(entry) !== 0x706f7374) continue; // "post"
    const at = view.getUint32(entry + 8);
    if (view.getUint32(entry + 12) < 32 || at + 32 > bytes.length) break;
    view.setUint32(at, 0x00030000);
    view.setUint32(entry + 12, 32);
    break;
  }
  return bytes;
}

function binaryString(bytes) {
  const parts = [];
  for (let i = 0; i < bytes.length; i += 0x8000) parts.push(String.fromCharCode(...bytes.subarray(i, i + 0x8000)));
  return parts.join('');
}

// The faces of one PDF: each fetched and added to the document the first
// time a text asks for it.
export class PdfFonts {
  constructor(pdf) {
    this.pdf = pdf;
    this.loaded = new Map();
  }

  face(kind, style) {
    const face = FACES[kind];
    const faceStyleName = face.files[style] ? style : 'normal';
    const key = `${kind}/${faceStyleName}`;
    if (!this.loaded.has(key)) this.loaded.set(key, this.load(face, faceStyleName));
    return this.loaded.get(key);
  }

  async load(face, style) {
    const file = face.files[style];
    const response = await fetch(`fonts/${file}`);
    if (!response.ok) throw new Error(`the font ${file} could not be read (${response.status})`);
    this.pdf.addFileToVFS(file, binaryString(withoutGlyphNames(firstOfCollection(new Uint8Array(await response.arrayBuffer())))));
    this.pdf.addFont(file, face.family, style, 'Identity-H');
    const { metadata } = this.pdf.getFont(face.family, style);
    const codeMap = metadata.cmap.unicode?.codeMap || {};
    return {
      family: face.family,
      weight: style.startsWith('bold') ? 'bold' : 'normal',
      italic: style.endsWith('italic'),
      // The library writes one 16-bit code a character; a character without a
      // glyph would end the text there.
      has: (cp) => cp <= 0xffff && codeMap[cp] > 0,
      // The advance of a text in this face, in thousandths of its size.
      advance: (text) => Array.from(text).reduce((sum, c) => sum + metadata.widthOfGlyph(codeMap[c.codePointAt(0)] || 0), 0),
    };
  }

  // The faces to try for a text of this family and style, in order.
  async *chain(kind, style) {
    yield this.face(kind, style);
    if (kind !== 'sans') yield this.face('sans', style);
    yield this.face('cjk', 'normal');
  }

  // The first face that has every one of the code points.
  async faceFor(cps, kind, style) {
    for await (const face of this.chain(kind, style)) if (cps.every(face.has)) return face;
    return null;
  }
}

const SVG_NS = 'http://www.w3.org/2000/svg';
const PICTURE_SCALE = 4;

function setFace(el, face) {
  const family = `'${face.family}'`;
  el.setAttribute('font-family', family);
  el.setAttribute('font-weight', face.weight);
  el.setAttribute('font-style', face.italic ? 'italic' : 'normal');
  el.style.fontFamily = family;
  el.style.fontWeight = face.weight;
  el.style.fontStyle = face.italic ? 'italic' : 'normal';
}

// A text's characters as the screen groups them (a letter with its accents,
// an emoji sequence): each is set in one face, or drawn whole.
function graphemes(text) {
  if (typeof Intl.Segmenter !== 'function') return Array.from(text);
  return Array.from(new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text), (s) => s.segment);
}

// Splits a text into runs of one face (null: no font has it); white space
// stays with the run it is in where that face has it.
async function runsOf(text, fonts, kind, style) {
  const runs = [];
  for (const g of graphemes(text)) {
    const cps = Array.from(g, (c) => c.codePointAt(0));
    const last = runs.at(-1);
    const space = /^\s+$/.test(g);
    let face = space && last?.face && cps.every(last.face.has) ? last.face : await fonts.faceFor(cps, kind, style);
    let piece = g;
    // White space no font has (a rare space character) is set as a space.
    if (!face && space) [face, piece] = [last?.face || await fonts.face(kind, style), ' '];
    if (last && last.face === face) last.text += piece;
    else runs.push({ face, text: piece });
  }
  return runs;
}

// A run no font has, drawn as the screen draws it: a picture as wide as the
// run and as tall as the font's line, its baseline at y.
function runPicture(text, font, fill, x, y) {
  const g = document.createElement('canvas').getContext('2d');
  g.font = font;
  const m = g.measureText(text);
  const ascent = m.fontBoundingBoxAscent;
  const height = ascent + m.fontBoundingBoxDescent;
  if (!(m.width > 0) || !(height > 0)) return null;
  g.canvas.width = Math.ceil(m.width * PICTURE_SCALE);
  g.canvas.height = Math.ceil(height * PICTURE_SCALE);
  g.scale(PICTURE_SCALE, PICTURE_SCALE);
  g.font = font;
  g.fillStyle = fill;
  g.fillText(text, 0, ascent);
  const image = document.createElementNS(SVG_NS, 'image');
  image.setAttribute('x', String(x));
  image.setAttribute('y', String(y - ascent));
  image.setAttribute('width', String(m.width));
  image.setAttribute('height', String(height));
  image.setAttribute('preserveAspectRatio', 'none');
  image.setAttribute('href', g.canvas.toDataURL('image/png'));
  return image;
}

// How far (in px) a glyph may stray from where the screen puts it before the
// text is placed anew there: the PDF's text has no kerning, the screen's has.
const DRIFT = 0.25;

// One leaf span (a tspan, or a text without tspans, holding only text): set
// in the faces its characters need. A span with an x of its own is cut into
// pieces of one face, each placed where the screen's font puts it: a new
// piece begins where a kerned pair would otherwise move the rest of the line.
async function prepareSpan(span, fonts, measure) {
  const cs = getComputedStyle(span);
  const kind = familyKind(cs.fontFamily);
  const style = faceStyle(cs.fontWeight, cs.fontStyle);
  const runs = await runsOf(span.textContent, fonts, kind, style);
  const primary = await fonts.face(kind, style);
  const x0 = Number.parseFloat(span.getAttribute('x'));
  const y0 = Number.parseFloat(span.getAttribute('y'));
  const textEl = span.closest('text');
  if (span === textEl || !Number.isFinite(x0) || !Number.isFinite(y0)) {
    if (runs.length === 1 && runs[0].face) {
      setFace(span, runs[0].face);
      return;
    }
    // Nowhere to place pictures: what no font has is left out.
    const kept = runs.filter((r) => r.face);
    if (kept.length < runs.length) console.warn('PDF: characters no font has were left out of a text');
    span.textContent = '';
    for (const run of kept) {
      const part = document.createElementNS(SVG_NS, 'tspan');
      setFace(part, run.face);
      part.textContent = run.text;
      span.append(part);
    }
    setFace(span, primary);
    return;
  }
  const font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  const size = Number.parseFloat(cs.fontSize);
  const pieces = [];
  let before = '';
  for (const run of runs) {
    if (!run.face) {
      pieces.push({ face: null, text: run.text, x: x0 + measure(font, before) });
      before += run.text;
      continue;
    }
    let piece = null;
    for (const g of graphemes(run.text)) {
      const x = x0 + measure(font, before);
      if (!piece || Math.abs(piece.x + piece.width - x) > DRIFT) {
        piece = { face: run.face, text: '', x, width: 0 };
        pieces.push(piece);
      }
      piece.text += g;
      piece.width += (run.face.advance(g) * size) / 1000;
      before += g;
    }
  }
  if (pieces.length === 1 && pieces[0].face) {
    setFace(span, pieces[0].face);
    return;
  }
  for (const piece of pieces) {
    if (!piece.face) {
      const picture = runPicture(piece.text, font, cs.fill, piece.x, y0);
      if (picture) {
        picture.setAttribute('opacity', getComputedStyle(textEl).opacity);
        if (textEl.hasAttribute('transform')) picture.setAttribute('transform', textEl.getAttribute('transform'));
        textEl.after(picture);
      }
      continue;
    }
    const part = span.cloneNode(false);
    part.setAttribute('x', String(piece.x));
    setFace(part, piece.face);
    part.textContent = piece.text;
    span.before(part);
  }
  span.remove();
}

// Prepares every text of an SVG that is in the live document (its styles are
// read as computed).
export async function prepareText(svg, fonts) {
  const g = document.createElement('canvas').getContext('2d');
  const measure = (font, text) => {
    if (!text) return 0;
    g.font = font;
    return g.measureText(text).width;
  };
  const leaves = [...svg.querySelectorAll('text, tspan')].filter(
    (el) => el.textContent && [...el.childNodes].every((n) => n.nodeType === Node.TEXT_NODE),
  );
  for (const span of leaves) await prepareSpan(span, fonts, measure);
  // Any text outside the spans (white space between them) is set in an
  // embedded face too, not in the converter's standard fonts.
  for (const el of svg.querySelectorAll('text')) {
    if (leaves.includes(el)) continue;
    const cs = getComputedStyle(el);
    setFace(el, await fonts.face(familyKind(cs.fontFamily), faceStyle(cs.fontWeight, cs.fontStyle)));
  }
}
