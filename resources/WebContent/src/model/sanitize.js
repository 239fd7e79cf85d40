// Validation of untrusted editor JSON (project files, clipboard text).
//
// Every object is rebuilt from an allowlist of properties with checked
// values, so nothing unexpected reaches fabric's deserialiser: no unknown
// classes, no patterns or filters, no image sources other than embedded
// raster data URLs. What is dropped is counted so the user can be told.
//
// A project's (or our own clipboard's) object that cannot be used as it is,
// of a kind we do not know or a picture that is not embedded, is not
// dropped: it is kept whole and inert inside a KEPT_TYPE wrapper, which only
// the placeholder class (unloadable.js) reads, so none of it reaches the
// deserialiser; files and copy text get it back unchanged (unwrapKept).
// This module has no dependencies and runs in node too.
import { t } from '../i18n.js';

export const PROJECT_FORMAT = 'tarnwick-project';
// The project format's version (docs/project-format.md). 2 added ids, locks,
// connectors' bindings and labels; older versions are read as they are, as
// they hold none of the newer keys.
export const PROJECT_VERSION = 2;
export const CLIPBOARD_FORMAT = 'tarnwick-clipboard';
// The wrapper type of a kept object: { type: KEPT_TYPE, original }.
export const KEPT_TYPE = 'Unloadable';

export const MIN_PAGE_SIZE = 1;
export const MAX_PAGE_SIZE = 20000;
const MAX_PAGES = 500;
export const MAX_OBJECTS = 100000;
const MAX_DEPTH = 16;
const MAX_TEXT = 200000;
const MAX_PATH_COMMANDS = 200000;
const MAX_NAME = 200;

// Lower-case type as found in files (fabric 5, 6 and 7 spellings) -> the
// class name registered in fabric's class registry.
const TYPES = new Map(Object.entries({
  rect: 'Rect',
  ellipse: 'Ellipse',
  circle: 'Circle',
  triangle: 'Triangle',
  line: 'Line',
  arrow: 'Arrow',
  path: 'Path',
  polyline: 'Polyline',
  polygon: 'Polygon',
  text: 'Text', // untranslated: a class name
  'i-text': 'IText',
  itext: 'IText',
  textbox: 'Textbox',
  image: 'Image',
  group: 'Group',
  // A serialised multi-selection becomes a plain group.
  activeselection: 'Group',
}));
const TEXT_TYPES = new Set(['Text', 'IText', 'Textbox']);

const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const isPlainObject = (v) =>
  v !== null && typeof v === 'object' && !Array.isArray(v);

function num(lo, hi) {
  return (v) => (finite(v) ? clamp(v, lo, hi) : undefined);
}
const coord = num(-1e6, 1e6);
const size = num(0, 1e6);
const scale = num(-1e4, 1e4);
const bool = (v) => (typeof v === 'boolean' ? v : undefined);
function oneOf(...values) {
  const set = new Set(values);
  return (v) => (set.has(v) ? v : undefined);
}

// CSS colour syntax only: hex, names, rgb()/rgba()/hsl()/hsla().
const COLOR_RE = /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{1,30}|(rgb|rgba|hsl|hsla)\([0-9.,%\s+-]{1,60}\))$/;
export function color(v) {
  if (v === null || v === '') return v;
  if (typeof v !== 'string') return undefined;
  const s = v.trim();
  return COLOR_RE.test(s) ? s : undefined;
}

function gradient(v) {
  if (!isPlainObject(v)) return undefined;
  const type = v.type === 'linear' || v.type === 'radial' ? v.type : undefined;
  if (!type || !Array.isArray(v.colorStops)) return undefined;
  const coords = {};
  if (isPlainObject(v.coords)) {
    for (const k of ['x1', 'y1', 'x2', 'y2', 'r1', 'r2']) {
      const c = coord(v.coords[k]);
      if (c !== undefined) coords[k] = c;
    }
  }
  const colorStops = [];
  for (const s of v.colorStops.slice(0, 64)) {
    if (!isPlainObject(s)) continue;
    const c = color(s.color);
    if (!finite(s.offset) || !c) continue;
    const stop = { offset: clamp(s.offset, 0, 1), color: c };
    if (finite(s.opacity)) stop.opacity = clamp(s.opacity, 0, 1);
    colorStops.push(stop);
  }
  const out = { type, coords, colorStops };
  const units = oneOf('pixels', 'percentage')(v.gradientUnits);
  if (units) out.gradientUnits = units;
  for (const k of ['offsetX', 'offsetY']) {
    if (finite(v[k])) out[k] = coord(v[k]);
  }
  if (
    Array.isArray(v.gradientTransform) &&
    v.gradientTransform.length === 6 &&
    v.gradientTransform.every(finite)
  ) {
    out.gradientTransform = v.gradientTransform.slice();
  }
  return out;
}

