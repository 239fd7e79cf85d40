// The document model: the one source of truth for what the document holds.
// A Y.Doc keeps the document's name and its pages; each page its name, size,
// background, its objects by stable key (each object's serialised form as
// JSON text, with its place in the stacking order). It
// knows nothing of the screen: the editor writes what the user changed in one
// transaction per gesture or command, and shows the model by listening to its
// changes. History is the model's undo manager: only the user's own
// transactions are steps, each with the selection before and after it.
//
// The keys name objects inside the model only; the project file keeps the
// objects' own `id`s (connectors and labels refer to those) and no key.
import * as Y from 'yjs';
import { KEPT_TYPE, PROJECT_FORMAT, PROJECT_VERSION, isKeptValue } from './sanitize.js';
import { t } from '../i18n.js';

export const HISTORY_LIMIT = 200;

// Transaction origins. A step the editor made from what the canvas already
// shows (the view need not follow) and a command made on the model first (the
// view follows) are both the user's; loading and the file's name are not.
export const FROM_VIEW = Symbol('from view');
export const COMMAND = Symbol('command');
export const SYSTEM = Symbol('system');

let nextKey = 1;
const session = Math.random().toString(36).slice(2, 8);
export const newKey = () => `${session}${(nextKey++).toString(36)}`;
let nextPageId = 1;
const newPageId = () => `p${session}${nextPageId++}`;

// The file's text of one object: its model text, with the objects kept as read
// (placeholders) given back exactly as they were read.
function fileObjectText(json) {
  if (!json.includes(`"type":"${KEPT_TYPE}"`)) return json;
  return writeUnwrapped(JSON.parse(json));
}

function writeUnwrapped(v) {
  if (Array.isArray(v)) return `[${v.map(writeUnwrapped).join(',')}]`;
  if (v === null || typeof v !== 'object') return JSON.stringify(v);
  if (isKeptValue(v)) return typeof v.source === 'string' ? v.source : JSON.stringify(v.original);
  return `{${Object.entries(v).filter(([, x]) => x !== undefined).map(([k, x]) => `${JSON.stringify(k)}:${writeUnwrapped(x)}`).join(',')}}`;
}

// Which of a list of places (numbers, or undefined for none) can stay as they
// are: the longest run of them that rises from first to last.
function risingRun(zs) {
  const tails = [];
  const prev = new Array(zs.length).fill(-1);
  for (let i = 0; i < zs.length; i++) {
    const z = zs[i];
    if (z === undefined) continue;
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (zs[tails[mid]] < z) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) prev[i] = tails[lo - 1];
    tails[lo] = i;
  }
  const keep = new Array(zs.length).fill(false);
  for (let i = tails.length ? tails[tails.length - 1] : -1; i >= 0; i = prev[i]) keep[i] = true;
  return keep;
}

// One page of the model, as the editor's features read it. Its objects are
// one map: each key holds the object's text and its place in the stack (a
// number; bottom first), so an object and its place are one entry, written
// and undone together. The order and the objects' text (json) are made when
// they are asked for, and kept until the page changes.
export class Page {
  #keys = null;
  #json = null;
  #fileJson = null;

  constructor(map) {
    this.map = map;
  }

  get id() { return this.map.get('id'); }
  get name() { return this.map.get('name'); }
  get width() { return this.map.get('width'); }
  get height() { return this.map.get('height'); }
  get background() { return this.map.get('background'); }
  get objects() { return this.map.get('objects'); }

  // The keys of the objects, bottom first.
  keys() {
    if (this.#keys === null) {
      const entries = [...this.objects.entries()];
      entries.sort((a, b) => a[1].z - b[1].z);
      this.#keys = entries.map(([k]) => k);
    }
    return this.#keys.slice();
  }

  has(key) {
    return this.objects.has(key);
  }

  // An object's text in the model, or undefined.
  text(key) {
    return this.objects.get(key)?.text;
  }

  // Each object's model text, bottom first.
  texts() {
    const objects = this.objects;
    return this.keys().map((k) => objects.get(k).text);
  }

