// Snapping: an object moved or resized by the pointer snaps to the edges and
// centres of the other objects and of the page, and to the grid when that is
// on, or to equal gaps between its neighbours in a row or a column; the guides
// it snapped to are drawn while the pointer is down. Alt held
// (or snapping turned off in the inspector) moves freely. The grid is drawn on
// the page under the objects.
import { ActiveSelection, Line } from 'fabric';
import { isLabel } from '../view/labels.js';

// How near an edge must come to snap, in screen pixels.
const SNAP_DISTANCE = 6;
const GUIDE_COLOUR = '#e5484d';

// What a gesture may snap to: for each axis, the other objects' and the
// page's edges and centres, each with the extent of what it belongs to (for
// the guide's length).
function targetsFor(editor, moving) {
  const skip = new Set(moving);
  const xs = [];
  const ys = [];
  const boxes = [];
  const { width, height } = editor.page;
  const pageBox = { left: 0, top: 0, right: width, bottom: height };
  for (const v of [0, width / 2, width]) xs.push({ v, box: pageBox });
  for (const v of [0, height / 2, height]) ys.push({ v, box: pageBox });
  for (const o of editor.canvas.getObjects()) {
    if (skip.has(o) || o.visible === false || isLabel(o) || o instanceof Line) continue;
    const r = o.getBoundingRect();
    const box = { left: r.left, top: r.top, right: r.left + r.width, bottom: r.top + r.height };
    for (const v of [box.left, (box.left + box.right) / 2, box.right]) xs.push({ v, box });
    for (const v of [box.top, (box.top + box.bottom) / 2, box.bottom]) ys.push({ v, box });
    boxes.push(box);
  }
  return { xs, ys, boxes };
}

// Equal spacing along one axis: the moved box halfway between its two
// neighbours in the same row (or column), or after or before a pair of them
// at the pair's gap. The smallest such move within `limit`, with the gaps to
// mark, or null.
function equalSpacing(box, boxes, axis, limit) {
  const [lo, hi, crossLo, crossHi] = axis === 'x' ? ['left', 'right', 'top', 'bottom'] : ['top', 'bottom', 'left', 'right'];
  const size = box[hi] - box[lo];
  const row = boxes.filter((b) => b[crossLo] < box[crossHi] && b[crossHi] > box[crossLo]);
  const before = row.filter((b) => b[hi] <= box[lo] + limit).sort((a, b) => b[hi] - a[hi]);
  const after = row.filter((b) => b[lo] >= box[hi] - limit).sort((a, b) => a[lo] - b[lo]);
  let best = null;
  const consider = (pos, gaps) => {
    const d = pos - box[lo];
    if (Math.abs(d) <= limit && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, t: null, gaps, axis };
  };
  const a = before[0];
  const b = after[0];
  if (a && b) {
    const gap = (b[lo] - a[hi] - size) / 2;
    if (gap > 0) consider(a[hi] + gap, [[a[hi], a[hi] + gap], [b[lo] - gap, b[lo]]]);
  }
  const p = a && before.find((o) => o[hi] <= a[lo]);
  if (p && a[lo] - p[hi] > 0) consider(a[hi] + (a[lo] - p[hi]), [[p[hi], a[lo]], [a[hi], a[hi] + a[lo] - p[hi]]]);
  const n = b && after.find((o) => o[lo] >= b[hi]);
  if (n && n[lo] - b[hi] > 0) consider(b[lo] - (n[lo] - b[hi]) - size, [[b[hi], n[lo]], [b[lo] - (n[lo] - b[hi]), b[lo]]]);
  return best;
}

const nearer = (a, b) => (!a ? b : !b ? a : Math.abs(b.d) < Math.abs(a.d) ? b : a);

// The smallest move (within `limit`) that puts one of `values` on a target
// or a grid line; null when none is near.
function nearest(values, targets, limit, grid) {
  let best = null;
  for (const [i, value] of values.entries()) {
    for (const t of targets) {
      const d = t.v - value;
      if (Math.abs(d) <= limit && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, t, i };
    }
    if (grid) {
      const g = Math.round(value / grid) * grid;
      const d = g - value;
      if (Math.abs(d) <= limit && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, t: null, i };
    }
  }
  return best;
}

// The box as the object is now: fabric brings its corners up to date only at
// the end of a gesture.
const boxOf = (o) => {
  o.setCoords();
  const r = o.getBoundingRect();
  return { left: r.left, top: r.top, right: r.left + r.width, bottom: r.top + r.height };
};

