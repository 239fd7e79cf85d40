// The view: how the page and its objects are drawn on screen (the page
// under the objects, the veil outside it, the bitmap moved while panning and
// zooming) and how the view is moved (zoom, pan, wheel, Space and middle-button
// drags, the window's size, the colour scheme). Documents and history are not
// its business.
// (First: the view's own handling of a multi-selection's corners builds on it.)
import './selection.js';
import { ActiveSelection, Canvas, Circle, Ellipse, FabricObject, FabricText, Group, InteractiveFabricObject, LayoutStrategy, Line, Point, Rect, Triangle, config, util } from 'fabric';
import { routePoints } from './arrow.js';

const MIN_ZOOM = 0.02;
const MAX_ZOOM = 64;
const $ = (id) => document.getElementById(id);

// fabric pads every object cache to at least 256 px a side; with many
// small objects, blending those mostly empty bitmaps dominates a redraw.
config.configure({ minCacheSideLimit: 4 });

// Plain shapes draw about as fast as their cached bitmaps would, and a
// cache canvas per object costs time and memory when thousands are
// opened; text and paths keep fabric's caching.
// (Line has no defaults of its own; it is given some rather than changing
// the ones every class shares.)
for (const Cls of [Rect, Ellipse, Circle, Triangle, Line]) {
  if (!Object.hasOwn(Cls, 'ownDefaults')) Cls.ownDefaults = {};
  Cls.ownDefaults = { ...Cls.ownDefaults, objectCaching: false };
}

// Text adds fontSize * zoom to its cache size, which is fractional at most
// zoom levels; the cache canvas rounds it down, so every frame saw a size
// change and rebuilt every text cache. Whole pixels keep the cache valid.
{
  const textCacheDims = FabricText.prototype._getCacheCanvasDimensions;
  FabricText.prototype._getCacheCanvasDimensions = function cacheDims() {
    const dims = textCacheDims.call(this);
    dims.width = Math.ceil(dims.width);
    dims.height = Math.ceil(dims.height);
    return dims;
  };
}

// Selection handles in the editor's accent colour.
Object.assign(InteractiveFabricObject.ownDefaults, {
  transparentCorners: false,
  cornerColor: '#ffffff',
  cornerStrokeColor: '#3d7eff',
  borderColor: '#3d7eff',
  cornerSize: 10,
  touchCornerSize: 28,
  borderScaleFactor: 1.5,
});

// The places of an object's controls are needed for the object the user
// holds only, but fabric works them out each time any object's coordinates
// are set (for every object of a multi-selection, an undo, a zoom): they are
// worked out when first read instead.
{
  const proto = InteractiveFabricObject.prototype;
  const geometrySetCoords = Object.getPrototypeOf(proto).setCoords;
  const kept = Symbol('oCoords');
  const stale = Symbol('oCoords stale');
  Object.defineProperty(proto, 'oCoords', {
    configurable: true,
    get() {
      if (this[stale]) {
        this[stale] = false;
        if (this.canvas) this[kept] = this.calcOCoords();
      }
      return this[kept];
    },
    set(value) {
      this[stale] = false;
      this[kept] = value;
    },
  });
  proto.setCoords = function setCoordsLazily() {
    geometrySetCoords.call(this);
    if (this.canvas) this[stale] = true;
  };
}

// Every change to an object's properties or position tells the canvas that
// shows it, so a bitmap of the unchanged scene is never shown stale (see
// EditorCanvas below), and drops the object's bounds kept for culling.
{
  const baseSet = FabricObject.prototype._set;
  FabricObject.prototype._set = function setAndTell(key, value) {
    const before = this.viewBounds;
    const result = baseSet.call(this, key, value);
    this.viewBounds = undefined;
    this.canvas?.objectChanged?.(this, before);
    return result;
  };
  const baseSetCoords = FabricObject.prototype.setCoords;
  FabricObject.prototype.setCoords = function setCoordsAndTell() {
    const before = this.viewBounds;
    baseSetCoords.call(this);
    this.viewBounds = undefined;
    this.canvas?.objectChanged?.(this, before);
  };
}

// The bounds on the page of the objects in a multi-selection, for culling
// them as any other: each is found once while the selection keeps its
// turn and scale, and moves with it as it is dragged. Null when the active
// object is not a multi-selection.
function selectionBounds(selection) {
  if (!(selection instanceof ActiveSelection)) return null;
  const m = selection.calcTransformMatrix();
  const frame = `${m[0]},${m[1]},${m[2]},${m[3]}`;
  return (o) => {
    if (o.group !== selection) return null;
    let b = o.viewBounds;
    if (!b || b.selection !== selection || b.frame !== frame) {
      b = { ...boundsNow(o), selection, frame, x: m[4], y: m[5] };
      o.viewBounds = b;
    }
    const dx = m[4] - b.x;
    const dy = m[5] - b.y;
    const moved = (r) => ({ left: r.left + dx, top: r.top + dy, right: r.right + dx, bottom: r.bottom + dy });
    const now = moved(b);
    if (b.pieces) now.pieces = b.pieces.map(moved);
    return now;
  };
}

// The object's bounds on the page, kept until it changes, with room for its
// shadow and for stroke joins and antialiasing beyond its corners.
function viewBounds(o) {
  if (o.viewBounds && !o.viewBounds.selection) return o.viewBounds;
  o.viewBounds = boundsNow(o);
  return o.viewBounds;
}

// A line's bounds also list the boxes around short pieces of its way
// (`pieces`): a long slanted line's box is mostly empty, and what is drawn
// again when it moves is what the pieces cover.
function boundsNow(o) {
  const r = o.getBoundingRect();
  const sh = o.shadow;
  const scale = Math.max(Math.abs(o.scaleX || 1), Math.abs(o.scaleY || 1));
  // (An arrow's heads reach past its thin box.)
  const pad = 2 + (2 * (o.strokeWidth || 0) + (o.headLength || 0)) * scale +
    (sh ? (sh.blur || 0) + Math.abs(sh.offsetX || 0) + Math.abs(sh.offsetY || 0) : 0);
  const b = { left: r.left - pad, top: r.top - pad, right: r.left + r.width + pad, bottom: r.top + r.height + pad };
  if (o instanceof Line) b.pieces = linePieces(o, pad);
  return b;
}

