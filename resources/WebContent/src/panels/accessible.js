// What assistive technologies read of the editor. The objects of the shown
// page are mirrored as the options of a list box laid over the canvas, in
// reading order, each named for what it is and holds ("Rectangle,
// “Collect requests”, 2 connections: to “Review”, from “Start”") with its
// selected state; the list box is the canvas's place in the keyboard order,
// and while it has the focus Tab and Shift+Tab move the selection from object
// to object. A live region says what the selection and the commands did.
//
// The mirror follows the canvas after each step (or selection change), in a
// task of its own: it compares each of the page's objects with what it last
// saw of it (the same object, the same model text), looks again only at
// those that changed and places again in the reading order only those that
// came or moved. On a large page the list holds only a window of options
// around the active or selected object, each saying its place in the whole
// list; names are made only for the options in the list.
import { isConnector } from '../view/connectors.js';
import { isLabel } from '../view/labels.js';
import { t, tc, tn } from '../i18n.js';
import { openOverlay } from './overlays.js';
import { STICKY_NOTE } from '../tools/tools.js';
import { Unloadable } from '../view/unloadable.js';

const $ = (id) => document.getElementById(id);

// The words this module puts on the page.
export const TEXTS = {
  kinds: {
    rect: t('Rectangle'), note: t('Sticky note'), ellipse: t('Ellipse'), diamond: t('Diamond'), triangle: t('Triangle'),
    line: t('Line'), arrow: t('Arrow'), text: t('Text'), image: t('Picture'), path: t('Drawing'), group: tc('object', 'Group'),
    unloadable: t('Object that cannot be shown'), other: t('Object'),
  },
  quoted: (text) => t('“{name}”', { name: text }),
  groupOf: (n) => tn(n, 'Group of {count} objects'),
  connections: (n, list) => tn(n, '{count} connections: {list}', { list }),
  to: (what) => t('to {what}', { what }),
  from: (what) => t('from {what}', { what }),
  lineFrom: (what) => t('from {what}', { what }),
  lineTo: (what) => t('to {what}', { what }),
  locked: t('locked'),
  listName: (page) => t('Objects on {page}', { page }),
  selected: (name) => t('Selected: {name}', { name }),
  selectedMany: (n) => tn(n, '{count} objects selected'),
  nothingSelected: t('Nothing selected'),
  added: (name) => t('Added: {name}', { name }),
  addedMany: (n) => tn(n, 'Added {count} objects'),
  // What a step of the history did, by the step's label.
  results: {
    Delete: t('Deleted'), 'Delete objects': t('Deleted'), Undo: t('Undone'), Redo: t('Redone'), Group: t('Grouped'),
    Ungroup: t('Ungrouped'), Lock: t('Locked'), 'Lock objects': t('Locked'), Unlock: t('Unlocked'), Nudge: t('Moved'),
    Align: t('Aligned'), Distribute: t('Distributed'), Arrange: t('Stacking order changed'), Connect: t('Connected'),
    'Add page': t('Page added'), 'Delete page': t('Page deleted'), 'Duplicate page': t('Page duplicated'),
    'Reorder pages': t('Pages reordered'), Crop: t('Cropped'),
  },
};

// A label or a text as read out: on one line, and not endless.
function spoken(text) {
  const line = String(text ?? '').replace(/\s+/g, ' ').trim();
  return line.length > 160 ? `${line.slice(0, 159)}…` : line;
}

function kindOf(o) {
  const k = TEXTS.kinds;
  if (o instanceof Unloadable) return k.unloadable;
  switch (o.type) {
    case 'rect': return o.fill === STICKY_NOTE && o.shadow ? k.note : k.rect;
    case 'ellipse':
    case 'circle': return k.ellipse;
    case 'polygon': return k.diamond;
    case 'triangle': return k.triangle;
    case 'line': return k.line;
    case 'arrow': return k.arrow;
    case 'text':
    case 'i-text':
    case 'textbox': return k.text;
    case 'image': return k.image;
    case 'path': return k.path;
    case 'group': return TEXTS.groupOf(o.getObjects().length);
    default: return k.other;
  }
}

// What an object holds: its text, or its label's.
function textOf(o, labelOf) {
  if (typeof o.text === 'string') return spoken(o.text);
  const label = o.id ? labelOf.get(o.id) : null;
  return label ? spoken(label.text) : '';
}

// How another object is named where it is referred to: by what it holds,
// else by its kind.
function refOf(o, labelOf) {
  const said = textOf(o, labelOf);
  return said ? TEXTS.quoted(said) : kindOf(o);
}

