// The editor: the document model (document.js) shown on one fabric canvas.
// Gestures run on the canvas (a drag moves the fabric objects live); when a
// gesture or a command ends, commit() writes what the user changed, and only
// that, into the model in one transaction: the objects whose properties were
// set, and the stacking order when objects were added, removed or moved up or
// down. What the model hears from elsewhere (undo, redo, the commands made on
// the model itself: pages, open) is brought onto the canvas object by object.
// The features around it add their own methods: the view (view.js), the tools
// (tools.js), the objects and the selection (objects.js), and their
// arrangement (arrange.js); the connectors (connectors.js) keep bound lines on
// their shapes, the labels (labels.js) keep their text in them, and snapping
// (snapping.js) puts moved objects on their neighbours' edges.
import { ActiveSelection, FabricObject, Group, LayoutManager, classRegistry, config, util } from 'fabric';
import { arrangeMethods } from '../tools/arrange.js';
import { wireConnectors } from './connectors.js';
import { cropMethods, wireCrop } from '../tools/crop.js';
import { diagramKeyMethods } from '../tools/diagramkeys.js';
import { isLabel, labelMethods, wireLabels } from './labels.js';
import { lockMethods, wireLocking } from '../tools/locking.js';
import { snapMethods, wireSnapping } from '../tools/snapping.js';
import { COMMAND, DocumentCore, FROM_VIEW, newKey } from '../model/document.js';
import { enliven, objectMethods, unloadableMessage } from '../tools/objects.js';
import { KEPT_TYPE, parseProject, sanitizeObject } from '../model/sanitize.js';
import { tallyMessage } from '../imports/importkit.js';
import { DEFAULT_STYLE, toolMethods, wireTools } from '../tools/tools.js';
import { createCanvas, replaceObjects, viewMethods, wireView } from './view.js';
import { Unloadable } from './unloadable.js';
import { t } from '../i18n.js';

// Properties that say how an object is shown or handled at the moment, not
// what the document holds: setting them changes nothing to record.
const TRANSIENT = new Set(['dirty', 'canvas', 'group', 'parent', 'isMoving', 'hoverCursor', 'moveCursor',
  'selectable', 'evented', 'hasControls', 'hasBorders', 'isEditing', 'selectionStart', 'selectionEnd',
  'viewBounds', 'ownMatrixCache', 'matrixCache', '_controlsVisibility', 'aCoords', 'lineCoords', 'oCoords']);

// Every property set on an object tells the canvas that shows it, so the
// editor knows which objects a gesture touched.
{
  const baseSet = FabricObject.prototype._set;
  FabricObject.prototype._set = function setAndNote(key, value) {
    if (!TRANSIENT.has(key) && this[key] !== value) this.canvas?.noteSet?.(this, key);
    return baseSet.call(this, key, value);
  };
}

let quiet = 0;

// Objects going into or out of a multi-selection have their coordinates
// moved into and out of its frame: that is not a change to them. One that
// leaves a selection that was moved is noted as changed.
{
  const enter = ActiveSelection.prototype.enterGroup;
  const exit = ActiveSelection.prototype.exitGroup;
  const quietly = (c, fn) => {
    quiet++;
    try {
      return fn();
    } finally {
      quiet--;
    }
  };
  // Laying a multi-selection out moves its objects within its frame only.
  const layout = LayoutManager.prototype.performLayout;
  LayoutManager.prototype.performLayout = function layoutQuietly(context) {
    if (!(context?.target instanceof ActiveSelection)) return layout.call(this, context);
    return quietly(null, () => layout.call(this, context));
  };
  ActiveSelection.prototype.enterGroup = function enterQuietly(object, removeParentTransform) {
    return quietly(this.canvas, () => enter.call(this, object, removeParentTransform));
  };
  ActiveSelection.prototype.exitGroup = function exitQuietly(object, removeParentTransform) {
    const c = this.canvas;
    c?.noteLeaving?.(this, object);
    return quietly(c, () => exit.call(this, object, removeParentTransform));
  };
}

// Kinds whose objects an undo or redo may bring up to date in place (their
// properties set again) rather than make anew; the rest are made anew.
const IN_PLACE = new Set(['Rect', 'Ellipse', 'Circle', 'Triangle', 'Text', 'IText', 'Textbox']);
const OWN_KEYS = ['id', 'startBinding', 'endBinding', 'routing', 'labelFor', 'locked'];