// Guides for the snapped values: a line along the axis, from the moved box to
// the box it snapped to.
function guidesFor(box, sx, sy) {
  const out = [];
  // Equal gaps are marked by a short line across each gap, at the middle of
  // the moved box.
  for (const s of [sx, sy]) {
    if (!s || !s.gaps) continue;
    const at = s.axis === 'x' ? (box.top + box.bottom) / 2 : (box.left + box.right) / 2;
    for (const [from, to] of s.gaps) out.push({ gap: s.axis, at, from, to });
  }
  if (sx && sx.t) {
    const x = sx.t.v;
    out.push({ x, from: Math.min(box.top, sx.t.box.top), to: Math.max(box.bottom, sx.t.box.bottom) });
  }
  if (sy && sy.t) {
    const y = sy.t.v;
    out.push({ y, from: Math.min(box.left, sy.t.box.left), to: Math.max(box.right, sy.t.box.right) });
  }
  return out;
}

function snapsOn(editor, e) {
  return editor.snap.objects && !(e && e.altKey);
}

function movingSet(target) {
  return target instanceof ActiveSelection ? [target, ...target.getObjects()] : [target];
}

function onMoving(editor, { target, e, transform }) {
  if (!target) return;
  const s = editor.snap;
  const grid = s.grid ? s.gridSize : 0;
  if (!snapsOn(editor, e) && !grid) return setGuides(editor, []);
  if (!transform.snapTargets) transform.snapTargets = targetsFor(editor, movingSet(target));
  const { xs, ys } = snapsOn(editor, e) ? transform.snapTargets : { xs: [], ys: [] };
  const limit = SNAP_DISTANCE / editor.canvas.getZoom();
  let box = boxOf(target);
  let sx = nearest([box.left, (box.left + box.right) / 2, box.right], xs, limit, e && e.altKey ? 0 : grid);
  let sy = nearest([box.top, (box.top + box.bottom) / 2, box.bottom], ys, limit, e && e.altKey ? 0 : grid);
  if (snapsOn(editor, e)) {
    const { boxes } = transform.snapTargets;
    sx = nearer(sx, equalSpacing(box, boxes, 'x', limit));
    sy = nearer(sy, equalSpacing(box, boxes, 'y', limit));
  }
  if (sx || sy) {
    target.set({ left: target.left + (sx ? sx.d : 0), top: target.top + (sy ? sy.d : 0) });
    target.setCoords();
    box = boxOf(target);
  }
  setGuides(editor, guidesFor(box, sx, sy));
}

// Resizing by a side or a corner handle of an object that is not turned: the
// moving edges snap, the opposite ones stay.
function onScaling(editor, { target, e, transform }) {
  if (!target || !transform || !transform.corner || editor.cropping?.img === target) return;
  const s = editor.snap;
  const grid = e && e.altKey ? 0 : (s.grid ? s.gridSize : 0);
  const angle = ((target.angle || 0) % 360 + 360) % 360;
  if ((!snapsOn(editor, e) && !grid) || angle !== 0) return setGuides(editor, []);
  if (!transform.snapTargets) transform.snapTargets = targetsFor(editor, movingSet(target));
  const { xs, ys } = snapsOn(editor, e) ? transform.snapTargets : { xs: [], ys: [] };
  const limit = SNAP_DISTANCE / editor.canvas.getZoom();
  const corner = transform.corner;
  const box = boxOf(target);
  const edgeX = corner.includes('r') ? 'right' : corner.includes('l') ? 'left' : null;
  const edgeY = corner.includes('b') ? 'bottom' : corner.includes('t') ? 'top' : null;
  let sx = edgeX ? nearest([box[edgeX]], xs, limit, grid) : null;
  let sy = edgeY ? nearest([box[edgeY]], ys, limit, grid) : null;
  const uniform = edgeX && edgeY && target.scaleX / target.scaleY > 0 && !transform.uniformScalingDisabled
    && editor.canvas.uniformScaling !== false && !(e && e.shiftKey);
  // Keeping the proportions, only the nearer of the two edges snaps.
  if (uniform && sx && sy) {
    if (Math.abs(sx.d) <= Math.abs(sy.d)) sy = null;
    else sx = null;
  }
  if (!sx && !sy) return setGuides(editor, []);
  const stroke = target.strokeUniform ? (target.stroke ? target.strokeWidth : 0) : 0;
  const w = box.right - box.left;
  const h = box.bottom - box.top;
  const kx = sx ? (w + (edgeX === 'right' ? sx.d : -sx.d) - stroke) / (w - stroke) : null;
  const ky = sy ? (h + (edgeY === 'bottom' ? sy.d : -sy.d) - stroke) / (h - stroke) : null;
  const fx = kx ?? (uniform ? ky : 1);
  const fy = ky ?? (uniform ? kx : 1);
  if (!(fx > 0) || !(fy > 0)) return setGuides(editor, []);
  target.set({ scaleX: target.scaleX * fx, scaleY: target.scaleY * fy });
  target.setCoords();
  // Put the edges that do not move back where they were.
  const after = boxOf(target);
  const dx = edgeX === 'left' ? box.right - after.right : box.left - after.left;
  const dy = edgeY === 'top' ? box.bottom - after.bottom : box.top - after.top;
  target.set({ left: target.left + dx, top: target.top + dy });
  target.setCoords();
  setGuides(editor, guidesFor(boxOf(target), sx, sy));
}

