// What the importers of other editors' diagrams share: objects in the
// project's own form (centred on their place, as fabric 7 writes them), the
// tally of what had to change, and the last step, which fits each page to
// its drawing and reads the result through the project file's own checks.
import { parseProject, PROJECT_FORMAT, PROJECT_VERSION, MAX_OBJECTS, MAX_PAGE_SIZE } from '../model/sanitize.js';
import { t, tn } from '../i18n.js';

// Limits on what another editor's file may make: objects in all, groups
// nested, and the bytes a compressed part may inflate to.
export const LIMITS = {
  objects: 20000,
  depth: 12,
  inflated: 64 * 1024 * 1024,
  pages: 100,
  // Coordinates beyond this are no drawing anyone made: they are clamped.
  coordinate: 1e6,
};

// Why another editor's file cannot be brought in, in words for the user.
export class ImportError extends Error {}

// What an import could not bring as it was.
export class Tally {
  constructor() {
    // Objects drawn as the nearest thing Tarnwick has.
    this.simplified = 0;
    // Pictures whose data was not in the file (a web address): never fetched.
    this.remotePictures = 0;
    // Objects that could not be brought at all (beyond the limits, broken).
    this.leftOut = 0;
  }
}

// The sentence that tells the user, or '' when all came as it was.
export function tallyMessage(tally) {
  const parts = [];
  if (tally.simplified) parts.push(tn(tally.simplified, '{count} objects were drawn in a simpler form'));
  if (tally.remotePictures) parts.push(tn(tally.remotePictures, '{count} pictures from the web were left out (nothing is fetched)'));
  if (tally.leftOut) parts.push(tn(tally.leftOut, '{count} objects could not be brought in'));
  return parts.length ? t('{parts}.', { parts: parts.join(t('; ')) }) : '';
}

