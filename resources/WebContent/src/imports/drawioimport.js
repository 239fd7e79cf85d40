// A diagram file of the XML graph format (".drawio", or ".xml": an
// <mxfile> of <diagram> pages, each an <mxGraphModel> written out or
// compressed; or an <mxGraphModel> alone) made into Tarnwick pages. The XML
// is parsed as data by the browser's parser, after any document type
// declaration (the road to entities) has been refused; labels written as
// HTML are parsed into an inert document for their text alone. Compressed
// pages are inflated with fflate within a byte budget. Pictures come only
// from the data URLs the file embeds; nothing is fetched or run.
import { t } from '../i18n.js';
import { Inflate } from 'fflate';
import {
  Ids, ImportError, LIMITS, Tally, connector, coordinate, embeddedPicture, extent, finishProject, group, isRemote, label, picture, shape, text,
} from './importkit.js';

function parseXml(text) {
  if (/<!(DOCTYPE|ENTITY)/i.test(text)) throw new ImportError(t('it declares a document type, which a diagram never needs'));
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) throw new ImportError(t('it is not well-formed XML'));
  return doc;
}

// A compressed page: base64 of raw deflate of the URI-encoded XML. budget:
// { left } bytes the file's pages may still inflate to.
function inflatePage(data, budget) {
  let bytes;
  try {
    const binary = atob(data.replace(/\s+/g, ''));
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  } catch {
    throw new ImportError(t('a compressed page is not base64'));
  }
  const chunks = [];
  let total = 0;
  let over = false;
  const inflater = new Inflate((chunk) => {
    total += chunk.length;
    if (total > budget.left) over = true;
    else chunks.push(chunk);
  });
  try {
    // A kilobyte at a time inflates to a megabyte at the most, so a page
    // that would grow past the budget stops about there.
    const STEP = 1024;
    for (let i = 0; i < bytes.length && !over; i += STEP) inflater.push(bytes.subarray(i, i + STEP), i + STEP >= bytes.length);
  } catch {
    throw new ImportError(t('a compressed page does not inflate'));
  }
  if (over) throw new ImportError(t('its pages inflate to more than {limit} MB', { limit: Math.round(LIMITS.inflated / (1024 * 1024)) }));
  budget.left -= total;
  const all = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  // Early files held the XML itself, in UTF-8, not its URI-encoded form.
  if (/^\s*</.test(new TextDecoder('latin1').decode(all.subarray(0, 64)))) return new TextDecoder('utf-8').decode(all);
  try {
    return decodeURIComponent(new TextDecoder('latin1').decode(all));
  } catch {
    throw new ImportError(t('a compressed page is not a diagram'));
  }
}

function parseStyle(s) {
  const style = { names: [] };
  for (const part of String(s || '').split(';')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    if (eq < 0) style.names.push(part);
    else style[part.slice(0, eq)] = part.slice(eq + 1);
  }
  return style;
}

// A label's text: plain, or the text of its HTML, with lines kept at
// breaks and blocks. The markup is taken apart as text, never parsed into
// elements (which could try to load a picture or run a handler).
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };
function labelText(value, style) {
  const v = String(value ?? '');
  if (style.html !== '1') return v;
  return v
    .replace(/<(script|style)\b[\s\S]*?<\/\1\s*>/gi, '')
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/?(div|p|li|tr|h[1-6]|ul|ol|table|blockquote|pre)\b[^>]*>/gi, '\n')
    .replace(/<[^>]*>/g, '')
    .replace(/&(#x[0-9a-f]{1,6}|#[0-9]{1,7}|[a-z]{2,6});/gi, (m, e) => {
      if (e[0] !== '#') return ENTITIES[e.toLowerCase()] ?? m;
      const code = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : Number(e.slice(1));
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '';
    })
    .replace(/[ \t]+/g, ' ')
    .replace(/ *\n */g, '\n')
    .replace(/\n{2,}/g, '\n')
    .trim();
}

const HEADS = { classic: 'triangle', classicThin: 'triangle', block: 'triangle', blockThin: 'triangle', open: 'arrow', openThin: 'arrow', oval: 'dot', none: 'none' };
const ELBOWS = new Set(['orthogonalEdgeStyle', 'elbowEdgeStyle', 'entityRelationEdgeStyle', 'segmentEdgeStyle']);

