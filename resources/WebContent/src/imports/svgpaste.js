// Pasting SVG: text that is an SVG document (from "Copy as SVG", or from
// another application) becomes editable shapes and text, not a text object
// holding the markup. The drawing library reads the SVG; what it makes goes
// through the same checks as any pasted objects.
import { FabricText, Point, parseSVGDocument } from 'fabric';
import { MAX_OBJECTS, Report, isEmbeddedImage, sanitizeList } from '../model/sanitize.js';
import { t } from '../i18n.js';

// Large enough for any drawing people paste; beyond it the text is refused.
const MAX_SVG_TEXT = 5_000_000;
// Elements the library makes an object of.
const SHAPES = new Set(['path', 'circle', 'polygon', 'polyline', 'ellipse', 'rect', 'line', 'image', 'text']);
// Elements of any kind, once every <use> is expanded: groups and definitions
// cost the library work too, without becoming objects.
const MAX_ELEMENTS = 4 * MAX_OBJECTS;

const SVG_START = /^\s*(<\?xml[^>]*\?>\s*)?(<!--[^]*?-->\s*)*(<!DOCTYPE\s+svg[^>]*>\s*)?<svg[\s>]/i;

export const isSvgText = (text) => typeof text === 'string' && SVG_START.test(text.slice(0, 4096));

// The library reads a reference from `href` and from `xlink:href` (by that
// name, whatever namespace the prefix stands for): every attribute named
// href, with any prefix, is a reference.
const hrefsOf = (el) => [...el.attributes].filter((a) => a.localName === 'href').map((a) => a.value);

// Nothing in a pasted SVG may reach outside the page: pictures that are not
// embedded, references to other documents and scripts are taken out before
// the library reads it (it would otherwise fetch them). A picture or a <use>
// goes when any of its references is not allowed; any other element keeps
// only its references inside the document.
function withoutOutsideReferences(doc) {
  for (const el of [...doc.querySelectorAll('script, foreignObject, iframe')]) el.remove();
  for (const el of [...doc.querySelectorAll('*')]) {
    if (!el.isConnected) continue;
    const hrefs = hrefsOf(el);
    if (el.localName === 'image' || el.localName === 'feImage') {
      if (!hrefs.length || !hrefs.every((h) => isEmbeddedImage(h.replace(/\s+/g, '')))) el.remove();
    } else if (el.localName === 'use') {
      if (!hrefs.length || !hrefs.every((h) => h.startsWith('#'))) el.remove();
    } else {
      for (const a of [...el.attributes]) {
        if (a.localName === 'href' && !a.value.startsWith('#')) el.removeAttributeNode(a);
      }
    }
  }
}

// How many objects and elements the document makes once each <use> is
// replaced by a copy of what it refers to, as the library does: a <use> of a
// group of <use>s of … grows exponentially with the nesting, so it is counted
// (each element once, remembered) before anything is built. The library
// expands each <use> of the document once, so a reference back into what
// refers to it adds nothing more.
function expandedSize(doc) {
  const memo = new Map();
  const open = new Set();
  const none = { objects: 0, elements: 0 };
  const size = (el) => {
    const known = memo.get(el);
    if (known) return known;
    if (open.has(el)) return none;
    open.add(el);
    let objects = SHAPES.has(el.localName) ? 1 : 0;
    let elements = 1;
    const add = (s) => {
      objects += s.objects;
      elements += s.elements;
    };
    if (el.localName === 'use') {
      // The library follows one of them; each is counted.
      for (const href of hrefsOf(el)) {
        const target = href.length > 1 ? doc.getElementById(href.slice(1)) : null;
        if (target) add(size(target));
      }
    }
    for (const child of el.children) {
      if (elements > MAX_ELEMENTS) break;
      add(size(child));
    }
    open.delete(el);
    const s = { objects, elements };
    memo.set(el, s);
    return s;
  };
  return size(doc.documentElement);
}

// ---- text -----------------------------------------------------------------------

const XML_NS = 'http://www.w3.org/XML/1998/namespace';
const PRE = /(^|;)\s*white-space\s*:\s*(pre|pre-wrap|pre-line|break-spaces)\b/i;

// Whether the text's spaces are kept as written (xml:space or white-space,
// on it or inherited).
function keepsSpaces(el) {
  for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
    if (PRE.test(e.getAttribute('style') || '')) return true;
    const space = e.getAttributeNS(XML_NS, 'space');
    if (space === 'preserve') return true;
    if (space === 'default') return false;
  }
  return false;
}

