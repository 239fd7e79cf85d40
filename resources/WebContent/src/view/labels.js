// Labels: the text inside a closed shape, or at the middle of a line or an
// arrow. A label is a text box of its own, tied to its shape by `labelFor`
// (the shape's id): it is centred on the shape and wraps to its width, turns
// with it, and the shape grows taller when the text would overflow it. Labels
// are not picked by clicks; double-clicking the shape (or Enter with the shape
// selected) edits its label. A label is copied, pasted and deleted with its
// shape.
import { FabricObject, FabricText, Line, Point, Textbox, util } from 'fabric';
import { followAll, followChanged, movedIndex, newId, objectsById } from './connectors.js';

FabricObject.customProperties.push('labelFor');

// Room between a label and its shape's outline, in page units.
const PAD = 8;
// A line's label wraps at this width.
const LINE_LABEL_WIDTH = 240;
const LABEL_FONT_SIZE = 32;

export const isLabel = (o) => typeof o.labelFor === 'string' && o.labelFor !== '';
const isLine = (o) => o instanceof Line;
// Shapes that take a label: closed shapes and lines, not text, pictures,
// drawings or groups.
const TAKES_LABEL = new Set(['rect', 'ellipse', 'circle', 'triangle', 'polygon', 'line', 'arrow']);
const takesLabel = (o) => o && !isLabel(o) && TAKES_LABEL.has(o.type);

function fixFlags(label) {
  label.set({ selectable: false, evented: false, hasControls: false, lockScalingFlip: true });
}

// The labels of the page by the id of their shape.
function labelsByOwner(canvas) {
  const map = new Map();
  for (const o of canvas.getObjects()) if (isLabel(o)) map.set(o.labelFor, o);
  return map;
}

// Labels that go with the given objects (their shapes' members included).
export function labelsOf(canvas, objects) {
  const byOwner = labelsByOwner(canvas);
  if (!byOwner.size) return [];
  const out = [];
  const given = new Set(objects);
  const walk = (list) => {
    for (const o of list) {
      const l = o.id && byOwner.get(o.id);
      if (l && !given.has(l)) out.push(l);
      if (o.getObjects && !isLine(o)) walk(o.getObjects());
    }
  };
  walk(objects);
  return out;
}

// Objects with their labels, in the page's stacking order.
export function withLabels(canvas, objects) {
  const extra = labelsOf(canvas, objects);
  if (!extra.length) return objects;
  const at = new Map(canvas.getObjects().map((o, i) => [o, i]));
  return [...objects, ...extra].sort((a, b) => (at.get(a) ?? -1) - (at.get(b) ?? -1));
}

// ---- placing ---------------------------------------------------------------------

// The shape's place on the page: centre, angle and size as drawn.
function frameOf(o) {
  const d = util.qrDecompose(o.calcTransformMatrix());
  return {
    centre: new Point(d.translateX, d.translateY),
    angle: d.angle,
    width: (o.width || 0) * Math.abs(d.scaleX),
    height: (o.height || 0) * Math.abs(d.scaleY),
    scaleY: Math.abs(d.scaleY) || 1,
  };
}

// The part of a shape its label may fill: the largest rectangle inside its
// outline, as fractions of the shape's width and height, and how far below
// the shape's centre that rectangle's centre lies (a fraction of the height).
// A polygon is taken as a diamond, which is the one the editor draws.
function innerBox(o) {
  switch (o.type) {
    case 'ellipse':
    case 'circle':
      return { w: Math.SQRT1_2, h: Math.SQRT1_2, dy: 0 };
    case 'polygon':
      return { w: 0.5, h: 0.5, dy: 0 };
    case 'triangle':
      return { w: 0.5, h: 0.5, dy: 0.25 };
    default:
      return { w: 1, h: 1, dy: 0 };
  }
}

// Makes the shape tall enough for its label, keeping its top edge in place.
function growFor(shape, needed) {
  const f = frameOf(shape);
  if (needed <= f.height + 0.5 || shape.group) return false;
  const top = shape.getPointByOrigin('center', 'top');
  const h = needed / f.scaleY;
  if (shape.type === 'ellipse') shape.set({ ry: h / 2, height: h });
  else if (shape.type === 'rect' || shape.type === 'triangle') shape.set({ height: h });
  else shape.set({ scaleY: (shape.scaleY || 1) * (needed / f.height) });
  shape.setPositionByOrigin(top, 'center', 'top');
  shape.setCoords();
  return true;
}