function colourOf(v, fallback) {
  if (v === undefined || v === 'default' || v === 'inherit') return fallback;
  if (v === 'none' || v === '') return null;
  return /^#[0-9a-fA-F]{3,8}$|^[a-zA-Z]{1,30}$|^rgba?\([0-9.,%\s]{1,60}\)$/.test(v) ? v : fallback;
}

// The picture of an image style: draw.io writes a data URL without
// ";base64" (its ";" separates the style's keys).
function styleImage(v) {
  if (typeof v !== 'string') return { src: null, remote: false };
  const m = v.match(/^data:(image\/[a-z+.-]+),(.*)$/i);
  if (m && !m[2].startsWith('base64,')) return { src: embeddedPicture(`data:${m[1]};base64,${m[2]}`), remote: false };
  return { src: embeddedPicture(v), remote: isRemote(v) };
}

function readCells(model) {
  const root = [...model.children].find((c) => c.tagName === 'root');
  if (!root) return [];
  const cells = [];
  for (const el of root.children) {
    // UserObject and object wrap a cell, their attributes its own.
    const cell = el.tagName === 'mxCell' ? el : [...el.children].find((c) => c.tagName === 'mxCell');
    if (!cell) continue;
    const id = el.getAttribute('id') ?? cell.getAttribute('id');
    if (id === null) continue;
    const value = el === cell ? cell.getAttribute('value') : el.getAttribute('label');
    const geo = [...cell.children].find((c) => c.tagName === 'mxGeometry');
    const point = (as) => {
      const p = geo && [...geo.children].find((c) => c.tagName === 'mxPoint' && c.getAttribute('as') === as);
      return p ? { x: coordinate(p.getAttribute('x') ?? 0), y: coordinate(p.getAttribute('y') ?? 0) } : null;
    };
    const waypoints = geo ? [...geo.children].find((c) => c.tagName === 'Array' && c.getAttribute('as') === 'points') : null;
    cells.push({
      id,
      parent: cell.getAttribute('parent'),
      value: value ?? '',
      style: parseStyle(cell.getAttribute('style')),
      vertex: cell.getAttribute('vertex') === '1',
      edge: cell.getAttribute('edge') === '1',
      source: cell.getAttribute('source'),
      target: cell.getAttribute('target'),
      geo: {
        x: coordinate(geo?.getAttribute('x') ?? 0), y: coordinate(geo?.getAttribute('y') ?? 0),
        w: extent(geo?.getAttribute('width') ?? 0), h: extent(geo?.getAttribute('height') ?? 0),
        relative: geo?.getAttribute('relative') === '1',
        sourcePoint: point('sourcePoint'), targetPoint: point('targetPoint'),
        waypoints: waypoints ? waypoints.children.length : 0,
      },
    });
    if (cells.length > LIMITS.objects * 2) throw new ImportError(t('it holds more than {limit} objects', { limit: LIMITS.objects }));
  }
  return cells;
}

