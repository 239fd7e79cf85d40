// The objects on the shown page: the selection, deleting, adding (duplicate,
// paste, pictures), the copy text of the selection and the properties that the
// inspector sets.
import { ActiveSelection, ClipPathLayout, FabricImage, FixedLayout, Group, IText, Line, Point, Rect, classRegistry, util } from 'fabric';
import { remapIds } from '../view/connectors.js';
import { tallyMessage } from '../imports/importkit.js';
import { isMermaid, readDocumentText } from '../imports/imports.js';
import { isLabel, labelsOf, withLabels } from '../view/labels.js';
import { CLIPBOARD_FORMAT, isEmbeddedImage, parseClipboard, unwrapKept } from '../model/sanitize.js';
import { isSvgText, svgObjects } from '../imports/svgpaste.js';
import { Unloadable } from '../view/unloadable.js';
import { addObjects, boundsOf, removeObjects } from '../view/view.js';
import { t, tn } from '../i18n.js';

const PASTE_OFFSET = 20;
// Plain text longer than this is refused rather than laid out as one object.
const MAX_PASTED_TEXT = 100_000;
const PLAIN_TEXT_FILL = '#1e293b';

// Text that does not start as JSON does (after white space, "{" or "[") is
// another application's plain text, not an attempt at editor objects.
function isPlainText(text) {
  const first = text.match(/\S/);
  return first !== null && first[0] !== '{' && first[0] !== '[';
}
const TEXT_KEYS = ['fontFamily', 'fontSize', 'textAlign', 'fontWeight', 'fontStyle'];

// The dash pattern of a stroke style, scaled to the stroke's width.
export function dashArray(dash, strokeWidth) {
  const w = Math.max(1, strokeWidth || 1);
  if (dash === 'dashed') return [w * 4, w * 2.5];
  if (dash === 'dotted') return [w, w * 2];
  return null;
}

export function dashOf(o) {
  const d = o.strokeDashArray;
  if (!Array.isArray(d) || d.length < 2) return 'solid';
  return d[0] <= d[1] ? 'dotted' : 'dashed';
}
const MAX_IMAGE_SIDE = 4096;

// A group's layout may be any of those a file can name (sanitize.js); the
// page's build leaves out the parts of fabric no module names, so the two
// the editor never makes itself are registered here.
classRegistry.setClass(FixedLayout);
classRegistry.setClass(ClipPathLayout);

// Turns serialised objects into fabric objects. An object that cannot be
// made (the library leaves it out without a word, or throws for a kind it
// does not know) is kept as it was, in its place, behind a placeholder
// (unloadable.js); onUnloadable hears how many.
export async function enliven(list, onUnloadable) {
  const reviver = (serialised, instance) => (instance ? undefined : new Unloadable(serialised));
  let objects;
  try {
    objects = await util.enlivenObjects(list, { reviver });
  } catch {
    // A kind the library does not know fails the whole batch: each object is
    // tried alone.
    const results = await Promise.allSettled(list.map((o) => util.enlivenObjects([o], { reviver })));
    objects = results.map((r, i) => (r.status === 'fulfilled' && r.value[0] ? r.value[0] : new Unloadable(list[i])));
  }
  // Placeholders made here and those kept as read (sanitize.js), in groups too.
  const count = (objs) => objs.reduce((n, o) => n + (o instanceof Unloadable ? 1 : 0) +
    (o instanceof Group ? count(o.getObjects()) : 0), 0);
  const kept = count(objects);
  if (kept) onUnloadable(kept);
  return objects;
}

// "1 object could not be shown; it is kept as it was."
export function unloadableMessage(n, page = null) {
  return page === null
    ? tn(n, '{count} objects could not be shown; they are kept as they were and saved unchanged.')
    : tn(n, '{count} objects on “{page}” could not be shown; they are kept as they were and saved unchanged.', { page });
}

// Very large pictures are stored at a reduced size so documents stay
// small enough to autosave.
async function downscale(img) {
  const el = img.getElement();
  const k = MAX_IMAGE_SIDE / Math.max(img.width, img.height);
  const c = document.createElement('canvas');
  c.width = Math.round(img.width * k);
  c.height = Math.round(img.height * k);
  c.getContext('2d').drawImage(el, 0, 0, c.width, c.height);
  return FabricImage.fromURL(c.toDataURL('image/png'));
}

