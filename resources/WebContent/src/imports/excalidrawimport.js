// A scene file of the hand-drawn whiteboard format (".excalidraw": JSON
// with "type":"excalidraw" and a list of elements) made into one page of
// Tarnwick's objects. The file is data only: its elements are read key by
// key, pictures come only from the data URLs it embeds, and nothing in it
// is fetched or run.
import { t } from '../i18n.js';
import {
  Ids, ImportError, LIMITS, Tally, connector, coordinate, embeddedPicture, extent, finishProject, group, isRemote, label, picture, polyline, shape, text,
} from './importkit.js';

const SHAPES = new Set(['rectangle', 'ellipse', 'diamond']);
const BINDABLE = new Set(['rectangle', 'ellipse', 'diamond', 'image', 'frame', 'magicframe', 'text', 'embeddable', 'iframe']);

const colour = (v, fallback) => (typeof v === 'string' && v !== 'transparent' && v.length <= 40 ? v : fallback);
const opacityOf = (e) => Math.max(0, Math.min(1, coordinate(e.opacity, 100) / 100));
const degrees = (e) => (coordinate(e.angle, 0) * 180) / Math.PI;

// The heads Tarnwick draws; the others become the nearest one.
const HEADS = {
  arrow: 'arrow', triangle: 'triangle', dot: 'dot', circle: 'dot',
  triangle_outline: 'triangle', circle_outline: 'dot', diamond: 'triangle', diamond_outline: 'triangle', bar: 'none',
  crowfoot_one: 'none', crowfoot_many: 'arrow', crowfoot_one_or_many: 'arrow',
};
const EXACT_HEADS = new Set(['arrow', 'triangle', 'dot']);

const FONTS = { 3: 'monospace', 8: 'monospace' };