// The page's words for an object. ctx: { labelOf, byId, linesOf }.
function nameOf(o, { labelOf, byId, linesOf }) {
  const parts = [kindOf(o)];
  const said = textOf(o, labelOf);
  if (said) parts.push(TEXTS.quoted(said));
  let name = parts.join(t(', '));
  if (isConnector(o)) {
    const a = o.startBinding && byId.get(o.startBinding.id);
    const b = o.endBinding && byId.get(o.endBinding.id);
    const ends = [a && TEXTS.lineFrom(refOf(a, labelOf)), b && TEXTS.lineTo(refOf(b, labelOf))].filter(Boolean);
    if (ends.length) name += `${said ? t(',') : ''} ${ends.join(' ')}`;
  } else if (o.id && linesOf.has(o.id)) {
    const list = [];
    for (const line of linesOf.get(o.id)) {
      const outgoing = line.startBinding?.id === o.id;
      const other = byId.get((outgoing ? line.endBinding : line.startBinding)?.id);
      if (!other || other === o) continue;
      list.push(outgoing ? TEXTS.to(refOf(other, labelOf)) : TEXTS.from(refOf(other, labelOf)));
    }
    if (list.length) name += t(', ') + TEXTS.connections(list.length, list.join(t(', ')));
  }
  if (o.locked === true) name += t(', ') + TEXTS.locked;
  return name;
}

// Reading order: top to bottom, then left to right.
const before = (a, b) => a.top - b.top || a.left - b.left || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);

// Above this many objects on a page, the list holds a window of this many
// options around the active or selected object, each saying its place in
// the whole list (aria-posinset, aria-setsize): every option in the list
// costs the browser's accessibility tree, and a screen reader reads one
// option at a time.
export const WINDOW = 200;
// The window is moved, centred on the active object, once that object
// comes this near the window's edge.
const MARGIN = 30;

// Of records in the list's order, those that keep their places when the
// others move: the longest run already in reading order.
function keptInPlace(recs) {
  const tails = [];
  const prev = new Array(recs.length);
  for (let i = 0; i < recs.length; i++) {
    const p = recs[i].pos;
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (recs[tails[mid]].pos < p) lo = mid + 1;
      else hi = mid;
    }
    prev[i] = lo > 0 ? tails[lo - 1] : -1;
    tails[lo] = i;
  }
  const kept = new Set();
  for (let i = tails.length ? tails[tails.length - 1] : -1; i !== -1; i = prev[i]) kept.add(recs[i]);
  return kept;
}

// The top left of an object's box on the page, as getBoundingRect() gives
// it; for objects in a selection (which moves them as a whole) with the
// selection's matrix made once per walk rather than once per object.
function cornerOf(o, matrices) {
  const g = o.group;
  if (!g) return o.getBoundingRect();
  let m = matrices.get(g);
  if (!m) matrices.set(g, (m = g.calcTransformMatrix()));
  let top = Infinity;
  let left = Infinity;
  for (const p of Object.values(o.aCoords || o.calcACoords())) {
    left = Math.min(left, m[0] * p.x + m[2] * p.y + m[4]);
    top = Math.min(top, m[1] * p.x + m[3] * p.y + m[5]);
  }
  return { top, left };
}