// Methods of the editor.
export const objectMethods = {
  // Selected top-level objects in stacking order.
  selected() {
    const at = new Map(this.canvas._objects.map((o, i) => [o, i]));
    return this.canvas.getActiveObjects().slice().sort((a, b) => (at.get(a) ?? -1) - (at.get(b) ?? -1));
  },

  select(objects) {
    const c = this.canvas;
    // The canvas's own selection events tell the panels once; only a
    // selection that did not change (nothing before, nothing after) is
    // told here.
    let told = false;
    const tell = () => { told = true; };
    this.addEventListener('selection', tell);
    try {
      c.discardActiveObject();
      if (objects.length === 1) c.setActiveObject(objects[0]);
      else if (objects.length > 1) c.setActiveObject(new ActiveSelection(objects, { canvas: c }));
    } finally {
      this.removeEventListener('selection', tell);
    }
    c.requestRenderAll();
    if (!told) this.emit('selection');
  },

  selectAll() {
    this.setTool('select');
    this.select(this.canvas.getObjects().filter((o) => o.visible && o.selectable !== false));
  },

  deleteSelection() {
    const objs = withLabels(this.canvas, this.selected());
    if (!objs.length) return;
    const c = this.canvas;
    c.discardActiveObject();
    removeObjects(c, objs);
    c.requestRenderAll();
    this.commit(objs.length > 1 ? 'Delete objects' : 'Delete');
  },

  // Serialised form of objects in page coordinates, even while they sit
  // inside a multi-selection.
  serializeObjects(objects) {
    return objects.map((o) => this.canvas._toObject(o, 'toObject', []));
  },

  clipboardText() {
    const objs = this.selected();
    if (!objs.length) return null;
    const objects = unwrapKept(this.serializeObjects(withLabels(this.canvas, objs)));
    return JSON.stringify({ format: CLIPBOARD_FORMAT, version: 1, objects });
  },

  async addObjects(serialised, offset, label) {
    const objects = await enliven(remapIds(serialised), (n) => this.toast(unloadableMessage(n), 'warning'));
    if (!objects.length) return [];
    // Objects lying wholly off the page (typical of foreign JSON) are
    // moved to its centre; others are shifted by the paste offset.
    const box = boundsOf(objects);
    const { width, height } = this.page;
    let dx = offset;
    let dy = offset;
    if (box.left + box.width + offset < 0 || box.top + box.height + offset < 0 ||
        box.left + offset > width || box.top + offset > height) {
      dx = width / 2 - (box.left + box.width / 2);
      dy = height / 2 - (box.top + box.height / 2);
    }
    for (const o of objects) {
      o.set({ left: o.left + dx, top: o.top + dy });
      o.setCoords();
    }
    this.setTool('select');
    addObjects(this.canvas, objects);
    // Labels come along with their shapes but are not selected themselves.
    this.select(objects.filter((o) => !isLabel(o)));
    this.commit(label);
    return objects;
  },

  async duplicateSelection() {
    const objs = this.selected();
    if (!objs.length) return;
    await this.addObjects(this.serializeObjects(withLabels(this.canvas, objs)), PASTE_OFFSET, 'Duplicate');
  },

  // Pastes clipboard text: our copy format or fabric-style JSON, or another
  // application's plain text, which becomes a text object.
  async pasteText(text) {
    if (isSvgText(text)) return this.pasteSvg(text);
    if (isMermaid(text)) return this.pasteFlowchart(text);
    if (isPlainText(text)) return this.pastePlainText(text);
    const res = parseClipboard(text);
    if (!res.ok) {
      this.toast(res.error, 'error');
      return [];
    }
    this.pasteCount = text === this.lastPasteText ? this.pasteCount + 1 : 1;
    this.lastPasteText = text;
    const added = await this.addObjects(res.objects, PASTE_OFFSET * this.pasteCount, 'Paste');
    if (res.report.refused) this.toast(tn(added.length, 'Pasted {count} objects. Left out: {objects}.', { objects: res.report.summary() }), 'warning');
    return added;
  },

  // Flowchart text becomes its laid-out diagram.
  async pasteFlowchart(text) {
    const res = await readDocumentText(text);
    if (!res.ok) {
      this.toast(res.error, 'error');
      return [];
    }
    const added = await this.addObjects(res.project.pages[0].objects, 0, 'Paste');
    const simpler = tallyMessage(res.tally);
    if (simpler) this.toast(`${tn(added.length, 'Pasted a flowchart of {count} objects.')} ${simpler}`, 'warning');
    return added;
  },

  // An SVG document becomes its shapes and text, centred on the page.
  async pasteSvg(text) {
    const res = await svgObjects(text, new Point(this.page.width / 2, this.page.height / 2));
    if (!res.ok) {
      this.toast(res.error, 'error');
      return [];
    }
    this.pasteCount = text === this.lastPasteText ? this.pasteCount + 1 : 0;
    this.lastPasteText = text;
    const added = await this.addObjects(res.objects, PASTE_OFFSET * this.pasteCount, 'Paste');
    if (res.report.refused) this.toast(tn(added.length, 'Pasted {count} objects. Left out: {objects}.', { objects: res.report.summary() }), 'warning');
    return added;
  },

  // A text object holding the text as it is, in the current text style,
  // centred on the page (each repeat one step further), selected.
  pastePlainText(text) {
    if (text.length > MAX_PASTED_TEXT) {
      this.toast(t('The clipboard text is too long to paste as text ({length} characters; at most {limit}).',
        { length: text.length.toLocaleString('en'), limit: MAX_PASTED_TEXT.toLocaleString('en') }), 'error');
      return [];
    }
    this.pasteCount = text === this.lastPasteText ? this.pasteCount + 1 : 0;
    this.lastPasteText = text;
    const s = this.style;
    const object = new IText(text, {
      fontFamily: s.fontFamily,
      fontSize: s.fontSize,
      fontWeight: s.fontWeight,
      fontStyle: s.fontStyle,
      textAlign: s.textAlign,
      fill: PLAIN_TEXT_FILL,
      originX: 'left',
      originY: 'top',
    });
    const step = PASTE_OFFSET * this.pasteCount;
    object.set({ left: (this.page.width - object.width) / 2 + step, top: (this.page.height - object.height) / 2 + step });
    object.setCoords();
    this.setTool('select');
    this.canvas.add(object);
    this.select([object]);
    this.commit('Paste text');
    return [object];
  },

  noteCopied(text) {
    // The next paste of this text lands one step away from the originals.
    this.lastPasteText = text;
    this.pasteCount = 0;
  },

  // Places an image given as a data URL, centred on `at` (page centre by
  // default) and scaled down to fit the page.
  async addImage(dataUrl, at) {
    if (!isEmbeddedImage(dataUrl)) {
      this.toast(t('This image cannot be used: only PNG, JPEG, GIF, WebP or BMP pictures can be added.'), 'error');
      return null;
    }
    let img;
    try {
      img = await FabricImage.fromURL(dataUrl);
    } catch {
      this.toast(t('The picture could not be read.'), 'error');
      return null;
    }
    if (!img.width || !img.height) {
      this.toast(t('The picture is empty.'), 'error');
      return null;
    }
    if (Math.max(img.width, img.height) > MAX_IMAGE_SIDE) img = await downscale(img);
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
  },

  // Applies one property to the selection (into groups, for paint), and
  // makes it the default for new objects. commit=false while a slider is
  // being dragged; the final value commits.
  setProperty(key, value, commit = true) {
    const styleKey = key === 'rx' ? 'radius' : key;
    if (styleKey in this.style) this.style[styleKey] = value;
    const textKey = TEXT_KEYS.includes(key);
    const apply = (o) => {
      if (o instanceof Group && !(o instanceof ActiveSelection) && (['fill', 'stroke', 'strokeWidth', 'dash'].includes(key) || textKey)) {
        o.getObjects().forEach(apply);
        o.set('dirty', true);
        return;
      }
      if (key === 'rx') {
        if (o instanceof Rect) o.set({ rx: value, ry: value });
        return;
      }
      if (textKey && !(o instanceof IText || o.type === 'Text' || o.type === 'Textbox')) return;
      if (key === 'fill' && o instanceof Line) return;
      if (key === 'routing' && !(o instanceof Line)) return;
      if ((key === 'startHead' || key === 'endHead') && o.type !== 'arrow') return;
      if (key === 'dash') o.set('strokeDashArray', dashArray(value, o.strokeWidth));
      else o.set(key, value);
      if (o instanceof IText && ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle'].includes(key)) o.initDimensions();
      o.setCoords();
    };
    const selected = this.canvas.getActiveObjects();
    for (const o of selected) apply(o);
    // The text settings reach the labels of the selected shapes too.
    if (textKey) for (const l of labelsOf(this.canvas, selected)) apply(l);
    const active = this.canvas.getActiveObject();
    if (active instanceof ActiveSelection || active instanceof Group) {
      active.triggerLayout && active.triggerLayout();
      active.setCoords();
    }
    if (this.tool === 'pen') this.setTool('pen');
    this.canvas.requestRenderAll();
    if (commit) this.commit('Change ' + key);
  },
};
