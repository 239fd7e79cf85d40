// Connectors: a line or an arrow whose end is dropped on or near a shape is
// bound to it, and follows it when the shape moves, resizes or rotates.
//
// An end's binding is kept on the line as startBinding / endBinding:
//   { id }          the end sits on the shape's outline, aimed at its centre
//   { id, x, y }    the end sits on a connection point, given in the shape's
//                   own frame as fractions of its size (-0.5 … 0.5)
// Shapes that something is bound to carry an `id`. Both are saved with the
// objects, so undo, redo, saving and opening keep them; pasted copies get new
// ids, and a binding to a shape that was not copied with the line is dropped.
import { ActiveSelection, Control, FabricObject, Line, Point, util } from 'fabric';

FabricObject.customProperties.push('id', 'startBinding', 'endBinding', 'routing');

// How near (in screen pixels) an end must come to a shape to bind, and to a
// connection point to take it.
const BIND_DISTANCE = 12;
const POINT_DISTANCE = 14;
// Room left between a bound end and the shape's outline, in page units.
const OUTLINE_GAP = 3;
// A shape's connection points, in its own frame as fractions of its size:
// the middles of its sides (a triangle's apex, the middles of its slopes and
// of its base).
const CONNECTION_POINTS = [[0, -0.5], [0.5, 0], [0, 0.5], [-0.5, 0]];
const TRIANGLE_POINTS = [[0, -0.5], [0.25, 0], [0, 0.5], [-0.25, 0]];
const pointsOf = (o) => (o.type === 'triangle' ? TRIANGLE_POINTS : CONNECTION_POINTS);

export const isConnector = (o) => o instanceof Line;
const END_KEYS = ['startBinding', 'endBinding'];

export function newId() {
  const bytes = crypto.getRandomValues(new Uint8Array(9));
  return `o${[...bytes].map((b) => b.toString(36).padStart(2, '0')).join('')}`;
}

function ensureId(o) {
  if (typeof o.id !== 'string' || !o.id) o.id = newId();
  return o.id;
}

// Objects of the page by id, groups' members included.
export function objectsById(canvas) {
  const map = new Map();
  const walk = (list) => {
    for (const o of list) {
      if (typeof o.id === 'string' && o.id) map.set(o.id, o);
      if (o.getObjects && !(o instanceof Line)) walk(o.getObjects());
    }
  };
  walk(canvas.getObjects());
  return map;
}

// A shape an end can bind to: anything that is not itself a line, a label or
// hidden.
const canBind = (o) => !isConnector(o) && !o.labelFor && o.visible !== false;

// ---- geometry -----------------------------------------------------------------

// The line's two ends in page coordinates.
export function endsOf(line) {
  const p = line.calcLinePoints();
  const m = line.calcTransformMatrix();
  return [util.transformPoint(new Point(p.x1, p.y1), m), util.transformPoint(new Point(p.x2, p.y2), m)];
}

// Puts the line's ends at two page points (the line being on the page, not
// in a group).
export function setEnds(line, a, b) {
  line.set({ angle: 0, scaleX: 1, scaleY: 1, skewX: 0, skewY: 0, flipX: false, flipY: false });
  line.set({ x1: a.x, y1: a.y, x2: b.x, y2: b.y });
  line.setCoords();
}

// The shape's half-size in its own frame, stroke included.
function halfSize(o) {
  const sw = o.stroke ? (o.strokeWidth || 0) : 0;
  return { hw: (o.width || 0) / 2 + sw / 2, hh: (o.height || 0) / 2 + sw / 2 };
}

const isRound = (o) => o.type === 'ellipse' || o.type === 'circle';

// The outline of a polygon or a triangle in its own frame, as corner points.
function cornersOf(o) {
  if (o.type === 'triangle') {
    const w = o.width / 2;
    const h = o.height / 2;
    return [[0, -h], [w, h], [-w, h]];
  }
  if (o.type === 'polygon' && Array.isArray(o.points) && o.points.length >= 3) {
    const off = o.pathOffset || { x: 0, y: 0 };
    return o.points.map((p) => [p.x - off.x, p.y - off.y]);
  }
  return null;
}

// How far along the way from the centre to `d` the outline is (1 = at d).
function outlineScale(corners, d) {
  let best = Infinity;
  for (let i = 0; i < corners.length; i++) {
    const [ax, ay] = corners[i];
    const [bx, by] = corners[(i + 1) % corners.length];
    const ex = bx - ax;
    const ey = by - ay;
    const den = d.x * ey - d.y * ex;
    if (Math.abs(den) < 1e-12) continue;
    const t = (ax * ey - ay * ex) / den;
    const s = (ax * d.y - ay * d.x) / den;
    if (t > 0 && s >= -1e-9 && s <= 1 + 1e-9) best = Math.min(best, t);
  }
  return Number.isFinite(best) ? best : 1;
}