const LINE_PIECES = 256;
const LINE_PIECE_MIN = 16;

function linePieces(line, pad) {
  const m = line.calcTransformMatrix();
  const points = routePoints(line).map(([x, y]) => util.transformPoint(new Point(x, y), m));
  const pieces = [];
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const n = Math.max(1, Math.min(LINE_PIECES, Math.floor(Math.hypot(b.x - a.x, b.y - a.y) / LINE_PIECE_MIN)));
    for (let k = 0; k < n; k++) {
      const x0 = a.x + ((b.x - a.x) * k) / n;
      const y0 = a.y + ((b.y - a.y) * k) / n;
      const x1 = a.x + ((b.x - a.x) * (k + 1)) / n;
      const y1 = a.y + ((b.y - a.y) * (k + 1)) / n;
      pieces.push({ left: Math.min(x0, x1) - pad, top: Math.min(y0, y1) - pad, right: Math.max(x0, x1) + pad, bottom: Math.max(y0, y1) + pad });
    }
  }
  return pieces;
}

function distanceToSegment(p, a, b) {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = dx * dx + dy * dy;
  const t = len ? Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len)) : 0;
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The rectangles an object's bounds stand for when it is drawn again.
const areasOf = (b) => b.pieces || [b];

// While the pointer moves, turns or scales a multi-selection, fabric sets
// the coordinates of the selection and of every object in it on each move.
// The objects' corners are kept in the selection's own plane, so they come
// out as they were: only the selection's own are set then (its objects' are
// set once more when the gesture ends, as fabric does).
{
  const perform = Canvas.prototype._performTransformAction;
  let moving = null;
  Canvas.prototype._performTransformAction = function performShallow(e, transform, pointer) {
    moving = transform?.target instanceof ActiveSelection ? transform.target : null;
    try {
      return perform.call(this, e, transform, pointer);
    } finally {
      moving = null;
    }
  };
  const nested = ActiveSelection.prototype.setCoords;
  ActiveSelection.prototype.setCoords = function setCoordsOfSelection() {
    if (this === moving) return FabricObject.prototype.setCoords.call(this);
    return nested.call(this);
  };
}

// A multi-selection draws the border of each of its objects: those out of
// view (most of them, with thousands selected) are left out, as they would
// not show.
{
  const own = Object.getPrototypeOf(ActiveSelection.prototype)._renderControls;
  ActiveSelection.prototype._renderControls = function renderControlsInView(ctx, styleOverride, childrenOverride) {
    const view = this.canvas?.vptCoords;
    const bounds = view && this.canvas.getActiveObject() === this ? selectionBounds(this) : null;
    const margin = bounds ? (this.padding + this.borderScaleFactor + 4) / (this.canvas.getZoom() || 1) : 0;
    ctx.save();
    ctx.globalAlpha = this.isMoving ? this.borderOpacityWhenMoving : 1;
    const options = { hasControls: false, ...childrenOverride, forActiveSelection: true };
    for (const o of this._objects) {
      const b = bounds?.(o);
      if (b && (b.right + margin < view.tl.x || b.left - margin > view.br.x ||
          b.bottom + margin < view.tl.y || b.top - margin > view.br.y)) continue;
      o._renderControls(ctx, options);
    }
    own.call(this, ctx, styleOverride);
    ctx.restore();
  };
}
// A uniform grid over the page's plane: each object is listed in the cells
// its bounds cover, so the objects in view are found without visiting the
// thousands outside it. An object over very many cells (a background) is
// listed once, as found everywhere.
const GRID_CELL = 256;
const GRID_MAX_CELLS = 64;
const GRID_RANGE = 0x7fff;
const cellOf = (v) => Math.max(-GRID_RANGE, Math.min(GRID_RANGE, Math.floor(v / GRID_CELL)));
const cellKey = (cx, cy) => (cx + 0x8000) * 0x10000 + (cy + 0x8000);

class SceneGrid {
  cells = new Map();
  where = new Map();
  everywhere = new Set();
  // Objects added or changed since the grid was last asked, placed again
  // then.
  stale = new Set();

  constructor(objects) {
    for (const o of objects) this.insert(o);
  }

  insert(o) {
    const b = viewBounds(o);
    const x0 = cellOf(b.left), x1 = cellOf(b.right), y0 = cellOf(b.top), y1 = cellOf(b.bottom);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > GRID_MAX_CELLS) {
      this.everywhere.add(o);
      this.where.set(o, null);
      return;
    }
    const keys = [];
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const key = cellKey(cx, cy);
        let cell = this.cells.get(key);
        if (!cell) this.cells.set(key, (cell = new Set()));
        cell.add(o);
        keys.push(key);
      }
    }
    this.where.set(o, keys);
  }

  remove(o) {
    const keys = this.where.get(o);
    if (keys === undefined) return;
    if (keys === null) this.everywhere.delete(o);
    else for (const key of keys) this.cells.get(key)?.delete(o);
    this.where.delete(o);
  }

  // Objects whose cells meet the rectangle (a superset of those in it).
  query(left, top, right, bottom) {
    const found = new Set(this.everywhere);
    const x0 = cellOf(left), x1 = cellOf(right), y0 = cellOf(top), y1 = cellOf(bottom);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 4 * this.cells.size) {
      for (const cell of this.cells.values()) for (const o of cell) found.add(o);
      return found;
    }
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const cell = this.cells.get(cellKey(cx, cy));
        if (cell) for (const o of cell) found.add(o);
      }
    }
    return found;
  }
}

// Below this many objects to draw, checking each one's bounds is as quick as
// asking the grid.
const GRID_FROM = 500;

// Objects are added, inserted and removed in chunks: fabric takes them as
// separate arguments, and spreading tens of thousands of them into one call
// overflows the engine's stack.
const CHUNK = 4096;

export function addObjects(canvas, objects) {
  for (let i = 0; i < objects.length; i += CHUNK) canvas.add(...objects.slice(i, i + CHUNK));
}

// Inserts the objects in their order at index.
export function insertObjects(canvas, index, objects) {
  for (let i = 0; i < objects.length; i += CHUNK) canvas.insertAt(index + i, ...objects.slice(i, i + CHUNK));
}