export const finiteNumber = (v, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

// A number read from another editor's file, kept within the drawing's range.
export function coordinate(v, fallback = 0) {
  const x = typeof v === 'string' ? Number(v) : v;
  const n = finiteNumber(x, fallback);
  return Math.max(-LIMITS.coordinate, Math.min(LIMITS.coordinate, n));
}

export function extent(v, fallback = 0) {
  return Math.max(0, Math.min(LIMITS.coordinate, coordinate(v, fallback)));
}

// Ids as the project takes them, one for each id of the other file.
export class Ids {
  #map = new Map();
  #next = 1;
  of(foreign) {
    const key = String(foreign);
    let id = this.#map.get(key);
    if (!id) {
      id = `i${(this.#next++).toString(36)}`;
      this.#map.set(key, id);
    }
    return id;
  }
  has(foreign) {
    return this.#map.has(String(foreign));
  }
}

const dashes = { dashed: (w) => [w * 4, w * 2.5], dotted: (w) => [w, w * 2] };
const dash = (style, width) => (dashes[style] ? dashes[style](Math.max(1, width || 1)) : null);

// A shape of kind rect, ellipse, diamond or triangle in the box x, y, w, h
// (turned by angle degrees about its centre).
export function shape(kind, { x, y, w, h, angle = 0, fill = null, stroke = '#1e293b', strokeWidth = 2, dashStyle, opacity = 1, radius = 0, id }) {
  const base = {
    originX: 'center', originY: 'center', left: x + w / 2, top: y + h / 2, angle, opacity,
    fill, stroke, strokeWidth, strokeUniform: true, strokeDashArray: dash(dashStyle, strokeWidth),
  };
  if (id) base.id = id;
  switch (kind) {
    case 'ellipse':
      return { type: 'Ellipse', ...base, rx: w / 2, ry: h / 2, width: w, height: h };
    case 'diamond':
      return {
        type: 'Polygon', ...base, width: w, height: h, strokeLineJoin: 'round',
        points: [{ x: w / 2, y: 0 }, { x: w, y: h / 2 }, { x: w / 2, y: h }, { x: 0, y: h / 2 }],
      };
    case 'triangle':
      return { type: 'Triangle', ...base, width: w, height: h, strokeLineJoin: 'round' };
    default: {
      const r = Math.max(0, Math.min(radius, w / 2, h / 2));
      return { type: 'Rect', ...base, width: w, height: h, rx: r, ry: r };
    }
  }
}

export const FONT_SIZE = 20;
// fabric's line height for text, a multiple of the font size.
const LINE_HEIGHT = 1.16;

let measuring = null;
// The height a text box of this width takes once its words wrap, measured
// with the page's own text metrics: a group is as large as what it holds,
// and a page as large as its drawing.
export function textHeight(value, fontSize, fontFamily, width, bold = false) {
  measuring ??= document.createElement('canvas').getContext('2d');
  measuring.font = `${bold ? 'bold ' : ''}${fontSize}px ${fontFamily}`;
  let lines = 0;
  for (const para of String(value).split('\n')) {
    let line = '';
    lines++;
    for (const word of para.split(/\s+/).slice(0, 10000)) {
      const next = line ? `${line} ${word}` : word;
      if (line && measuring.measureText(next).width > width) {
        lines++;
        line = word;
      } else line = next;
    }
  }
  return lines * fontSize * LINE_HEIGHT;
}

// A text in the box x, y, w (wrapping at w; h, when given, the height it
// is centred in).
export function text({ x = 0, y = 0, w = 200, h = 0, value, fontSize = FONT_SIZE, fontFamily = 'sans-serif', fill = '#1e293b',
  align = 'left', angle = 0, opacity = 1, bold = false, italic = false, underline = false, labelFor, backgroundColor }) {
  const width = Math.max(w, fontSize);
  const height = textHeight(value, fontSize, fontFamily, width, bold);
  const made = {
    type: 'Textbox', text: String(value), originX: 'center', originY: 'center',
    left: x + w / 2, top: y + (h || height) / 2, width, height, angle, opacity,
    fontSize, fontFamily, fill, textAlign: align, splitByGrapheme: false,
    fontWeight: bold ? 'bold' : 'normal', fontStyle: italic ? 'italic' : 'normal', underline,
  };
  if (labelFor) made.labelFor = labelFor;
  if (backgroundColor) made.backgroundColor = backgroundColor;
  return made;
}

// The label of a shape or a line (made by shape or connector), centred on
// it as the editor keeps it, wrapped within a shape's width.
export function label(owner, style) {
  const line = owner.type === 'Line' || owner.type === 'Arrow';
  const w = line ? 160 : Math.max(20, finiteNumber(owner.width) - 16);
  const made = text({ ...style, x: owner.left - w / 2, y: owner.top, w, align: style.align || 'center', labelFor: owner.id });
  made.top = owner.top;
  made.angle = line ? 0 : finiteNumber(owner.angle);
  return made;
}

// A line or an arrow from a to b. heads: [start, end] of 'none', 'arrow',
// 'triangle', 'dot'; bindings as the project holds them.
export function connector({ a, b, arrow = true, heads = ['none', 'triangle'], stroke = '#1e293b', strokeWidth = 2, dashStyle,
  opacity = 1, routing = 'straight', start, end, id }) {
  const cx = (a.x + b.x) / 2;
  const cy = (a.y + b.y) / 2;
  const o = {
    type: arrow ? 'Arrow' : 'Line', originX: 'center', originY: 'center', left: cx, top: cy,
    x1: a.x - cx, y1: a.y - cy, x2: b.x - cx, y2: b.y - cy, stroke, strokeWidth, opacity,
    strokeLineCap: 'round', strokeUniform: true, strokeDashArray: dash(dashStyle, strokeWidth), routing,
  };
  if (arrow) Object.assign(o, { startHead: heads[0], endHead: heads[1] });
  if (id) o.id = id;
  if (start) o.startBinding = start;
  if (end) o.endBinding = end;
  return o;
}

// An open or closed run of points (absolute), as a Polyline or Polygon.
export function polyline(points, { closed = false, fill = null, stroke = '#1e293b', strokeWidth = 2, dashStyle, opacity = 1, angle = 0 }) {
  // A loop, not a spread: a long freehand stroke has more points than a
  // call takes arguments.
  let [minX, minY, maxX, maxY] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const p of points) {
    minX = Math.min(minX, p.x);
    minY = Math.min(minY, p.y);
    maxX = Math.max(maxX, p.x);
    maxY = Math.max(maxY, p.y);
  }
  const w = maxX - minX;
  const h = maxY - minY;
  return {
    type: closed ? 'Polygon' : 'Polyline', originX: 'center', originY: 'center', left: minX + w / 2, top: minY + h / 2,
    width: w, height: h, angle, opacity, fill: closed ? fill : null, stroke, strokeWidth, strokeUniform: true,
    strokeLineCap: 'round', strokeLineJoin: 'round', strokeDashArray: dash(dashStyle, strokeWidth),
    points: points.map((p) => ({ x: p.x - minX, y: p.y - minY })),
  };
}

// A picture of the embedded data URL src in the box; its own size is read
// when the import is finished (finishProject), from the data alone.
export function picture({ x, y, w, h, src, angle = 0, opacity = 1, id }) {
  const o = { type: 'Image', originX: 'center', originY: 'center', left: x + w / 2, top: y + h / 2, angle, opacity, src, width: w, height: h, __box: { w, h } };
  if (id) o.id = id;
  return o;
}

// A data URL that names its bytes, or null: nothing else is a picture here.
// An SVG picture is drawn into a PNG when the import is finished.
const DATA_PICTURE = /^data:image\/(png|jpeg|jpg|gif|webp|bmp|avif|svg\+xml)(;[^,;]*)*;base64,[A-Za-z0-9+/\s]*={0,2}$/i;
export function embeddedPicture(src) {
  if (typeof src !== 'string') return null;
  const m = src.match(/^data:([^,;]*)(?:;[^,;]*)*;base64,/i);
  if (!m || !DATA_PICTURE.test(src)) return null;
  return `data:${m[1].toLowerCase()};base64,${src.slice(src.indexOf(',') + 1).replace(/\s+/g, '')}`;
}
export const isRemote = (src) => typeof src === 'string' && /^\s*(https?|ftp|file|blob):/i.test(src);

