// The editor: the document core (document.js) shown on one fabric canvas.
// It loads the current page's objects onto the canvas, hands them back to the
// core before each history step, and carries the document's operations that
// change what is shown (open, undo and redo, pages). The features around it
// add their own methods: the view (view.js), the tools (tools.js), the objects
// and the selection (objects.js), and their arrangement (arrange.js); the
// connectors (connectors.js) keep bound lines on their shapes, the labels
// (labels.js) keep their text in them, and snapping (snapping.js) puts moved
// objects on their neighbours' edges.
import { arrangeMethods } from './arrange.js';
import { wireConnectors } from './connectors.js';
import { cropMethods, wireCrop } from './crop.js';
import { labelMethods, wireLabels } from './labels.js';
import { lockMethods, wireLocking } from './locking.js';
import { snapMethods, wireSnapping } from './snapping.js';
import { DocumentCore } from './document.js';
import { enliven, objectMethods, unloadableMessage } from './objects.js';
import { parseProject } from './sanitize.js';
import { DEFAULT_STYLE, toolMethods, wireTools } from './tools.js';
import { createCanvas, replaceObjects, viewMethods, wireView } from './view.js';

export class Editor extends EventTarget {
  // The page just loaded without being serialised again, until the step
  // recorded right after it (loadCanvas, #capture).
  #freshLoad = null;
  #pendingReencode = null;

  constructor(canvasEl, { toast }) {
    super();
    this.toast = toast;
    this.canvas = createCanvas(canvasEl);
    this.core = new DocumentCore({
      capture: () => this.#capture(),
      emit: (type, detail) => this.emit(type, detail),
    });
    this.tool = 'select';
    this.style = { ...DEFAULT_STYLE };
    this.loading = false;
    this.loadToken = 0;
    this.canvasPageId = null;
    this.canvasJson = null;
    this.lastPasteText = null;
    this.pasteCount = 0;
    this.drawing = null;
    this.#freshLoad = null;
    // Run before each history step, while the shown page is captured: the
    // features that keep objects in step with each other (connectors, labels)
    // settle them here.
    this.captureHooks = [];
    wireConnectors(this);
    // Snapping moves the object before anything follows it; a picture being
    // cropped takes the scaling before both.
    wireCrop(this);
    wireSnapping(this);
    this.#wireCanvas();
    wireTools(this);
    wireView(this);
    wireLabels(this);
    wireLocking(this);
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
    c.on('after:render', () => this.emit('render'));
  }

  // ---- the document core -------------------------------------------------------

  get doc() {
    return this.core.doc;
  }

  get page() {
    return this.core.page;
  }

  get history() {
    return this.core.history;
  }

  get hIndex() {
    return this.core.hIndex;
  }

  get pendingCommit() {
    return this.core.pendingCommit;
  }

  get canUndo() {
    return this.core.canUndo;
  }

  get canRedo() {
    return this.core.canRedo;
  }

  commit(label = 'Edit') {
    return this.core.commit(label);
  }

  commitSoon(label, delay) {
    this.core.commitSoon(label, delay);
  }

  resetHistory() {
    this.core.resetHistory();
  }

  serializeCanvas() {
    return JSON.stringify(this.canvas.toObject().objects);
  }

