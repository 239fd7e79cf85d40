import {
  ActiveSelection,
  Canvas,
  Circle,
  Ellipse,
  FabricImage,
  FabricText,
  Group,
  IText,
  InteractiveFabricObject,
  Line,
  PencilBrush,
  Point,
  Rect,
  Triangle,
  config,
  util,
} from 'fabric';
import { Arrow } from './arrow.js';
import {
  CLIPBOARD_FORMAT,
  PROJECT_FORMAT,
  PROJECT_VERSION,
  isEmbeddedImage,
  parseClipboard,
  parseProject,
} from './sanitize.js';

export const HISTORY_LIMIT = 200;
const MIN_ZOOM = 0.02;
const MAX_ZOOM = 64;
const PASTE_OFFSET = 20;
const MAX_IMAGE_SIDE = 4096;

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

// How long the view rests after a pan or zoom before the objects are drawn
// again at the new view.
const VIEW_SETTLE_MS = 120;

// The canvas draws the page (artboard) under the objects, and veils
// whatever lies outside it, so the page edge reads clearly at any zoom.
class EditorCanvas extends Canvas {
  page = { width: 1, height: 1, background: '#ffffff' };
  pasteboard = '#e6e8ec';
  veil = 'rgba(230,232,236,0.6)';
  // While the view pans or zooms, the scene as last drawn is moved and
  // scaled as one bitmap each frame instead of every object being drawn
  // again; the objects are drawn once, when the view has come to rest.
  viewSnapshot = null;
  viewFrame = 0;
  viewSettle = 0;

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

  // Any real render of the scene ends the bitmap's use.
  renderCanvas(ctx, objects) {
    if (this.viewSnapshot && ctx === this.contextContainer) {
      this.viewSnapshot = null;
      if (this.viewFrame) cancelAnimationFrame(this.viewFrame);
      this.viewFrame = 0;
      clearTimeout(this.viewSettle);
      this.viewSettle = 0;
    }
    super.renderCanvas(ctx, objects);
  }