function setGuides(editor, guides) {
  if (!guides.length && !editor.guides.length) return;
  editor.guides = guides;
  editor.canvas.requestRenderAll();
}

function drawGuides(editor) {
  const guides = editor.guides;
  if (!guides.length) return;
  const c = editor.canvas;
  const ctx = c.getContext();
  const v = c.viewportTransform;
  ctx.save();
  ctx.strokeStyle = GUIDE_COLOUR;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (const g of guides) {
    if (g.gap) {
      // A gap: the line across it with a tick at each end.
      const horizontal = g.gap === 'x';
      const a = horizontal ? [v[0] * g.from + v[4], v[3] * g.at + v[5]] : [v[0] * g.at + v[4], v[3] * g.from + v[5]];
      const b = horizontal ? [v[0] * g.to + v[4], a[1]] : [a[0], v[3] * g.to + v[5]];
      ctx.moveTo(a[0], a[1]);
      ctx.lineTo(b[0], b[1]);
      for (const [x, y] of [a, b]) {
        ctx.moveTo(horizontal ? x : x - 4, horizontal ? y - 4 : y);
        ctx.lineTo(horizontal ? x : x + 4, horizontal ? y + 4 : y);
      }
      continue;
    }
    if (g.x !== undefined) {
      const x = Math.round(v[0] * g.x + v[4]) + 0.5;
      ctx.moveTo(x, v[3] * g.from + v[5]);
      ctx.lineTo(x, v[3] * g.to + v[5]);
    } else {
      const y = Math.round(v[3] * g.y + v[5]) + 0.5;
      ctx.moveTo(v[0] * g.from + v[4], y);
      ctx.lineTo(v[0] * g.to + v[4], y);
    }
  }
  ctx.stroke();
  ctx.restore();
}

// The grid, on the page under the objects; left out when its lines would
// come closer than 6 screen pixels.
function drawGrid(editor, ctx) {
  const s = editor.snap;
  const c = editor.canvas;
  const step = s.gridSize;
  if (!s.showGrid || !(step > 0) || step * c.getZoom() < 6) return;
  const { width, height } = c.page;
  ctx.save();
  ctx.strokeStyle = 'rgba(100,116,139,0.18)';
  ctx.lineWidth = 1 / c.getZoom();
  ctx.beginPath();
  for (let x = step; x < width; x += step) {
    ctx.moveTo(x, 0);
    ctx.lineTo(x, height);
  }
  for (let y = step; y < height; y += step) {
    ctx.moveTo(0, y);
    ctx.lineTo(width, y);
  }
  ctx.stroke();
  ctx.restore();
}

// Methods of the editor.
export const snapMethods = {
  // settings: any of { objects, grid, showGrid, gridSize }
  setSnap(settings) {
    Object.assign(this.snap, settings);
    this.canvas.backgroundChanged();
    this.canvas.requestRenderAll();
    this.emit('snap');
  },
};

export function wireSnapping(editor) {
  editor.snap = { objects: true, grid: false, showGrid: false, gridSize: 20 };
  editor.guides = [];
  const c = editor.canvas;
  c.on('object:moving', (opt) => onMoving(editor, opt));
  c.on('object:scaling', (opt) => onScaling(editor, opt));
  c.on('mouse:up', () => setGuides(editor, []));
  c.on('after:render', () => drawGuides(editor));
  c.on('page:background', ({ ctx }) => drawGrid(editor, ctx));
}