// The lines of a text whose spaces are kept: each <tspan> placed at a new
// height starts a line, runs at the same height continue it.
function textLines(el) {
  const lines = [];
  let line = null;
  let lastY = null;
  for (const node of el.childNodes) {
    if (node.nodeType === 3) {
      // Indentation between the elements of a pretty-printed file.
      if (/^\s*$/.test(node.data) && node.data.includes('\n')) continue;
      if (!line) lines.push((line = { parts: [], x: null, y: null }));
      line.parts.push(node.data);
    } else if (node.nodeType === 1 && node.localName === 'tspan') {
      const y = node.getAttribute('y');
      if (!line || (y !== null && y !== lastY)) {
        lines.push((line = { parts: [], x: parseFloat(node.getAttribute('x')), y: parseFloat(y) }));
      }
      if (y !== null) lastY = y;
      line.parts.push(node.textContent);
    }
  }
  return lines;
}

// The library reads a text's content with its spaces collapsed and its lines
// run together; a text that keeps its spaces is given its exact text back,
// and its box is moved to where its lines are.
function keepTextExact(el, obj) {
  if (!(obj instanceof FabricText) || el.localName !== 'text' || !keepsSpaces(el)) return;
  const lines = textLines(el);
  const text = lines.map((l) => l.parts.join('')).join('\n');
  if (!lines.length || text === obj.text) return;
  const num = (name) => parseFloat(el.getAttribute(name)) || 0;
  // The box as the library placed it, in the text's own units.
  const w0 = obj.width;
  const h0 = obj.height;
  const left0 = num('x') + num('dx');
  const top0 = num('y') + num('dy') - (h0 * obj.lineHeight - obj.fontSize * (0.07 + obj._fontSizeFraction)) / obj.lineHeight;
  const centre = obj.getCenterPoint();
  obj.set('text', text);
  obj.initDimensions();
  const placed = lines.filter((l) => Number.isFinite(l.x) && Number.isFinite(l.y));
  const left1 = placed.length ? Math.min(...placed.map((l) => l.x)) : left0;
  const top1 = Number.isFinite(lines[0].y)
    ? lines[0].y - (obj.getHeightOfLine(0) * (1 - obj._fontSizeFraction)) / obj.lineHeight
    : top0;
  const dx = left1 + obj.width / 2 - (left0 + w0 / 2);
  const dy = top1 + obj.height / 2 - (top0 + h0 / 2);
  const m = obj.calcTransformMatrix();
  obj.setPositionByOrigin(new Point(centre.x + m[0] * dx + m[2] * dy, centre.y + m[1] * dx + m[3] * dy), 'center', 'center');
}

// The SVG's elements as checked serialised objects, centred on `centre`.
// Returns { ok: true, objects, report } or { ok: false, error }.
export async function svgObjects(text, centre) {
  if (text.length > MAX_SVG_TEXT) return { ok: false, error: t('The clipboard SVG is too large to paste.') };
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (doc.querySelector('parsererror')) return { ok: false, error: t('The clipboard SVG could not be read.') };
  withoutOutsideReferences(doc);
  const size = expandedSize(doc);
  if (size.objects > MAX_OBJECTS) {
    return { ok: false, error: t('The clipboard SVG would make more than {limit} objects; nothing was pasted.', { limit: MAX_OBJECTS.toLocaleString('en') }) };
  }
  if (size.elements > MAX_ELEMENTS) return { ok: false, error: t('The clipboard SVG is too complex to paste; nothing was pasted.') };
  let parsed;
  try {
    parsed = await parseSVGDocument(doc, keepTextExact);
  } catch {
    return { ok: false, error: t('The clipboard SVG could not be read.') };
  }
  const made = (parsed.objects || []).filter(Boolean);
  if (!made.length) return { ok: false, error: t('The clipboard SVG holds nothing that can be pasted.') };
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const o of made) {
    o.setCoords();
    const r = o.getBoundingRect();
    left = Math.min(left, r.left);
    top = Math.min(top, r.top);
    right = Math.max(right, r.left + r.width);
    bottom = Math.max(bottom, r.top + r.height);
  }
  const dx = centre.x - (left + right) / 2;
  const dy = centre.y - (top + bottom) / 2;
  const list = made.map((o) => {
    const obj = o.toObject();
    return { ...obj, left: (obj.left || 0) + dx, top: (obj.top || 0) + dy };
  });
  const report = new Report();
  const objects = sanitizeList(list, report);
  if (!objects.length) return { ok: false, error: t('The clipboard SVG holds nothing that can be pasted.') };
  return { ok: true, objects, report };
}