  _renderBackground(ctx) {
    const v = this.viewportTransform;
    ctx.save();
    ctx.fillStyle = this.pasteboard;
    ctx.fillRect(0, 0, this.width, this.height);
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    ctx.shadowColor = 'rgba(0,0,0,0.18)';
    ctx.shadowBlur = 16;
    ctx.shadowOffsetY = 2;
    ctx.fillStyle = this.page.background || '#ffffff';
    ctx.fillRect(0, 0, this.page.width, this.page.height);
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

let nextPageId = 1;
const newPageId = () => `p${nextPageId++}`;

export function makePage(name, width, height, background = '#ffffff', json = '[]') {
  return { id: newPageId(), name, width, height, background, json };
}

function samePages(a, b) {
  if (a.name !== b.name || a.pages.length !== b.pages.length) return false;
  return a.pages.every((p, i) => {
    const q = b.pages[i];
    return p.id === q.id && p.name === q.name && p.width === q.width &&
      p.height === q.height && p.background === q.background && p.json === q.json;
  });
}

// Project file text for a document. Page objects are kept as JSON text
// already, so they are spliced in rather than parsed and re-encoded.
export function projectText(doc) {
  const pages = doc.pages.map((p) => {
    const head = JSON.stringify({ name: p.name, width: p.width, height: p.height, background: p.background });
    return `${head.slice(0, -1)},"objects":${p.json}}`;
  });
  const head = JSON.stringify({ format: PROJECT_FORMAT, version: PROJECT_VERSION, name: doc.name });
  return `${head.slice(0, -1)},"pages":[${pages.join(',')}]}`;
}

// Turns serialised objects into fabric objects. If the batch fails, each
// object is tried alone so one broken entry does not lose the rest.
async function enliven(list, onDropped) {
  try {
    return await util.enlivenObjects(list);
  } catch {
    const results = await Promise.allSettled(list.map((o) => util.enlivenObjects([o])));
    const ok = results.filter((r) => r.status === 'fulfilled').map((r) => r.value[0]);
    if (ok.length < list.length) onDropped(list.length - ok.length);
    return ok;
  }
}

export const DEFAULT_STYLE = {
  fill: '#7aa2f7',
  stroke: '#1e293b',
  strokeWidth: 2,
  opacity: 1,
  radius: 0,
  fontFamily: 'sans-serif',
  fontSize: 48,
  textAlign: 'left',
};

export class Editor extends EventTarget {
  constructor(canvasEl, { toast }) {
    super();
    this.toast = toast;
    this.canvas = new EditorCanvas(canvasEl, {
      preserveObjectStacking: true,
      stopContextMenu: true,
      fireMiddleClick: false,
      renderOnAddRemove: false,
      selectionColor: 'rgba(61,126,255,0.08)',
      selectionBorderColor: '#3d7eff',
      selectionLineWidth: 1,
      targetFindTolerance: 4,
    });
    this.doc = { name: 'Untitled', current: 0, pages: [makePage('Page 1', 1920, 1080)] };
    this.history = [];
    this.hIndex = -1;
    this.tool = 'select';
    this.style = { ...DEFAULT_STYLE };
    this.loading = false;
    this.loadToken = 0;
    this.canvasPageId = null;
    this.canvasJson = null;
    this.lastPasteText = null;
    this.pasteCount = 0;
    this.pendingCommit = null;
    this.drawing = null;
    this.#wireCanvas();
  }

  // ---- events ------------------------------------------------------------

  emit(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }

  #wireCanvas() {
    const c = this.canvas;
    c.on('object:modified', () => this.commit('Edit'));
    c.on('path:created', ({ path }) => {
      path.set({ strokeLineCap: 'round', strokeLineJoin: 'round' });
      this.commit('Draw');
    });
    for (const e of ['selection:created', 'selection:updated', 'selection:cleared']) {
      c.on(e, () => this.emit('selection'));
    }
    for (const e of ['object:scaling', 'object:rotating', 'object:moving', 'object:resizing']) {
      c.on(e, () => this.emit('transform'));
    }
    c.on('text:editing:exited', ({ target }) => {
      if (target && !target.text.trim()) {
        c.remove(target);
        c.requestRenderAll();
        this.commit('Delete empty text');
      }
    });
    c.on('mouse:down', (opt) => this.#pointerDown(opt));
    c.on('mouse:move', (opt) => this.#pointerMove(opt));
    c.on('mouse:up', (opt) => this.#pointerUp(opt));
    c.on('mouse:wheel', (opt) => this.#wheel(opt));
    c.on('after:render', () => this.emit('render'));
  }

  // ---- document & history --------------------------------------------------

  get page() {
    return this.doc.pages[this.doc.current];
  }

  serializeCanvas() {
    return JSON.stringify(this.canvas.toObject().objects);
  }

  #snapshot() {
    if (!this.loading && this.canvasPageId === this.page.id) {
      const json = this.serializeCanvas();
      this.page.json = json;
      this.canvasJson = json;
    }
    return {
      name: this.doc.name,
      current: this.doc.current,
      pages: this.doc.pages.map((p) => ({ ...p })),
    };
  }

  // Records the current state as one undo step, if anything changed.
  commit(label = 'Edit') {
    if (this.pendingCommit) {
      clearTimeout(this.pendingCommit);
      this.pendingCommit = null;
    }
    if (this.loading) return false;
    const snap = this.#snapshot();
    const prev = this.history[this.hIndex];
    if (prev && samePages(prev, snap)) return false;
    snap.label = label;
    this.history.splice(this.hIndex + 1);
    this.history.push(snap);
    if (this.history.length > HISTORY_LIMIT + 1) this.history.shift();
    this.hIndex = this.history.length - 1;
    this.emit('change', { label });
    return true;
  }

  // Coalesces bursts (arrow-key nudges) into one undo step.
  commitSoon(label, delay = 500) {
    if (this.pendingCommit) clearTimeout(this.pendingCommit);
    this.pendingCommit = setTimeout(() => {
      this.pendingCommit = null;
      this.commit(label);
    }, delay);
  }

  get canUndo() {
    return this.hIndex > 0 || this.pendingCommit !== null;
  }

  get canRedo() {
    return this.hIndex < this.history.length - 1;
  }

  async undo() {
    this.#finishTextEditing();
    if (this.pendingCommit) this.commit('Nudge');
    else this.commit('Edit');
    if (this.hIndex <= 0) return;
    const from = this.history[this.hIndex];
    this.hIndex--;
    const to = this.history[this.hIndex];
    this.emit('change', { label: `Undo ${from.label}`, undo: true });
    await this.#restore(to, from);
  }

  async redo() {
    this.#finishTextEditing();
    this.commit('Edit');
    if (!this.canRedo) return;
    const from = this.history[this.hIndex];
    this.hIndex++;
    const to = this.history[this.hIndex];
    this.emit('change', { label: `Redo ${to.label}`, undo: true });
    await this.#restore(to, from);
  }

  // Shows a history state; the page that differs between the two states
  // is shown, so the user sees what was undone.
  async #restore(to, from) {
    let current = Math.min(to.current, to.pages.length - 1);
    const changed = to.pages.findIndex((p) => {
      const q = from.pages.find((x) => x.id === p.id);
      return !q || q.json !== p.json || q.width !== p.width || q.height !== p.height || q.background !== p.background;
    });
    if (changed >= 0) current = changed;
    this.doc = { name: to.name, current, pages: to.pages.map((p) => ({ ...p })) };
    await this.#showCurrentPage();
    this.emit('document');
  }

  async #showCurrentPage() {
    const page = this.page;
    this.canvas.page = { width: page.width, height: page.height, background: page.background };
    if (page.id === this.canvasPageId && page.json === this.canvasJson) {
      this.canvas.requestRenderAll();
      return;
    }
    // Undo and redo rebuild the objects; the selection is carried over by
    // position when the page keeps the same number of objects.
    let keep = null;
    if (page.id === this.canvasPageId) {
      const all = this.canvas.getObjects();
      keep = { count: all.length, indices: this.canvas.getActiveObjects().map((o) => all.indexOf(o)) };
    }
    await this.#loadCanvas(page, keep);
  }

  async #loadCanvas(page, keep = null) {
    const token = ++this.loadToken;
    this.loading = true;
    const objects = await enliven(JSON.parse(page.json), (n) => {
      this.toast(`${n} object(s) on “${page.name}” could not be loaded and were left out.`, 'warning');
    });
    if (token !== this.loadToken) return;
    const c = this.canvas;
    c.discardActiveObject();
    c.remove(...c.getObjects());
    if (objects.length) c.add(...objects);
    this.loading = false;
    this.canvasPageId = page.id;
    // Keep the stored JSON in fabric's own form so later comparisons only
    // see real changes.
    const before = page.json;
    const json = this.serializeCanvas();
    page.json = json;
    this.canvasJson = json;
    const entry = this.history[this.hIndex];
    const hp = entry && entry.pages.find((p) => p.id === page.id);
    if (hp && hp.json === before) hp.json = json;
    const all = c.getObjects();
    if (keep && keep.indices.length && keep.count === all.length) {
      this.select(keep.indices.map((i) => all[i]).filter(Boolean));
    }
    c.renderAll();
    this.emit('selection');
  }

  // Replaces the whole document (open, restore). Undoable unless it is
  // the first state.
  async setDocument({ name, pages }, label) {
    this.#finishTextEditing();
    this.commit('Edit');
    this.doc = {
      name,
      current: 0,
      pages: pages.map((p) => makePage(p.name, p.width, p.height, p.background, JSON.stringify(p.objects))),
    };
    // Zoom first so the objects are drawn (and cached) once, at the zoom
    // they will be seen at.
    this.zoomToFit();
    await this.#showCurrentPage();
    this.commit(label);
    this.emit('document');
  }

  // Opens project file text. Returns true when opened; on failure the
  // current document is left as it is and the user is told why.
  async openProjectText(text) {
    const res = parseProject(text);
    if (!res.ok) {
      this.toast(res.error, 'error');
      return false;
    }
    await this.setDocument(res.project, 'Open project');
    const left = res.report.refused ? ` Left out: ${res.report.summary()}.` : '';
    this.toast(`Opened “${res.project.name}”.${left}`, left ? 'warning' : 'info');
    return true;
  }

  // Forgets the undo steps, keeping the current state (after restore).
  resetHistory() {
    this.history = this.history.slice(this.hIndex, this.hIndex + 1);
    this.hIndex = this.history.length - 1;
    this.emit('change', { label: 'Reset' });
  }

  projectText() {
    this.#finishTextEditing();
    this.commit('Edit');
    return projectText(this.doc);
  }

  setName(name) {
    const clean = String(name).trim().slice(0, 200) || 'Untitled';
    if (clean === this.doc.name) return;
    this.doc.name = clean;
    this.commit('Rename document');
    this.emit('document');
  }

  // ---- pages -----------------------------------------------------------------

  async goToPage(index) {
    if (index < 0 || index >= this.doc.pages.length || index === this.doc.current) return;
    this.#finishTextEditing();
    this.commit('Edit');
    this.doc.current = index;
    this.zoomToFit();
    await this.#showCurrentPage();
    this.emit('document');
  }

  async addPage() {
    this.#finishTextEditing();
    this.commit('Edit');
    const { width, height, background } = this.page;
    const used = new Set(this.doc.pages.map((p) => p.name));
    let n = this.doc.pages.length + 1;
    while (used.has(`Page ${n}`)) n++;
    this.doc.pages.splice(this.doc.current + 1, 0, makePage(`Page ${n}`, width, height, background));
    this.doc.current += 1;
    await this.#showCurrentPage();
    this.commit('Add page');
    this.zoomToFit();
    this.emit('document');
  }

  async duplicatePage(index = this.doc.current) {
    this.commit('Edit');
    const src = this.doc.pages[index];
    const copy = makePage(`${src.name} copy`, src.width, src.height, src.background, src.json);
    this.doc.pages.splice(index + 1, 0, copy);
    this.doc.current = index + 1;
    await this.#showCurrentPage();
    this.commit('Duplicate page');
    this.emit('document');
  }

  renamePage(index, name) {
    const page = this.doc.pages[index];
    const clean = String(name).replace(/[\u0000-\u001f]/g, ' ').trim().slice(0, 200);
    if (!page || !clean || clean === page.name) return;
    page.name = clean;
    this.commit('Rename page');
    this.emit('document');
  }

  movePage(from, to) {
    const pages = this.doc.pages;
    if (from === to || from < 0 || to < 0 || from >= pages.length || to >= pages.length) return;
    this.commit('Edit');
    const currentId = this.page.id;
    const [p] = pages.splice(from, 1);
    pages.splice(to, 0, p);
    this.doc.current = pages.findIndex((x) => x.id === currentId);
    this.commit('Reorder pages');
    this.emit('document');
  }

  async deletePage(index) {
    if (this.doc.pages.length <= 1) {
      this.toast('A document needs at least one page.', 'warning');
      return;
    }
    this.#finishTextEditing();
    this.commit('Edit');
    const currentId = this.page.id;
    this.doc.pages.splice(index, 1);
    const stay = this.doc.pages.findIndex((p) => p.id === currentId);
    this.doc.current = stay >= 0 ? stay : Math.min(index, this.doc.pages.length - 1);
    await this.#showCurrentPage();
    this.commit('Delete page');
    this.emit('document');
  }

  setPageProps({ width, height, background }) {
    const page = this.page;
    if (width !== undefined) page.width = width;
    if (height !== undefined) page.height = height;
    if (background !== undefined) page.background = background;
    this.canvas.page = { width: page.width, height: page.height, background: page.background };
    this.canvas.requestRenderAll();
    this.commit('Page setup');
    this.emit('document');
  }

  // ---- tools -----------------------------------------------------------------

  setTool(tool) {
    this.#finishTextEditing();
    const c = this.canvas;
    this.tool = tool;
    c.isDrawingMode = tool === 'pen';
    c.selection = tool === 'select';
    c.skipTargetFind = tool !== 'select';
    c.defaultCursor = tool === 'select' ? 'default' : tool === 'text' ? 'text' : 'crosshair';
    if (tool === 'pen') {
      const brush = new PencilBrush(c);
      brush.color = typeof this.style.stroke === 'string' && this.style.stroke ? this.style.stroke : '#000000';
      brush.width = Math.max(1, this.style.strokeWidth || 2);
      brush.decimate = 1;
      c.freeDrawingBrush = brush;
    }
    if (tool !== 'select') {
      c.discardActiveObject();
      c.requestRenderAll();
    }
    this.emit('tool');
  }

  isEditingText() {
    return Boolean(this.canvas.getActiveObject()?.isEditing);
  }

  #finishTextEditing() {
    const a = this.canvas.getActiveObject();
    if (a && a.isEditing) a.exitEditing();
  }