function convertPage(model, tally, background) {
  const cells = readCells(model);
  const ids = new Ids();
  const byId = new Map(cells.map((c) => [c.id, c]));
  const children = new Map();
  for (const c of cells) {
    if (!children.has(c.parent)) children.set(c.parent, []);
    children.get(c.parent).push(c);
  }
  // Cells whose parent is no cell, or the root cell, are layers or the
  // root; their children are the page's.
  const isLayer = (c) => !c.vertex && !c.edge;
  const abs = new Map();
  const edges = [];
  const top = [];

  function vertex(c, at, list, depth) {
    const s = c.style;
    const { w, h } = c.geo;
    const x = at.x + c.geo.x;
    const y = at.y + c.geo.y;
    abs.set(c.id, { x, y, w, h });
    const id = ids.of(c.id);
    const opacity = Math.max(0, Math.min(1, coordinate(s.opacity ?? 100, 100) / 100));
    const angle = coordinate(s.rotation ?? 0, 0);
    const strokeWidth = extent(s.strokeWidth ?? 1, 1);
    const kind = s.shape || s.names[0] || 'rect';
    const value = labelText(c.value, s);
    const fontSize = Math.max(1, Math.min(2000, extent(s.fontSize ?? 12, 12)));
    const fontStyle = Number(s.fontStyle) || 0;
    const textStyle = {
      fontSize, fill: colourOf(s.fontColor, '#000000') || '#000000', bold: (fontStyle & 1) !== 0, italic: (fontStyle & 2) !== 0,
      underline: (fontStyle & 4) !== 0, fontFamily: /courier|mono/i.test(s.fontFamily || '') ? 'monospace' : 'sans-serif',
      align: ['left', 'center', 'right'].includes(s.align) ? s.align : 'center',
    };
    const kids = (children.get(c.id) || []).filter((k) => k.vertex || k.edge);
    const nested = [];
    if (depth < LIMITS.depth) {
      for (const k of kids) walk(k, { x, y }, nested, depth + 1);
    } else {
      tally.leftOut += drawnBelow(kids);
    }
    if (kind === 'group' || s.names.includes('group')) {
      // An edge may end on the group itself.
      if (nested.length) list.push({ ...group(nested), id });
      return;
    }
    if (kind === 'text' || s.names.includes('text') || kind === 'edgeLabel') {
      if (value) list.push(text({ x, y, w: Math.max(w, 20), h, value, angle, opacity, ...textStyle }));
      list.push(...nested);
      return;
    }
    if (kind === 'image' || s.names.includes('image')) {
      const img = styleImage(s.image);
      if (img.src) list.push(picture({ x, y, w, h, src: img.src, angle, opacity, id }));
      else if (img.remote) tally.remotePictures++;
      else tally.leftOut++;
      if (value) list.push(text({ x: x - 20, y: y + h + 4, w: w + 40, value, ...textStyle }));
      list.push(...nested);
      return;
    }
    let form = 'rect';
    let box = { x, y, w, h };
    let turn = angle;
    if (kind === 'ellipse' || s.names.includes('ellipse')) {
      form = 'ellipse';
      if (kind === 'doubleEllipse' || s.names.includes('doubleEllipse')) tally.simplified++;
    } else if (kind === 'rhombus' || s.names.includes('rhombus')) form = 'diamond';
    else if (kind === 'triangle' || s.names.includes('triangle')) {
      // Its point faces east unless a direction is given; Tarnwick's faces
      // north, so the triangle is turned and its box with it.
      form = 'triangle';
      const turns = { north: 0, east: 90, south: 180, west: 270 };
      const d = turns[s.direction] ?? 90;
      turn += d;
      if (d === 90 || d === 270) box = { x: x + w / 2 - h / 2, y: y + h / 2 - w / 2, w: h, h: w };
    } else if (!['rect', 'rounded', 'label'].includes(kind)) {
      tally.simplified++;
    }
    if (s.gradientColor && s.gradientColor !== 'none') tally.simplified++;
    const rounded = s.rounded === '1' || kind === 'rounded';
    const arc = coordinate(s.arcSize ?? 15, 15);
    const radius = rounded ? (s.absoluteArcSize === '1' ? arc / 2 : (Math.min(w, h) * arc) / 100) : 0;
    const owner = shape(form, {
      ...box, angle: turn, opacity, id, radius, strokeWidth,
      fill: colourOf(s.fillColor, '#ffffff'), stroke: colourOf(s.strokeColor, '#000000'),
      dashStyle: s.dashed === '1' ? 'dashed' : undefined,
    });
    list.push(owner);
    if (value) list.push(label(owner, { ...textStyle, value }));
    list.push(...nested);
  }

  // The shapes and edges (not the groups) in the cells given and below them.
  function drawnBelow(cellsBelow) {
    let n = 0;
    const seenBelow = new Set();
    const stack = [...cellsBelow];
    while (stack.length) {
      const k = stack.pop();
      if (seenBelow.has(k.id)) continue;
      seenBelow.add(k.id);
      if (k.edge || !(k.style.names.includes('group') || k.style.shape === 'group')) n++;
      stack.push(...(children.get(k.id) || []).filter((x) => x.vertex || x.edge));
    }
    return n;
  }

  function walk(c, at, list, depth) {
    if (c.edge) edges.push({ c, at, list });
    else if (c.vertex) vertex(c, at, list, depth);
  }

  const seen = new Set();
  for (const layer of cells.filter((c) => isLayer(c) && (c.parent === null || !byId.has(c.parent) || isLayer(byId.get(c.parent))))) {
    if (seen.has(layer.id)) continue;
    seen.add(layer.id);
    for (const c of children.get(layer.id) || []) walk(c, { x: 0, y: 0 }, top, 0);
  }

  // Edges are drawn on top of the page (never inside a group, where they
  // would not follow their shapes), each bound to the shapes it joins.
  for (const { c, at } of edges) {
    const s = c.style;
    const from = c.source && abs.get(c.source);
    const to = c.target && abs.get(c.target);
    const end = (box, fx, fy, p) => {
      if (box) {
        const hasFixed = fx !== undefined && fy !== undefined && Number.isFinite(Number(fx)) && Number.isFinite(Number(fy));
        return hasFixed
          ? { x: box.x + box.w * Number(fx), y: box.y + box.h * Number(fy), fixed: true, fx: Number(fx) - 0.5, fy: Number(fy) - 0.5 }
          : { x: box.x + box.w / 2, y: box.y + box.h / 2 };
      }
      return p ? { x: at.x + p.x, y: at.y + p.y } : null;
    };
    const a = end(from, s.exitX, s.exitY, c.geo.sourcePoint);
    const b = end(to, s.entryX, s.entryY, c.geo.targetPoint);
    if (!a || !b) {
      tally.leftOut++;
      continue;
    }
    const head = (v, fallback) => {
      const name = v ?? fallback;
      if (!(name in HEADS)) tally.simplified++;
      return HEADS[name] || 'triangle';
    };
    const heads = [head(s.startArrow, 'none'), head(s.endArrow, 'classic')];
    const elbow = ELBOWS.has(s.edgeStyle);
    if (s.curved === '1' || (!elbow && c.geo.waypoints > 0) || (s.edgeStyle && s.edgeStyle !== 'none' && !elbow)) tally.simplified++;
    const bind = (cellId, p) => {
      if (!cellId || !abs.has(cellId)) return undefined;
      const at2 = { id: ids.of(cellId) };
      if (p.fixed) Object.assign(at2, { x: Math.max(-0.5, Math.min(0.5, p.fx)), y: Math.max(-0.5, Math.min(0.5, p.fy)) });
      return at2;
    };
    const id = ids.of(c.id);
    const line = connector({
      a, b, id, arrow: heads[0] !== 'none' || heads[1] !== 'none', heads,
      stroke: colourOf(s.strokeColor, '#000000') || '#000000', strokeWidth: extent(s.strokeWidth ?? 1, 1),
      dashStyle: s.dashed === '1' ? 'dashed' : undefined, routing: elbow ? 'elbow' : 'straight',
      opacity: Math.max(0, Math.min(1, coordinate(s.opacity ?? 100, 100) / 100)),
      start: bind(c.source, a), end: bind(c.target, b),
    });
    top.push(line);
    // Its label: its own value, and the texts of labels placed along it
    // (one label a line here).
    const texts = [labelText(c.value, s), ...(children.get(c.id) || []).filter((k) => k.vertex).map((k) => labelText(k.value, k.style))]
      .filter((text) => text);
    if (texts.length > 1) tally.simplified++;
    if (texts.length) {
      const fontSize = Math.max(1, Math.min(2000, extent(s.fontSize ?? 11, 11)));
      top.push(label(line, { value: texts.join('\n'), fontSize, fill: colourOf(s.fontColor, '#000000') || '#000000', backgroundColor: background }));
    }
  }
  return top;
}

