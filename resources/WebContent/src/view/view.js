// The view: how the page and its objects are drawn on screen (the page
// under the objects, the veil outside it, the bitmap moved while panning and
// zooming) and how the view is moved (zoom, pan, wheel, Space and middle-button
// drags, the window's size, the colour scheme). Documents and history are not
// its business.
// (First: the view's own handling of a multi-selection's corners builds on it.)
import './selection.js';
import { ActiveSelection, Canvas, Circle, Ellipse, FabricObject, FabricText, Group, InteractiveFabricObject, LayoutStrategy, Line, Point, Rect, Triangle, config, util } from 'fabric';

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
    const result = baseSet.call(this, key, value);
    this.viewBounds = undefined;
    this.canvas?.objectChanged?.(this);
    return result;
  };
  const baseSetCoords = FabricObject.prototype.setCoords;
  FabricObject.prototype.setCoords = function setCoordsAndTell() {
    baseSetCoords.call(this);
    this.viewBounds = undefined;
    this.canvas?.objectChanged?.(this);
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
    return { left: b.left + dx, top: b.top + dy, right: b.right + dx, bottom: b.bottom + dy };
  };
}

// The object's bounds on the page, kept until it changes, with room for its
// shadow and for stroke joins and antialiasing beyond its corners.
function viewBounds(o) {
  if (o.viewBounds && !o.viewBounds.selection) return o.viewBounds;
  o.viewBounds = boundsNow(o);
  return o.viewBounds;
}