// Fill and stroke: a colour, none, or a gradient. Patterns are refused
// because their source is an image URL.
function paint(v, report) {
  if (isPlainObject(v)) {
    const g = gradient(v);
    if (!g) report('a fill pattern or unknown paint');
    return g === undefined ? null : g;
  }
  return color(v);
}

function shadow(v) {
  if (v === null) return null;
  if (!isPlainObject(v)) return undefined;
  const out = { type: 'shadow', color: color(v.color) || 'rgba(0,0,0,0.3)' };
  for (const k of ['blur', 'offsetX', 'offsetY']) {
    const n = num(-1000, 1000)(v[k]);
    if (n !== undefined) out[k] = n;
  }
  for (const k of ['affectStroke', 'nonScaling', 'includeDefaultValues']) {
    if (typeof v[k] === 'boolean') out[k] = v[k];
  }
  return out;
}

function dashArray(v) {
  if (v === null) return null;
  if (!Array.isArray(v) || v.length > 32 || !v.every(finite)) return undefined;
  return v.map((n) => clamp(n, 0, 1e4));
}

const FONT_RE = /^[\w\s,'"().-]{0,200}$/u;
function fontFamily(v) {
  return typeof v === 'string' && FONT_RE.test(v) ? v : undefined;
}
function fontWeight(v) {
  if (finite(v)) return clamp(Math.round(v), 1, 1000);
  return oneOf('normal', 'bold', 'bolder', 'lighter', ...'123456789'.split('').map((d) => `${d}00`))(v);
}

const COMPOSITE = oneOf(
  'source-over', 'source-atop', 'destination-over', 'multiply', 'screen',
  'overlay', 'darken', 'lighten', 'color-dodge', 'color-burn', 'hard-light',
  'soft-light', 'difference', 'exclusion', 'hue', 'saturation', 'color',
  'luminosity',
);
const ORIGIN_X = (v) => (finite(v) ? clamp(v, -10, 10) : oneOf('left', 'center', 'right')(v));
const ORIGIN_Y = (v) => (finite(v) ? clamp(v, -10, 10) : oneOf('top', 'center', 'bottom')(v));

// Ids tie objects together (a connector to its shapes, a label to its
// shape): short words only.
const ID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const objectId = (v) => (typeof v === 'string' && ID_RE.test(v) ? v : undefined);

// Where a connector's end is bound: a shape's id, and a point in the shape's
// own frame (fractions of its size) or none for its outline.
function binding(v) {
  if (!isPlainObject(v) || !objectId(v.id)) return undefined;
  const out = { id: v.id };
  if (finite(v.x) && finite(v.y)) {
    out.x = clamp(v.x, -1, 1);
    out.y = clamp(v.y, -1, 1);
  }
  return out;
}

const CONNECTOR = { startBinding: binding, endBinding: binding, routing: oneOf('straight', 'elbow') };

// Properties every object may carry.
const COMMON = {
  id: objectId,
  locked: bool,
  originX: ORIGIN_X,
  originY: ORIGIN_Y,
  left: coord,
  top: coord,
  width: size,
  height: size,
  scaleX: scale,
  scaleY: scale,
  angle: num(-36000, 36000),
  skewX: num(-89, 89),
  skewY: num(-89, 89),
  flipX: bool,
  flipY: bool,
  opacity: num(0, 1),
  visible: bool,
  strokeWidth: num(0, 10000),
  strokeDashArray: dashArray,
  strokeDashOffset: coord,
  strokeLineCap: oneOf('butt', 'round', 'square'),
  strokeLineJoin: oneOf('miter', 'round', 'bevel'),
  strokeMiterLimit: num(0, 1000),
  strokeUniform: bool,
  fillRule: oneOf('nonzero', 'evenodd'),
  paintFirst: oneOf('fill', 'stroke'),
  globalCompositeOperation: COMPOSITE,
  backgroundColor: color,
  shadow,
  inverted: bool,
  absolutePositioned: bool,
};

const TEXT_STYLE = {
  fill: color,
  stroke: color,
  strokeWidth: num(0, 10000),
  fontSize: num(1, 10000),
  fontFamily,
  fontWeight,
  fontStyle: oneOf('normal', 'italic', 'oblique'),
  underline: bool,
  overline: bool,
  linethrough: bool,
  textBackgroundColor: color,
  deltaY: coord,
};

function textStyleDict(v) {
  const out = {};
  if (!isPlainObject(v)) return out;
  for (const [k, check] of Object.entries(TEXT_STYLE)) {
    if (Object.hasOwn(v, k)) {
      const c = check(v[k]);
      if (c !== undefined) out[k] = c;
    }
  }
  return out;
}

// Text styles come either as fabric 6+ ranges or the older nested
// {line: {char: style}} form; both are rebuilt with checked style values.
function textStyles(v) {
  if (Array.isArray(v)) {
    const out = [];
    for (const r of v.slice(0, 100000)) {
      if (!isPlainObject(r) || !finite(r.start) || !finite(r.end)) continue;
      out.push({
        start: Math.max(0, Math.floor(r.start)),
        end: Math.max(0, Math.floor(r.end)),
        style: textStyleDict(r.style),
      });
    }
    return out;
  }
  if (isPlainObject(v)) {
    const out = {};
    for (const [line, chars] of Object.entries(v)) {
      if (!/^\d{1,6}$/.test(line) || !isPlainObject(chars)) continue;
      const lineOut = {};
      for (const [ch, style] of Object.entries(chars)) {
        if (/^\d{1,6}$/.test(ch)) lineOut[ch] = textStyleDict(style);
      }
      out[line] = lineOut;
    }
    return out;
  }
  return undefined;
}

const PATH_LETTERS = new Set('MLHVCSQTAZmlhvcsqtaz'.split(''));
const PATH_STRING_RE = /^[MLHVCSQTAZmlhvcsqtaz0-9eE\s,.+-]*$/;
function pathData(v) {
  if (typeof v === 'string') {
    return v.length <= 4e6 && PATH_STRING_RE.test(v) ? v : undefined;
  }
  if (!Array.isArray(v) || v.length > MAX_PATH_COMMANDS) return undefined;
  const out = [];
  for (const cmd of v) {
    if (!Array.isArray(cmd) || cmd.length < 1 || cmd.length > 8) return undefined;
    if (!PATH_LETTERS.has(cmd[0])) return undefined;
    const rest = cmd.slice(1);
    if (!rest.every(finite)) return undefined;
    out.push([cmd[0], ...rest.map(coord)]);
  }
  return out;
}

function points(v) {
  if (!Array.isArray(v) || v.length > MAX_PATH_COMMANDS) return undefined;
  const out = [];
  for (const p of v) {
    if (!isPlainObject(p) || !finite(p.x) || !finite(p.y)) return undefined;
    out.push({ x: coord(p.x), y: coord(p.y) });
  }
  return out;
}

// Embedded raster images only. SVG is left out: it is a document format
// and not needed for pictures people paste or place.
const IMAGE_SRC_RE = /^data:image\/(png|jpeg|jpg|gif|webp|bmp|avif);base64,[A-Za-z0-9+/\s]*={0,2}$/;
export function isEmbeddedImage(src) {
  return typeof src === 'string' && IMAGE_SRC_RE.test(src);
}

// Per-type properties, merged onto COMMON.
const BY_TYPE = {
  Rect: { rx: size, ry: size },
  Ellipse: { rx: size, ry: size },
  Circle: {
    radius: size,
    startAngle: num(-36000, 36000),
    endAngle: num(-36000, 36000),
    counterClockwise: bool,
  },
  Triangle: {},
  Line: { x1: coord, y1: coord, x2: coord, y2: coord, ...CONNECTOR },
  Arrow: {
    x1: coord, y1: coord, x2: coord, y2: coord, headSize: num(0, 1000), ...CONNECTOR,
    startHead: oneOf('none', 'arrow', 'triangle', 'dot'), endHead: oneOf('none', 'arrow', 'triangle', 'dot'),
  },
  Path: { path: pathData },
  Polyline: { points, exactBoundingBox: bool },
  Polygon: { points, exactBoundingBox: bool },
  Image: { cropX: size, cropY: size, imageSmoothing: bool },
  Group: { subTargetCheck: bool, interactive: bool },
};
const TEXT_PROPS = {
  fontSize: num(1, 10000),
  fontFamily,
  fontWeight,
  fontStyle: oneOf('normal', 'italic', 'oblique'),
  textAlign: oneOf('left', 'center', 'right', 'justify', 'justify-left', 'justify-center', 'justify-right'),
  lineHeight: num(0.1, 20),
  charSpacing: num(-1000, 10000),
  underline: bool,
  overline: bool,
  linethrough: bool,
  textBackgroundColor: color,
  direction: oneOf('ltr', 'rtl'),
  minWidth: size,
  splitByGrapheme: bool,
  // The shape a label belongs to.
  labelFor: objectId,
};

// Collects what was left out, grouped by reason, for one message.
export class Report {
  constructor() {
    this.counts = new Map();
    this.objects = 0;
    // Objects kept whole because they cannot be used (keptObject).
    this.kept = 0;
  }
  add(reason) {
    this.counts.set(reason, (this.counts.get(reason) || 0) + 1);
  }
  get refused() {
    let n = 0;
    for (const c of this.counts.values()) n += c;
    return n;
  }
  // "2 × unknown object type “script”, 1 × image with a remote source"
  summary() {
    return [...this.counts].map(([reason, n]) => `${n} × ${reason}`).join(t(', '));
  }
}

function describeType(type) {
  const s = String(type).slice(0, 40).replace(/[^\w .:-]/g, '?');
  return t('unknown object type “{type}”', { type: s });
}

// The objects kept while a project is read, each with its wrapper, so that
// the wrapper can take the object's own text from the file (sourceTexts).
let keptInputs = null;

// An inert copy of an object, kept as read.
const keptObject = (input) => {
  const wrapper = { type: KEPT_TYPE, original: JSON.parse(JSON.stringify(input)) };
  keptInputs?.set(input, wrapper);
  return wrapper;
};

// Returns a clean copy of one serialised object, or null if it is refused.
// keep: an object that cannot be used is kept (keptObject) instead of
// refused, for content the user made: projects and our own copies.
// The checks of a kind's properties, in order (made once a kind).
const kindRules = new Map();
function rulesOf(type) {
  let rules = kindRules.get(type);
  if (!rules) {
    rules = Object.entries({ ...COMMON, ...(BY_TYPE[type] || {}), ...(TEXT_TYPES.has(type) ? TEXT_PROPS : {}) });
    kindRules.set(type, rules);
  }
  return rules;
}

export function sanitizeObject(input, report, depth = 0, keep = false) {
  if (!isPlainObject(input)) {
    report.add('entry that is not an object');
    return null;
  }
  if (depth > MAX_DEPTH) {
    report.add('group nested too deeply');
    return null;
  }
  if (++report.objects > MAX_OBJECTS) {
    report.add(t('object over the limit of 100000'));
    return null;
  }
  const refuse = (reason) => {
    if (keep) {
      report.kept++;
      return keptObject(input);
    }
    report.add(reason);
    return null;
  };
  const type = typeof input.type === 'string' ? TYPES.get(input.type.toLowerCase()) : undefined;
  if (!type) return refuse(describeType(input.type));
  const out = { type };
  for (const [k, check] of rulesOf(type)) {
    if (!Object.hasOwn(input, k)) continue;
    const v = check(input[k]);
    if (v !== undefined) out[k] = v;
  }
  if (Object.hasOwn(input, 'fill')) {
    const v = paint(input.fill, (r) => report.add(r));
    if (v !== undefined) out.fill = v;
  }
  if (Object.hasOwn(input, 'stroke')) {
    const v = paint(input.stroke, (r) => report.add(r));
    if (v !== undefined) out.stroke = v;
  }

  if (TEXT_TYPES.has(type)) {
    if (typeof input.text !== 'string') return refuse(t('text without text'));
    out.text = input.text.slice(0, MAX_TEXT);
    const styles = textStyles(input.styles);
    if (styles !== undefined) out.styles = styles;
  }
  if (type === 'Path' && out.path === undefined) return refuse(t('path with invalid path data'));
  if ((type === 'Polyline' || type === 'Polygon') && out.points === undefined) {
    return refuse(t('polygon with invalid points'));
  }
  if (type === 'Image') {
    if (!isEmbeddedImage(input.src)) return refuse(t('image whose source is not embedded (remote or unsupported)'));
    out.src = input.src;
  }
  if (type === 'Group') {
    const children = Array.isArray(input.objects) ? input.objects : [];
    out.objects = sanitizeList(children, report, depth + 1, keep);
    const lm = input.layoutManager;
    if (
      isPlainObject(lm) &&
      lm.type === 'layoutManager' &&
      ['fit-content', 'fixed', 'clip-path'].includes(lm.strategy)
    ) {
      out.layoutManager = { type: 'layoutManager', strategy: lm.strategy };
    }
  }
  if (input.clipPath !== undefined && input.clipPath !== null) {
    // A clip path is part of its object, not an object of its own: one that
    // cannot be used is left out.
    const cp = sanitizeObject(input.clipPath, report, depth + 1);
    if (cp) out.clipPath = cp;
  }
  // The keys in the order they came (the type first), so that an object
  // written, read and written again is the same text.
  const ordered = { type };
  for (const k of Object.keys(input)) if (k !== 'type' && Object.hasOwn(out, k)) ordered[k] = out[k];
  for (const k of Object.keys(out)) if (!Object.hasOwn(ordered, k)) ordered[k] = out[k];
  return ordered;
}

export function sanitizeList(list, report, depth = 0, keep = false) {
  const out = [];
  for (const item of list) {
    const o = sanitizeObject(item, report, depth, keep);
    if (o) out.push(o);
  }
  return out;
}

const isKept = (v) => isPlainObject(v) && v.type === KEPT_TYPE && Object.hasOwn(v, 'original');
export const isKeptValue = isKept;

// Where each list and object of JSON text begins and ends: { start, end,
// items } for a list, { start, end, props } for an object (the last of a
// repeated key, as JSON.parse takes it), { start, end } for the rest. The
// text is valid JSON (JSON.parse read it).
export function jsonSpans(text) {
  let i = 0;
  const ws = () => {
    while (i < text.length && ' \t\n\r'.includes(text[i])) i++;
  };
  const string = () => {
    const start = i++;
    while (text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
    i++;
    return JSON.parse(text.slice(start, i));
  };
  const value = () => {
    ws();
    const start = i;
    const c = text[i];
    if (c === '{') {
      i++;
      const props = new Map();
      ws();
      if (text[i] === '}') i++;
      else {
        for (;;) {
          ws();
          const key = string();
          ws();
          i++; // :
          props.set(key, value());
          ws();
          if (text[i++] === '}') break;
        }
      }
      return { start, end: i, props };
    }
    if (c === '[') {
      i++;
      const items = [];
      ws();
      if (text[i] === ']') i++;
      else {
        for (;;) {
          items.push(value());
          ws();
          if (text[i++] === ']') break;
        }
      }
      return { start, end: i, items };
    }
    if (c === '"') string();
    else while (i < text.length && !',]} \t\n\r'.includes(text[i])) i++;
    return { start, end: i };
  };
  return value();
}

// Gives each kept object of a project read from text the object's own text
// from the file, so that it is written back byte for byte (numbers that a
// JavaScript number cannot hold, the order of its keys).
function sourceTexts(text, data) {
  const spans = jsonSpans(text);
  const walk = (v, node) => {
    if (!node || v === null || typeof v !== 'object') return;
    const wrapper = keptInputs.get(v);
    if (wrapper) {
      wrapper.source = text.slice(node.start, node.end);
      return;
    }
    if (Array.isArray(v)) v.forEach((x, n) => walk(x, node.items?.[n]));
    else if (Array.isArray(v.objects)) walk(v.objects, node.props?.get('objects'));
  };
  data.pages.forEach((p, n) => {
    if (isPlainObject(p) && Array.isArray(p.objects)) walk(p.objects, spans.props?.get('pages')?.items?.[n]?.props?.get('objects'));
  });
}

// Serialised objects as files and copy text hold them: each kept object is
// its original again. Kept objects sit in lists, at the top or in groups.
export function unwrapKept(list) {
  return list.map((o) => {
    if (isKept(o)) return o.original;
    if (isPlainObject(o) && Array.isArray(o.objects)) return { ...o, objects: unwrapKept(o.objects) };
    return o;
  });
}

// The same for a page's objects as JSON text; text that holds no kept
// object is returned as it is, without parsing it.
export function unwrapKeptJson(json) {
  return json.includes(`"type":"${KEPT_TYPE}"`) ? JSON.stringify(unwrapKept(JSON.parse(json))) : json;
}

function cleanName(v, fallback) {
  if (typeof v !== 'string') return fallback;
  // Control characters would only confuse labels and file names.
  const s = v.replace(/[\u0000-\u001f\u007f]/g, ' ').trim().slice(0, MAX_NAME);
  return s || fallback;
}

function parseJSON(text) {
  if (typeof text !== 'string') return { error: t('nothing was received') };
  try {
    return { value: JSON.parse(text.replace(/^\uFEFF/, '')) };
  } catch {
    return { error: t('it is not valid JSON') };
  }
}

// Parses a project file. On success returns
//   { ok: true, project: { name, pages: [{name, width, height, background, objects}] }, report }
// otherwise { ok: false, error } with a sentence meant for the user. value:
// the text already parsed as JSON, when the caller has parsed it.
export function parseProject(text, value = undefined) {
  const notProject = (why) => ({ ok: false, error: t('This file is not a Tarnwick project: {reason}.', { reason: why }), reason: why });
  const parsed = value !== undefined && typeof text === 'string' ? { value } : parseJSON(text);
  if (parsed.error) return notProject(parsed.error);
  const data = parsed.value;
  if (!isPlainObject(data) || data.format !== PROJECT_FORMAT) {
    return notProject(t('its format marker is missing'));
  }
  if (!Number.isInteger(data.version) || data.version < 1) {
    return notProject(t('its version is missing'));
  }
  if (data.version > PROJECT_VERSION) {
    return { ok: false, error: t('This project was saved by a newer version of Tarnwick and cannot be opened here.') };
  }
  if (!Array.isArray(data.pages) || data.pages.length === 0) {
    return notProject(t('it has no pages'));
  }
  if (data.pages.length > MAX_PAGES) {
    return notProject(t('it has more than {limit} pages', { limit: MAX_PAGES }));
  }
  const report = new Report();
  const pages = [];
  keptInputs = new Map();
  try {
    readPages(data, pages, report);
    if (keptInputs.size) sourceTexts(text.replace(/^\uFEFF/, ''), data);
  } finally {
    keptInputs = null;
  }
  if (pages.error) return notProject(pages.error);
  return { ok: true, project: { name: cleanName(data.name, t('Untitled')), pages }, report };
}

function readPages(data, pages, report) {
  for (const [i, p] of data.pages.entries()) {
    const ok =
      isPlainObject(p) &&
      finite(p.width) && finite(p.height) &&
      p.width >= MIN_PAGE_SIZE && p.height >= MIN_PAGE_SIZE &&
      p.width <= MAX_PAGE_SIZE && p.height <= MAX_PAGE_SIZE;
    if (!ok) {
      pages.error = t('page {number} has no valid size', { number: i + 1 });
      return;
    }
    if (p.objects !== undefined && !Array.isArray(p.objects)) {
      pages.error = t('page {number} has no valid object list', { number: i + 1 });
      return;
    }
    pages.push({
      name: cleanName(p.name, t('Page {number}', { number: i + 1 })),
      width: Math.round(p.width),
      height: Math.round(p.height),
      background: (typeof p.background === 'string' && color(p.background)) || '#ffffff',
      objects: sanitizeList(p.objects || [], report, 0, true),
    });
  }
}

// Parses clipboard text: our own copy format, or fabric-style JSON from
// elsewhere (one object, an array of objects, or {"objects": [...]}).
// Returns { ok: true, objects, report } or { ok: false, error }.
export function parseClipboard(text) {
  const parsed = parseJSON(text);
  if (parsed.error) return { ok: false, error: t('The clipboard text cannot be pasted: {reason}.', { reason: parsed.error }) };
  const data = parsed.value;
  let list;
  // Our own copies keep what they cannot use, as projects do; JSON from
  // elsewhere gives only what can be used.
  const ours = isPlainObject(data) && data.format === CLIPBOARD_FORMAT;
  if (Array.isArray(data)) list = data;
  else if (isPlainObject(data) && Array.isArray(data.objects) && data.type === undefined) list = data.objects;
  else if (isPlainObject(data) && typeof data.type === 'string') list = [data];
  else return { ok: false, error: t('The clipboard text holds no editor objects.') };
  const report = new Report();
  const objects = sanitizeList(list, report, 0, ours);
  if (objects.length === 0) {
    const why = report.refused ? t(' Left out: {objects}.', { objects: report.summary() }) : '';
    return { ok: false, error: t('Nothing on the clipboard could be pasted.') + why };
  }
  return { ok: true, objects, report };
}

// A name usable as a plain file name on every platform.
export function safeFileName(name, fallback = t('Untitled')) {
  let s = String(name ?? '')
    .replace(/[\u0000-\u001f\u007f/\\:*?"<>|]/g, '-')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^\.+/, '')
    .slice(0, 120)
    .trim();
  if (!s || s === '.' || s === '..') s = fallback;
  return s;
}