// pages: one for each <diagram>, named as it is.
export async function importDrawio(textValue, name) {
  const tally = new Tally();
  const doc = parseXml(textValue);
  const rootEl = doc.documentElement;
  const budget = { left: LIMITS.inflated };
  const pages = [];
  const models = [];
  if (rootEl.tagName === 'mxGraphModel') models.push({ name: 'Page 1', model: rootEl });
  else {
    const diagrams = [...rootEl.children].filter((c) => c.tagName === 'diagram');
    if (diagrams.length > LIMITS.pages) throw new ImportError(t('it has more than {limit} pages', { limit: LIMITS.pages }));
    for (const [i, d] of diagrams.entries()) {
      let model = [...d.children].find((c) => c.tagName === 'mxGraphModel');
      if (!model) {
        const data = d.textContent.trim();
        if (!data) continue;
        model = parseXml(inflatePage(data, budget)).documentElement;
        if (model.tagName !== 'mxGraphModel') throw new ImportError(t('page {number} holds no diagram', { number: i + 1 }));
      }
      models.push({ name: d.getAttribute('name') || t('Page {number}', { number: i + 1 }), model });
    }
  }
  if (!models.length) throw new ImportError(t('it has no pages'));
  for (const { name: pageName, model } of models) {
    const bg = model.getAttribute('background');
    const background = colourOf(bg ?? undefined, '#ffffff') || '#ffffff';
    pages.push({
      name: pageName,
      objects: convertPage(model, tally, background),
      width: extent(model.getAttribute('pageWidth') ?? 0),
      height: extent(model.getAttribute('pageHeight') ?? 0),
      background,
    });
  }
  return finishProject(name, pages, tally);
}