// Returns the objects removed. fabric's remove() looks for each object in
// the stack and splices it out, which at thousands takes time with the
// square of their number; here the stack is filtered once.
export function removeObjects(canvas, objects) {
  if (objects.length < CHUNK) return canvas.remove(...objects);
  const gone = new Set(objects);
  const kept = [];
  const removed = [];
  for (const o of canvas._objects) (gone.has(o) ? removed : kept).push(o);
  canvas._objects = kept;
  for (const o of removed) canvas._onObjectRemoved(o);
  if (removed.length && canvas.renderOnAddRemove) canvas.requestRenderAll();
  return removed;
}

// A group, and a multi-selection when it is let go, hands all its objects to
// remove() as separate arguments, which looks for each in turn and splices it
// out (time with the square of their number). Here they all leave at once and
// the group is laid out once after, as remove() would do for them all.
Group.prototype.removeAll = function removeAllAtOnce() {
  this._activeObjects = [];
  const all = this._objects;
  this._objects = [];
  for (const o of all) this._onObjectRemoved(o);
  this._onAfterObjectsChange('removed', all);
  return all;
};

// A group's (and a multi-selection's) layout gathers its objects' corners
// by joining lists one after another, which takes time with the square of
// their number (seconds at 50,000 objects); here they go into one list. The
// corners themselves are found as fabric finds them.
{
  const { calcPlaneChangeMatrix, makeBoundingBoxFromPoints, multiplyTransformMatrixArray, sendVectorToPlane, sizeAfterTransform } = util;
  const ZERO = new Point(0, 0);
  const cornersIn = (destination, object) => {
    const { strokeUniform, strokeWidth, width, height, group: current } = object;
    const t = current && current !== destination
      ? calcPlaneChangeMatrix(current.calcTransformMatrix(), destination.calcTransformMatrix()) : null;
    const centre = t ? object.getRelativeCenterPoint().transform(t) : object.getRelativeCenterPoint();
    const accountForStroke = !object.isStrokeAccountedForInDimensions();
    const uniform = strokeUniform && accountForStroke
      ? sendVectorToPlane(new Point(strokeWidth, strokeWidth), undefined, destination.calcTransformMatrix()) : ZERO;
    const scaling = !strokeUniform && accountForStroke ? strokeWidth : 0;
    const half = sizeAfterTransform(width + scaling, height + scaling, multiplyTransformMatrixArray([t, object.calcOwnMatrix()], true))
      .add(uniform).scalarDivide(2);
    return [centre.subtract(half), centre.add(half)];
  };
  LayoutStrategy.prototype.calcBoundingBox = function calcBoundingBoxInOneList(objects, context) {
    const { type, target } = context;
    if (type === 'imperative' && context.overrides) return context.overrides;
    if (objects.length === 0) return undefined;
    const points = [];
    for (const o of objects) {
      const [a, b] = cornersIn(target, o);
      points.push(a, b);
    }
    const { left, top, width, height } = makeBoundingBoxFromPoints(points);
    const size = new Point(width, height);
    const centre = new Point(left, top).add(size.scalarDivide(2));
    if (type === 'initialization') {
      return { center: centre, relativeCorrection: new Point(0, 0), size: this.getInitialSize(context, { size, center: centre }) };
    }
    return { center: centre.transform(target.calcOwnMatrix()), size };
  };
}

// Takes every object off the canvas and puts these on, as fabric's own
// remove and add would (their events included), without removing one by one
// from the front of a long list.
export function replaceObjects(canvas, objects) {
  const old = canvas._objects;
  canvas._objects = [];
  for (const o of old) canvas._onObjectRemoved(o);
  addObjects(canvas, objects);
}

// The page's shadow. Blurring it is most of the cost of drawing an empty
// scene, so it is blurred once, around a small square, and drawn in nine
// pieces around the page: the corners as they are, the edges stretched. A
// shadow's blur and offset are in canvas pixels whatever the zoom, so one
// bitmap serves every view.
const PAGE_SHADOW = { color: 'rgba(0,0,0,0.18)', blur: 16, offsetY: 2 };
// Room for the blur around the square, and the square's side: each at least
// three of the blur's deviations (blur / 2), so the corners are whole.
const SHADOW_MARGIN = 40;
const SHADOW_CORE = 2 * SHADOW_MARGIN;
let shadowSprite = null;

function pageShadowSprite() {
  if (shadowSprite) return shadowSprite;
  const side = 2 * SHADOW_MARGIN + SHADOW_CORE;
  const el = document.createElement('canvas');
  el.width = side;
  el.height = side;
  const g = el.getContext('2d');
  // The square itself is drawn off the bitmap; only its shadow lands on it.
  const away = side + 1000;
  g.shadowColor = PAGE_SHADOW.color;
  g.shadowBlur = PAGE_SHADOW.blur;
  g.shadowOffsetX = away;
  g.shadowOffsetY = PAGE_SHADOW.offsetY;
  g.fillStyle = '#000000';
  g.fillRect(SHADOW_MARGIN - away, SHADOW_MARGIN, SHADOW_CORE, SHADOW_CORE);
  shadowSprite = el;
  return el;
}

// Draws the shadow of the page whose corners are at (x0, y0) and (x1, y1) in
// canvas pixels; false when the page is too small on screen for nine pieces.
function drawPageShadow(ctx, x0, y0, x1, y1) {
  const half = SHADOW_CORE / 2;
  if (!(x1 - x0 >= SHADOW_CORE && y1 - y0 >= SHADOW_CORE)) return false;
  const sprite = pageShadowSprite();
  const mid = SHADOW_MARGIN + half;
  const cols = [[0, mid, x0 - SHADOW_MARGIN, x0 + half], [mid - 1, 1, x0 + half, x1 - half], [mid, mid, x1 - half, x1 + SHADOW_MARGIN]];
  const rows = [[0, mid, y0 - SHADOW_MARGIN, y0 + half], [mid - 1, 1, y0 + half, y1 - half], [mid, mid, y1 - half, y1 + SHADOW_MARGIN]];
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  for (const [sy, sh, dy0, dy1] of rows) {
    for (const [sx, sw, dx0, dx1] of cols) {
      if (dx1 > dx0 && dy1 > dy0) ctx.drawImage(sprite, sx, sy, sw, sh, dx0, dy0, dx1 - dx0, dy1 - dy0);
    }
  }
  ctx.restore();
  return true;
}