// Lays a label's text out at a width and turn. A label that has them already
// keeps its lines: its text and fonts have not changed either, as setting
// any of those lays it out again. Setting a text box's width lays it out
// too (fabric does it in set), so that is done once.
function layOut(label, width, angle) {
  if (label.width === width && label.angle === angle && label._textLines) return;
  label.set({ width, angle });
  if (!label.constructor.textLayoutProperties.includes('width')) label.initDimensions();
}

// Centres a label on its shape (or the middle of its line) and wraps it to
// the shape's width; a label taller than its shape makes the shape grow.
// Returns true when anything moved. No growing while the shape is being
// resized by hand (it would fight the pointer): that waits for the end.
export function placeLabel(label, owner, grow = true) {
  const before = `${label.left},${label.top},${label.width},${label.angle}`;
  if (isLine(owner)) {
    const p = owner.calcLinePoints();
    const m = owner.calcTransformMatrix();
    const mid = util.transformPoint(new Point((p.x1 + p.x2) / 2, (p.y1 + p.y2) / 2), m);
    // As wide as the longest line of its text, up to the wrap width.
    layOut(label, LINE_LABEL_WIDTH, 0);
    const widest = label._textLines.reduce((w, _, i) => Math.max(w, label.getLineWidth(i)), 1);
    layOut(label, Math.ceil(Math.min(LINE_LABEL_WIDTH, widest)) + 2, 0);
    label.setPositionByOrigin(mid, 'center', 'center');
  } else {
    let f = frameOf(owner);
    const box = innerBox(owner);
    layOut(label, Math.max(10, f.width * box.w - 2 * PAD), f.angle);
    const grown = grow && growFor(owner, (label.height + 2 * PAD) / box.h);
    if (grown) f = frameOf(owner);
    const centre = box.dy ? util.transformPoint(new Point(0, box.dy * (owner.height || 0)), owner.calcTransformMatrix()) : f.centre;
    label.setPositionByOrigin(centre, 'center', 'center');
    if (grown) return true;
  }
  label.setCoords();
  return before !== `${label.left},${label.top},${label.width},${label.angle}`;
}

// ---- wrapping ------------------------------------------------------------------------

// A label's lines wrap at its width, and a word too long for a line is broken
// across lines rather than widening the label past its shape. Other text
// boxes wrap as the library does.
function wrapBreakingWords(label, lineIndex, max, words) {
  const lines = [];
  let line = [];
  let width = 0;
  let fresh = true;
  let offset = 0;
  const measure = (graphemes, at) => label._measureWord(graphemes, lineIndex, at);
  for (const { word, width: wordWidth } of words) {
    if (!fresh) {
      const space = measure([' '], offset - 1);
      if (width + space + wordWidth > max) {
        lines.push(line);
        line = [];
        width = 0;
      } else {
        line.push(' ');
        width += space;
      }
    }
    if (wordWidth <= max || word.length < 2) {
      line.push(...word);
      width += wordWidth;
    } else {
      word.forEach((g, i) => {
        const w = measure([g], offset + i);
        if (line.length && width + w > max) {
          lines.push(line);
          line = [];
          width = 0;
        }
        line.push(g);
        width += w;
      });
    }
    fresh = false;
    offset += word.length + 1;
  }
  lines.push(line);
  return lines;
}

// Text is split into graphemes each time it is laid out: the library asks
// Intl.Segmenter, which costs most of a large document's text layout. In
// printable ASCII every character is a grapheme of its own.
const PRINTABLE_ASCII = /^[\x20-\x7e]*$/;
const libraryGraphemeSplit = FabricText.prototype.graphemeSplit;
FabricText.prototype.graphemeSplit = function graphemeSplit(text) {
  return PRINTABLE_ASCII.test(text) ? text.split('') : libraryGraphemeSplit.call(this, text);
};

const libraryWrapLine = Textbox.prototype._wrapLine;
Textbox.prototype._wrapLine = function wrapLine(lineIndex, desiredWidth, data, reservedSpace = 0) {
  if (!isLabel(this) || this.splitByGrapheme) return libraryWrapLine.call(this, lineIndex, desiredWidth, data, reservedSpace);
  return wrapBreakingWords(this, lineIndex, desiredWidth - reservedSpace, data.wordsData[lineIndex]);
};