// Where a bound end sits: the connection point, or where the way from the
// shape's centre towards `toward` leaves the outline.
function anchorPoint(target, binding, toward) {
  const m = target.calcTransformMatrix();
  if (typeof binding.x === 'number' && typeof binding.y === 'number') {
    return util.transformPoint(new Point(binding.x * target.width, binding.y * target.height), m);
  }
  const centre = util.transformPoint(new Point(0, 0), m);
  const local = util.transformPoint(toward, util.invertTransform(m));
  const { hw, hh } = halfSize(target);
  if (!hw || !hh || (Math.abs(local.x) < 1e-9 && Math.abs(local.y) < 1e-9)) return centre;
  const corners = cornersOf(target);
  let t;
  if (corners) {
    const len = Math.hypot(local.x, local.y);
    const sw = target.stroke ? (target.strokeWidth || 0) / 2 : 0;
    t = outlineScale(corners, local) + sw / len;
  } else if (isRound(target)) t = 1 / Math.hypot(local.x / hw, local.y / hh);
  else t = Math.min(hw / Math.abs(local.x || 1e-9), hh / Math.abs(local.y || 1e-9));
  const edge = util.transformPoint(new Point(local.x * t, local.y * t), m);
  const dx = toward.x - edge.x;
  const dy = toward.y - edge.y;
  const len = Math.hypot(dx, dy);
  // An aim that lies inside the shape gets the outline itself.
  if (t >= 1 || len < OUTLINE_GAP) return edge;
  return new Point(edge.x + (dx / len) * OUTLINE_GAP, edge.y + (dy / len) * OUTLINE_GAP);
}

// The point an end aims at from the other end: a connection point, the bound
// shape's centre, or the free end itself.
function aimOf(binding, target, free) {
  if (!binding || !target) return free;
  if (typeof binding.x === 'number') return anchorPoint(target, binding, free);
  return target.getCenterPoint();
}

// Places a line's bound ends; stale bindings (the shape is gone) are
// dropped. Returns true when the line changed.
export function route(line, byId) {
  const targets = END_KEYS.map((k) => {
    const b = line[k];
    if (!b) return null;
    const t = byId.get(b.id);
    if (!t || t === line) {
      line[k] = undefined;
      return null;
    }
    return t;
  });
  if (!targets[0] && !targets[1]) return false;
  const [a0, b0] = endsOf(line);
  const aimA = aimOf(line.startBinding, targets[0], a0);
  const aimB = aimOf(line.endBinding, targets[1], b0);
  const a = targets[0] ? anchorPoint(targets[0], line.startBinding, aimB) : a0;
  const b = targets[1] ? anchorPoint(targets[1], line.endBinding, aimA) : b0;
  if (Math.abs(a.x - a0.x) < 1e-6 && Math.abs(a.y - a0.y) < 1e-6 && Math.abs(b.x - b0.x) < 1e-6 && Math.abs(b.y - b0.y) < 1e-6) return false;
  setEnds(line, a, b);
  return true;
}

// ---- finding what an end is dropped on -----------------------------------------------

// The topmost shape at a page point (within BIND_DISTANCE on screen), with
// the binding an end dropped there takes; null when there is none.
export function bindingAt(canvas, point, exclude) {
  const zoom = canvas.getZoom();
  const objects = canvas.getObjects();
  for (let i = objects.length - 1; i >= 0; i--) {
    const o = objects[i];
    if (o === exclude || !canBind(o)) continue;
    const m = o.calcTransformMatrix();
    const local = util.transformPoint(point, util.invertTransform(m));
    const { hw, hh } = halfSize(o);
    const tx = BIND_DISTANCE / zoom / Math.abs(o.scaleX || 1);
    const ty = BIND_DISTANCE / zoom / Math.abs(o.scaleY || 1);
    if (Math.abs(local.x) > hw + tx || Math.abs(local.y) > hh + ty) continue;
    for (const [x, y] of pointsOf(o)) {
      const p = util.transformPoint(new Point(x * o.width, y * o.height), m);
      if (Math.hypot(p.x - point.x, p.y - point.y) * zoom <= POINT_DISTANCE) return { target: o, binding: { id: null, x, y } };
    }
    return { target: o, binding: { id: null } };
  }
  return null;
}