// How long the view rests after a pan or zoom before the objects are drawn
// again at the new view.
const VIEW_SETTLE_MS = 120;

// What changed is drawn again in square tiles of the canvas of this many
// pixels.
const TILE_PX = 8;
// Pixels added around each rectangle drawn again, and around it when the
// objects that meet it are found.
const EDGE_PX = 2;
// A multi-selection of more objects than this counts as covering everything.
const MAX_SELECTION_RECTS = 2000;
// A redraw whose rectangles cover more than this share of the canvas draws
// the whole of it instead (one pass, no clip).
const FULL_DAMAGE_SHARE = 0.6;

// The canvas draws the page (artboard) under the objects, and veils
// whatever lies outside it, so the page edge reads clearly at any zoom.
export class EditorCanvas extends Canvas {
  page = { width: 1, height: 1, background: '#ffffff' };
  pasteboard = '#e6e8ec';
  veil = 'rgba(230,232,236,0.6)';
  // While the view pans or zooms, the scene as last drawn is moved and
  // scaled as one bitmap each frame instead of every object being drawn
  // again; the objects are drawn once, when the view has come to rest.
  viewSnapshot = null;
  viewFrame = 0;
  viewSettle = 0;
  // The static layer: the page and every object of the stack, drawn at the
  // current view and kept up to date by what changes. A redraw copies it;
  // where objects changed (moved, restyled, added, removed, restacked, or
  // the selection, which moves as one), only the rectangles they covered
  // before and cover now are drawn again, with every object of the stack
  // that meets them, in stacking order (found through the culling grid).
  // A change to the view, the size or the page draws it whole. The
  // selection's handles and the veil are drawn over it each frame. Off:
  // every redraw draws every object.
  staticLayerEnabled = true;
  // Counts every change to the objects shown (properties, position, the
  // stack) that went through fabric.
  changeCount = 0;
  staticLayer = null;
  // How many times the layer was drawn whole, and in part.
  layerBuilds = 0;
  layerRepairs = 0;
  #stackIndex = null;
  // Top-level objects changed since the layer was last brought up to date,
  // each with its bounds as the layer shows it (null when unknown: newly
  // added, or in a multi-selection, whose places the selection covers).
  #changed = new Map();
  // The whole layer must be drawn again (the stack reordered as a whole).
  #wholeStale = false;
  // The bounds of the selected objects as the layer last showed them.
  #activeDrawn = { objects: new Set(), rects: [] };
  #grid = null;
  #gridObjects = null;
  #scratch = null;
  #appending = false;

  add(...objects) {
    const from = this._objects.length;
    const outer = !this.#appending;
    this.#appending = true;
    try {
      return super.add(...objects);
    } finally {
      if (outer) this.#appending = false;
      const index = this.#stackIndex;
      if (index && index.objects === this._objects) {
        for (let i = from; i < this._objects.length; i++) index.map.set(this._objects[i], i);
      }
    }
  }

  // While an object is moved, turned or scaled, the target of each pointer
  // move is the object held: fabric still looked among all of the page's
  // objects for the one under the pointer first, to put the held one in
  // its place.
  findTarget(e) {
    const held = this._currentTransform?.target;
    if (held && !this._targetInfo) return { target: held, subTargets: [], currentSubTargets: [], currentTarget: held };
    return super.findTarget(e);
  }

  // A line is under the pointer near its way, not anywhere in its box: a
  // long slanted line's box covers much of a diagram, and the line on top
  // would take every press on the shapes under it.
  _checkTarget(obj, pointer) {
    if (!super._checkTarget(obj, pointer)) return false;
    if (!(obj instanceof Line)) return true;
    const zoom = this.getZoom() || 1;
    const scale = Math.max(Math.abs(obj.scaleX || 1), Math.abs(obj.scaleY || 1));
    const reach = (this.targetFindTolerance + (obj.padding || 0)) / zoom +
      Math.max((obj.strokeWidth || 0) / 2, (obj.headLength || 0) / 2) * scale;
    const m = obj.calcTransformMatrix();
    const points = routePoints(obj).map(([x, y]) => util.transformPoint(new Point(x, y), m));
    for (let i = 1; i < points.length; i++) {
      if (distanceToSegment(pointer, points[i - 1], points[i]) <= reach) return true;
    }
    return false;
  }

  // The stack itself changed: an object added, removed or moved up or down.
  // What it covered is drawn again; the grid follows it.
  _onObjectAdded(obj) {
    super._onObjectAdded(obj);
    this.changeCount++;
    if (!this.#appending) this.#stackIndex = null;
    this.#touch(obj, null);
    this.#grid?.stale.add(obj);
  }

  _onObjectRemoved(obj) {
    // (fabric takes the object off this canvas first, which drops its bounds.)
    const shown = obj.viewBounds;
    super._onObjectRemoved(obj);
    this.changeCount++;
    this.#stackIndex = null;
    this.#touch(obj, shown);
    if (this.#grid) {
      this.#grid.remove(obj);
      this.#grid.stale.delete(obj);
    }
  }

  // Called with the object moved, or with none when the whole stack was
  // put in a new order.
  _onStackOrderChanged(obj) {
    this.changeCount++;
    this.#stackIndex = null;
    if (obj) this.#touch(obj, obj.viewBounds);
    else this.#wholeStale = true;
    super._onStackOrderChanged(obj);
  }

  // What is drawn on the page under the objects changed (the grid): the
  // layer is drawn anew at the next render.
  backgroundChanged() {
    this.#backgroundVersion++;
  }

  #backgroundVersion = 0;

  // Called for every change to an object shown here (or inside a group shown
  // here), with its bounds as they were: its top-level object no longer
  // matches the layer.
  objectChanged(obj, before) {
    this.changeCount++;
    let top = obj;
    while (top.parent) top = top.parent;
    this.#touch(top, top === obj ? before : top.viewBounds);
    // Objects in a multi-selection are drawn from its list, wherever the
    // grid has them; leaving it sets their places, which marks them then.
    if (!(top.group instanceof ActiveSelection) && this.#grid?.where.has(top)) this.#grid.stale.add(top);
  }

  // Notes a top-level object as changed, keeping the bounds the layer shows
  // it at from its first change since the layer was brought up to date.
  #touch(top, shown) {
    const known = shown && !shown.selection ? shown : null;
    if (!this.#changed.has(top) || (known && !this.#changed.get(top))) this.#changed.set(top, known);
  }

  #indexOf(objects) {
    if (!this.#stackIndex || this.#stackIndex.objects !== objects) {
      const map = new Map();
      objects.forEach((o, i) => map.set(o, i));
      this.#stackIndex = { objects, map };
    }
    return this.#stackIndex.map;
  }

  #layerKey() {
    const el = this.lowerCanvasEl;
    const p = this.page;
    return [el.width, el.height, ...this.viewportTransform, this.getRetinaScaling(), p.width, p.height, p.background,
      this.pasteboard, this.#backgroundVersion].join('|');
  }

  // The bounds on the page of what is selected, as drawn now: each object of
  // a multi-selection, or the one active object; null when so much is
  // selected that the whole layer is drawn again whenever the selection
  // changes.
  #activeBounds() {
    const active = this.getActiveObject();
    if (!active) return { objects: new Set(), rects: [] };
    const inSelection = selectionBounds(active);
    if (!inSelection) return { objects: new Set([active]), rects: active.canvas === this ? areasOf(viewBounds(active)) : [] };
    const members = active.getObjects();
    if (members.length > MAX_SELECTION_RECTS) return null;
    const rects = [];
    for (const o of members) {
      const b = inSelection(o);
      if (b) rects.push(...areasOf(b));
    }
    return { objects: new Set(members), rects };
  }