  // The page's objects as JSON text, in the editor's form.
  get json() {
    if (this.#json === null) this.#json = `[${this.texts().join(',')}]`;
    return this.#json;
  }

  // As the project file holds them.
  get fileJson() {
    if (this.#fileJson === null) this.#fileJson = `[${this.texts().map(fileObjectText).join(',')}]`;
    return this.#fileJson;
  }

  changed() {
    this.#keys = null;
    this.#json = null;
    this.#fileJson = null;
  }

  // Inside a transaction: the objects' new texts (key → text), and when the
  // stack changed, its order before and after (lists of keys). Objects left
  // out of the new order leave the page; those that keep their places
  // relative to each other keep their numbers, the others are placed
  // between their neighbours.
  write(texts, order = null) {
    const objects = this.objects;
    const places = new Map();
    if (order) {
      const kept = new Set(order.newKeys);
      for (const k of order.oldKeys) if (!kept.has(k)) objects.delete(k);
      const keys = order.newKeys;
      const zs = keys.map((k) => objects.get(k)?.z);
      const keep = risingRun(zs);
      let crowded = false;
      for (let i = 0; i < keys.length;) {
        if (keep[i]) {
          i++;
          continue;
        }
        let j = i;
        while (j < keys.length && !keep[j]) j++;
        const lo = i > 0 ? zs[i - 1] : undefined;
        const hi = j < keys.length ? zs[j] : undefined;
        const m = j - i;
        for (let n = 0; n < m; n++) {
          let z;
          if (lo === undefined && hi === undefined) z = n + 1;
          else if (lo === undefined) z = hi - (m - n);
          else if (hi === undefined) z = lo + n + 1;
          else z = lo + ((hi - lo) * (n + 1)) / (m + 1);
          zs[i + n] = z;
          places.set(keys[i + n], z);
        }
        if (lo !== undefined && hi !== undefined && (hi - lo) / (m + 1) < 1e-9 * Math.max(1, Math.abs(lo))) crowded = true;
        i = j;
      }
      // Numbers too close to tell apart: the whole stack is numbered again.
      if (crowded) keys.forEach((k, i) => places.set(k, i + 1));
    }
    for (const [k, z] of places) {
      objects.set(k, { z, text: texts.get(k) ?? objects.get(k).text });
    }
    for (const [k, text] of texts) {
      if (places.has(k)) continue;
      const was = objects.get(k);
      if (was) objects.set(k, { z: was.z, text });
    }
  }
}

function pageMap({ name, width, height, background = '#ffffff', objects = [] }) {
  const m = new Y.Map();
  m.set('id', newPageId());
  m.set('name', name);
  m.set('width', width);
  m.set('height', height);
  m.set('background', background);
  const map = new Y.Map();
  objects.forEach((o, i) => map.set(newKey(), { z: i + 1, text: typeof o === 'string' ? o : JSON.stringify(o) }));
  m.set('objects', map);
  return m;
}

const cleanPageName = (name) => String(name).replace(/[\u0000-\u001f]/g, ' ').trim().slice(0, 200);

export class DocumentCore {
  #pages = new Map();
  #currentId = null;
  #state = 0;
  #states = 0;
  #popping = null;

  constructor({ emit = () => {} } = {}) {
    this.emit = emit;
    this.ydoc = new Y.Doc();
    this.root = this.ydoc.getMap('document');
    this.ydoc.transact(() => {
      this.root.set('name', 'Untitled');
      const pages = new Y.Array();
      pages.push([pageMap({ name: 'Page 1', width: 1920, height: 1080 })]);
      this.root.set('pages', pages);
    }, SYSTEM);
    this.#currentId = this.pageList.get(0).get('id');
    this.undoManager = new Y.UndoManager(this.root, {
      trackedOrigins: new Set([FROM_VIEW, COMMAND]),
      captureTimeout: 0,
      // An object written again by a later step is still brought back by
      // the undo or redo of an earlier one (by default a later value of a
      // key is taken for another person's change, and the earlier step is
      // then left half done).
      ignoreRemoteMapChanges: true,
    });
    // Each state of the document has a number: a step leads to a new one, its
    // undo back to the one before it. Whether a file holds the document
    // compares these.
    this.undoManager.on('stack-item-added', ({ stackItem, type }) => {
      if (this.#popping) {
        for (const [k, v] of this.#popping.meta) stackItem.meta.set(k, v);
      } else {
        stackItem.meta.set('before', this.#state);
        this.#state = ++this.#states;
        stackItem.meta.set('after', this.#state);
        if (this.pendingSelection) {
          stackItem.meta.set('selectionBefore', this.pendingSelection.before);
          stackItem.meta.set('selectionAfter', this.pendingSelection.after);
          // (A multi-selection moved as a whole: its frame before and after.)
          if (this.pendingSelection.frames) stackItem.meta.set('frames', this.pendingSelection.frames);
        }
        const stack = type === 'undo' ? this.undoManager.undoStack : this.undoManager.redoStack;
        if (stack.length > HISTORY_LIMIT) stack.shift();
      }
    });
    this.root.observeDeep((events) => {
      for (const e of events) {
        let target = e.target;
        while (target && !(target instanceof Y.Map && target.parent === this.pageList)) target = target.parent;
        if (target) this.#pages.get(target)?.changed();
      }
    });
    this.pendingCommit = null;
    this.pendingSelection = null;
  }

  get pageList() {
    return this.root.get('pages');
  }

  pageOf(map) {
    let p = this.#pages.get(map);
    if (!p) {
      p = new Page(map);
      this.#pages.set(map, p);
    }
    return p;
  }

  get pages() {
    return this.pageList.toArray().map((m) => this.pageOf(m));
  }

  get current() {
    const pages = this.pageList.toArray();
    const i = pages.findIndex((m) => m.get('id') === this.#currentId);
    return i >= 0 ? i : 0;
  }

  set current(index) {
    const m = this.pageList.get(Math.max(0, Math.min(index, this.pageList.length - 1)));
    this.#currentId = m.get('id');
  }

  get page() {
    return this.pageOf(this.pageList.get(this.current));
  }

  // What the editor's features read as "the document".
  get doc() {
    const core = this;
    return {
      get name() { return core.root.get('name'); },
      get pages() { return core.pages; },
      get current() { return core.current; },
      set current(i) { core.current = i; },
    };
  }

  // The number of the document's current state.
  get state() {
    return this.#state;
  }

  // ---- transactions and history ---------------------------------------------

  // fn runs in one transaction; a user's transaction (FROM_VIEW, COMMAND) is
  // one history step when it changed anything, with the selection given.
  transact(fn, origin = COMMAND, selection = null) {
    this.pendingSelection = selection;
    try {
      this.ydoc.transact(fn, origin);
    } finally {
      this.pendingSelection = null;
    }
  }

  get history() {
    return this.undoManager.undoStack;
  }

  get canUndo() {
    return this.undoManager.undoStack.length > 0 || this.pendingCommit !== null;
  }

  get canRedo() {
    return this.undoManager.redoStack.length > 0;
  }

  // One step back or forward; returns the step's item (its meta holds the
  // selections), or null when there was none.
  stepBack() {
    const stack = this.undoManager.undoStack;
    const item = stack[stack.length - 1];
    if (!item) return null;
    this.#popping = item;
    try {
      this.undoManager.undo();
    } finally {
      this.#popping = null;
    }
    this.#state = item.meta.get('before');
    return item;
  }

  stepForward() {
    const stack = this.undoManager.redoStack;
    const item = stack[stack.length - 1];
    if (!item) return null;
    this.#popping = item;
    try {
      this.undoManager.redo();
    } finally {
      this.#popping = null;
    }
    this.#state = item.meta.get('after');
    return item;
  }

  resetHistory() {
    this.undoManager.clear();
    this.emit('change', { label: 'Reset' });
  }

  // ---- document and pages -------------------------------------------------------

  // A whole new document (open, restore): project pages hold their objects
  // as parsed JSON (or JSON text each).
  replace({ name, pages }, origin = COMMAND) {
    this.transact(() => {
      this.root.set('name', name);
      const list = this.pageList;
      list.delete(0, list.length);
      list.push(pages.map(pageMap));
    }, origin);
    this.#currentId = this.pageList.get(0).get('id');
  }

  projectText() {
    const pages = this.pages.map((p) => {
      const head = JSON.stringify({ name: p.name, width: p.width, height: p.height, background: p.background });
      return `${head.slice(0, -1)},"objects":${p.fileJson}}`;
    });
    const head = JSON.stringify({ format: PROJECT_FORMAT, version: PROJECT_VERSION, name: this.root.get('name') });
    return `${head.slice(0, -1)},"pages":[${pages.join(',')}]}`;
  }

  setName(name) {
    const clean = String(name).trim().slice(0, 200) || t('Untitled');
    if (clean === this.root.get('name')) return;
    this.transact(() => this.root.set('name', clean));
    this.emit('change', { label: 'Rename document' });
    this.emit('document');
  }

  // The document takes the name of the file it was saved to: no undo step,
  // since the name comes with the file rather than from an edit.
  takeName(name) {
    const clean = String(name).trim().slice(0, 200) || t('Untitled');
    if (clean !== this.root.get('name')) this.ydoc.transact(() => this.root.set('name', clean), SYSTEM);
    this.emit('document');
  }

  // A new empty page after the current one, named "Page N" with the first
  // free N, made current.
  insertPage() {
    const { width, height, background } = this.page;
    const used = new Set(this.pages.map((p) => p.name));
    let n = this.pageList.length + 1;
    while (used.has(t('Page {number}', { number: n }))) n++;
    const at = this.current + 1;
    const m = pageMap({ name: t('Page {number}', { number: n }), width, height, background });
    this.transact(() => this.pageList.insert(at, [m]));
    this.#currentId = m.get('id');
  }

  insertCopyOf(index) {
    const src = this.pages[index];
    const m = pageMap({ name: t('{name} copy', { name: src.name }), width: src.width, height: src.height, background: src.background,
      objects: src.texts() });
    this.transact(() => this.pageList.insert(index + 1, [m]));
    this.#currentId = m.get('id');
  }

  // Removes a page; the current page stays current unless it is the one
  // removed.
  removePage(index) {
    const removed = this.pageList.get(index)?.get('id');
    if (!removed) return;
    const stay = this.#currentId !== removed;
    this.transact(() => this.pageList.delete(index, 1));
    if (!stay) this.current = Math.min(index, this.pageList.length - 1);
  }

  renamePage(index, name) {
    const m = this.pageList.get(index);
    const clean = cleanPageName(name);
    if (!m || !clean || clean === m.get('name')) return;
    this.transact(() => m.set('name', clean));
    this.emit('change', { label: 'Rename page' });
    this.emit('document');
  }

  movePage(from, to) {
    const list = this.pageList;
    if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return;
    // A Y.Map cannot move within its list: the page is written again, with
    // the same content, where it goes.
    const old = list.get(from);
    const copy = pageMap({ name: old.get('name'), width: old.get('width'), height: old.get('height'),
      background: old.get('background') });
    copy.set('id', old.get('id'));
    this.transact(() => {
      const entries = [...old.get('objects').entries()];
      list.delete(from, 1);
      list.insert(to, [copy]);
      for (const [k, v] of entries) copy.get('objects').set(k, v);
    });
    this.emit('change', { label: 'Reorder pages' });
    this.emit('document');
  }

  setPageProps({ width, height, background }) {
    const m = this.pageList.get(this.current);
    const props = { width, height, background };
    const changed = Object.entries(props).filter(([k, v]) => v !== undefined && m.get(k) !== v);
    if (!changed.length) return false;
    this.transact(() => { for (const [k, v] of changed) m.set(k, v); });
    return true;
  }
}