function bindEnd(line, index, found) {
  const key = END_KEYS[index];
  if (!found) {
    line[key] = undefined;
    return;
  }
  line[key] = { ...found.binding, id: ensureId(found.target) };
}

// ---- the hint drawn while an end is dragged -------------------------------------------

let hint = null; // { target, binding } under the dragged end

function showHint(canvas, found) {
  const same = hint && found && hint.target === found.target && hint.binding.x === found.binding.x && hint.binding.y === found.binding.y;
  if (same || (!hint && !found)) return;
  hint = found;
  canvas.requestRenderAll();
}

function drawHint(canvas) {
  if (!hint) return;
  const o = hint.target;
  const ctx = canvas.getContext();
  const v = canvas.viewportTransform;
  const m = util.multiplyTransformMatrices(v, o.calcTransformMatrix());
  ctx.save();
  ctx.strokeStyle = '#3d7eff';
  ctx.lineWidth = 2;
  // The shape's outline, then its connection points; the one taken is filled.
  const { hw, hh } = halfSize(o);
  const corners = [[-hw, -hh], [hw, -hh], [hw, hh], [-hw, hh]].map(([x, y]) => util.transformPoint(new Point(x, y), m));
  ctx.beginPath();
  corners.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
  ctx.closePath();
  ctx.setLineDash([4, 3]);
  ctx.stroke();
  ctx.setLineDash([]);
  for (const [x, y] of pointsOf(o)) {
    const p = util.transformPoint(new Point(x * o.width, y * o.height), m);
    ctx.beginPath();
    ctx.arc(p.x, p.y, 5, 0, Math.PI * 2);
    ctx.fillStyle = hint.binding.x === x && hint.binding.y === y ? '#3d7eff' : '#ffffff';
    ctx.fill();
    ctx.stroke();
  }
  ctx.restore();
}

// ---- end handles -------------------------------------------------------------------

// A line shows a handle at each end instead of a box; dragging one moves
// that end alone and binds it where it is dropped.
function endControl(index) {
  return new Control({
    actionName: index ? 'end' : 'start',
    cursorStyle: 'crosshair',
    positionHandler: (dim, finalMatrix, line) => {
      const p = line.calcLinePoints();
      const local = index ? new Point(p.x2, p.y2) : new Point(p.x1, p.y1);
      return util.transformPoint(local, util.multiplyTransformMatrices(line.getViewportTransform(), line.calcTransformMatrix()));
    },
    actionHandler: (eventData, transform, x, y) => {
      const line = transform.target;
      if (line.group) return false;
      if (!transform.ends) transform.ends = endsOf(line);
      const ends = transform.ends.slice();
      ends[index] = new Point(x, y);
      setEnds(line, ends[0], ends[1]);
      showHint(line.canvas, bindingAt(line.canvas, ends[index], line));
      return true;
    },
    render: (ctx, left, top) => {
      ctx.save();
      ctx.beginPath();
      ctx.arc(left, top, 6, 0, Math.PI * 2);
      ctx.fillStyle = '#ffffff';
      ctx.strokeStyle = '#3d7eff';
      ctx.lineWidth = 2;
      ctx.fill();
      ctx.stroke();
      ctx.restore();
    },
  });
}

Line.createControls = () => ({ controls: { start: endControl(0), end: endControl(1) } });

// ---- following ------------------------------------------------------------------

// Lines bound to any of the given objects (or their groups' members).
export function dependents(canvas, moved) {
  const ids = new Set();
  const walk = (list) => {
    for (const o of list) {
      if (o.id) ids.add(o.id);
      if (o.getObjects && !(o instanceof Line)) walk(o.getObjects());
    }
  };
  walk(moved);
  if (!ids.size) return [];
  return canvas.getObjects().filter((o) => isConnector(o) && !o.group &&
    ((o.startBinding && ids.has(o.startBinding.id)) || (o.endBinding && ids.has(o.endBinding.id))));
}

// Re-places the lines bound to the moved objects; live while they are dragged.
export function followMoved(editor, moved) {
  const { lines, byId } = movedIndex(editor, moved);
  if (!lines.length) return;
  for (const line of lines) route(line, byId);
  editor.canvas.requestRenderAll();
}