  // The layer for this frame, brought up to date with what changed. The one
  // active object is always drawn again where it was and where it is (so an
  // object being edited never shows as it was); a multi-selection when it,
  // or any object in it, changed (its objects move with it without being
  // told).
  #currentLayer(objects) {
    const key = this.#layerKey();
    const layer = this.staticLayer;
    const active = this.#activeBounds();
    let whole = !layer || layer.key !== key || layer.objects !== objects || this.#wholeStale;
    const damaged = [];
    if (!whole) {
      const index = this.#indexOf(objects);
      const drawn = this.#activeDrawn;
      let selectionMoved = false;
      for (const [o, shown] of this.#changed) {
        if (o instanceof ActiveSelection || o.group instanceof ActiveSelection || drawn?.objects.has(o)) selectionMoved = true;
        if (shown) damaged.push(...areasOf(shown));
        // Where it is now, unless a multi-selection holds it (the
        // selection's bounds cover it).
        if (index.has(o) && !(o.group instanceof ActiveSelection)) damaged.push(...areasOf(viewBounds(o)));
      }
      if (!drawn || !active) whole ||= selectionMoved || drawn !== active;
      else if (selectionMoved || active.objects.size === 1) damaged.push(...drawn.rects, ...active.rects);
    }
    this.#changed.clear();
    this.#wholeStale = false;
    this.#activeDrawn = active;
    if (whole) return this.#drawLayer(objects, key, layer?.el);
    const rects = this.#deviceRects(damaged);
    if (rects === null) return this.#drawLayer(objects, key, layer.el);
    if (rects.length) this.#repairLayer(layer, objects, rects);
    layer.count = objects.length;
    return layer;
  }

  // The canvas's tiles that the page rectangles meet (with a few pixels
  // around them), as rectangles of whole pixels: runs of tiles along each
  // row, joined with the same run in the rows below. Null when drawing
  // everything again is as quick (or the view is turned).
  #deviceRects(pageRects) {
    const v = this.viewportTransform;
    if (v[1] || v[2]) return null;
    const r = this.getRetinaScaling();
    const { width, height } = this.lowerCanvasEl;
    const cols = Math.ceil(width / TILE_PX);
    const rows = Math.ceil(height / TILE_PX);
    const tiles = new Uint8Array(cols * rows);
    let marked = 0;
    for (const b of pageRects) {
      const x0 = Math.max(0, Math.floor(((b.left * v[0] + v[4]) * r - EDGE_PX) / TILE_PX));
      const y0 = Math.max(0, Math.floor(((b.top * v[3] + v[5]) * r - EDGE_PX) / TILE_PX));
      const x1 = Math.min(cols - 1, Math.floor(((b.right * v[0] + v[4]) * r + EDGE_PX) / TILE_PX));
      const y1 = Math.min(rows - 1, Math.floor(((b.bottom * v[3] + v[5]) * r + EDGE_PX) / TILE_PX));
      for (let y = y0; y <= y1; y++) {
        for (let x = x0; x <= x1; x++) {
          if (!tiles[y * cols + x]) {
            tiles[y * cols + x] = 1;
            marked++;
          }
        }
      }
    }
    if (marked > FULL_DAMAGE_SHARE * cols * rows) return null;
    const rects = [];
    let above = new Map();
    for (let y = 0; y < rows; y++) {
      const here = new Map();
      for (let x = 0; x < cols; x++) {
        if (!tiles[y * cols + x]) continue;
        const from = x;
        while (x + 1 < cols && tiles[y * cols + x + 1]) x++;
        const runKey = from * 0x10000 + x;
        let rect = above.get(runKey);
        if (rect) rect.bottom = Math.min(height, (y + 1) * TILE_PX);
        else {
          rect = { left: from * TILE_PX, top: y * TILE_PX, right: Math.min(width, (x + 1) * TILE_PX), bottom: Math.min(height, (y + 1) * TILE_PX) };
          rects.push(rect);
        }
        here.set(runKey, rect);
      }
      above = here;
    }
    return rects;
  }

  #drawLayer(objects, key, el = document.createElement('canvas')) {
    const from = this.lowerCanvasEl;
    if (el.width !== from.width) el.width = from.width;
    if (el.height !== from.height) el.height = from.height;
    const ctx = el.getContext('2d');
    const r = this.getRetinaScaling();
    ctx.setTransform(r, 0, 0, r, 0, 0);
    ctx.clearRect(0, 0, this.width, this.height);
    ctx.imageSmoothingEnabled = this.imageSmoothingEnabled;
    this._renderBackground(ctx);
    const v = this.viewportTransform;
    ctx.save();
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    this.#renderInView(ctx, objects, this.vptCoords);
    ctx.restore();
    this.layerBuilds++;
    this.staticLayer = { el, key, count: objects.length, objects };
    return this.staticLayer;
  }

  // Draws the layer again inside the rectangles (canvas pixels): what lies
  // under the objects, then every object that meets them, so the pixels come
  // out as a whole redraw makes them. They are drawn unclipped on a scratch
  // canvas of the layer's size, and only the rectangles are copied: where a
  // clip, or a smaller canvas's edge, cuts through a shape, its edges come
  // out otherwise (a long line's all along it).
  #repairLayer(layer, objects, rects) {
    const r = this.getRetinaScaling();
    const v = this.viewportTransform;
    const { width, height } = layer.el;
    const scratch = this.#scratch ||= document.createElement('canvas');
    if (scratch.width !== width) scratch.width = width;
    if (scratch.height !== height) scratch.height = height;
    const ctx = scratch.getContext('2d');
    // Only the box around the rectangles is made ready (with a margin, so
    // that no edge of that box falls on a pixel copied).
    let x0 = width;
    let y0 = height;
    let x1 = 0;
    let y1 = 0;
    for (const d of rects) {
      x0 = Math.min(x0, d.left);
      y0 = Math.min(y0, d.top);
      x1 = Math.max(x1, d.right);
      y1 = Math.max(y1, d.bottom);
    }
    const near = { left: Math.max(0, x0 - 4) / r, top: Math.max(0, y0 - 4) / r, right: Math.min(width, x1 + 4) / r, bottom: Math.min(height, y1 + 4) / r };
    ctx.save();
    ctx.setTransform(r, 0, 0, r, 0, 0);
    ctx.clearRect(near.left, near.top, near.right - near.left, near.bottom - near.top);
    ctx.imageSmoothingEnabled = this.imageSmoothingEnabled;
    this._renderBackground(ctx, near);
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    // Each rectangle on the page, for culling: widened by a few pixels, as
    // an object's edges are smoothed into the pixels just outside its
    // bounds.
    const m = EDGE_PX / (v[0] * r);
    const toPage = (px, py) => ({ x: (px / r - v[4]) / v[0], y: (py / r - v[5]) / v[3] });
    const areas = rects.map((d) => {
      const a = toPage(d.left, d.top);
      const b = toPage(d.right, d.bottom);
      return { left: a.x - m, top: a.y - m, right: b.x + m, bottom: b.y + m };
    });
    this.#renderInView(ctx, objects, { tl: toPage(x0 - EDGE_PX, y0 - EDGE_PX), br: toPage(x1 + EDGE_PX, y1 + EDGE_PX) }, areas);
    ctx.restore();
    // Copied in one go through the rectangles as a clip: whole pixels, so
    // each is copied as it is or not at all.
    const out = layer.el.getContext('2d');
    out.save();
    out.setTransform(1, 0, 0, 1, 0, 0);
    out.imageSmoothingEnabled = false;
    out.beginPath();
    for (const d of rects) out.rect(d.left, d.top, d.right - d.left, d.bottom - d.top);
    out.clip();
    out.clearRect(x0, y0, x1 - x0, y1 - y0);
    out.drawImage(scratch, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
    out.restore();
    this.layerRepairs++;
  }

  // Draws the objects that can be seen in the view (page coordinates), and
  // when areas are given, only those that meet one of them: an object's
  // kept bounds are checked first, so the many outside cost a few
  // comparisons each. Objects inside a selection move with it and are
  // always among those checked.
  #renderInView(ctx, objects, view, areas = null) {
    const { tl, br } = view;
    const inSelection = selectionBounds(this.getActiveObject());
    const boundsOf = (o) => (!o.group ? viewBounds(o) : inSelection?.(o));
    const regions = (areas || [{ left: tl.x, top: tl.y, right: br.x, bottom: br.y }]).map((a) => ({
      left: Math.max(a.left, tl.x), top: Math.max(a.top, tl.y), right: Math.min(a.right, br.x), bottom: Math.min(a.bottom, br.y),
    })).filter((a) => a.left <= a.right && a.top <= a.bottom);
    const within = (b, a) => !(b.right < a.left || b.left > a.right || b.bottom < a.top || b.top > a.bottom);
    // (A line meets an area when one of the pieces of its way does.)
    const meets = (b, a) => within(b, a) && (!b.pieces || b.pieces.some((p) => within(p, a)));
    if (objects.length < GRID_FROM) {
      for (const o of objects) {
        const b = boundsOf(o);
        if (!b || regions.some((a) => meets(b, a))) o.render(ctx);
      }
      return;
    }
    // The grid's candidates for each area, in stacking order; the objects
    // of a selection (which move with it, their own bounds unchanged) are
    // always among them.
    const index = this.#indexOf(objects);
    const grid = this.#sceneGrid(objects);
    const taken = new Set();
    const found = [];
    const take = (o, a) => {
      if (taken.has(o)) return;
      const b = boundsOf(o);
      if (b && !meets(b, a)) return;
      const i = index.get(o);
      if (i === undefined) return;
      taken.add(o);
      found.push(i);
    };
    const held = inSelection ? this.getActiveObjects() : [];
    for (const a of regions) {
      for (const o of grid.query(a.left, a.top, a.right, a.bottom)) take(o, a);
      for (const o of held) take(o.parent || o, a);
    }
    found.sort((x, y) => x - y);
    for (const i of found) objects[i].render(ctx);
  }

  // The grid for this stack, brought up to date with the objects added,
  // removed and changed since it was last asked.
  #sceneGrid(objects) {
    let grid = this.#grid;
    if (grid && this.#gridObjects === objects) {
      for (const o of grid.stale) {
        grid.remove(o);
        if (o.canvas === this) grid.insert(o);
      }
      grid.stale.clear();
      if (grid.where.size === objects.length) return grid;
    }
    grid = this.#grid = new SceneGrid(objects);
    this.#gridObjects = objects;
    return grid;
  }

  // Draws the page as the static layer shows it, scaled to the whole of a
  // picture width × height (a thumbnail), when the layer is up to date and
  // holds the whole page at a larger size than that; false otherwise.
  pagePicture(ctx, width, height) {
    const layer = this.staticLayer;
    if (!layer || !this.staticLayerEnabled || this.nextRenderHandle || this.viewSnapshot || this.#changed.size ||
        this.#wholeStale || layer.objects !== this._objects || layer.key !== this.#layerKey()) return false;
    const v = this.viewportTransform;
    const r = this.getRetinaScaling();
    const x = v[4] * r;
    const y = v[5] * r;
    const w = this.page.width * v[0] * r;
    const h = this.page.height * v[3] * r;
    if (v[1] || v[2] || x < 0 || y < 0 || x + w > layer.el.width || y + h > layer.el.height || w < width || h < height) return false;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(layer.el, x, y, w, h, 0, 0, width, height);
    ctx.restore();
    return true;
  }

  #renderLayered(ctx, objects) {
    this.calcViewportBoundaries();
    const layer = this.#currentLayer(objects);
    this.clearContext(ctx);
    ctx.imageSmoothingEnabled = this.imageSmoothingEnabled;
    this.fire('before:render', { ctx });
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer.el, 0, 0);
    ctx.restore();
    if (!this.controlsAboveOverlay && !this.skipControlsDrawing) this.drawControls(ctx);
    this._renderOverlay(ctx);
    if (this.controlsAboveOverlay && !this.skipControlsDrawing) this.drawControls(ctx);
    this.fire('after:render', { ctx });
    if (this.__cleanupTask) {
      this.__cleanupTask();
      this.__cleanupTask = undefined;
    }
  }

  changeView(apply) {
    if (!this.viewSnapshot) {
      // A render still pending would leave the bitmap out of date.
      if (this.nextRenderHandle) this.renderAll();
      const from = this.lowerCanvasEl;
      if (from.width && from.height) {
        const el = document.createElement('canvas');
        el.width = from.width;
        el.height = from.height;
        el.getContext('2d').drawImage(from, 0, 0);
        this.viewSnapshot = { el, vpt: this.viewportTransform.slice() };
      }
    }
    apply();
    if (!this.viewSnapshot) {
      this.requestRenderAll();
      return;
    }
    if (!this.viewFrame) {
      this.viewFrame = requestAnimationFrame(() => {
        this.viewFrame = 0;
        this.#drawViewSnapshot();
      });
    }
    clearTimeout(this.viewSettle);
    this.viewSettle = setTimeout(() => {
      this.viewSettle = 0;
      this.requestRenderAll();
    }, VIEW_SETTLE_MS);
  }

  #drawViewSnapshot() {
    const snap = this.viewSnapshot;
    if (!snap) return;
    this.fire('before:view');
    const ctx = this.getContext();
    const v = this.viewportTransform;
    const v0 = snap.vpt;
    // The view only translates and scales uniformly: a point drawn at q0
    // is now at s * q0 + (t - s * t0).
    const s = v[0] / v0[0];
    const r = this.getRetinaScaling();
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = this.pasteboard;
    ctx.fillRect(0, 0, snap.el.width, snap.el.height);
    ctx.fillStyle = this.veil;
    ctx.fillRect(0, 0, snap.el.width, snap.el.height);
    ctx.drawImage(snap.el, (v[4] - s * v0[4]) * r, (v[5] - s * v0[5]) * r, snap.el.width * s, snap.el.height * s);
    ctx.restore();
    this.fire('after:view');
  }

  // Any real render of the scene ends the bitmap's use. The editor's own
  // canvas is drawn over the static layer; anything else (exports) whole.
  renderCanvas(ctx, objects) {
    if (ctx !== this.contextContainer) {
      super.renderCanvas(ctx, objects);
      return;
    }
    if (this.viewSnapshot) {
      this.viewSnapshot = null;
      if (this.viewFrame) cancelAnimationFrame(this.viewFrame);
      this.viewFrame = 0;
      clearTimeout(this.viewSettle);
      this.viewSettle = 0;
    }
    if (this.staticLayerEnabled && !this.clipPath && !this.destroyed) {
      this.#renderLayered(ctx, objects);
      return;
    }
    this.staticLayer = null;
    super.renderCanvas(ctx, objects);
  }

  // within: only the pasteboard and page inside this box of the canvas (CSS
  // pixels) are needed (a repair); the page's shadow and grid are drawn
  // whole, as they are cut nowhere else.
  _renderBackground(ctx, within = null) {
    const v = this.viewportTransform;
    const { width, height } = this.page;
    ctx.save();
    ctx.fillStyle = this.pasteboard;
    if (within) ctx.fillRect(within.left, within.top, within.right - within.left, within.bottom - within.top);
    else ctx.fillRect(0, 0, this.width, this.height);
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    const m = ctx.getTransform();
    const shadowed = drawPageShadow(ctx, m.e, m.f, m.a * width + m.e, m.d * height + m.f);
    if (!shadowed) {
      ctx.shadowColor = PAGE_SHADOW.color;
      ctx.shadowBlur = PAGE_SHADOW.blur;
      ctx.shadowOffsetY = PAGE_SHADOW.offsetY;
    }
    ctx.fillStyle = this.page.background || '#ffffff';
    if (within && shadowed && !v[1] && !v[2]) {
      const left = Math.max(0, (within.left - v[4]) / v[0]);
      const top = Math.max(0, (within.top - v[5]) / v[3]);
      const right = Math.min(width, (within.right - v[4]) / v[0]);
      const bottom = Math.min(height, (within.bottom - v[5]) / v[3]);
      if (right > left && bottom > top) ctx.fillRect(left, top, right - left, bottom - top);
    } else ctx.fillRect(0, 0, width, height);
    // What lies on the page under the objects (the grid), in page units.
    ctx.shadowColor = 'transparent';
    this.fire('page:background', { ctx });
    ctx.restore();
  }

  _renderOverlay(ctx) {
    const v = this.viewportTransform;
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, this.width, this.height);
    ctx.rect(v[4], v[5], this.page.width * v[0], this.page.height * v[3]);
    ctx.fillStyle = this.veil;
    ctx.fill('evenodd');
    ctx.restore();
  }
}