function updateInPlace(o, data) {
  if (!data || o.constructor.type !== data.type || !IN_PLACE.has(data.type)) return false;
  if (o.locked || data.locked || o.labelFor || data.labelFor || data.clipPath || o.clipPath || Array.isArray(data.styles)) return false;
  if ((data.fill && typeof data.fill === 'object') || (data.stroke && typeof data.stroke === 'object')) return false;
  if ((o.fill && typeof o.fill === 'object') || (o.stroke && typeof o.stroke === 'object')) return false;
  const props = { ...o.constructor.getDefaults(), ...data };
  delete props.type;
  for (const k of OWN_KEYS) if (!(k in data)) props[k] = undefined;
  o.set(props);
  if (typeof o.initDimensions === 'function') o.initDimensions();
  o.setCoords();
  o.set('dirty', true);
  return true;
}

// Where an object differs from the text it was shown from only in where it
// stands (moved, turned, scaled, flipped), those properties are set on it and
// nothing else is made again: an undo or redo of a move costs what the move
// touched.
const PLACE = new Set(['left', 'top', 'angle', 'scaleX', 'scaleY', 'skewX', 'skewY', 'flipX', 'flipY']);

// Kinds whose size is measured from their text, whatever the text says.
const MEASURED = new Set(['IText', 'Text']);

const isEmpty = (v) => v == null || (typeof v === 'object' && Object.keys(v).length === 0);

function placeInPlace(o, shownText, data) {
  if (!shownText || !data || o.constructor.type !== data.type) return false;
  const was = JSON.parse(shownText);
  if (was.type !== data.type) return false;
  // (A key left out holds its kind's default, as in a file's form.)
  const defaults = defaultsOf(data.type);
  const changes = {};
  for (const k of new Set([...Object.keys(was), ...Object.keys(data)])) {
    const a = k in was ? was[k] : defaults[k];
    const b = k in data ? data[k] : defaults[k];
    if (sameValue(a, b) || (MEASURED.has(data.type) && (k === 'width' || k === 'height'))) continue;
    // (No styles, written as a list or as a map.)
    if (k === 'styles' && isEmpty(a) && isEmpty(b)) continue;
    // (Where a line or a path stands follows from its points when the text
    // leaves it out.)
    if (!PLACE.has(k) || !(k in data)) return false;
    changes[k] = b;
  }
  o.set(changes);
  o.setCoords();
  return true;
}

// Tarnwick's own keys are plain properties that the features assign: each
// assignment tells the canvas too.
for (const key of ['id', 'startBinding', 'endBinding', 'routing', 'labelFor', 'locked']) {
  const slot = Symbol(key);
  Object.defineProperty(FabricObject.prototype, key, {
    configurable: true,
    get() { return this[slot]; },
    set(value) {
      if (this[slot] === value) return;
      this[slot] = value;
      this.canvas?.noteSet?.(this);
    },
  });
}

const sameList = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

// Whether the canvas shows the objects in the model's order (keys, bottom
// first): a label stands just above its shape on the canvas, wherever the
// model has it (a file may list labels apart from their shapes), so labels
// are left out of the comparison but must all be there.
function showsOrder(keys, shown, byKey) {
  if (keys.length !== shown.length) return false;
  const onCanvas = new Set(shown);
  let i = 0;
  for (const k of keys) {
    const o = byKey.get(k);
    if (!o || o.__key !== k || !onCanvas.has(o)) return false;
    if (isLabel(o)) continue;
    while (i < shown.length && isLabel(shown[i])) i++;
    if (shown[i] !== o) return false;
    i++;
  }
  for (; i < shown.length; i++) if (!isLabel(shown[i])) return false;
  return onCanvas.size === shown.length;
}

// An object's text in the model: what fabric serialises, read back as a file
// would be, so that a document written, read and written again is the same
// text. A placeholder (and a group holding one) is its wrapper as it is.
function modelText(canvas, o) {
  // Serialising an object of a multi-selection puts the selection's
  // transform on it for a moment: no change either.
  quiet++;
  let raw;
  try {
    raw = canvas._toObject(o, 'toObject', []);
  } finally {
    quiet--;
  }
  const holdsKept = (x) => x instanceof Unloadable || (x instanceof Group && x.getObjects().some(holdsKept));
  if (holdsKept(o)) return JSON.stringify(raw);
  const report = { objects: 0, kept: 0, add() {} };
  const clean = sanitizeObject(raw, report, 0, true);
  return JSON.stringify(clean ?? raw);
}