export function installAccessibility(editor) {
  const list = $('canvas-objects');
  const announcer = $('announcer');
  const c = editor.canvas;
  // Every object of the shown page by model key, labels included: what it
  // was last seen as ({ object, text, said, locked }), its place
  // ({ top, left } in the page, z in the stack, pos in reading order) and,
  // while it is in the window, its option ({ el, name, sel, posinset, setsize }).
  const records = new Map();
  // What names refer to, kept as the records change: shapes by id, labels
  // by the id of their shape, lines by the ids of the shapes they join.
  const byId = new Map();
  const labelOf = new Map();
  const linesOf = new Map();
  const ctx = {
    labelOf: { get: (id) => labelOf.get(id)?.object },
    byId: { get: (id) => byId.get(id)?.object },
    linesOf: {
      has: (id) => linesOf.get(id)?.size > 0,
      // In the stack's order, as the canvas holds them.
      get: (id) => [...linesOf.get(id)].sort((a, b) => a.z - b.z).map((r) => r.object),
    },
  };
  // The records of shapes, lines and texts (not labels) in reading order.
  let order = [];
  // Those with an option in the list, in its order; the window's start.
  let shown = [];
  let start = 0;
  let namesStale = true;
  let scans = 0;
  let selected = new Set();
  let current = null;
  let frame = null;
  let timer = null;
  // What is to be said once the mirror is up to date.
  let result = null;
  let selectionChanged = false;
  let hadSelection = false;

  // Whether the page's objects may have changed since the mirror last
  // walked them (a selection alone changes only states).
  let stale = true;
  // After the next frame: the step's own frame is drawn first.
  const schedule = () => {
    if (frame !== null || timer !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      timer = setTimeout(update, 0);
    });
  };

  function unindex(rec) {
    if (rec.id && byId.get(rec.id) === rec) byId.delete(rec.id);
    if (rec.labelFor && labelOf.get(rec.labelFor) === rec) labelOf.delete(rec.labelFor);
    for (const id of rec.ends) {
      const lines = linesOf.get(id);
      lines?.delete(rec);
      if (lines && !lines.size) linesOf.delete(id);
    }
    rec.id = rec.labelFor = undefined;
    rec.ends = [];
  }

  function index(rec, o) {
    rec.label = isLabel(o);
    if (rec.label) {
      rec.labelFor = o.labelFor;
      labelOf.set(o.labelFor, rec);
      return;
    }
    if (o.id) {
      rec.id = o.id;
      byId.set(o.id, rec);
    }
    if (!isConnector(o)) return;
    for (const b of [o.startBinding, o.endBinding]) {
      if (!b || !b.id || rec.ends.includes(b.id)) continue;
      rec.ends.push(b.id);
      if (!linesOf.has(b.id)) linesOf.set(b.id, new Set());
      linesOf.get(b.id).add(rec);
    }
  }

  function reconcile() {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
    if (stale) walk();
    syncSelection();
    render();
  }

  // Compares each object with what it was last seen as; only those that
  // changed are looked at again, and only those that came or moved are
  // placed again in the reading order.
  function walk() {
    stale = false;
    const gen = ++scans;
    const objects = c.getObjects();
    const placed = [];
    const matrices = new Map();
    let seen = 0;
    let changed = false;
    let relabelled = false;
    for (let i = 0; i < objects.length; i++) {
      const o = objects[i];
      const key = o.__key;
      if (!key) continue;
      let rec = records.get(key);
      if (!rec) {
        rec = { key, object: null, text: undefined, said: undefined, locked: undefined, label: false, id: undefined,
          labelFor: undefined, ends: [], top: 0, left: 0, z: 0, pos: -1, seen: 0, el: null };
        records.set(key, rec);
      }
      if (rec.seen === gen) continue;
      rec.seen = gen;
      rec.z = i;
      seen++;
      if (rec.object === o && rec.text === o.__text && rec.text !== undefined && rec.said === o.text &&
          rec.locked === o.locked) continue;
      changed = true;
      const wasLabel = rec.object !== null && rec.label;
      const isNew = rec.object === null || wasLabel;
      unindex(rec);
      rec.object = o;
      rec.text = o.__text;
      rec.said = o.text;
      rec.locked = o.locked;
      index(rec, o);
      if (rec.label) {
        if (rec.pos !== -1) relabelled = true;
        continue;
      }
      // (In hundredths of a pixel: objects side by side stay in the order
      // of their left edges, whichever way their tops were worked out.)
      const b = cornerOf(o, matrices);
      const top = Math.round(b.top * 100) / 100;
      const left = Math.round(b.left * 100) / 100;
      if (isNew || top !== rec.top || left !== rec.left) {
        rec.top = top;
        rec.left = left;
        placed.push(rec);
      }
    }
    const had = order.length;
    let gone = 0;
    if (records.size !== seen) {
      for (const [k, rec] of records) {
        if (rec.seen === gen) continue;
        records.delete(k);
        unindex(rec);
        if (!rec.label) gone++;
      }
    }
    if (placed.length || gone || relabelled) {
      // The records placed anew, sorted, merged into the rest (which keep
      // their order).
      const again = new Set(placed);
      const rest = order.filter((r) => !again.has(r) && !r.label && records.get(r.key) === r);
      for (const r of order) r.pos = -1;
      placed.sort(before);
      const merged = [];
      let i = 0;
      for (const r of rest) {
        while (i < placed.length && before(placed[i], r) < 0) merged.push(placed[i++]);
        merged.push(r);
      }
      while (i < placed.length) merged.push(placed[i++]);
      order = merged;
      for (let k = 0; k < order.length; k++) order[k].pos = k;
      // Another page shown, or this one cleared: the window starts again
      // at the top.
      if (gone === had) start = 0;
    }
    if (changed || gone) namesStale = true;
    const pageName = TEXTS.listName(TEXTS.quoted(editor.page.name));
    if (list.getAttribute('aria-label') !== pageName) list.setAttribute('aria-label', pageName);
  }

  function syncSelection() {
    const keys = new Set();
    for (const o of c.getActiveObjects()) if (o.__key && !isLabel(o)) keys.add(o.__key);
    selected = keys;
    if (keys.size === 1) current = keys.values().next().value;
    else if (!keys.has(current)) current = null;
  }

  const inOrder = (key) => {
    const rec = key && records.get(key);
    return rec && rec.pos !== -1 ? rec : null;
  };

  // Where the window is to be: at the active object, else at the first
  // selected one; where it was when nothing is selected.
  function anchor() {
    const active = inOrder(current);
    if (active) return active.pos;
    let first = null;
    for (const k of selected) {
      const rec = inOrder(k);
      if (rec && (first === null || rec.pos < first)) first = rec.pos;
    }
    return first;
  }

  function setAttr(rec, field, name, value) {
    if (rec[field] === value) return;
    rec[field] = value;
    if (value === null) rec.el.removeAttribute(name);
    else rec.el.setAttribute(name, value);
  }

  // Brings the list's options up to date: the window's records, in reading
  // order, with their names, states and places. Options are added, removed
  // or moved only where the window's records differ from those shown.
  function render() {
    const n = order.length;
    const windowed = n > WINDOW;
    if (windowed) {
      const at = anchor();
      if (at !== null && ((at < start + MARGIN && start > 0) || (at >= start + WINDOW - MARGIN && start + WINDOW < n))) {
        start = at - (WINDOW >> 1);
      }
      start = Math.max(0, Math.min(start, n - WINDOW));
    } else start = 0;
    const want = windowed ? order.slice(start, start + WINDOW) : order;
    const wanted = new Set(want);
    const kept = shown.filter((rec) => wanted.has(rec));
    for (const rec of shown) {
      if (wanted.has(rec) || !rec.el) continue;
      // (All at once below when none stays.)
      if (kept.length) rec.el.remove();
      rec.el = null;
    }
    if (!kept.length) {
      // A list filled anew (a page opened or cleared, a window far from
      // the last).
      const frag = document.createDocumentFragment();
      for (const rec of want) {
        rec.el = makeOption(rec);
        frag.append(rec.el);
      }
      list.replaceChildren(frag);
    } else {
      const stay = keptInPlace(kept);
      for (const rec of kept) if (!stay.has(rec)) rec.el.remove();
      let next = null;
      for (let i = want.length - 1; i >= 0; i--) {
        const rec = want[i];
        if (!rec.el) rec.el = makeOption(rec);
        if (!stay.has(rec)) list.insertBefore(rec.el, next);
        next = rec.el;
      }
    }
    const setsize = windowed ? String(n) : null;
    for (const rec of want) {
      if (namesStale || rec.name === undefined) {
        const name = nameOf(rec.object, ctx);
        if (name !== rec.name) {
          rec.name = name;
          rec.el.textContent = name;
        }
      }
      setAttr(rec, 'sel', 'aria-selected', String(selected.has(rec.key)));
      setAttr(rec, 'setsize', 'aria-setsize', setsize);
      setAttr(rec, 'posinset', 'aria-posinset', windowed ? String(rec.pos + 1) : null);
    }
    namesStale = false;
    shown = want;
    const active = inOrder(current);
    const id = active?.el ? active.el.id : null;
    if (list.getAttribute('aria-activedescendant') !== id) {
      if (id) list.setAttribute('aria-activedescendant', id);
      else list.removeAttribute('aria-activedescendant');
    }
  }

  function makeOption(rec) {
    const el = document.createElement('li');
    el.id = `object-${rec.key}`;
    el.setAttribute('role', 'option');
    rec.name = rec.sel = rec.setsize = rec.posinset = undefined;
    return el;
  }

  // The name of an object of the list, as its option says it.
  const nameFor = (key) => {
    const rec = inOrder(key);
    if (!rec) return null;
    return rec.el && !namesStale ? rec.name : nameOf(rec.object, ctx);
  };

  // ---- the live region ---------------------------------------------------------------

  let lastSaid = '';
  function announce(text) {
    if (!text) return;
    // The same words again are a change too, so they are read again.
    const say = text === lastSaid ? `${text}\u00a0` : text;
    lastSaid = say;
    announcer.textContent = say;
  }

  function update() {
    reconcile();
    if (!result && !selectionChanged) return;
    const objs = c.getActiveObjects();
    const editing = editor.isEditingText() || objs.some(isLabel);
    const one = objs.length === 1 ? nameFor(objs[0].__key) : null;
    let text = '';
    if (result === 'added') text = one ? TEXTS.added(one) : objs.length > 1 ? TEXTS.addedMany(objs.length) : '';
    else if (result) {
      text = result;
      if (result === TEXTS.results.Undo || result === TEXTS.results.Redo) {
        if (one) text += `. ${TEXTS.selected(one)}`;
        else if (objs.length > 1) text += `. ${TEXTS.selectedMany(objs.length)}`;
      }
    } else if (!editing) {
      if (one) text = TEXTS.selected(one);
      else if (objs.length > 1) text = TEXTS.selectedMany(objs.length);
      else if (hadSelection) text = TEXTS.nothingSelected;
    }
    if (!editing) hadSelection = objs.length > 0;
    result = null;
    selectionChanged = false;
    announce(text);
  }

  editor.addEventListener('change', (e) => {
    const label = e.detail?.label || '';
    if (/^(Add|Paste|Draw)\b/.test(label) && label !== 'Add page') result = 'added';
    else result = TEXTS.results[label] || result;
    stale = true;
    schedule();
  });
  editor.addEventListener('document', () => {
    stale = true;
    schedule();
  });
  editor.addEventListener('selection', () => {
    selectionChanged = true;
    schedule();
  });

  // ---- the keyboard on the canvas ---------------------------------------------------------

  const focusCanvas = () => {
    if (document.activeElement !== list) list.focus({ preventScroll: true });
  };

  // Brings an object into view when it is outside it.
  function reveal(o) {
    const b = o.getBoundingRect();
    const v = c.viewportTransform;
    const x0 = v[0] * b.left + v[4];
    const y0 = v[3] * b.top + v[5];
    const x1 = x0 + v[0] * b.width;
    const y1 = y0 + v[3] * b.height;
    if (x0 >= 0 && y0 >= 0 && x1 <= c.getWidth() && y1 <= c.getHeight()) return;
    editor.panBy(c.getWidth() / 2 - (x0 + x1) / 2, c.getHeight() / 2 - (y0 + y1) / 2);
  }

  // Tab and Shift+Tab on the canvas: the next or previous object that can be
  // selected, in reading order. Tab past the last lets the focus go on;
  // Shift+Tab before the first clears the selection, and once more lets the
  // focus go back.
  const isStop = (rec) => rec.object.selectable !== false && rec.object.visible !== false && rec.object.locked !== true;
  function stopFrom(i, step) {
    for (; i >= 0 && i < order.length; i += step) if (isStop(order[i])) return order[i];
    return null;
  }
  const currentStop = () => {
    const rec = inOrder(current);
    return rec && isStop(rec) ? rec : null;
  };

  // Ctrl+Shift+arrow: the next (right, down) or previous (left, up) object
  // joins the selection.
  const EXTEND = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
  list.addEventListener('keydown', (e) => {
    if (!EXTEND[e.key] || !e.ctrlKey || !e.shiftKey || e.altKey || editor.isEditingText() || openOverlay()) return;
    e.preventDefault();
    reconcile();
    const step = EXTEND[e.key];
    const at = currentStop();
    const next = at ? stopFrom(at.pos + step, step) : step > 0 ? stopFrom(0, 1) : stopFrom(order.length - 1, -1);
    if (!next) return;
    current = next.key;
    const chosen = c.getActiveObjects().filter((o) => !isLabel(o));
    editor.select(chosen.includes(next.object) ? chosen : [...chosen, next.object]);
    reveal(next.object);
  });

  list.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey || editor.isEditingText() || openOverlay()) return;
    reconcile();
    const at = currentStop();
    if (e.shiftKey && !at) return;
    const next = e.shiftKey ? stopFrom(at.pos - 1, -1) : stopFrom(at ? at.pos + 1 : 0, 1);
    if (!next && !e.shiftKey) {
      editor.select([]);
      return;
    }
    e.preventDefault();
    if (!next) {
      editor.select([]);
      return;
    }
    editor.select([next.object]);
    reveal(next.object);
  });

  // A click on the canvas gives it the keyboard focus, so Tab goes on from
  // there; so does the end of a label typed.
  c.on('mouse:down', () => {
    if (!editor.isEditingText()) focusCanvas();
  });
  c.on('text:editing:exited', () => {
    setTimeout(() => {
      if (!editor.isEditingText() && (!document.activeElement || document.activeElement === document.body)) focusCanvas();
    }, 0);
  });

  // The canvas itself is a picture to assistive technologies: its list
  // says what it shows.
  c.wrapperEl?.setAttribute('aria-hidden', 'true');

  return { focusCanvas, announce };
}