  #shapeFor(tool, p) {
    const s = this.style;
    const common = { opacity: s.opacity, strokeUniform: true };
    const lineStroke = s.stroke || s.fill || '#000000';
    switch (tool) {
      case 'rect':
        return new Rect({
          ...common, left: p.x, top: p.y, width: 1, height: 1,
          fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth, rx: s.radius, ry: s.radius,
        });
      case 'ellipse':
        return new Ellipse({
          ...common, left: p.x, top: p.y, rx: 0.5, ry: 0.5,
          fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth,
        });
      case 'line':
      case 'arrow': {
        const Cls = tool === 'arrow' ? Arrow : Line;
        return new Cls([p.x, p.y, p.x, p.y], {
          ...common, stroke: lineStroke, strokeWidth: Math.max(4, s.strokeWidth || 0),
          strokeLineCap: 'round', padding: 4,
        });
      }
      default:
        return null;
    }
  }

  #updateShape(d, p, constrain) {
    const { obj, start, tool } = d;
    let dx = p.x - start.x;
    let dy = p.y - start.y;
    if (tool === 'line' || tool === 'arrow') {
      if (constrain) {
        // Snap to multiples of 45 degrees.
        const angle = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
        const len = Math.hypot(dx, dy);
        dx = Math.cos(angle) * len;
        dy = Math.sin(angle) * len;
      }
      obj.set({ x2: start.x + dx, y2: start.y + dy });
    } else {
      if (constrain) {
        const m = Math.max(Math.abs(dx), Math.abs(dy));
        dx = Math.sign(dx || 1) * m;
        dy = Math.sign(dy || 1) * m;
      }
      const w = Math.abs(dx);
      const h = Math.abs(dy);
      const center = new Point(start.x + dx / 2, start.y + dy / 2);
      if (tool === 'rect') obj.set({ width: w, height: h });
      else obj.set({ rx: w / 2, ry: h / 2, width: w, height: h });
      obj.setPositionByOrigin(center, 'center', 'center');
    }
    obj.setCoords();
    this.canvas.requestRenderAll();
  }

  #pointerDown(opt) {
    if (this.tool === 'select' || this.tool === 'pen' || this.tool === 'text') return;
    const p = opt.scenePoint;
    const obj = this.#shapeFor(this.tool, p);
    if (!obj) return;
    this.drawing = { obj, start: new Point(p.x, p.y), tool: this.tool, moved: false };
    this.canvas.add(obj);
  }

  #pointerMove(opt) {
    const d = this.drawing;
    if (!d) return;
    const p = opt.scenePoint;
    if (!d.moved && Math.hypot(p.x - d.start.x, p.y - d.start.y) * this.canvas.getZoom() < 3) return;
    d.moved = true;
    this.#updateShape(d, p, opt.e.shiftKey);
  }

  #pointerUp(opt) {
    if (this.tool === 'text') {
      this.#addTextAt(opt.scenePoint);
      return;
    }
    const d = this.drawing;
    if (!d) return;
    this.drawing = null;
    if (!d.moved) {
      // A click without a drag places a default-sized shape.
      const size = d.tool === 'rect' ? new Point(200, 120) : d.tool === 'ellipse' ? new Point(140, 140) : new Point(200, 0);
      const z = 1;
      this.#updateShape(d, new Point(d.start.x + size.x * z, d.start.y + size.y * z), false);
    }
    this.setTool('select');
    this.canvas.setActiveObject(d.obj);
    this.canvas.requestRenderAll();
    this.commit(`Add ${d.tool}`);
  }

  #addTextAt(p) {
    const s = this.style;
    const text = new IText('', {
      fontFamily: s.fontFamily,
      fontSize: s.fontSize,
      fill: s.fill && s.fill !== 'transparent' ? (s.fill === DEFAULT_STYLE.fill ? '#1e293b' : s.fill) : '#1e293b',
      textAlign: s.textAlign,
      opacity: s.opacity,
      originX: 'left',
      originY: 'top',
      left: p.x,
      top: p.y,
    });
    this.setTool('select');
    this.canvas.add(text);
    this.canvas.setActiveObject(text);
    text.enterEditing();
    this.canvas.requestRenderAll();
  }

  // ---- view --------------------------------------------------------------

  #wheel(opt) {
    const e = opt.e;
    e.preventDefault();
    e.stopPropagation();
    if (e.ctrlKey || e.metaKey) {
      const factor = Math.pow(0.998, e.deltaY * (e.deltaMode === 1 ? 20 : 1));
      this.setZoom(this.canvas.getZoom() * factor, opt.viewportPoint);
    } else {
      const dx = e.shiftKey && !e.deltaX ? e.deltaY : e.deltaX;
      const dy = e.shiftKey && !e.deltaX ? 0 : e.deltaY;
      this.panBy(-dx, -dy);
    }
  }

  setZoom(zoom, at) {
    const z = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
    const point = at || new Point(this.canvas.width / 2, this.canvas.height / 2);
    this.canvas.changeView(() => this.canvas.zoomToPoint(new Point(point.x, point.y), z));
    this.emit('zoom');
  }

  zoomBy(factor) {
    this.setZoom(this.canvas.getZoom() * factor);
  }

  panBy(dx, dy) {
    this.canvas.changeView(() => this.canvas.relativePan(new Point(dx, dy)));
    this.emit('zoom');
  }

  zoomToFit() {
    const c = this.canvas;
    const { width, height } = this.page;
    c.page = { width, height, background: this.page.background };
    const pad = 40;
    const z = Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, (c.width - 2 * pad) / width, (c.height - 2 * pad) / height));
    c.setViewportTransform([z, 0, 0, z, (c.width - width * z) / 2, (c.height - height * z) / 2]);
    c.requestRenderAll();
    this.emit('zoom');
  }

  resize(width, height) {
    this.canvas.setDimensions({ width, height });
    this.canvas.requestRenderAll();
  }

  // ---- selection & arrangement ------------------------------------------------

  // Selected top-level objects in stacking order.
  selected() {
    const all = this.canvas.getObjects();
    return this.canvas.getActiveObjects().slice().sort((a, b) => all.indexOf(a) - all.indexOf(b));
  }

  select(objects) {
    const c = this.canvas;
    c.discardActiveObject();
    if (objects.length === 1) c.setActiveObject(objects[0]);
    else if (objects.length > 1) c.setActiveObject(new ActiveSelection(objects, { canvas: c }));
    c.requestRenderAll();
    this.emit('selection');
  }

  selectAll() {
    this.setTool('select');
    this.select(this.canvas.getObjects().filter((o) => o.visible && o.selectable !== false));
  }

  deleteSelection() {
    const objs = this.selected();
    if (!objs.length) return;
    const c = this.canvas;
    c.discardActiveObject();
    c.remove(...objs);
    c.requestRenderAll();
    this.commit(objs.length > 1 ? 'Delete objects' : 'Delete');
  }

  // Serialised form of objects in page coordinates, even while they sit
  // inside a multi-selection.
  #serialize(objects) {
    return objects.map((o) => this.canvas._toObject(o, 'toObject', []));
  }

  clipboardText() {
    const objs = this.selected();
    if (!objs.length) return null;
    return JSON.stringify({ format: CLIPBOARD_FORMAT, version: 1, objects: this.#serialize(objs) });
  }

  async #addObjects(serialised, offset, label) {
    const objects = await enliven(serialised, (n) => this.toast(`${n} object(s) could not be made and were left out.`, 'warning'));
    if (!objects.length) return [];
    // Objects lying wholly off the page (typical of foreign JSON) are
    // moved to its centre; others are shifted by the paste offset.
    const boxes = objects.map((o) => o.getBoundingRect());
    const minX = Math.min(...boxes.map((b) => b.left));
    const minY = Math.min(...boxes.map((b) => b.top));
    const maxX = Math.max(...boxes.map((b) => b.left + b.width));
    const maxY = Math.max(...boxes.map((b) => b.top + b.height));
    const { width, height } = this.page;
    let dx = offset;
    let dy = offset;
    if (maxX + offset < 0 || maxY + offset < 0 || minX + offset > width || minY + offset > height) {
      dx = width / 2 - (minX + maxX) / 2;
      dy = height / 2 - (minY + maxY) / 2;
    }
    for (const o of objects) {
      o.set({ left: o.left + dx, top: o.top + dy });
      o.setCoords();
    }
    this.setTool('select');
    this.canvas.add(...objects);
    this.select(objects);
    this.commit(label);
    return objects;
  }

  async duplicateSelection() {
    const objs = this.selected();
    if (!objs.length) return;
    await this.#addObjects(this.#serialize(objs), PASTE_OFFSET, 'Duplicate');
  }

  // Pastes clipboard text (our copy format or fabric-style JSON).
  async pasteText(text) {
    const res = parseClipboard(text);
    if (!res.ok) {
      this.toast(res.error, 'error');
      return [];
    }
    this.pasteCount = text === this.lastPasteText ? this.pasteCount + 1 : 1;
    this.lastPasteText = text;
    const added = await this.#addObjects(res.objects, PASTE_OFFSET * this.pasteCount, 'Paste');
    if (res.report.refused) this.toast(`Pasted ${added.length} object(s). Left out: ${res.report.summary()}.`, 'warning');
    return added;
  }

  noteCopied(text) {
    // The next paste of this text lands one step away from the originals.
    this.lastPasteText = text;
    this.pasteCount = 0;
  }

  // Places an image given as a data URL, centred on `at` (page centre by
  // default) and scaled down to fit the page.
  async addImage(dataUrl, at) {
    if (!isEmbeddedImage(dataUrl)) {
      this.toast('This image cannot be used: only PNG, JPEG, GIF, WebP or BMP pictures can be added.', 'error');
      return null;
    }
    let img;
    try {
      img = await FabricImage.fromURL(dataUrl);
    } catch {
      this.toast('The picture could not be read.', 'error');
      return null;
    }
    if (!img.width || !img.height) {
      this.toast('The picture is empty.', 'error');
      return null;
    }
    if (Math.max(img.width, img.height) > MAX_IMAGE_SIDE) img = await this.#downscale(img);
    const { width, height } = this.page;
    const s = Math.min(1, width / img.width, height / img.height);
    const inPage = at && at.x >= 0 && at.y >= 0 && at.x <= width && at.y <= height;
    const center = inPage ? at : new Point(width / 2, height / 2);
    img.set({ scaleX: s, scaleY: s });
    img.setPositionByOrigin(new Point(center.x, center.y), 'center', 'center');
    img.setCoords();
    this.setTool('select');
    this.canvas.add(img);
    this.select([img]);
    this.commit('Add image');
    return img;
  }

  // Very large pictures are stored at a reduced size so documents stay
  // small enough to autosave.
  async #downscale(img) {
    const el = img.getElement();
    const k = MAX_IMAGE_SIDE / Math.max(img.width, img.height);
    const c = document.createElement('canvas');
    c.width = Math.round(img.width * k);
    c.height = Math.round(img.height * k);
    c.getContext('2d').drawImage(el, 0, 0, c.width, c.height);
    return FabricImage.fromURL(c.toDataURL('image/png'));
  }

  group() {
    const objs = this.selected();
    if (objs.length < 2) return;
    const c = this.canvas;
    const index = c.getObjects().indexOf(objs[objs.length - 1]) - (objs.length - 1);
    c.discardActiveObject();
    c.remove(...objs);
    const g = new Group(objs);
    c.insertAt(index, g);
    this.select([g]);
    this.commit('Group');
  }

  ungroup() {
    const groups = this.selected().filter((o) => o instanceof Group && !(o instanceof ActiveSelection));
    if (!groups.length) return;
    const c = this.canvas;
    c.discardActiveObject();
    const released = [];
    for (const g of groups) {
      const index = c.getObjects().indexOf(g);
      const items = g.removeAll();
      c.remove(g);
      c.insertAt(index, ...items);
      released.push(...items);
    }
    this.select(released);
    this.commit('Ungroup');
  }

  // mode: 'forward' | 'backward' | 'front' | 'back'
  arrange(mode) {
    const objs = this.selected();
    if (!objs.length) return;
    const c = this.canvas;
    const sel = new Set(objs);
    const order = c.getObjects().slice();
    if (mode === 'front') order.sort((a, b) => sel.has(a) - sel.has(b));
    else if (mode === 'back') order.sort((a, b) => sel.has(b) - sel.has(a));
    else if (mode === 'forward') {
      for (let i = order.length - 2; i >= 0; i--) {
        if (sel.has(order[i]) && !sel.has(order[i + 1])) [order[i], order[i + 1]] = [order[i + 1], order[i]];
      }
    } else {
      for (let i = 1; i < order.length; i++) {
        if (sel.has(order[i]) && !sel.has(order[i - 1])) [order[i], order[i - 1]] = [order[i - 1], order[i]];
      }
    }
    order.forEach((o, i) => c.moveObjectTo(o, i));
    c.requestRenderAll();
    this.commit('Arrange');
  }

  // Aligns the selection's objects to each other, or a single object to
  // the page. mode: left|hcenter|right|top|vcenter|bottom
  align(mode) {
    const objs = this.selected();
    if (!objs.length) return;
    const c = this.canvas;
    c.discardActiveObject();
    const boxes = objs.map((o) => o.getBoundingRect());
    const target = objs.length > 1
      ? {
          left: Math.min(...boxes.map((b) => b.left)),
          top: Math.min(...boxes.map((b) => b.top)),
          right: Math.max(...boxes.map((b) => b.left + b.width)),
          bottom: Math.max(...boxes.map((b) => b.top + b.height)),
        }
      : { left: 0, top: 0, right: this.page.width, bottom: this.page.height };
    objs.forEach((o, i) => {
      const b = boxes[i];
      let dx = 0;
      let dy = 0;
      if (mode === 'left') dx = target.left - b.left;
      if (mode === 'right') dx = target.right - (b.left + b.width);
      if (mode === 'hcenter') dx = (target.left + target.right) / 2 - (b.left + b.width / 2);
      if (mode === 'top') dy = target.top - b.top;
      if (mode === 'bottom') dy = target.bottom - (b.top + b.height);
      if (mode === 'vcenter') dy = (target.top + target.bottom) / 2 - (b.top + b.height / 2);
      o.set({ left: o.left + dx, top: o.top + dy });
      o.setCoords();
    });
    this.select(objs);
    this.commit('Align');
  }

  nudge(dx, dy) {
    const a = this.canvas.getActiveObject();
    if (!a || a.isEditing) return;
    a.set({ left: a.left + dx, top: a.top + dy });
    a.setCoords();
    this.canvas.requestRenderAll();
    this.emit('transform');
    this.commitSoon('Nudge');
  }

  // ---- properties -----------------------------------------------------------

  // Applies one property to the selection (into groups, for paint), and
  // makes it the default for new objects. commit=false while a slider is
  // being dragged; the final value commits.
  setProperty(key, value, commit = true) {
    const styleKey = key === 'rx' ? 'radius' : key;
    if (styleKey in this.style) this.style[styleKey] = value;
    const apply = (o) => {
      if (o instanceof Group && !(o instanceof ActiveSelection) && ['fill', 'stroke', 'strokeWidth', 'fontFamily', 'fontSize', 'textAlign'].includes(key)) {
        o.getObjects().forEach(apply);
        o.set('dirty', true);
        return;
      }
      if (key === 'rx') {
        if (o instanceof Rect) o.set({ rx: value, ry: value });
        return;
      }
      if (['fontFamily', 'fontSize', 'textAlign'].includes(key) && !(o instanceof IText || o.type === 'Text' || o.type === 'Textbox')) return;
      if (key === 'fill' && o instanceof Line) return;
      o.set(key, value);
      if (o instanceof IText && (key === 'fontFamily' || key === 'fontSize')) o.initDimensions();
      o.setCoords();
    };
    for (const o of this.canvas.getActiveObjects()) apply(o);
    const active = this.canvas.getActiveObject();
    if (active instanceof ActiveSelection || active instanceof Group) {
      active.triggerLayout && active.triggerLayout();
      active.setCoords();
    }
    if (this.tool === 'pen') this.setTool('pen');
    this.canvas.requestRenderAll();
    if (commit) this.commit('Change ' + key);
  }
}