// The model text of an object of a multi-selection that has only been moved
// as a whole (the selection's own transform a translation, so the object's
// angle, scale and the rest are its own): its text in the model with its
// place there put forward, as serialising it with the selection's transform
// would give, without fabric's round trip through the object. A text without
// a place (a line or a path placed by its points, as files may hold them) is
// given one, which is where its points put it until it moves. Null where the
// text does not lend itself (a place inside the object only, a placeholder).
// (Rounded as fabric writes a place, and kept within the page's plane as the
// sanitiser keeps it.)
const fixed = (v) => Math.min(1e6, Math.max(-1e6, util.toFixed(v, config.NUM_FRACTION_DIGITS)));
function movedText(was, o, m) {
  if (typeof was !== 'string' || !was.endsWith('}') || was.includes(`"type":"${KEPT_TYPE}"`)) return null;
  let text = was;
  for (const [key, v] of [['"left":', o.left + m[4]], ['"top":', o.top + m[5]]]) {
    if (!Number.isFinite(v)) return null;
    const value = JSON.stringify(fixed(v));
    const first = text.indexOf(key);
    if (first < 0) {
      text = `${text.slice(0, -1)}${text.length > 2 ? ',' : ''}${key}${value}}`;
      continue;
    }
    // The object's own key: no object or list opens before it, or none
    // closes after it but the object itself.
    const valueEnd = (at) => {
      let end = at + key.length;
      while (end < text.length && text[end] !== ',' && text[end] !== '}') end++;
      return end;
    };
    let at = first;
    if (/[{[]/.test(text.slice(1, at))) {
      at = text.lastIndexOf(key);
      if (/[}\]]/.test(text.slice(valueEnd(at), -1))) return null;
    }
    text = `${text.slice(0, at + key.length)}${value}${text.slice(valueEnd(at))}`;
  }
  return text;
}

const placeless = (text) => !text.includes('"left":') && !text.includes('"top":');

// Whether two objects' model texts (parsed) hold the same: a key left out
// holds its kind's default, as when the object is made from it.
// (Worked out once a kind: the defaults are set when the page starts.)
const kindDefaults = new Map();
function defaultsOf(type) {
  let d = kindDefaults.get(type);
  if (!d) {
    const Cls = classRegistry.has(type) ? classRegistry.getClass(type) : null;
    const defaults = Cls?.getDefaults ? Cls.getDefaults() : {};
    d = type === 'Arrow' ? { headSize: 0, startHead: 'none', endHead: 'triangle', ...defaults } : defaults;
    kindDefaults.set(type, d);
  }
  return d;
}

function sameValue(a, b) {
  if (a === b) return true;
  if (a === undefined || b === undefined || a === null || b === null || typeof a !== 'object' || typeof b !== 'object') {
    return (a ?? null) === (b ?? null);
  }
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) return a.length === b.length && a.every((x, i) => sameValue(x, b[i]));
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) if (!sameValue(a[k], b[k])) return false;
  return true;
}

function sameObject(a, b) {
  if (!a || !b || a.type !== b.type) return false;
  const defaults = defaultsOf(a.type);
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) {
    if (k === 'objects' && Array.isArray(a.objects) && Array.isArray(b.objects)) {
      if (a.objects.length !== b.objects.length || !a.objects.every((o, i) => sameObject(o, b.objects[i]))) return false;
      continue;
    }
    const va = k in a ? a[k] : defaults[k];
    const vb = k in b ? b[k] : defaults[k];
    if (!sameValue(va, vb)) return false;
  }
  return true;
}

export class Editor extends EventTarget {
  // The top-level objects whose properties were set since the last step, and
  // whether the stack changed or the multi-selection was moved as a whole.
  #dirty = new Set();
  #stackDirty = false;
  #selectionFrame = null;
  // Set while the model is brought onto the canvas: nothing is noted then.
  #applying = false;
  // The shown page: its model map and its objects by key.
  #shown = null;
  #byKey = new Map();
  // Objects taken off the canvas, by key, with the text they had: an undo
  // that brings one back unchanged uses it again.
  #removed = new Map();
  // Model changes not yet on the canvas.
  #pending = null;
  #selectionBefore = [];