// The box an object covers, ignoring its turn: enough to fit a page to it.
export function boxOf(o) {
  if (o.type === 'Line' || o.type === 'Arrow') {
    return { l: o.left + Math.min(o.x1, o.x2), t: o.top + Math.min(o.y1, o.y2), r: o.left + Math.max(o.x1, o.x2), b: o.top + Math.max(o.y1, o.y2) };
  }
  const w = finiteNumber(o.width) * Math.abs(finiteNumber(o.scaleX, 1));
  const h = finiteNumber(o.height) * Math.abs(finiteNumber(o.scaleY, 1));
  return { l: o.left - w / 2, t: o.top - h / 2, r: o.left + w / 2, b: o.top + h / 2 };
}

function unionBox(list) {
  let box = null;
  for (const o of list) {
    const b = boxOf(o);
    box = box ? { l: Math.min(box.l, b.l), t: Math.min(box.t, b.t), r: Math.max(box.r, b.r), b: Math.max(box.b, b.b) } : b;
  }
  return box;
}

// Members (absolute, centred) made into a group, in the group's own
// coordinates as the project holds them.
export function group(members) {
  const box = unionBox(members) || { l: 0, t: 0, r: 0, b: 0 };
  const cx = (box.l + box.r) / 2;
  const cy = (box.t + box.b) / 2;
  return {
    type: 'Group', originX: 'center', originY: 'center', left: cx, top: cy, width: box.r - box.l, height: box.b - box.t,
    objects: members.map((m) => ({ ...m, left: m.left - cx, top: m.top - cy })),
  };
}

// The picture of a data URL, decoded by the browser from the data itself
// (nothing is fetched; an SVG drawn as a picture runs no script and loads
// nothing), or null.
function decoded(src) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

// An SVG picture as a PNG of its drawing at twice the size it is shown, or
// null when it cannot be drawn.
function svgAsPng(img, w, h) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.min(4096, Math.round(w * 2)));
  canvas.height = Math.max(1, Math.min(4096, Math.round(h * 2)));
  try {
    canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}

// Each picture at the size it was shown, scaled from the size its data
// says; an SVG picture drawn into a PNG, which is a simpler form of it. A
// picture that does not decode is left out. Returns the list without them.
async function sizePictures(list, tally) {
  const out = [];
  for (const o of list) {
    if (o.type === 'Group') o.objects = await sizePictures(o.objects, tally);
    if (o.type !== 'Image' || !o.__box) {
      out.push(o);
      continue;
    }
    const { w, h } = o.__box;
    delete o.__box;
    let img = await decoded(o.src);
    if (img && /^data:image\/svg\+xml/i.test(o.src)) {
      const png = svgAsPng(img, w, h);
      img = png ? await decoded(png) : null;
      if (img) {
        o.src = png;
        tally.simplified++;
      }
    }
    if (!img || !(img.naturalWidth > 0 && img.naturalHeight > 0)) {
      tally.leftOut++;
      continue;
    }
    Object.assign(o, { width: img.naturalWidth, height: img.naturalHeight, scaleX: w / img.naturalWidth, scaleY: h / img.naturalHeight });
    out.push(o);
  }
  return out;
}

const MARGIN = 40;

// The project made of pages [{ name, objects, width, height, background }]
// (objects in absolute coordinates; width and height the least size),
// each moved so that its drawing starts at the page's margin, read through
// the project file's checks. Resolves to parseProject's answer with the
// tally beside it.
export async function finishProject(name, pages, tally) {
  let count = 0;
  const out = [];
  for (const p of pages.slice(0, LIMITS.pages)) {
    let objects = [];
    for (const o of p.objects) {
      if (count >= Math.min(LIMITS.objects, MAX_OBJECTS)) {
        tally.leftOut++;
        continue;
      }
      count += o.type === 'Group' ? 1 + countMembers(o) : 1;
      objects.push(o);
    }
    objects = await sizePictures(objects, tally);
    const box = unionBox(objects);
    let width = finiteNumber(p.width, 0);
    let height = finiteNumber(p.height, 0);
    if (box) {
      const dx = MARGIN - box.l;
      const dy = MARGIN - box.t;
      for (const o of objects) {
        o.left += dx;
        o.top += dy;
      }
      width = Math.max(width, box.r - box.l + 2 * MARGIN);
      height = Math.max(height, box.b - box.t + 2 * MARGIN);
    }
    const fit = (v, least) => Math.round(Math.min(MAX_PAGE_SIZE, Math.max(least, v)));
    out.push({ name: p.name, width: fit(width, 800), height: fit(height, 600), background: p.background || '#ffffff', objects });
  }
  tally.leftOut += Math.max(0, pages.length - LIMITS.pages);
  const res = parseProject(JSON.stringify({ format: PROJECT_FORMAT, version: PROJECT_VERSION, name, pages: out }));
  if (res.ok) res.tally = tally;
  return res;
}

function countMembers(g) {
  let n = 0;
  for (const m of g.objects) n += 1 + (m.type === 'Group' ? countMembers(m) : 0);
  return n;
}
