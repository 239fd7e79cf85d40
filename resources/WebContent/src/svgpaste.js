// Pasting SVG: text that is an SVG document (from "Copy as SVG", or from
// another application) becomes editable shapes and text, not a text object
// holding the markup. The drawing library reads the SVG; what it makes goes
// through the same checks as any pasted objects.
import { loadSVGFromString } from 'fabric';
import { Report, isEmbeddedImage, sanitizeList } from './sanitize.js';

// Large enough for any drawing people paste; beyond it the text is refused.
const MAX_SVG_TEXT = 5_000_000;

const SVG_START = /^\s*(<\?xml[^>]*\?>\s*)?(<!--[^]*?-->\s*)*(<!DOCTYPE\s+svg[^>]*>\s*)?<svg[\s>]/i;

export const isSvgText = (text) => typeof text === 'string' && SVG_START.test(text.slice(0, 4096));

// Nothing in a pasted SVG may reach outside the page: pictures that are not
// embedded, references to other documents and scripts are taken out before
// the library reads it (it would otherwise fetch them).
function withoutOutsideReferences(text) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (doc.querySelector('parsererror')) throw new Error('not SVG');
  for (const el of [...doc.querySelectorAll('script, foreignObject, iframe')]) el.remove();
  for (const el of [...doc.querySelectorAll('image, use, feImage')]) {
    const href = el.getAttribute('href') ?? el.getAttributeNS('http://www.w3.org/1999/xlink', 'href') ?? '';
    const inside = el.localName === 'use' ? href.startsWith('#') : isEmbeddedImage(href.replace(/\s+/g, ''));
    if (!inside) el.remove();
  }
  return new XMLSerializer().serializeToString(doc);
}

// The SVG's elements as checked serialised objects, centred on `centre`.
// Returns { ok: true, objects, report } or { ok: false, error }.
export async function svgObjects(text, centre) {
  if (text.length > MAX_SVG_TEXT) return { ok: false, error: 'The clipboard SVG is too large to paste.' };
  let parsed;
  try {
    parsed = await loadSVGFromString(withoutOutsideReferences(text));
  } catch {
    return { ok: false, error: 'The clipboard SVG could not be read.' };
  }
  const made = (parsed.objects || []).filter(Boolean);
  if (!made.length) return { ok: false, error: 'The clipboard SVG holds nothing that can be pasted.' };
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
  if (!objects.length) return { ok: false, error: 'The clipboard SVG holds nothing that can be pasted.' };
  return { ok: true, objects, report };
}