  constructor(canvasEl, { toast }) {
    super();
    this.toast = toast;
    this.canvas = createCanvas(canvasEl);
    this.core = new DocumentCore({ emit: (type, detail) => this.emit(type, detail) });
    this.tool = 'select';
    this.style = { ...DEFAULT_STYLE };
    this.loading = false;
    this.loadToken = 0;
    this.lastPasteText = null;
    this.pasteCount = 0;
    this.drawing = null;
    // Run before each history step: the features that keep objects in step
    // with each other (connectors, labels) settle them here.
    this.captureHooks = [];
    // The same for the given objects only, when they were brought up to date
    // where they stand; false when it takes the hooks above.
    this.deriveChanged = null;
    this.#wireModel();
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
      c.on(e, () => {
        // A command that lets go of the selection and takes it again has
        // not changed it: the selection a step starts from is noted once
        // the command has run.
        queueMicrotask(() => {
          if (!this.#dirty.size && !this.#stackDirty) this.#selectionBefore = this.#selectedKeys();
        });
        this.#recordSelection();
        this.emit('selection');
      });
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
    c.on('text:changed', ({ target }) => target && c.noteSet(target));
    c.on('after:render', () => this.emit('render'));
  }

  // What the canvas tells of the user's changes, and what the model tells of
  // the rest.
  #wireModel() {
    const c = this.canvas;
    c.noteSet = (obj) => {
      if (this.#applying || quiet) return;
      let top = obj;
      while (top.parent) top = top.parent;
      if (top.__key) this.#dirty.add(top);
    };
    c.noteLeaving = (selection, obj) => {
      if (!this.#applying && this.#selectionMoved(selection) && obj.__key) this.#dirty.add(obj);
    };
    c.on('object:added', ({ target }) => {
      if (this.#applying || !target || target.parent) return;
      // What the user puts on the page is a new object of the model, even
      // one that was there before (out of a group): a key is never used for
      // two objects.
      target.__key = newKey();
      target.__text = undefined;
      target.__written = undefined;
      this.#stackDirty = true;
    });
    c.on('object:removed', () => {
      if (!this.#applying) this.#stackDirty = true;
    });
    const stackOrder = c._onStackOrderChanged.bind(c);
    c._onStackOrderChanged = () => {
      if (!this.#applying) this.#stackDirty = true;
      stackOrder();
    };
    this.core.root.observeDeep((events, txn) => {
      if (txn.origin === FROM_VIEW) return;
      const pending = this.#pending ?? (this.#pending = { pages: new Map(), list: false, name: false });
      for (const e of events) {
        if (e.target === this.core.root) {
          if (e.keysChanged.has('name')) pending.name = true;
          if (e.keysChanged.has('pages')) pending.list = true;
          continue;
        }
        if (e.target === this.core.pageList) {
          pending.list = true;
          continue;
        }
        let map = e.target;
        while (map && map.parent !== this.core.pageList) map = map.parent;
        if (!map) continue;
        const ch = pending.pages.get(map) ?? { keys: new Set(), props: false };
        pending.pages.set(map, ch);
        if (e.target === map) ch.props = true;
        else if (e.target === map.get('objects')) for (const k of e.keysChanged) ch.keys.add(k);
      }
    });
  }

  // A multi-selection moves, turns and scales as a whole: its frame is noted
  // when it is made and after each step, and its objects count as changed
  // when the frame has changed since.
  #recordSelection() {
    const a = this.canvas.getActiveObject();
    const m = a instanceof ActiveSelection ? a.calcOwnMatrix() : null;
    this.#selectionFrame = m ? { selection: a, frame: m.join(), matrix: m.slice(), left: a.left, top: a.top } : null;
  }

  #selectionMoved(selection = this.canvas.getActiveObject()) {
    if (!(selection instanceof ActiveSelection)) return false;
    const rec = this.#selectionFrame;
    return !rec || rec.selection !== selection || rec.frame !== selection.calcOwnMatrix().join();
  }

  #selectedKeys() {
    return this.canvas.getActiveObjects().map((o) => o.__key).filter(Boolean);
  }

  // ---- the document model -------------------------------------------------------

  get doc() {
    return this.core.doc;
  }

  get page() {
    return this.core.page;
  }

  get history() {
    return this.core.history;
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

  // Writes what the user changed on the shown page since the last step into
  // the model, as one step; false when nothing changed.
  commit(label = 'Edit') {
    const core = this.core;
    if (core.pendingCommit) {
      clearTimeout(core.pendingCommit);
      core.pendingCommit = null;
    }
    if (this.loading || !this.#shown || this.#shown !== this.page.map || !this.#hasChanges()) return false;
    const c = this.canvas;
    const page = this.page;
    const writes = new Map();
    let order = null;
    // The frames of a multi-selection moved as a whole, before and after.
    let frames = null;
    // What the user changed; then, only when there is something, what
    // follows from it (lines on moved shapes, labels in grown ones) joins
    // the same step. What follows from the model alone is never a step.
    const gather = () => {
      const tops = new Set(this.#dirty);
      // The objects of a multi-selection moved as a whole and not changed
      // otherwise: their texts are the model's, put where they now are.
      let moved = null;
      if (this.#selectionMoved()) {
        const a = c.getActiveObject();
        const m = a.calcOwnMatrix();
        const rec = this.#selectionFrame;
        if (rec?.selection === a) {
          frames = { before: { matrix: rec.matrix, left: rec.left, top: rec.top }, after: { matrix: m.slice(), left: a.left, top: a.top } };
        }
        const shifted = m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1;
        for (const o of a.getObjects()) {
          if (shifted && !tops.has(o)) (moved ??= new Set()).add(o);
          tops.add(o);
        }
        if (moved) moved.matrix = m;
      }
      this.#recordSelection();
      this.#dirty.clear();
      for (const o of tops) {
        if (!o.__key || o.canvas !== c || o.parent) continue;
        const was = page.text(o.__key);
        const quick = moved?.has(o) ? movedText(was, o, moved.matrix) : null;
        if (quick !== null) {
          if (quick !== was) writes.set(o.__key, [quick, o, true]);
          else writes.delete(o.__key);
          continue;
        }
        const text = modelText(c, o);
        // The same object in another form (a file's, without the defaults)
        // is no change; what this editor wrote has its own form.
        const changed = was !== text && (was === undefined || o.__written === was ||
          !sameObject(JSON.parse(was), JSON.parse(text)));
        if (changed) writes.set(o.__key, [text, o]);
        else writes.delete(o.__key);
      }
      if (this.#stackDirty) {
        this.#stackDirty = false;
        const oldKeys = page.keys();
        const newKeys = c._objects.map((o) => o.__key);
        order = sameList(oldKeys, newKeys) ? null : { oldKeys, newKeys };
        if (order) {
          for (const o of c._objects) {
            if (!page.has(o.__key) && !writes.has(o.__key)) writes.set(o.__key, [modelText(c, o), o]);
          }
        }
      }
    };
    gather();
    if (!writes.size && !order) return false;
    for (const hook of this.captureHooks) hook();
    gather();
    if (!writes.size && !order) return false;
    const after = this.#selectedKeys();
    core.transact(() => {
      if (order) {
        const kept = new Set(order.newKeys);
        for (const k of order.oldKeys) {
          if (kept.has(k)) continue;
          const o = this.#byKey.get(k);
          if (o) this.#removed.set(k, { text: o.__text, object: o });
          this.#byKey.delete(k);
        }
      }
      page.write(new Map([...writes].map(([k, [text]]) => [k, text])), order);
    }, FROM_VIEW, { before: this.#selectionBefore, after, frames });
    // (A text put forward keeps the form it had, which may be a file's.)
    for (const [k, [text, o, forward]] of writes) {
      this.#byKey.set(k, o);
      o.__text = text;
      o.__written = forward ? undefined : text;
    }
    this.#selectionBefore = after;
    this.emit('change', { label });
    return true;
  }

  // Coalesces bursts (arrow-key nudges) into one undo step.
  commitSoon(label, delay = 500) {
    const core = this.core;
    if (core.pendingCommit) clearTimeout(core.pendingCommit);
    core.pendingCommit = setTimeout(() => {
      core.pendingCommit = null;
      this.commit(label);
    }, delay);
  }

  resetHistory() {
    this.core.resetHistory();
  }

  serializeCanvas() {
    return JSON.stringify(this.canvas.toObject().objects);
  }

  async undo() {
    this.finishTextEditing();
    if (this.core.pendingCommit) this.commit('Nudge');
    else this.commit('Edit');
    const item = this.core.stepBack();
    if (!item) return;
    this.emit('change', { label: 'Undo', undo: true });
    const frames = item.meta.get('frames');
    await this.#syncView(item.meta.get('selectionBefore'), frames && { from: frames.after, to: frames.before });
  }

  async redo() {
    this.finishTextEditing();
    this.commit('Edit');
    const item = this.core.stepForward();
    if (!item) return;
    this.emit('change', { label: 'Redo', undo: true });
    const frames = item.meta.get('frames');
    await this.#syncView(item.meta.get('selectionAfter'), frames && { from: frames.before, to: frames.after });
  }

  // Brings the model's changes onto the canvas: the page a change touched
  // is shown (the user sees what was undone), and on the shown page only the
  // objects that changed are made again.
  async #syncView(selection = null, frames = null) {
    const pending = this.#pending;
    this.#pending = null;
    if (!pending) return;
    const maps = this.core.pageList.toArray();
    const touched = [...pending.pages.keys()].filter((m) => maps.includes(m) &&
      (pending.pages.get(m).keys.size || pending.pages.get(m).props));
    if (touched.length && !touched.includes(this.page.map)) this.core.current = maps.indexOf(touched[0]);
    const page = this.page;
    const ch = pending.pages.get(page.map);
    const shifted = this.#shown === page.map && ch && frames ? this.#shiftSelection(page, ch, selection, frames) : null;
    // (Whether the canvas is known to show the page's order: the stack was
    // compared after the change, or the change left it alone.)
    let inOrder = false;
    if (this.#shown !== page.map) await this.loadCanvas(page);
    else if (ch && ch.keys.size) inOrder = await this.#applyPage(page, ch, shifted);
    else inOrder = Boolean(shifted) && !pending.list;
    // The canvas holds the page's objects in their order, or the page is
    // shown anew: what is shown never strays from the model.
    if (this.#shown !== page.map || (!inOrder && !showsOrder(page.keys(), this.canvas._objects, this.#byKey))) {
      console.warn('The page is shown anew: the canvas no longer matched the document');
      await this.loadCanvas(page);
    }
    this.canvas.page = { width: page.width, height: page.height, background: page.background };
    if (selection && !(shifted && this.canvas.getActiveObject() === shifted)) {
      const chosen = selection.map((k) => this.#byKey.get(k)).filter((o) => o && o.canvas === this.canvas);
      // (A selection of one that is already held is not made again.)
      const held = this.canvas.getActiveObject();
      if (!(chosen.length === 1 && held === chosen[0] && !held.group)) this.select(chosen);
    }
    this.#selectionBefore = this.#selectedKeys();
    this.canvas.requestRenderAll();
    this.emit('document');
  }

  // Where the step moved the multi-selection that is still held as a whole,
  // and the selection it restores is that one, the selection is moved back
  // (or forward) as a whole: its objects stay in it as they are, and only
  // their texts are taken from the model. Each object's text must be its
  // shown text moved with the selection, or nothing is done. Takes the keys
  // it handled out of the change; the selection when it moved it.
  #shiftSelection(page, ch, selection, frames) {
    const [from, to] = [frames.from.matrix, frames.to.matrix];
    const a = this.canvas.getActiveObject();
    if (!(a instanceof ActiveSelection) || !selection) return null;
    const objects = a.getObjects();
    if (objects.length !== selection.length) return null;
    const m = a.calcOwnMatrix();
    if (m.join() !== from.join() || ![0, 1, 2, 3].every((i) => from[i] === to[i] && m[i] === to[i])) return null;
    if (!(m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1)) return null;
    const chosen = new Set(selection);
    const texts = [];
    for (const o of objects) {
      const k = o.__key;
      if (!k || !chosen.has(k) || this.#byKey.get(k) !== o || !page.has(k)) return null;
      const text = page.text(k);
      // (The text before a first move may have had no place: it then differs
      // from the shown one by the place alone.)
      const shown = movedText(o.__text, o, to);
      if (shown === null || (shown !== text && !(placeless(text) && movedText(text, o, to) === shown))) return null;
      texts.push(text);
    }
    this.#applying = true;
    try {
      const { left, top } = a;
      a.set({ left: frames.to.left, top: frames.to.top });
      // (The selection's size is as it was when the step was made.)
      if (a.calcOwnMatrix().join() !== to.join()) {
        a.set({ left, top });
        return null;
      }
      a.setCoords();
    } finally {
      this.#applying = false;
    }
    objects.forEach((o, i) => {
      o.__text = texts[i];
      ch.keys.delete(o.__key);
    });
    this.#recordSelection();
    return a;
  }

  // keep: a multi-selection that holds none of the objects changed and
  // stays held where the change allows it.
  async #applyPage(page, ch, keep = null) {
    const token = this.loadToken;
    const make = [];
    const reused = new Map();
    const updated = [];
    for (const k of ch.keys) {
      if (!page.has(k)) continue;
      const text = page.text(k);
      const gone = this.#removed.get(k);
      const shown = this.#byKey.get(k);
      // (Not a group: ungrouping takes its objects out of the group object
      // after it left the page.)
      if (gone && gone.text === text && !gone.object.parent && !gone.object.group && !(gone.object instanceof Group)) {
        reused.set(k, gone.object);
      }
      else if (shown && shown.canvas === this.canvas && !shown.parent) updated.push(k);
      else make.push(k);
    }
    // Objects shown that changed: brought up to date in place where their
    // kind allows, made anew otherwise.
    // A multi-selection holds its objects in its own frame, so it is let go
    // (unless it holds none of them); one object selected stays selected
    // while it is brought up to date in place.
    const active = this.canvas.getActiveObject();
    this.#applying = true;
    try {
      if (active instanceof ActiveSelection && active !== keep) this.canvas.discardActiveObject();
      for (const k of updated) {
        const o = this.#byKey.get(k);
        const text = page.text(k);
        const data = JSON.parse(text);
        if (placeInPlace(o, o.__text, data) || updateInPlace(o, data)) o.__text = text;
        else make.push(k);
      }
      if (active && !(active instanceof ActiveSelection) && (make.includes(active.__key) || !page.has(active.__key))) {
        this.canvas.discardActiveObject();
      }
    } finally {
      this.#applying = false;
    }
    const made = await enliven(make.map((k) => JSON.parse(page.text(k))), (n) => {
      this.toast(unloadableMessage(n, page.name), 'warning');
    });
    if (token !== this.loadToken || this.#shown !== page.map) return false;
    make.forEach((k, i) => reused.set(k, made[i]));
    const c = this.canvas;
    // Where the model adds nor removes any object and keeps their order, the
    // stack stays as it is shown: the objects made anew take the places of
    // the ones they replace, and only what follows from the objects changed
    // is placed again.
    const replacing = [...reused.keys()].every((k) => {
      const o = this.#byKey.get(k);
      return o && o.canvas === c && !o.parent && o !== reused.get(k);
    });
    if (replacing && page.keys().length === c._objects.length) {
      if (reused.size) {
        this.#applying = true;
        try {
          const at = new Map(c._objects.map((o, i) => [o, i]));
          for (const [k, o] of reused) {
            const old = this.#byKey.get(k);
            if (old.__text !== undefined) this.#removed.set(k, { text: old.__text, object: old });
            c._onObjectRemoved(old);
            c._objects[at.get(old)] = o;
            o.__key = k;
            o.__text = page.text(k);
            this.#byKey.set(k, o);
            c._onObjectAdded(o);
          }
        } finally {
          this.#applying = false;
        }
      }
      if (showsOrder(page.keys(), c._objects, this.#byKey)) {
        this.#derive(updated.map((k) => this.#byKey.get(k)));
        return true;
      }
    }
    this.#applying = true;
    try {
      c.discardActiveObject();
      const next = page.keys().map((k) => reused.get(k) ?? this.#byKey.get(k)).filter(Boolean);
      const stay = new Set(next);
      const old = c._objects;
      for (const o of old) {
        if (stay.has(o)) continue;
        if (o.__key && o.__text !== undefined) this.#removed.set(o.__key, { text: o.__text, object: o });
        c._onObjectRemoved(o);
      }
      const before = new Set(old);
      c._objects = next;
      for (const [k, o] of reused) {
        o.__key = k;
        o.__text = page.text(k);
        this.#byKey.set(k, o);
        if (!before.has(o)) c._onObjectAdded(o);
      }
      for (const o of old) if (!stay.has(o) && this.#byKey.get(o.__key) === o) this.#byKey.delete(o.__key);
      c._onStackOrderChanged();
    } finally {
      this.#applying = false;
    }
    this.#derive();
  }

  // What follows from the model on the shown page (bound ends, labels on
  // their shapes) is placed on the canvas, not recorded as a change: for the
  // objects changed, when only they were brought up to date where they stand.
  #derive(changed = null) {
    this.#applying = true;
    try {
      if (changed?.length === 0) {
        // Nothing was brought up to date: nothing follows.
      } else if (!changed || !this.deriveChanged?.(changed)) for (const hook of this.captureHooks) hook();
    } finally {
      this.#applying = false;
    }
    this.#dirty.clear();
    this.#stackDirty = false;
    this.#recordSelection();
  }

  // ---- showing a page -------------------------------------------------------

  async showCurrentPage() {
    const page = this.page;
    this.canvas.page = { width: page.width, height: page.height, background: page.background };
    if (this.#shown === page.map) {
      this.canvas.requestRenderAll();
      return;
    }
    await this.loadCanvas(page);
  }

  // parsed: the page's objects already parsed (a document just opened).
  async loadCanvas(page, parsed = null) {
    const token = ++this.loadToken;
    this.loading = true;
    const keys = page.keys();
    const texts = page.texts();
    const list = parsed ?? texts.map((text) => JSON.parse(text));
    const objects = await enliven(list, (n) => {
      this.toast(unloadableMessage(n, page.name), 'warning');
    });
    if (token !== this.loadToken) return;
    const c = this.canvas;
    this.#applying = true;
    try {
      c.discardActiveObject();
      this.#byKey = new Map();
      this.#removed = new Map();
      objects.forEach((o, i) => {
        o.__key = keys[i];
        o.__text = texts[i];
        this.#byKey.set(keys[i], o);
      });
      replaceObjects(c, objects);
    } finally {
      this.#applying = false;
    }
    this.loading = false;
    this.#shown = page.map;
    this.#derive();
    this.canvasPageId = page.id;
    this.#selectionBefore = [];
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
    this.#pending = null;
    // Zoom first so the objects are drawn (and cached) once, at the zoom
    // they will be seen at.
    this.zoomToFit();
    const page = this.page;
    this.canvas.page = { width: page.width, height: page.height, background: page.background };
    await this.loadCanvas(page, project.pages[0].objects);
    this.emit('change', { label });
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
    const left = res.report.refused ? t(' Left out: {objects}.', { objects: res.report.summary() }) : '';
    // A diagram of another editor says what it could not bring as it was.
    const simpler = res.tally ? tallyMessage(res.tally) : '';
    const opened = res.imported ? t('Opened “{name}” from {format}.', { name: res.project.name, format: res.imported })
      : t('Opened “{name}”.', { name: res.project.name });
    this.toast(`${opened}${simpler ? ` ${simpler}` : ''}${left}`, left || simpler ? 'warning' : 'info');
    return true;
  }

  // The whole document as project file text, with the edit in progress.
  projectText() {
    this.finishTextEditing();
    if (this.#hasChanges()) this.commit('Edit');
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

  // A command made on the model: one step, then shown.
  async #pageCommand(label, fn) {
    this.finishTextEditing();
    this.commit('Edit');
    fn();
    this.emit('change', { label });
    await this.#syncView();
    await this.showCurrentPage();
    this.emit('document');
  }

  async addPage() {
    await this.#pageCommand('Add page', () => this.core.insertPage());
    this.zoomToFit();
  }

  async duplicatePage(index = this.doc.current) {
    await this.#pageCommand('Duplicate page', () => this.core.insertCopyOf(index));
  }

  renamePage(index, name) {
    this.core.renamePage(index, name);
  }

  movePage(from, to) {
    this.commit('Edit');
    this.core.movePage(from, to);
    this.#pending = null;
    // The shown page's map was written anew when it moved.
    const page = this.page;
    if (this.#shown !== page.map && page.keys().length === this.canvas._objects.length) this.#shown = page.map;
    else this.showCurrentPage();
  }

  async deletePage(index) {
    if (this.doc.pages.length <= 1) {
      this.toast(t('A document needs at least one page.'), 'warning');
      return;
    }
    await this.#pageCommand('Delete page', () => this.core.removePage(index));
  }

  // The page's size and background, and what follows from them on the
  // page (a line's label keeps the page's colour behind it), in one step.
  setPageProps(props) {
    this.commit('Edit');
    let changed = false;
    this.core.transact(() => {
      changed = this.core.setPageProps(props);
      const page = this.page;
      this.canvas.page = { width: page.width, height: page.height, background: page.background };
      if (!changed) return;
      for (const hook of this.captureHooks) hook();
      this.commit('Page setup');
    }, COMMAND);
    this.#pending = null;
    this.canvas.requestRenderAll();
    if (changed) this.emit('change', { label: 'Page setup' });
    this.emit('document');
  }

  #hasChanges() {
    return this.#dirty.size > 0 || this.#stackDirty || this.#selectionMoved();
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

Object.assign(Editor.prototype, viewMethods, toolMethods, objectMethods, arrangeMethods, labelMethods, snapMethods, lockMethods, cropMethods,
  diagramKeyMethods);