// pages: [{ name, objects }]. name: the document's name.
export async function importExcalidraw(data, name) {
  const tally = new Tally();
  const ids = new Ids();
  const elements = data.elements.filter((e) => e && typeof e === 'object' && !e.isDeleted && typeof e.type === 'string');
  if (elements.length > LIMITS.objects) throw new ImportError(t('it holds more than {limit} elements', { limit: LIMITS.objects }));
  const byId = new Map();
  for (const e of elements) if (typeof e.id === 'string') byId.set(e.id, e);
  const files = data.files && typeof data.files === 'object' ? data.files : {};

  const background = colour(data.appState && data.appState.viewBackgroundColor, '#ffffff');
  // Each element's objects, by the element, in the scene's order.
  const made = new Map();
  const labels = [];
  for (const e of elements) {
    if (e.type === 'text' && typeof e.containerId === 'string' && byId.has(e.containerId)) {
      labels.push(e);
      continue;
    }
    const o = convert(e);
    if (o) made.set(e, o);
  }

  function common(e) {
    const w = extent(e.width);
    const h = extent(e.height);
    return {
      x: coordinate(e.x), y: coordinate(e.y), w, h, angle: degrees(e), opacity: opacityOf(e),
      stroke: colour(e.strokeColor, '#1e1e1e'), strokeWidth: extent(e.strokeWidth, 2),
      dashStyle: e.strokeStyle === 'dashed' || e.strokeStyle === 'dotted' ? e.strokeStyle : undefined,
    };
  }

  function binding(b) {
    if (!b || typeof b !== 'object' || typeof b.elementId !== 'string') return undefined;
    const target = byId.get(b.elementId);
    if (!target || !BINDABLE.has(target.type)) return undefined;
    const at = { id: ids.of(b.elementId) };
    if (Array.isArray(b.fixedPoint) && b.fixedPoint.length === 2) {
      at.x = Math.max(-0.5, Math.min(0.5, coordinate(b.fixedPoint[0], 0.5) - 0.5));
      at.y = Math.max(-0.5, Math.min(0.5, coordinate(b.fixedPoint[1], 0.5) - 0.5));
    }
    return at;
  }

  function head(v, fallback) {
    if (v === undefined) return fallback;
    if (v === null) return 'none';
    if (!EXACT_HEADS.has(v)) tally.simplified++;
    return HEADS[v] || 'triangle';
  }

  // The element's points, absolute, turned with it.
  function points(e, c) {
    const list = Array.isArray(e.points) ? e.points.slice(0, 100000) : [];
    const cx = c.x + c.w / 2;
    const cy = c.y + c.h / 2;
    const a = (coordinate(e.angle, 0));
    const cos = Math.cos(a);
    const sin = Math.sin(a);
    const out = [];
    for (const p of list) {
      if (!Array.isArray(p)) continue;
      const x = c.x + coordinate(p[0]);
      const y = c.y + coordinate(p[1]);
      out.push(a ? { x: cx + (x - cx) * cos - (y - cy) * sin, y: cy + (x - cx) * sin + (y - cy) * cos } : { x, y });
    }
    return out;
  }

  function convert(e) {
    const c = common(e);
    const id = typeof e.id === 'string' ? ids.of(e.id) : undefined;
    if (SHAPES.has(e.type)) {
      const fill = colour(e.backgroundColor, null);
      if (fill && e.fillStyle && e.fillStyle !== 'solid') tally.simplified++;
      let radius = 0;
      if (e.type === 'rectangle' && e.roundness && typeof e.roundness === 'object') {
        const side = Math.min(c.w, c.h);
        radius = e.roundness.type === 3 ? Math.min(32, side * 0.25) : side * 0.25;
      }
      return shape(e.type, { ...c, fill, radius, id });
    }
    if (e.type === 'text') {
      const fontSize = Math.max(1, Math.min(2000, extent(e.fontSize, 20)));
      return {
        ...text({
          ...c, value: typeof e.text === 'string' ? e.text : '', fontSize, fontFamily: FONTS[e.fontFamily] || 'sans-serif',
          fill: c.stroke, align: ['left', 'center', 'right'].includes(e.textAlign) ? e.textAlign : 'left',
          // Another font than the scene's may set a line a little wider.
          w: c.w * 1.1 + 4,
        }),
        ...(id ? { id } : {}),
      };
    }
    if (e.type === 'arrow' || e.type === 'line') {
      const pts = points(e, c);
      if (pts.length < 2) {
        tally.leftOut++;
        return null;
      }
      const bound = e.type === 'arrow' && (e.startBinding || e.endBinding);
      if (e.type === 'line' && !bound && (pts.length > 2 || e.polygon)) {
        const closed = e.polygon === true;
        return { ...polyline(pts, { ...c, closed, fill: colour(e.backgroundColor, null) }), ...(id ? { id } : {}) };
      }
      // An arrow runs straight or with right-angled bends here: a bent or
      // curved one keeps its ends.
      const elbow = e.elbowed === true;
      if (pts.length > 2 && !elbow) tally.simplified++;
      return connector({
        ...c, a: pts[0], b: pts[pts.length - 1], arrow: e.type === 'arrow', id,
        heads: e.type === 'arrow' ? [head(e.startArrowhead, 'none'), head(e.endArrowhead, 'arrow')] : ['none', 'none'],
        routing: elbow ? 'elbow' : 'straight',
        start: e.type === 'arrow' ? binding(e.startBinding) : undefined,
        end: e.type === 'arrow' ? binding(e.endBinding) : undefined,
      });
    }
    if (e.type === 'freedraw') {
      const pts = points(e, c);
      if (pts.length < 2) {
        tally.leftOut++;
        return null;
      }
      return { ...polyline(pts, c), ...(id ? { id } : {}) };
    }
    if (e.type === 'image') {
      const file = typeof e.fileId === 'string' && Object.hasOwn(files, e.fileId) ? files[e.fileId] : null;
      const url = file && typeof file === 'object' ? file.dataURL : undefined;
      const src = embeddedPicture(url);
      if (!src) {
        if (isRemote(url)) tally.remotePictures++;
        else tally.leftOut++;
        return null;
      }
      if (e.crop) tally.simplified++;
      const o = picture({ ...c, src, id });
      if (Array.isArray(e.scale)) {
        if (e.scale[0] < 0) o.flipX = true;
        if (e.scale[1] < 0) o.flipY = true;
      }
      return o;
    }
    if (e.type === 'frame' || e.type === 'magicframe' || e.type === 'embeddable' || e.type === 'iframe') {
      // A frame is drawn as its outline with its name; a web page embedded
      // in the scene as a dashed box with its address as plain text.
      tally.simplified++;
      const web = e.type === 'embeddable' || e.type === 'iframe';
      const box = shape('rect', { ...c, fill: null, stroke: '#94a3b8', strokeWidth: 2, dashStyle: web ? 'dashed' : undefined, id });
      const caption = web ? (typeof e.link === 'string' ? e.link : '') : (typeof e.name === 'string' ? e.name : t('Frame'));
      if (!caption) return box;
      const named = text({ x: c.x, y: web ? c.y + c.h / 2 - 12 : c.y - 28, w: Math.max(c.w, 80), value: caption.slice(0, 2000), fontSize: 16, fill: '#64748b', align: web ? 'center' : 'left' });
      return group([box, named]);
    }
    if (e.type === 'selection') return null;
    tally.leftOut++;
    return null;
  }

  // Groups: each element's group ids run from the innermost out; a group
  // stands where its first member is in the scene's order.
  const root = [];
  const groupNodes = new Map();
  const where = new Map();
  for (const [e, o] of made) {
    let list = root;
    const path = Array.isArray(e.groupIds) ? e.groupIds.filter((g) => typeof g === 'string').reverse() : [];
    if (path.length > LIMITS.depth) tally.simplified++;
    let key = '';
    for (const g of path.slice(0, LIMITS.depth)) {
      key += `\u0000${g}`;
      let node = groupNodes.get(key);
      if (!node) {
        node = { group: true, members: [] };
        groupNodes.set(key, node);
        list.push(node);
      }
      list = node.members;
    }
    list.push(o);
    where.set(e.id, { list, o });
  }
  // A label goes right after its shape or line, in the same group.
  for (const bound of labels) {
    const owner = where.get(bound.containerId);
    const ownerElement = byId.get(bound.containerId);
    if (!owner || !owner.o.id || !(SHAPES.has(ownerElement.type) || ownerElement.type === 'arrow' || ownerElement.type === 'line')) {
      tally.leftOut++;
      continue;
    }
    const fontSize = Math.max(1, Math.min(2000, extent(bound.fontSize, 20)));
    const onLine = ownerElement.type === 'arrow' || ownerElement.type === 'line';
    // A bound text holds its lines as wrapped in its shape, and the text as
    // typed beside them; the label wraps itself.
    const typed = typeof bound.originalText === 'string' ? bound.originalText : bound.text;
    const made = label(owner.o, {
      value: typeof typed === 'string' ? typed : '', fontSize, fontFamily: FONTS[bound.fontFamily] || 'sans-serif',
      fill: colour(bound.strokeColor, '#1e1e1e'), align: ['left', 'center', 'right'].includes(bound.textAlign) ? bound.textAlign : 'center',
      ...(onLine ? { backgroundColor: background } : {}),
    });
    owner.list.splice(owner.list.indexOf(owner.o) + 1, 0, made);
  }
  const build = (list) => list.map((n) => (n.group ? group(build(n.members)) : n));
  const objects = build(root);
  return finishProject(name, [{ name: 'Page 1', objects, background }], tally);
}
