// What assistive technologies read of the editor. The objects of the shown
// page are mirrored as the options of a list box laid over the canvas, in
// reading order, each named for what it is and holds ("Rectangle,
// “Collect requests”, 2 connections: to “Review”, from “Start”") with its
// selected state; the list box is the canvas's place in the keyboard order,
// and while it has the focus Tab and Shift+Tab move the selection from object
// to object. A live region says what the selection and the commands did.
//
// The mirror follows the canvas after each step (or selection change), in a
// task of its own: it walks the page's objects once, comparing each one's
// model text, label and connections with what it last named, and touches the
// list only where a name, a place in the order or a selected state changed.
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

// Above this many entries gone at once, the list is filled anew.
const BULK = 1000;

export function installAccessibility(editor) {
  const list = $('canvas-objects');
  const announcer = $('announcer');
  const c = editor.canvas;
  // By model key: { key, el, object, text, labelText, locked, name, top, left },
  // what each object was last named from.
  const entries = new Map();
  // The entries the last step took off, by key.
  let parked = new Map();
  let order = [];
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

  function makeEntry(key) {
    const el = document.createElement('li');
    el.id = `object-${key}`;
    el.setAttribute('role', 'option');
    el.setAttribute('aria-selected', String(selected.has(key)));
    return { key, el, object: null, text: undefined, labelText: undefined, locked: undefined, name: '', top: 0, left: 0 };
  }

  function reconcile() {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
    if (stale) walk();
    syncSelection();
  }

  function walk() {
    stale = false;
    const objects = c.getObjects();
    const labelOf = new Map();
    const byId = new Map();
    const linesOf = new Map();
    for (const o of objects) {
      if (isLabel(o)) {
        labelOf.set(o.labelFor, o);
        continue;
      }
      if (o.id) byId.set(o.id, o);
      if (!isConnector(o)) continue;
      for (const b of [o.startBinding, o.endBinding]) {
        if (!b || !b.id) continue;
        if (!linesOf.has(b.id)) linesOf.set(b.id, []);
        linesOf.get(b.id).push(o);
      }
    }
    const ctx = { labelOf, byId, linesOf };
    const placed = [];
    let seen = 0;
    for (const o of objects) {
      const key = o.__key;
      if (!key || isLabel(o)) continue;
      seen++;
      let en = entries.get(key);
      let place = false;
      if (!en) {
        // One taken off the list by the last step comes back as it was (an
        // undo of a delete).
        en = parked.get(key);
        if (en) {
          parked.delete(key);
          en.el.setAttribute('aria-selected', String(selected.has(key)));
        } else en = makeEntry(key);
        entries.set(key, en);
        place = true;
      }
      const fresh = en.object !== o || en.text !== o.__text || en.text === undefined;
      if (fresh) {
        en.object = o;
        en.text = o.__text;
        // (In hundredths of a pixel: objects side by side stay in the order
        // of their left edges, whichever way their tops were worked out.)
        const b = o.getBoundingRect();
        const top = Math.round(b.top * 100) / 100;
        const left = Math.round(b.left * 100) / 100;
        if (top !== en.top || left !== en.left) {
          en.top = top;
          en.left = left;
          place = true;
        }
      }
      if (place) placed.push(en);
      const labelText = o.id ? labelOf.get(o.id)?.text : undefined;
      if (fresh || labelText !== en.labelText || en.name === '' || (o.id && linesOf.has(o.id)) ||
          (isConnector(o) && (o.startBinding || o.endBinding)) || en.locked !== o.locked) {
        en.labelText = labelText;
        en.locked = o.locked;
        const name = nameOf(o, ctx);
        if (name !== en.name) {
          en.name = name;
          en.el.textContent = name;
        }
      }
    }
    const gone = [];
    if (entries.size !== seen) {
      const keep = new Set();
      for (const o of objects) if (o.__key && !isLabel(o)) keep.add(o.__key);
      for (const [k, en] of entries) {
        if (keep.has(k)) continue;
        gone.push(en);
        entries.delete(k);
      }
    }
    const removed = gone.length > 0;
    if (removed) parked = new Map(gone.map((en) => [en.key, en]));
    // Many entries gone (a page cleared, another one shown): the list is
    // emptied at once and filled again, which costs less than each removal.
    const refill = gone.length > BULK;
    if (refill) list.replaceChildren();
    else for (const en of gone) en.el.remove();
    if (placed.length || removed) {
      // The entries placed anew, sorted, merged into the rest (which keep
      // their order); in the list each one goes before its successor, from
      // the end, so the rest stay where they are.
      const again = new Set(placed);
      const rest = order.filter((en) => !again.has(en) && entries.get(en.key) === en);
      placed.sort(before);
      const merged = [];
      let i = 0;
      for (const en of rest) {
        while (i < placed.length && before(placed[i], en) < 0) merged.push(placed[i++]);
        merged.push(en);
      }
      while (i < placed.length) merged.push(placed[i++]);
      // Entries placed anew in the order they had (everything moved as one)
      // stay where they are in the list: moving each node costs the most.
      const same = !refill && merged.length === order.length && merged.every((en, k) => en === order[k]);
      order = merged;
      if (same) {
        // Nothing to move.
      } else if (!rest.length || refill) {
        const frag = document.createDocumentFragment();
        for (const en of order) frag.append(en.el);
        list.append(frag);
      } else {
        for (let k = order.length - 1; k >= 0; k--) {
          if (again.has(order[k])) list.insertBefore(order[k].el, order[k + 1]?.el ?? null);
        }
      }
    }
    const pageName = TEXTS.listName(TEXTS.quoted(editor.page.name));
    if (list.getAttribute('aria-label') !== pageName) list.setAttribute('aria-label', pageName);
  }

  function syncSelection() {
    const objs = c.getActiveObjects();
    const keys = new Set();
    for (const o of objs) if (o.__key && !isLabel(o)) keys.add(o.__key);
    for (const k of selected) if (!keys.has(k)) entries.get(k)?.el.setAttribute('aria-selected', 'false');
    for (const k of keys) if (!selected.has(k)) entries.get(k)?.el.setAttribute('aria-selected', 'true');
    selected = keys;
    if (keys.size === 1) current = keys.values().next().value;
    else if (!keys.has(current)) current = null;
    const active = current && entries.get(current);
    if (active) list.setAttribute('aria-activedescendant', active.el.id);
    else list.removeAttribute('aria-activedescendant');
  }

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
    const one = objs.length === 1 ? entries.get(objs[0].__key)?.name : null;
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
  const stopsInOrder = () => order.filter((en) => en.object.selectable !== false && en.object.visible !== false && en.object.locked !== true);

  // Ctrl+Shift+arrow: the next (right, down) or previous (left, up) object
  // joins the selection.
  const EXTEND = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
  list.addEventListener('keydown', (e) => {
    if (!EXTEND[e.key] || !e.ctrlKey || !e.shiftKey || e.altKey || editor.isEditingText() || openOverlay()) return;
    e.preventDefault();
    reconcile();
    const stops = stopsInOrder();
    const at = current ? stops.findIndex((en) => en.key === current) : -1;
    const next = stops[at === -1 ? (EXTEND[e.key] > 0 ? 0 : stops.length - 1) : at + EXTEND[e.key]];
    if (!next) return;
    current = next.key;
    const chosen = c.getActiveObjects().filter((o) => !isLabel(o));
    editor.select(chosen.includes(next.object) ? chosen : [...chosen, next.object]);
    reveal(next.object);
  });

  list.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey || editor.isEditingText() || openOverlay()) return;
    reconcile();
    const stops = stopsInOrder();
    const at = current ? stops.findIndex((en) => en.key === current) : -1;
    if (e.shiftKey && at === -1) return;
    const next = e.shiftKey ? at - 1 : at + 1;
    if (next >= stops.length) {
      editor.select([]);
      return;
    }
    e.preventDefault();
    if (next < 0) {
      editor.select([]);
      return;
    }
    const o = stops[next].object;
    editor.select([o]);
    reveal(o);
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