// What each frame of a pointer gesture needs, found once per gesture (the
// page's objects do not change while the pointer drags): the objects by id
// and the lines bound to what moves. Outside a gesture (a nudge) it is found
// each time.
let gesture = null;
export function movedIndex(editor, moved) {
  const transform = editor.canvas._currentTransform || null;
  if (transform && gesture && gesture.transform === transform) return gesture;
  const index = { transform, byId: objectsById(editor.canvas), lines: dependents(editor.canvas, moved) };
  gesture = transform ? index : null;
  return index;
}

// Re-places the bound lines among the given objects and those bound to them
// (what follows from objects brought up to date where they stand, as by an
// undo); returns those lines.
export function followChanged(editor, objects) {
  const c = editor.canvas;
  const lines = new Set(dependents(c, objects));
  for (const o of objects) if (isConnector(o) && !o.group && (o.startBinding || o.endBinding)) lines.add(o);
  if (!lines.size) return [];
  const byId = objectsById(c);
  let changed = false;
  for (const line of lines) changed = route(line, byId) || changed;
  if (changed) c.requestRenderAll();
  return [...lines];
}

// Re-places every bound line of the page (before a history step, so the step
// holds them where they belong).
export function followAll(editor) {
  const c = editor.canvas;
  const lines = c.getObjects().filter((o) => isConnector(o) && !o.group && (o.startBinding || o.endBinding));
  if (!lines.length) return;
  const byId = objectsById(c);
  let changed = false;
  for (const line of lines) changed = route(line, byId) || changed;
  if (changed) c.requestRenderAll();
}

// Binds the ends of a line just drawn to the shapes they lie on.
export function attachEnds(editor, line) {
  const [a, b] = endsOf(line);
  bindEnd(line, 0, bindingAt(editor.canvas, a, line));
  bindEnd(line, 1, bindingAt(editor.canvas, b, line));
  route(line, objectsById(editor.canvas));
  hideHint(editor);
}

export function hintAt(editor, point, exclude) {
  showHint(editor.canvas, bindingAt(editor.canvas, point, exclude));
}

export function hideHint(editor) {
  showHint(editor.canvas, null);
}

// A dragged end binds where it is dropped (or comes loose); a line moved on
// its own comes loose from the shapes that stayed.
function settle(editor, { target, action }) {
  hideHint(editor);
  if (!target) return;
  if ((action === 'start' || action === 'end') && isConnector(target) && !target.group) {
    const index = action === 'end' ? 1 : 0;
    bindEnd(target, index, bindingAt(editor.canvas, endsOf(target)[index], target));
    route(target, objectsById(editor.canvas));
    return;
  }
  if (action === 'drag') {
    const moved = target instanceof ActiveSelection ? target.getObjects() : [target];
    const movedIds = new Set();
    const walk = (list) => {
      for (const o of list) {
        if (o.id) movedIds.add(o.id);
        if (o.getObjects && !(o instanceof Line)) walk(o.getObjects());
      }
    };
    walk(moved);
    for (const o of moved) {
      if (!isConnector(o)) continue;
      for (const k of END_KEYS) if (o[k] && !movedIds.has(o[k].id)) o[k] = undefined;
    }
  }
}

// Serialised objects about to be pasted: new ids, and bindings kept only
// between objects that come together.
export function remapIds(list) {
  const map = new Map();
  const collect = (items) => {
    for (const o of items) {
      if (o && typeof o.id === 'string') map.set(o.id, newId());
      if (o && Array.isArray(o.objects)) collect(o.objects);
    }
  };
  collect(list);
  const apply = (items) => items.map((o) => {
    if (!o || typeof o !== 'object') return o;
    const out = { ...o };
    if (typeof o.id === 'string') out.id = map.get(o.id);
    for (const k of END_KEYS) {
      if (!o[k]) continue;
      if (map.has(o[k].id)) out[k] = { ...o[k], id: map.get(o[k].id) };
      else delete out[k];
    }
    if (typeof o.labelFor === 'string') {
      if (map.has(o.labelFor)) out.labelFor = map.get(o.labelFor);
      else delete out.labelFor;
    }
    if (Array.isArray(o.objects)) out.objects = apply(o.objects);
    return out;
  });
  return apply(list);
}

// Must be wired before the editor's own handlers, so a finished gesture's
// bindings are settled before its history step is recorded.
export function wireConnectors(editor) {
  const c = editor.canvas;
  c.on('object:modified', (opt) => settle(editor, opt));
  // Moves, resizes and rotations by the pointer, nudges by the keys.
  editor.addEventListener('transform', () => followMoved(editor, c.getActiveObjects()));
  c.on('after:render', () => drawHint(c));
  editor.captureHooks.push(() => followAll(editor));
}