function boundsNow(o) {
  const r = o.getBoundingRect();
  const sh = o.shadow;
  const pad = 2 + 2 * (o.strokeWidth || 0) * Math.max(Math.abs(o.scaleX || 1), Math.abs(o.scaleY || 1)) +
    (sh ? (sh.blur || 0) + Math.abs(sh.offsetX || 0) + Math.abs(sh.offsetY || 0) : 0);
  return { left: r.left - pad, top: r.top - pad, right: r.left + r.width + pad, bottom: r.top + r.height + pad };
}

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
  stale = new Set();
  // How many of the objects put on top since the stack last changed it holds.
  appended = 0;

  constructor(objects, version) {
    this.objects = objects;
    this.version = version;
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

// How long the scene must be left alone before objects drawn over the static
// layer (after a selection) are folded into it.
const LAYER_SETTLE_MS = 250;

// How long the view rests after a pan or zoom before the objects are drawn
// again at the new view.
const VIEW_SETTLE_MS = 120;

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
  // The static layer: the page and the bottom objects of the stack, up to
  // the lowest one that is selected or has changed, drawn once at the
  // current view. A redraw copies it and draws only the objects above it
  // (culled to the view); any change below its top, to the view, the size
  // or the page, draws it again. Off: every redraw draws every object.
  staticLayerEnabled = true;
  // Counts every change to the objects shown (properties, position, the
  // stack) that went through fabric.
  changeCount = 0;
  staticLayer = null;
  layerBuilds = 0;
  #stackVersion = 0;
  #backgroundVersion = 0;
  #stackIndex = null;
  #changed = new Set();
  #layerSettle = 0;
  #grid = null;
  // Objects put on top of the stack since it last changed otherwise (a
  // paste, a shape drawn): the layer under them and the grid stay, and they
  // join the grid when it is next asked.
  #appending = false;
  #appended = [];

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

  // The stack itself changed: an object added, removed or moved up or down.
  _onObjectAdded(obj) {
    super._onObjectAdded(obj);
    if (!this.#appending) {
      this.#stackChanged();
      return;
    }
    this.changeCount++;
    this.#appended.push(obj);
  }

  _onObjectRemoved(obj) {
    super._onObjectRemoved(obj);
    this.#stackChanged();
  }

  _onStackOrderChanged() {
    this.#stackChanged();
    super._onStackOrderChanged();
  }

  // What is drawn on the page under the objects changed (the grid): the
  // layer is drawn anew at the next render.
  backgroundChanged() {
    this.#backgroundVersion++;
  }

  #stackChanged() {
    this.changeCount++;
    this.#stackVersion++;
    this.#stackIndex = null;
    this.#appended = [];
  }

  // Called for every change to an object shown here (or inside a group shown
  // here): its top-level object no longer matches the layer.
  objectChanged(obj) {
    this.changeCount++;
    let top = obj;
    while (top.parent) top = top.parent;
    this.#changed.add(top);
    // Objects in a multi-selection are drawn from its list, wherever the
    // grid has them; leaving it sets their places, which marks them then.
    if (!(top.group instanceof ActiveSelection) && this.#grid?.where.has(top)) this.#grid.stale.add(top);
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

  // The layer for this frame, drawn again when it no longer matches.
  // Only the selected objects stay out of a layer drawn anew; a changed one
  // only makes the layer it lies in out of date.
  #currentLayer(objects) {
    const index = this.#indexOf(objects);
    const lowestOf = (list) => {
      let lowest = objects.length;
      for (const o of list) {
        const i = index.get(o);
        if (i !== undefined && i < lowest) lowest = i;
      }
      return lowest;
    };
    const active = lowestOf(this.getActiveObjects().map((o) => o.parent || o));
    const key = this.#layerKey();
    const layer = this.staticLayer;
    if (layer && layer.key === key && layer.version === this.#stackVersion && layer.objects === objects &&
        active >= layer.count && lowestOf(this.#changed) >= layer.count) {
      // Objects drawn over the layer that no longer need to be: fold them in
      // once the scene has been left alone for a moment.
      if (active > layer.count && !this.#layerSettle) {
        this.#layerSettle = setTimeout(() => {
          this.#layerSettle = 0;
          if (this.staticLayer) this.staticLayer.key = null;
          this.requestRenderAll();
        }, LAYER_SETTLE_MS);
      }
      return layer;
    }
    return this.#drawLayer(objects, active, key, layer?.el);
  }

  #drawLayer(objects, count, key, el = document.createElement('canvas')) {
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
    this.#renderInView(ctx, objects, 0, count);
    ctx.restore();
    this.#changed.clear();
    this.layerBuilds++;
    this.staticLayer = { el, key, count, objects, version: this.#stackVersion };
    return this.staticLayer;
  }

  // Draws objects[from..to) that can be seen: an object's kept bounds are
  // checked first, so the many outside the view cost a few comparisons each.
  // Objects inside a selection move with it and are always drawn.
  #renderInView(ctx, objects, from, to) {
    const { tl, br } = this.vptCoords;
    const inSelection = selectionBounds(this.getActiveObject());
    const draw = (o) => {
      if (!o) return;
      const b = !o.group ? viewBounds(o) : inSelection?.(o);
      if (b && (b.right < tl.x || b.left > br.x || b.bottom < tl.y || b.top > br.y)) return;
      o.render(ctx);
    };
    if (to - from < GRID_FROM) {
      for (let i = from; i < to; i++) draw(objects[i]);
      return;
    }
    // The grid's candidates in stacking order; the objects of a selection
    // (which move with it, their own bounds unchanged) are always among them.
    const index = this.#indexOf(objects);
    const found = [];
    const take = (o) => {
      const i = index.get(o);
      if (i !== undefined && i >= from && i < to) found.push(i);
    };
    for (const o of this.#sceneGrid(objects).query(tl.x, tl.y, br.x, br.y)) take(o);
    for (const o of this.getActiveObjects()) take(o.parent || o);
    found.sort((a, b) => a - b);
    for (let k = 0; k < found.length; k++) {
      if (k === 0 || found[k] !== found[k - 1]) draw(objects[found[k]]);
    }
  }

  // The grid for this stack, brought up to date with the objects changed
  // since it was last asked.
  #sceneGrid(objects) {
    let grid = this.#grid;
    if (!grid || grid.version !== this.#stackVersion || grid.objects !== objects) {
      grid = this.#grid = new SceneGrid(objects, this.#stackVersion);
      grid.appended = this.#appended.length;
      return grid;
    }
    for (let i = grid.appended; i < this.#appended.length; i++) grid.insert(this.#appended[i]);
    grid.appended = this.#appended.length;
    for (const o of grid.stale) {
      grid.remove(o);
      grid.insert(o);
    }
    grid.stale.clear();
    return grid;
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
    const v = this.viewportTransform;
    ctx.save();
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    this.#renderInView(ctx, objects, layer.count, objects.length);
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

  _renderBackground(ctx) {
    const v = this.viewportTransform;
    const { width, height } = this.page;
    ctx.save();
    ctx.fillStyle = this.pasteboard;
    ctx.fillRect(0, 0, this.width, this.height);
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    const m = ctx.getTransform();
    if (!drawPageShadow(ctx, m.e, m.f, m.a * width + m.e, m.d * height + m.f)) {
      ctx.shadowColor = PAGE_SHADOW.color;
      ctx.shadowBlur = PAGE_SHADOW.blur;
      ctx.shadowOffsetY = PAGE_SHADOW.offsetY;
    }
    ctx.fillStyle = this.page.background || '#ffffff';
    ctx.fillRect(0, 0, width, height);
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