// The library takes every wrapped line to end at a space it leaves out; a
// line broken inside a word leaves nothing out, which the cursor and the
// selection must know.
const libraryMissingNewline = Textbox.prototype.missingNewlineOffset;
Textbox.prototype.missingNewlineOffset = function missingNewlineOffset(lineIndex, skipWrapping) {
  const base = libraryMissingNewline.call(this, lineIndex, skipWrapping);
  if (skipWrapping || !isLabel(this) || this.splitByGrapheme || !this._styleMap) return base;
  const here = this._styleMap[lineIndex];
  const next = this._styleMap[lineIndex + 1];
  const brokenInWord = here && next && here.line === next.line && next.offset === here.offset + this._textLines[lineIndex].length;
  return brokenInWord ? 0 : base;
};

// Keeps a label just above its shape in the stacking order.
function restack(canvas, label, owner, byId = objectsById(canvas)) {
  const all = canvas.getObjects();
  const li = all.indexOf(label);
  // (A shape in a multi-selection has the selection as its group for the
  // while, not as its parent: its place is its own.)
  let top = owner;
  while (top.parent) top = top.parent;
  const oi = all.indexOf(top);
  if (oi < 0) return;
  // The labels of a group's shapes all sit just above the group, in the
  // order they have: one already among them stays where it is.
  if (li > oi) {
    let i = oi + 1;
    while (i < li && isLabel(all[i]) && topOf(byId, canvas, all[i]) === top) i++;
    if (i === li) return;
  }
  canvas.moveObjectTo(label, li < oi ? oi : oi + 1);
}

// The top-level object that a label's shape is, or is in.
function topOf(byId, canvas, label) {
  let o = byId.get(label.labelFor);
  while (o && o.parent) o = o.parent;
  return o;
}

// Places the labels of the moved objects and of the lines that follow them;
// live while they are dragged.
let gestureLabels = null; // { index, byOwner } for the gesture under way

function placeMoved(editor, moved) {
  const c = editor.canvas;
  const index = movedIndex(editor, moved);
  if (!gestureLabels || gestureLabels.index !== index) gestureLabels = { index, byOwner: labelsByOwner(c) };
  const { byOwner } = gestureLabels;
  if (!byOwner.size) return;
  const owners = [...moved, ...index.lines];
  const { byId } = index;
  const walk = (list) => {
    for (const o of list) {
      const l = o.id && byOwner.get(o.id);
      if (l && byId.get(o.id) === o && !l.isEditing) placeLabel(l, o, false);
      if (o.getObjects && !isLine(o)) walk(o.getObjects());
    }
  };
  walk(owners);
  c.requestRenderAll();
}

// Before a history step: every label on its shape. (A label goes with its
// shape when the shape is deleted; one whose shape is missing becomes plain
// text.) Shapes' labels come first, as a shape that grows moves the
// lines bound to it, and with them their labels.
function placeAll(editor) {
  const c = editor.canvas;
  const labels = c.getObjects().filter(isLabel);
  if (!labels.length) return;
  const byId = objectsById(c);
  let changed = false;
  // Lines bound to a shape that grew to hold its label follow it.
  let grown = false;
  const size = (o) => `${o.width},${o.height},${o.scaleX},${o.scaleY}`;
  const onLines = [];
  for (const l of labels) {
    const owner = byId.get(l.labelFor);
    if (!owner || !takesLabel(owner)) {
      // Its shape is not on the page (a file made elsewhere, say): the text
      // stays, as a text of its own.
      l.labelFor = undefined;
      l.set({ selectable: true, evented: true, hasControls: true });
      changed = true;
      continue;
    }
    if (isLine(owner)) onLines.push([l, owner]);
    else {
      const was = size(owner);
      changed = placeLabel(l, owner) || changed;
      grown = grown || size(owner) !== was;
    }
    restack(c, l, owner, byId);
  }
  if (grown) followAll(editor);
  // A line's label keeps the page's colour behind it, so the line seems to
  // pass under it.
  const paper = editor.page.background || '#ffffff';
  for (const [l, owner] of onLines) {
    if (l.backgroundColor && l.backgroundColor !== paper) l.set('backgroundColor', paper);
    changed = placeLabel(l, owner) || changed;
  }
  if (changed) c.requestRenderAll();
}