export function createCanvas(canvasEl) {
  return new EditorCanvas(canvasEl, {
    preserveObjectStacking: true,
    stopContextMenu: true,
    fireMiddleClick: false,
    renderOnAddRemove: false,
    selectionColor: 'rgba(61,126,255,0.08)',
    selectionBorderColor: '#3d7eff',
    selectionLineWidth: 1,
    targetFindTolerance: 4,
  });
}

function wheel(editor, opt) {
  const e = opt.e;
  e.preventDefault();
  e.stopPropagation();
  if (e.ctrlKey || e.metaKey) {
    const factor = Math.pow(0.998, e.deltaY * (e.deltaMode === 1 ? 20 : 1));
    editor.setZoom(editor.canvas.getZoom() * factor, opt.viewportPoint);
  } else {
    const dx = e.shiftKey && !e.deltaX ? e.deltaY : e.deltaX;
    const dy = e.shiftKey && !e.deltaX ? 0 : e.deltaY;
    editor.panBy(-dx, -dy);
  }
}

export function wireView(editor) {
  editor.canvas.on('mouse:wheel', (opt) => wheel(editor, opt));
}

// The page-space box around objects, or null for none.
export function boundsOf(objects) {
  if (!objects.length) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const o of objects) {
    const r = o.getBoundingRect();
    left = Math.min(left, r.left);
    top = Math.min(top, r.top);
    right = Math.max(right, r.left + r.width);
    bottom = Math.max(bottom, r.top + r.height);
  }
  return { left, top, width: right - left, height: bottom - top };
}

