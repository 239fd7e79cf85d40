// The document core: the pages with their objects (kept as JSON text), the
// undo history and the document as project file text. It knows nothing of the
// screen: the editor that shows a page hands that page's objects in through
// `capture` before a step is recorded, and hears through `emit` what changed
// ('change' for a history step, 'document' for the page list and names).
import { PROJECT_FORMAT, PROJECT_VERSION, unwrapKeptJson } from './sanitize.js';

export const HISTORY_LIMIT = 200;

let nextPageId = 1;
const newPageId = () => `p${nextPageId++}`;

export function makePage(name, width, height, background = '#ffffff', json = '[]') {
  return { id: newPageId(), name, width, height, background, json };
}

export function samePages(a, b) {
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
    return `${head.slice(0, -1)},"objects":${unwrapKeptJson(p.json)}}`;
  });
  const head = JSON.stringify({ format: PROJECT_FORMAT, version: PROJECT_VERSION, name: doc.name });
  return `${head.slice(0, -1)},"pages":[${pages.join(',')}]}`;
}

const cleanPageName = (name) => String(name).replace(/[\u0000-\u001f]/g, ' ').trim().slice(0, 200);

export class DocumentCore {
  // capture(): writes the shown page's objects into its model page; returns
  // false while no step may be recorded (a page is being loaded).
  constructor({ capture = () => true, emit = () => {} } = {}) {
    this.capture = capture;
    this.emit = emit;
    this.doc = { name: 'Untitled', current: 0, pages: [makePage('Page 1', 1920, 1080)] };
    this.history = [];
    this.hIndex = -1;
    this.pendingCommit = null;
  }

  get page() {
    return this.doc.pages[this.doc.current];
  }

  // ---- history -----------------------------------------------------------

  // Records the current state as one undo step, if anything changed.
  commit(label = 'Edit') {
    if (this.pendingCommit) {
      clearTimeout(this.pendingCommit);
      this.pendingCommit = null;
    }
    if (this.capture() === false) return false;
    const snap = {
      name: this.doc.name,
      current: this.doc.current,
      pages: this.doc.pages.map((p) => ({ ...p })),
    };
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

  // One step back or forward: the document becomes that step's, with the
  // page that differs between the two steps as the current one, so the user
  // sees what was undone. False when there is no step to go to.
  stepBack() {
    if (this.hIndex <= 0) return false;
    const from = this.history[this.hIndex];
    this.hIndex--;
    const to = this.history[this.hIndex];
    this.emit('change', { label: `Undo ${from.label}`, undo: true });
    this.#adopt(to, from);
    return true;
  }

  stepForward() {
    if (!this.canRedo) return false;
    const from = this.history[this.hIndex];
    this.hIndex++;
    const to = this.history[this.hIndex];
    this.emit('change', { label: `Redo ${to.label}`, undo: true });
    this.#adopt(to, from);
    return true;
  }

  #adopt(to, from) {
    let current = Math.min(to.current, to.pages.length - 1);
    const changed = to.pages.findIndex((p) => {
      const q = from.pages.find((x) => x.id === p.id);
      return !q || q.json !== p.json || q.width !== p.width || q.height !== p.height || q.background !== p.background;
    });
    if (changed >= 0) current = changed;
    this.doc = { name: to.name, current, pages: to.pages.map((p) => ({ ...p })) };
  }

  // Forgets the undo steps, keeping the current state (after restore).
  resetHistory() {
    this.history = this.history.slice(this.hIndex, this.hIndex + 1);
    this.hIndex = this.history.length - 1;
    this.emit('change', { label: 'Reset' });
  }

  // The page's objects were re-encoded in the shown form without a change:
  // the current step takes the new text too, so comparisons see real changes
  // only.
  reencoded(page, before, json) {
    page.json = json;
    const entry = this.history[this.hIndex];
    const hp = entry && entry.pages.find((p) => p.id === page.id);
    if (hp && hp.json === before) hp.json = json;
  }

  // ---- document and pages --------------------------------------------------

  // A whole new document (open, restore); project pages hold their objects
  // as parsed JSON.
  replace({ name, pages }) {
    this.doc = {
      name,
      current: 0,
      pages: pages.map((p) => makePage(p.name, p.width, p.height, p.background, JSON.stringify(p.objects))),
    };
  }

  projectText() {
    return projectText(this.doc);
  }

  setName(name) {
    const clean = String(name).trim().slice(0, 200) || 'Untitled';
    if (clean === this.doc.name) return;
    this.doc.name = clean;
    this.commit('Rename document');
    this.emit('document');
  }

  // The document takes the name of the file it was saved to: no undo step,
  // since the name comes with the file rather than from an edit.
  takeName(name) {
    const clean = String(name).trim().slice(0, 200) || 'Untitled';
    this.doc.name = clean;
    const entry = this.history[this.hIndex];
    if (entry) entry.name = clean;
    this.emit('document');
  }

  // A new empty page after the current one, named "Page N" with the first
  // free N, made current.
  insertPage() {
    const { width, height, background } = this.page;
    const used = new Set(this.doc.pages.map((p) => p.name));
    let n = this.doc.pages.length + 1;
    while (used.has(`Page ${n}`)) n++;
    this.doc.pages.splice(this.doc.current + 1, 0, makePage(`Page ${n}`, width, height, background));
    this.doc.current += 1;
  }

  insertCopyOf(index) {
    const src = this.doc.pages[index];
    const copy = makePage(`${src.name} copy`, src.width, src.height, src.background, src.json);
    this.doc.pages.splice(index + 1, 0, copy);
    this.doc.current = index + 1;
  }

  // Removes a page; the current page stays current unless it is the one
  // removed.
  removePage(index) {
    const currentId = this.page.id;
    this.doc.pages.splice(index, 1);
    const stay = this.doc.pages.findIndex((p) => p.id === currentId);
    this.doc.current = stay >= 0 ? stay : Math.min(index, this.doc.pages.length - 1);
  }

  renamePage(index, name) {
    const page = this.doc.pages[index];
    const clean = cleanPageName(name);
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

  setPageProps({ width, height, background }) {
    const page = this.page;
    if (width !== undefined) page.width = width;
    if (height !== undefined) page.height = height;
    if (background !== undefined) page.background = background;
  }
}