// The same for objects brought up to date where they stand (an undo or a
// redo that only moved or restyled them): the lines bound to them and their
// labels, and the labels of those lines, rather than every one of the page.
// False when that does not cover it (a group, a label without its shape):
// then placeAll does.
function placeChanged(editor, objects) {
  const c = editor.canvas;
  if (objects.some((o) => o.getObjects && !isLine(o))) return false;
  const byId = objectsById(c);
  if (objects.some((o) => isLabel(o) && !takesLabel(byId.get(o.labelFor)))) return false;
  const lines = followChanged(editor, objects);
  const byOwner = labelsByOwner(c);
  const labels = new Set();
  for (const o of [...objects, ...lines]) {
    if (isLabel(o)) labels.add(o);
    const l = o.id && byOwner.get(o.id);
    if (l) labels.add(l);
  }
  if (!labels.size) return true;
  for (const l of labels) if (!takesLabel(byId.get(l.labelFor))) return false;
  let grown = false;
  const onLines = [];
  for (const l of labels) {
    const owner = byId.get(l.labelFor);
    if (isLine(owner)) onLines.push([l, owner]);
    else grown = placeLabel(l, owner) || grown;
    restack(c, l, owner, byId);
  }
  if (grown) followAll(editor);
  const paper = editor.page.background || '#ffffff';
  for (const [l, owner] of onLines) {
    if (l.backgroundColor && l.backgroundColor !== paper) l.set('backgroundColor', paper);
    placeLabel(l, owner);
  }
  c.requestRenderAll();
  return true;
}

// ---- editing -----------------------------------------------------------------------

function editLabelOf(editor, owner) {
  const c = editor.canvas;
  if (!takesLabel(owner) || owner.group) return false;
  if (!owner.id) owner.id = newId();
  let label = labelsByOwner(c).get(owner.id);
  if (!label) {
    const s = editor.style;
    label = new Textbox('', {
      labelFor: owner.id,
      fontFamily: s.fontFamily,
      fontSize: LABEL_FONT_SIZE,
      fontWeight: s.fontWeight,
      fontStyle: s.fontStyle,
      fill: '#1e293b',
      textAlign: 'center',
      originX: 'center',
      originY: 'center',
      splitByGrapheme: false,
    });
    if (isLine(owner)) label.set({ backgroundColor: editor.page.background || '#ffffff' });
    c.insertAt(c.getObjects().indexOf(owner) + 1, label);
  }
  placeLabel(label, owner);
  label.set({ selectable: true, evented: true });
  c.setActiveObject(label);
  label.enterEditing();
  label.selectAll();
  // The label is being typed already (a new sticky note's is, at once): Enter,
  // the key that starts a label, does not start it with an empty line.
  label.hiddenTextarea?.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && label.text === '') e.preventDefault();
  });
  c.requestRenderAll();
  return true;
}

// Methods of the editor.
export const labelMethods = {
  // Edits the label of the selected shape, or the selected text itself (one
  // object selected).
  editLabel(owner = null) {
    const target = owner || (this.canvas.getActiveObjects().length === 1 ? this.canvas.getActiveObject() : null);
    if (!target || target.isEditing) return false;
    if (typeof target.enterEditing === 'function' && !isLabel(target)) {
      target.enterEditing();
      target.selectAll();
      this.canvas.requestRenderAll();
      return true;
    }
    return editLabelOf(this, target);
  },
};

export function wireLabels(editor) {
  const c = editor.canvas;
  c.on('object:added', ({ target }) => {
    if (target && isLabel(target)) fixFlags(target);
  });
  c.on('mouse:dblclick', ({ target }) => {
    if (editor.tool !== 'select' || !target || target.locked || target.isEditing || target.type === 'i-text' || target.type === 'textbox' || target.type === 'text') return;
    editLabelOf(editor, target);
  });
  // While a label is typed, its shape grows with it.
  c.on('text:changed', ({ target }) => {
    if (!target || !isLabel(target)) return;
    const owner = objectsById(c).get(target.labelFor);
    if (owner) placeLabel(target, owner);
    c.requestRenderAll();
  });
  c.on('text:editing:exited', ({ target }) => {
    if (!target || !isLabel(target)) return;
    fixFlags(target);
    const owner = objectsById(c).get(target.labelFor);
    if (owner && c.getObjects().includes(target)) placeLabel(target, owner);
    if (owner && c.getObjects().includes(owner)) {
      c.setActiveObject(owner);
      editor.emit('selection');
    }
  });
  editor.addEventListener('transform', () => placeMoved(editor, c.getActiveObjects()));
  editor.captureHooks.push(() => placeAll(editor));
  editor.deriveChanged = (objects) => placeChanged(editor, objects);
}