// Methods of the editor.
export const viewMethods = {
  setZoom(zoom, at) {
    const z = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
    const point = at || new Point(this.canvas.width / 2, this.canvas.height / 2);
    this.canvas.changeView(() => this.canvas.zoomToPoint(new Point(point.x, point.y), z));
    this.emit('zoom');
  },

  zoomBy(factor) {
    this.setZoom(this.canvas.getZoom() * factor);
  },

  panBy(dx, dy) {
    this.canvas.changeView(() => this.canvas.relativePan(new Point(dx, dy)));
    this.emit('zoom');
  },

  zoomToFit() {
    const c = this.canvas;
    const { width, height } = this.page;
    c.page = { width, height, background: this.page.background };
    const pad = 40;
    const z = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, (c.width - 2 * pad) / width, (c.height - 2 * pad) / height));
    c.setViewportTransform([z, 0, 0, z, (c.width - width * z) / 2, (c.height - height * z) / 2]);
    c.requestRenderAll();
    this.emit('zoom');
  },

  // Fits a page-space box into the view (objects outside the page are
  // reached this way). False when there is nothing to fit.
  zoomToBox(box) {
    if (!box || !(box.width > 0 || box.height > 0)) return false;
    const c = this.canvas;
    const pad = 40;
    const w = Math.max(box.width, 1);
    const h = Math.max(box.height, 1);
    const z = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, 8, (c.width - 2 * pad) / w, (c.height - 2 * pad) / h));
    c.setViewportTransform([z, 0, 0, z, c.width / 2 - (box.left + w / 2) * z, c.height / 2 - (box.top + h / 2) * z]);
    c.requestRenderAll();
    this.emit('zoom');
    return true;
  },

  zoomToContent() {
    if (!this.zoomToBox(boundsOf(this.canvas.getObjects().filter((o) => o.visible !== false)))) this.zoomToFit();
  },

  zoomToSelection() {
    const active = this.canvas.getActiveObject();
    this.zoomToBox(boundsOf(active ? [active] : []));
  },
  resize(width, height) {
    this.canvas.setDimensions({ width, height });
    this.canvas.requestRenderAll();
  },
};