  // The shown page's objects into the model; no step while a page loads.
  #capture() {
    if (this.loading) return false;
    if (this.canvasPageId === this.page.id) {
      for (const hook of this.captureHooks) hook();
      // Only the step recorded in the same turn as the load, before any
      // input could reach the canvas, may skip serialising it.
      this.#pendingReencode?.();
      const fresh = this.#freshLoad;
      this.#freshLoad = null;
      if (fresh && fresh.page === this.page && fresh.json === this.page.json &&
          fresh.changes === this.canvas.changeCount) {
        this.canvasJson = this.page.json;
        this.#reencodeWhenIdle(fresh);
        return true;
      }
      const json = this.serializeCanvas();
      this.page.json = json;
      this.canvasJson = json;
    }
    return true;
  }

  // Re-encodes a page that was shown and recorded as read, so that later
  // steps compare fabric's form with fabric's form: when the editor is next
  // idle, or before the next capture if that comes first. Left alone when the
  // page has changed or been recorded since.
  #reencodeWhenIdle(fresh) {
    const run = () => {
      if (this.#pendingReencode !== run) return;
      this.#pendingReencode = null;
      if (this.loading || this.canvasPageId !== fresh.page.id || this.page !== fresh.page ||
          this.page.json !== fresh.json || this.canvas.changeCount !== fresh.changes) return;
      const json = this.serializeCanvas();
      this.core.reencoded(fresh.page, fresh.json, json);
      this.canvasJson = json;
    };
    this.#pendingReencode = run;
    if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 2000 });
    else setTimeout(run, 200);
  }

  async undo() {
    this.finishTextEditing();
    if (this.core.pendingCommit) this.commit('Nudge');
    else this.commit('Edit');
    if (!this.core.stepBack()) return;
    await this.#showRestored();
  }

  async redo() {
    this.finishTextEditing();
    this.commit('Edit');
    if (!this.core.stepForward()) return;
    await this.#showRestored();
  }

  async #showRestored() {
    await this.showCurrentPage();
    this.emit('document');
  }

  // ---- showing a page -------------------------------------------------------

  // reencode: false when a history step is recorded right after, whose
  // capture re-encodes the page anyway (open, new and removed pages).
  async showCurrentPage({ reencode = true } = {}) {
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
    await this.loadCanvas(page, keep, { reencode });
  }

  async loadCanvas(page, keep = null, { reencode = true } = {}) {
    const token = ++this.loadToken;
    this.loading = true;
    const objects = await enliven(JSON.parse(page.json), (n) => {
      this.toast(unloadableMessage(n, ` on “${page.name}”`), 'warning');
    });
    if (token !== this.loadToken) return;
    const c = this.canvas;
    c.discardActiveObject();
    replaceObjects(c, objects);
    this.loading = false;
    this.canvasPageId = page.id;
    // Keep the stored JSON in fabric's own form so later comparisons only
    // see real changes. Where a step is recorded right after, its capture
    // does that, and serialising here too would only cost the time twice.
    if (reencode) {
      const json = this.serializeCanvas();
      this.core.reencoded(page, page.json, json);
      this.canvasJson = json;
    } else {
      // The step recorded right after keeps the text as it was read, and the
      // page is re-encoded when the editor is next idle (at thousands of
      // objects that takes about as long as the rest of opening).
      this.canvasJson = page.json;
      this.#freshLoad = { page, json: page.json, changes: c.changeCount };
    }
    const all = c.getObjects();
    if (keep && keep.indices.length && keep.count === all.length) {
      this.select(keep.indices.map((i) => all[i]).filter(Boolean));
    }
    c.renderAll();
    this.emit('selection');
  }

  // ---- the document -----------------------------------------------------------

  // Replaces the whole document (open, restore). Undoable unless it is
  // the first state.
  async setDocument(project, label) {
    this.finishTextEditing();
    this.commit('Edit');
    this.core.replace(project);
    // Zoom first so the objects are drawn (and cached) once, at the zoom
    // they will be seen at.
    this.zoomToFit();
    await this.showCurrentPage({ reencode: false });
    this.commit(label);
    this.emit('document');
  }

  // Opens project file text. Returns true when opened; on failure the
  // current document is left as it is and the user is told why.
  async openProjectText(text, options = {}) {
    const res = parseProject(text);
    if (!res.ok) {
      this.toast(res.error, 'error');
      return false;
    }
    return this.openParsedProject(res, options);
  }

  // A project that parseProject read. name: the name of the file it comes
  // from, which the document takes.
  async openParsedProject(res, { name } = {}) {
    if (name) res.project.name = name;
    await this.setDocument(res.project, 'Open project');
    const left = res.report.refused ? ` Left out: ${res.report.summary()}.` : '';
    this.toast(`Opened “${res.project.name}”.${left}`, left ? 'warning' : 'info');
    return true;
  }

  projectText() {
    this.finishTextEditing();
    this.commit('Edit');
    return this.core.projectText();
  }

  setName(name) {
    this.core.setName(name);
  }

  // ---- pages -----------------------------------------------------------------

  async goToPage(index) {
    if (index < 0 || index >= this.doc.pages.length || index === this.doc.current) return;
    this.finishTextEditing();
    this.commit('Edit');
    this.doc.current = index;
    this.zoomToFit();
    await this.showCurrentPage();
    this.emit('document');
  }

  async addPage() {
    this.finishTextEditing();
    this.commit('Edit');
    this.core.insertPage();
    await this.showCurrentPage({ reencode: false });
    this.commit('Add page');
    this.zoomToFit();
    this.emit('document');
  }

  async duplicatePage(index = this.doc.current) {
    this.commit('Edit');
    this.core.insertCopyOf(index);
    await this.showCurrentPage({ reencode: false });
    this.commit('Duplicate page');
    this.emit('document');
  }

  renamePage(index, name) {
    this.core.renamePage(index, name);
  }

  movePage(from, to) {
    this.core.movePage(from, to);
  }

  async deletePage(index) {
    if (this.doc.pages.length <= 1) {
      this.toast('A document needs at least one page.', 'warning');
      return;
    }
    this.finishTextEditing();
    this.commit('Edit');
    this.core.removePage(index);
    await this.showCurrentPage({ reencode: false });
    this.commit('Delete page');
    this.emit('document');
  }

  setPageProps(props) {
    this.core.setPageProps(props);
    const page = this.page;
    this.canvas.page = { width: page.width, height: page.height, background: page.background };
    this.canvas.requestRenderAll();
    this.commit('Page setup');
    this.emit('document');
  }

  // ---- text editing -------------------------------------------------------------

  isEditingText() {
    return Boolean(this.canvas.getActiveObject()?.isEditing);
  }

  finishTextEditing() {
    const a = this.canvas.getActiveObject();
    if (a && a.isEditing) a.exitEditing();
  }
}

Object.assign(Editor.prototype, viewMethods, toolMethods, objectMethods, arrangeMethods, labelMethods, snapMethods, lockMethods, cropMethods);