// ---- the view's controls on the page ---------------------------------------------

// Set only when its text changes: panning fires the zoom event every frame,
// and rewriting the label each time costs WebKit a style and layout pass.
export function updateZoom(editor) {
  const label = $('zoom-label');
  const text = `${Math.round(editor.canvas.getZoom() * 100)}%`;
  if (label.textContent !== text) label.textContent = text;
}

// Space-drag and middle-drag pan the view; the keyboard tells whether Space
// is held (setSpaceHeld). Capturing listeners on the workspace see the press
// before the canvas does, and cancelling it keeps the canvas from starting a
// selection. The canvas follows the workspace's size, and its pasteboard the
// colour scheme.
export function installViewControls(editor) {
  const ws = $('workspace');
  let spaceDown = false;
  const setSpaceHeld = (held) => {
    spaceDown = held;
    ws.classList.toggle('pan-ready', held);
  };
  let pan = null;
  ws.addEventListener('pointerdown', (e) => {
    if (!(e.button === 1 || (e.button === 0 && spaceDown))) return;
    e.preventDefault();
    e.stopPropagation();
    pan = { x: e.clientX, y: e.clientY, id: e.pointerId };
    ws.setPointerCapture(e.pointerId);
    ws.classList.add('panning');
  }, true);
  ws.addEventListener('pointermove', (e) => {
    if (!pan || e.pointerId !== pan.id) return;
    e.stopPropagation();
    editor.panBy(e.clientX - pan.x, e.clientY - pan.y);
    pan.x = e.clientX;
    pan.y = e.clientY;
  }, true);
  const end = (e) => {
    if (!pan || e.pointerId !== pan.id) return;
    e.stopPropagation();
    pan = null;
    ws.classList.remove('panning');
  };
  ws.addEventListener('pointerup', end, true);
  ws.addEventListener('pointercancel', end, true);
  for (const type of ['mousedown', 'mousemove', 'mouseup']) {
    ws.addEventListener(type, (e) => {
      if (pan || (type === 'mousedown' && (e.button === 1 || spaceDown))) e.stopPropagation();
    }, true);
  }
  // Keep the middle button from starting the browser's autoscroll.
  ws.addEventListener('auxclick', (e) => e.preventDefault());

  new ResizeObserver(() => {
    const r = ws.getBoundingClientRect();
    const first = editor.canvas.width <= 1 || !editor.sized;
    editor.resize(Math.max(1, Math.floor(r.width)), Math.max(1, Math.floor(r.height)));
    if (first && r.width > 1) {
      editor.sized = true;
      editor.zoomToFit();
    }
  }).observe(ws);

  editor.addEventListener('zoom', () => updateZoom(editor));

  const applyScheme = () => {
    const cs = getComputedStyle(document.documentElement);
    editor.canvas.pasteboard = cs.getPropertyValue('--pasteboard').trim() || '#e6e8ec';
    editor.canvas.veil = cs.getPropertyValue('--veil').trim() || 'rgba(230,232,236,0.6)';
    editor.canvas.requestRenderAll();
  };
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', applyScheme);
  applyScheme();

  return { setSpaceHeld };
}
