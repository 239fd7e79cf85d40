import { ActiveSelection, Color, Group, IText, Line, Point, Rect } from 'fabric';
import { Editor } from './editor.js';
import { buildExport, renderPage } from './export.js';
import {
  copyText,
  download,
  hasNative,
  pickImage,
  pickProject,
  readFileAsDataUrl,
  requestPaste,
  textToDataUrl,
} from './native.js';
import { FileState, awaitSaveResult, installSaveResults } from './outcomes.js';
import { parseProject, safeFileName } from './sanitize.js';
import { selectionPng } from './selectionimage.js';

// The bundled libraries have been evaluated once this runs; the start
// benchmark reads the mark.
performance.mark('tarnwick-modules');

const AUTOSAVE_KEY = 'tarnwick.autosave.v1';
const $ = (id) => document.getElementById(id);

// ---- toasts -----------------------------------------------------------------

// Each toast is also a console line, for the web inspector and the desktop
// tests (TARNWICK_PAGE_CONSOLE=1).
function toast(message, kind = 'info') {
  console.info(`Toast (${kind}): ${message}`);
  const box = $('toasts');
  const el = document.createElement('div');
  el.className = `toast ${kind}`;
  el.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  const text = document.createElement('span');
  text.textContent = message;
  const close = document.createElement('button');
  close.className = 'toast-close';
  close.textContent = '×';
  close.setAttribute('aria-label', 'Dismiss');
  close.addEventListener('click', () => el.remove());
  el.append(text, close);
  box.append(el);
  while (box.children.length > 4) box.firstElementChild.remove();
  setTimeout(() => el.remove(), kind === 'error' || kind === 'warning' ? 9000 : 4000);
}

const editor = new Editor($('canvas'), { toast });
// For diagnostics in the web inspector and for the page tests.
window.tarnwickEditor = editor;
const fileState = new FileState(editor);
installSaveResults(toast);

// ---- actions and shortcuts ------------------------------------------------------

const isNativeClipboard = () => hasNative('nativeCopy');

async function copy(cut) {
  const text = editor.clipboardText();
  if (!text) return;
  const ok = await copyText(text, isNativeClipboard() ? selectionPng(editor.canvas) : null);
  if (!ok) {
    toast('The clipboard is not available here.', 'error');
    return;
  }
  editor.noteCopied(text);
  if (cut) editor.deleteSelection();
}

async function paste() {
  if (!(await requestPaste())) toast('The clipboard could not be read. Use Ctrl+V to paste.', 'warning');
}

// With the native side the toast waits for the outcome (the user may still
// cancel, or the disk refuse); a browser download gives no outcome to wait for.
function save() {
  const text = editor.projectText();
  const entry = fileState.current;
  if (download([{ filename: `${safeFileName(editor.doc.name)}.json`, data: textToDataUrl(text, 'application/json') }])) {
    awaitSaveResult('file', () => fileState.markSaved(entry));
    return;
  }
  fileState.markSaved(entry);
  toast('Project saved.');
}

async function openProject(text) {
  const ok = await editor.openProjectText(text);
  if (ok) fileState.markSaved();
  return ok;
}

async function newDocument() {
  const { width, height } = editor.page;
  await editor.setDocument(
    { name: 'Untitled', pages: [{ name: 'Page 1', width, height, background: '#ffffff', objects: [] }] },
    'New document',
  );
  fileState.markSaved();
  toast('New document. Undo brings the previous one back.');
}

const ACTIONS = {
  toolSelect: { label: 'Select and move', keys: ['V'], run: () => editor.setTool('select') },
  toolRect: { label: 'Rectangle', keys: ['R'], run: () => editor.setTool('rect') },
  toolEllipse: { label: 'Ellipse', keys: ['E'], run: () => editor.setTool('ellipse') },
  toolLine: { label: 'Line', keys: ['L'], run: () => editor.setTool('line') },
  toolArrow: { label: 'Arrow', keys: ['A'], run: () => editor.setTool('arrow') },
  toolText: { label: 'Text', keys: ['T'], run: () => editor.setTool('text') },
  toolPen: { label: 'Freehand pen', keys: ['P'], run: () => editor.setTool('pen') },
  image: { label: 'Add image', keys: ['I'], run: () => pickImage() },
  new: { label: 'New document', keys: [], run: newDocument },
  open: { label: 'Open project', keys: ['Ctrl+O'], run: () => pickProject() },
  save: { label: 'Save project', keys: ['Ctrl+S'], run: save },
  export: { label: 'Export', keys: ['Ctrl+E'], run: () => openExport() },
  undo: { label: 'Undo', keys: ['Ctrl+Z'], run: () => editor.undo() },
  redo: { label: 'Redo', keys: ['Ctrl+Shift+Z', 'Ctrl+Y'], run: () => editor.redo() },
  copy: { label: 'Copy', keys: ['Ctrl+C'], run: () => copy(false), clipboard: true },
  cut: { label: 'Cut', keys: ['Ctrl+X'], run: () => copy(true), clipboard: true },
  paste: { label: 'Paste', keys: ['Ctrl+V'], run: paste, clipboard: true },
  selectAll: { label: 'Select all', keys: ['Ctrl+A'], run: () => editor.selectAll() },
  duplicate: { label: 'Duplicate', keys: ['Ctrl+D'], run: () => editor.duplicateSelection() },
  delete: { label: 'Delete', keys: ['Delete', 'Backspace'], run: () => editor.deleteSelection() },
  group: { label: 'Group', keys: ['Ctrl+G'], run: () => editor.group() },
  ungroup: { label: 'Ungroup', keys: ['Ctrl+Shift+G'], run: () => editor.ungroup() },
  forward: { label: 'Bring forward', keys: ['Ctrl+]'], run: () => editor.arrange('forward') },
  backward: { label: 'Send backward', keys: ['Ctrl+['], run: () => editor.arrange('backward') },
  front: { label: 'Bring to front', keys: ['Ctrl+Shift+]'], run: () => editor.arrange('front') },
  back: { label: 'Send to back', keys: ['Ctrl+Shift+['], run: () => editor.arrange('back') },
  alignLeft: { label: 'Align left', keys: [], run: () => editor.align('left') },
  alignHCenter: { label: 'Align centres horizontally', keys: [], run: () => editor.align('hcenter') },
  alignRight: { label: 'Align right', keys: [], run: () => editor.align('right') },
  alignTop: { label: 'Align top', keys: [], run: () => editor.align('top') },
  alignVCenter: { label: 'Align middles vertically', keys: [], run: () => editor.align('vcenter') },
  alignBottom: { label: 'Align bottom', keys: [], run: () => editor.align('bottom') },
  zoomIn: { label: 'Zoom in', keys: ['Ctrl++'], run: () => editor.zoomBy(1.25) },
  zoomOut: { label: 'Zoom out', keys: ['Ctrl+-'], run: () => editor.zoomBy(0.8) },
  fit: { label: 'Zoom to fit page', keys: ['Ctrl+0', 'Shift+1'], run: () => editor.zoomToFit() },
  zoom100: { label: 'Actual size', keys: ['Ctrl+1'], run: () => editor.setZoom(1) },
  addPage: { label: 'Add page', keys: [], run: () => editor.addPage() },
  shortcuts: { label: 'Keyboard shortcuts', keys: ['?', 'F1'], run: () => toggleOverlay($('shortcuts')) },
};

// Shortcut entries that are not buttons, for the overlay.
const EXTRA_SHORTCUTS = [
  ['Arrow keys', 'Nudge selection 1 px (with Shift: 10 px)'],
  ['Space + drag', 'Pan'],
  ['Middle button drag', 'Pan'],
  ['Ctrl + wheel', 'Zoom at the pointer'],
  ['Wheel / Shift + wheel', 'Scroll vertically / horizontally'],
  ['Shift while drawing', 'Square, circle or 45° lines'],
  ['Shift + click', 'Add to or remove from selection'],
  ['Double-click text', 'Edit text in place'],
  ['Escape', 'Leave text editing, clear selection'],
];

// Normalised key combination of a keyboard event, e.g. "Ctrl+Shift+Z".
function comboOf(e) {
  let key = e.key;
  if (e.code === 'BracketRight') key = ']';
  else if (e.code === 'BracketLeft') key = '[';
  else if (key === '=' || key === '+') key = '+';
  else if (key === '_' || key === '-') key = '-';
  else if (e.code && e.code.startsWith('Digit')) key = e.code.slice(5);
  else if (key.length === 1) key = key.toUpperCase();
  const parts = [];
  if (e.ctrlKey || e.metaKey) parts.push('Ctrl');
  // Shift is part of "+" and "?" themselves.
  if (e.shiftKey && key !== '+' && key !== '?') parts.push('Shift');
  if (e.altKey) parts.push('Alt');
  parts.push(key);
  return parts.join('+');
}

const KEYMAP = new Map();
for (const [name, a] of Object.entries(ACTIONS)) for (const k of a.keys) KEYMAP.set(k, name);

function isTyping(target) {
  if (!target || !(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  if (target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
  if (target.tagName === 'INPUT') return !['checkbox', 'radio', 'range', 'color', 'button'].includes(target.type);
  return false;
}

function runAction(name) {
  const a = ACTIONS[name];
  if (!a) return;
  Promise.resolve(a.run()).catch((err) => {
    console.error(err);
    toast(`${a.label} failed: ${err && err.message ? err.message : err}`, 'error');
  });
}

// Tooltips carry the shortcut.
for (const btn of document.querySelectorAll('[data-action]')) {
  const a = ACTIONS[btn.dataset.action];
  if (!a) continue;
  btn.title = a.keys.length ? `${a.label} (${a.keys.join(', ')})` : a.label;
  if (!btn.getAttribute('aria-label') && !btn.textContent.trim()) btn.setAttribute('aria-label', a.label);
  btn.addEventListener('click', () => runAction(btn.dataset.action));
}

function buildShortcutList() {
  const list = $('shortcut-list');
  const add = (keys, label) => {
    const row = document.createElement('div');
    row.className = 'shortcut';
    const k = document.createElement('span');
    k.className = 'keys';
    for (const key of keys) {
      const kbd = document.createElement('kbd');
      kbd.textContent = key;
      k.append(kbd);
    }
    const l = document.createElement('span');
    l.textContent = label;
    row.append(l, k);
    list.append(row);
  };
  for (const a of Object.values(ACTIONS)) if (a.keys.length) add(a.keys, a.label);
  for (const [keys, label] of EXTRA_SHORTCUTS) add([keys], label);
}
buildShortcutList();

// ---- overlays -----------------------------------------------------------------

function toggleOverlay(el, show = el.hidden) {
  el.hidden = !show;
  if (show) {
    const focusable = el.querySelector('.primary') || el.querySelector('[data-close]');
    focusable && focusable.focus();
  } else {
    $('canvas').focus?.();
  }
}

for (const overlay of document.querySelectorAll('.overlay')) {
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay || e.target.closest('[data-close]')) toggleOverlay(overlay, false);
  });
}

function openExport() {
  toggleOverlay($('export'), true);
}

async function runExport() {
  const box = $('export');
  const formats = [...box.querySelectorAll('input[name=fmt]:checked')].map((i) => i.value);
  if (!formats.length) {
    toast('Choose at least one format.', 'warning');
    return;
  }
  const scope = box.querySelector('input[name=scope]:checked').value;
  const scale = Number(box.querySelector('input[name=scale]:checked').value) || 1;
  editor.commit('Edit');
  const pages = scope === 'all' ? editor.doc.pages : [editor.page];
  toggleOverlay(box, false);
  const files = await buildExport(editor.doc.name, pages, formats, scale);
  if (download(files)) {
    awaitSaveResult(files.length === 1 ? 'file' : 'batch');
    return;
  }
  toast(files.length === 1 ? `Exported ${files[0].filename}.` : `Exported ${files.length} files.`);
}
$('export-go').addEventListener('click', () => {
  runExport().catch((err) => {
    console.error(err);
    toast(`Export failed: ${err.message || err}`, 'error');
  });
});

// ---- keyboard -----------------------------------------------------------------

let spaceDown = false;

document.addEventListener('keydown', (e) => {
  const openOverlay = document.querySelector('.overlay:not([hidden])');
  if (openOverlay) {
    if (e.key === 'Escape') toggleOverlay(openOverlay, false);
    else if (e.key === 'Enter' && openOverlay.id === 'export') $('export-go').click();
    return;
  }
  if (isTyping(e.target)) {
    // Fields keep their own keys; Escape hands the keyboard back.
    if (e.key === 'Escape' && e.target.tagName === 'INPUT') e.target.blur();
    return;
  }
  if (e.key === ' ') {
    e.preventDefault();
    if (!spaceDown) {
      spaceDown = true;
      $('workspace').classList.add('pan-ready');
    }
    return;
  }
  if (e.key === 'Escape') {
    if (editor.tool !== 'select') editor.setTool('select');
    editor.canvas.discardActiveObject();
    editor.canvas.requestRenderAll();
    editor.emit('selection');
    return;
  }
  const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (arrows[e.key] && !e.ctrlKey && !e.metaKey && !e.altKey) {
    if (!editor.canvas.getActiveObject()) return;
    e.preventDefault();
    const step = e.shiftKey ? 10 : 1;
    editor.nudge(arrows[e.key][0] * step, arrows[e.key][1] * step);
    return;
  }
  const name = KEYMAP.get(comboOf(e));
  if (!name) return;
  const action = ACTIONS[name];
  // In a plain browser the copy/cut/paste events below do the work, so
  // the key is left alone.
  if (action.clipboard && !isNativeClipboard()) return;
  e.preventDefault();
  if (e.repeat && !['undo', 'redo', 'zoomIn', 'zoomOut'].includes(name)) return;
  runAction(name);
});

document.addEventListener('keyup', (e) => {
  if (e.key === ' ') {
    spaceDown = false;
    $('workspace').classList.remove('pan-ready');
  }
});
window.addEventListener('blur', () => {
  spaceDown = false;
  $('workspace').classList.remove('pan-ready');
});

// Browser clipboard events (outside the app).
document.addEventListener('copy', (e) => {
  if (isTyping(e.target) || isNativeClipboard()) return;
  const text = editor.clipboardText();
  if (!text) return;
  e.clipboardData.setData('text/plain', text);
  e.preventDefault();
  editor.noteCopied(text);
});
document.addEventListener('cut', (e) => {
  if (isTyping(e.target) || isNativeClipboard()) return;
  const text = editor.clipboardText();
  if (!text) return;
  e.clipboardData.setData('text/plain', text);
  e.preventDefault();
  editor.noteCopied(text);
  editor.deleteSelection();
});
document.addEventListener('paste', async (e) => {
  if (isTyping(e.target) || isNativeClipboard()) return;
  e.preventDefault();
  const data = e.clipboardData;
  const file = [...(data.files || [])].find((f) => f.type.startsWith('image/'));
  if (file) {
    window.handleNativeImageContent(await readFileAsDataUrl(file));
    return;
  }
  const text = data.getData('text/plain');
  if (text) window.handleNativePasteContent(text);
});

// ---- panning ------------------------------------------------------------------

// Space-drag and middle-drag pan the view. Capturing listeners on the
// workspace see the press before the canvas does, and cancelling it keeps
// the canvas from starting a selection.
{
  const ws = $('workspace');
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
}

// ---- drag and drop ------------------------------------------------------------

{
  const ws = $('workspace');
  const hasFiles = (e) => [...(e.dataTransfer?.types || [])].includes('Files');
  ws.addEventListener('dragover', (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    ws.classList.add('dropping');
  });
  ws.addEventListener('dragleave', () => ws.classList.remove('dropping'));
  ws.addEventListener('drop', async (e) => {
    ws.classList.remove('dropping');
    if (!hasFiles(e)) return;
    e.preventDefault();
    const files = [...e.dataTransfer.files];
    const at = editor.canvas.getScenePoint(e);
    for (const [i, file] of files.entries()) {
      if (file.type.startsWith('image/')) {
        const shift = new Point(at.x + i * 20, at.y + i * 20);
        await editor.addImage(await readFileAsDataUrl(file), shift);
      } else if (file.name.toLowerCase().endsWith('.json') || file.type === 'application/json') {
        await openProject(await file.text());
      } else {
        toast(`“${file.name}” is neither a picture nor a project file.`, 'error');
      }
    }
  });
}

// ---- native entry points ------------------------------------------------------------

// The native side evaluates a call of these and takes its value as the
// script's result; WebKit cannot hand a promise back (it reports the call as
// failed), so they return nothing. The work's promise is kept on the editor
// as nativeWork, for tests and benchmarks to wait on.
// Content that arrives while the editor is still starting (a file named on the
// command line) waits for the start, so the restored document cannot replace it.
let markStarted;
const started = new Promise((resolve) => { markStarted = resolve; });
function fromNative(work) {
  editor.nativeWork = started.then(work);
}
window.handleNativeFileContent = (text) => fromNative(() => openProject(String(text)));
window.handleNativeImageContent = (dataUrl) => fromNative(() => editor.addImage(String(dataUrl)));
window.handleNativePasteContent = (text) => fromNative(() => editor.pasteText(String(text)));

// ---- tools state --------------------------------------------------------------

function updateTools() {
  for (const b of document.querySelectorAll('.tool[data-tool]')) {
    const on = b.dataset.tool === editor.tool;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', String(on));
  }
  $('workspace').dataset.tool = editor.tool;
}
editor.addEventListener('tool', updateTools);

function updateZoom() {
  $('zoom-label').textContent = `${Math.round(editor.canvas.getZoom() * 100)}%`;
}
editor.addEventListener('zoom', updateZoom);

function updateHistoryButtons() {
  document.querySelector('[data-action=undo]').disabled = !editor.canUndo;
  document.querySelector('[data-action=redo]').disabled = !editor.canRedo;
}

// ---- properties panel -----------------------------------------------------------

const FONTS = [
  ['sans-serif', 'Sans-serif'],
  ['serif', 'Serif'],
  ['monospace', 'Monospace'],
  ['DejaVu Sans', 'DejaVu Sans'],
  ['DejaVu Serif', 'DejaVu Serif'],
  ['DejaVu Sans Mono', 'DejaVu Sans Mono'],
  ['Liberation Sans', 'Liberation Sans'],
  ['Liberation Serif', 'Liberation Serif'],
  ['Noto Sans', 'Noto Sans'],
  ['Cantarell', 'Cantarell'],
  ['Georgia', 'Georgia'],
  ['Arial', 'Arial'],
  ['Times New Roman', 'Times New Roman'],
  ['Courier New', 'Courier New'],
];
for (const [value, label] of FONTS) $('p-font').append(new Option(label, value));

const PRESETS = [
  ['custom', 'Custom'],
  ['1920x1080', 'Full HD — 1920 × 1080'],
  ['1280x720', 'HD — 1280 × 720'],
  ['1080x1080', 'Square — 1080 × 1080'],
  ['1080x1920', 'Story — 1080 × 1920'],
  ['794x1123', 'A4 portrait — 794 × 1123'],
  ['1123x794', 'A4 landscape — 1123 × 794'],
  ['816x1056', 'US Letter — 816 × 1056'],
  ['1200x630', 'Social card — 1200 × 630'],
];
for (const [value, label] of PRESETS) $('page-preset').append(new Option(label, value));

function toHex(c) {
  if (typeof c !== 'string' || !c || c === 'transparent') return null;
  try {
    return `#${new Color(c).toHex().slice(0, 6)}`;
  } catch {
    return null;
  }
}

const isText = (o) => o instanceof IText || o.type === 'Text' || o.type === 'Textbox';

function leaves(objs) {
  const out = [];
  for (const o of objs) {
    if (o instanceof Group && !(o instanceof ActiveSelection)) out.push(...leaves(o.getObjects()));
    else out.push(o);
  }
  return out;
}

let updatingPanel = false;

function updatePanel() {
  updatingPanel = true;
  const objs = editor.canvas.getActiveObjects();
  const active = editor.canvas.getActiveObject();
  const has = objs.length > 0;
  $('sec-arrange').hidden = !has;
  $('sec-page').hidden = has;
  const flat = leaves(objs);
  const first = flat[0];
  const s = editor.style;
  $('style-title').textContent = has ? 'Style' : 'Style for new objects';
  const fill = has ? first.fill : s.fill;
  const stroke = has ? (first instanceof Line ? first.stroke : first.stroke) : s.stroke;
  $('p-fill').value = toHex(fill) || '#ffffff';
  $('p-fill-none').checked = !toHex(fill);
  $('p-stroke').value = toHex(stroke) || '#000000';
  $('p-stroke-none').checked = !toHex(stroke);
  $('p-stroke-width').value = String(Math.round((has ? first.strokeWidth : s.strokeWidth) * 10) / 10);
  const opacity = has ? (active.opacity ?? 1) : s.opacity;
  $('p-opacity').value = String(Math.round(opacity * 100));
  $('p-opacity-out').textContent = `${Math.round(opacity * 100)}%`;
  const rects = flat.filter((o) => o instanceof Rect);
  $('f-radius').hidden = has && rects.length === 0;
  $('p-radius').value = String(Math.round(rects[0] ? rects[0].rx : s.radius));
  const texts = flat.filter(isText);
  $('sec-text').hidden = has && texts.length === 0;
  const t = texts[0];
  const family = t ? t.fontFamily : s.fontFamily;
  if (![...$('p-font').options].some((o) => o.value === family)) $('p-font').append(new Option(family, family));
  $('p-font').value = family;
  $('p-font-size').value = String(Math.round(t ? t.fontSize : s.fontSize));
  const align = t ? t.textAlign : s.textAlign;
  for (const b of $('p-text-align').children) b.classList.toggle('active', b.dataset.align === align);

  if (has) {
    $('selection-title').textContent = objs.length > 1 ? `${objs.length} objects` : describe(active);
    const r = active.getBoundingRect();
    $('geometry').hidden = false;
    $('p-x').value = String(Math.round(r.left));
    $('p-y').value = String(Math.round(r.top));
    $('p-w').value = String(Math.round(r.width));
    $('p-h').value = String(Math.round(r.height));
    $('p-angle').value = String(Math.round(active.angle || 0));
    $('p-angle').disabled = objs.length > 1;
    document.querySelector('[data-action=group]').disabled = objs.length < 2;
    document.querySelector('[data-action=ungroup]').disabled = !objs.some((o) => o instanceof Group && !(o instanceof ActiveSelection));
  } else {
    const p = editor.page;
    $('page-name').value = p.name;
    $('page-w').value = String(p.width);
    $('page-h').value = String(p.height);
    $('page-preset').value = PRESETS.some(([v]) => v === `${p.width}x${p.height}`) ? `${p.width}x${p.height}` : 'custom';
    $('page-bg').value = toHex(p.background) || '#ffffff';
  }
  $('status-selection').textContent = has ? (objs.length > 1 ? `${objs.length} selected` : describe(active)) : '';
  updatingPanel = false;
}

function describe(o) {
  const names = { Rect: 'Rectangle', Ellipse: 'Ellipse', Circle: 'Circle', Line: 'Line', Arrow: 'Arrow', Path: 'Drawing', IText: 'Text', Text: 'Text', Textbox: 'Text', Image: 'Image', Group: 'Group' };
  const type = o.constructor.type || o.type;
  return names[type] || type;
}

editor.addEventListener('selection', updatePanel);
editor.canvas.on('text:changed', () => updatePanel());
editor.canvas.on('text:editing:exited', () => updatePanel());
editor.canvas.on('object:modified', () => updatePanel());
editor.addEventListener('transform', () => {
  if (!updatingPanel) updatePanel();
});

const prop = (id, key, read, { live = false } = {}) => {
  const el = $(id);
  const apply = (commit) => {
    if (updatingPanel) return;
    const v = read(el);
    if (v === undefined) return;
    editor.setProperty(key, v, commit);
    if (commit) updatePanel();
  };
  if (live) el.addEventListener('input', () => apply(false));
  el.addEventListener('change', () => apply(true));
};
const number = (lo, hi) => (el) => {
  const v = Number(el.value);
  return Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : undefined;
};
prop('p-fill', 'fill', (el) => el.value, { live: true });
prop('p-stroke', 'stroke', (el) => el.value, { live: true });
$('p-fill-none').addEventListener('change', (e) => {
  editor.setProperty('fill', e.target.checked ? null : $('p-fill').value);
});
$('p-stroke-none').addEventListener('change', (e) => {
  editor.setProperty('stroke', e.target.checked ? null : $('p-stroke').value);
});
prop('p-stroke-width', 'strokeWidth', number(0, 500));
prop('p-opacity', 'opacity', (el) => Number(el.value) / 100, { live: true });
$('p-opacity').addEventListener('input', () => {
  $('p-opacity-out').textContent = `${$('p-opacity').value}%`;
});
prop('p-radius', 'rx', number(0, 5000));
prop('p-font', 'fontFamily', (el) => el.value);
prop('p-font-size', 'fontSize', number(1, 2000));
for (const b of $('p-text-align').children) {
  b.addEventListener('click', () => {
    editor.setProperty('textAlign', b.dataset.align);
    updatePanel();
  });
}

// Geometry fields move or resize the selection as a whole.
function setGeometry() {
  const a = editor.canvas.getActiveObject();
  if (!a || updatingPanel) return;
  const r = a.getBoundingRect();
  const x = Number($('p-x').value);
  const y = Number($('p-y').value);
  const w = Number($('p-w').value);
  const h = Number($('p-h').value);
  const angle = Number($('p-angle').value);
  if (Number.isFinite(angle) && angle !== Math.round(a.angle || 0)) a.rotate(angle);
  if (Number.isFinite(w) && w >= 1 && Math.round(w) !== Math.round(r.width)) a.set('scaleX', a.scaleX * (w / r.width));
  if (Number.isFinite(h) && h >= 1 && Math.round(h) !== Math.round(r.height)) a.set('scaleY', a.scaleY * (h / r.height));
  a.setCoords();
  const r2 = a.getBoundingRect();
  const dx = Number.isFinite(x) ? x - r2.left : 0;
  const dy = Number.isFinite(y) ? y - r2.top : 0;
  a.set({ left: a.left + dx, top: a.top + dy });
  a.setCoords();
  editor.canvas.requestRenderAll();
  editor.commit('Transform');
  updatePanel();
}
for (const id of ['p-x', 'p-y', 'p-w', 'p-h', 'p-angle']) $(id).addEventListener('change', setGeometry);

// Page fields.
$('page-name').addEventListener('change', (e) => editor.renamePage(editor.doc.current, e.target.value));
$('page-preset').addEventListener('change', (e) => {
  if (e.target.value === 'custom') return;
  const [w, h] = e.target.value.split('x').map(Number);
  editor.setPageProps({ width: w, height: h });
  editor.zoomToFit();
});
for (const [id, key] of [['page-w', 'width'], ['page-h', 'height']]) {
  $(id).addEventListener('change', (e) => {
    const v = Math.round(Number(e.target.value));
    if (!Number.isFinite(v) || v < 1 || v > 20000) {
      toast('Page sides must be between 1 and 20000 px.', 'warning');
      updatePanel();
      return;
    }
    editor.setPageProps({ [key]: v });
    editor.zoomToFit();
  });
}
$('page-bg').addEventListener('input', (e) => {
  editor.canvas.page.background = e.target.value;
  editor.canvas.requestRenderAll();
});
$('page-bg').addEventListener('change', (e) => editor.setPageProps({ background: e.target.value }));

$('doc-name').addEventListener('change', (e) => editor.setName(e.target.value));
$('doc-name').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') e.target.blur();
});

// ---- pages panel ----------------------------------------------------------------

const thumbs = new Map(); // page id -> { json, url }
let thumbTimer = null;

function scheduleThumbs() {
  clearTimeout(thumbTimer);
  thumbTimer = setTimeout(updateThumbs, 700);
}

// The current page's thumbnail is copied from the canvas when the whole
// page is in view (cheap, and it leaves the object caches alone); other
// pages are rendered from their JSON when it changes.
function thumbFromCanvas(page, size) {
  const c = editor.canvas;
  const v = c.viewportTransform;
  const r = c.getRetinaScaling();
  const x = v[4] * r;
  const y = v[5] * r;
  const w = page.width * v[0] * r;
  const h = page.height * v[3] * r;
  const el = c.lowerCanvasEl;
  if (x < 0 || y < 0 || x + w > el.width || y + h > el.height || w < 1 || h < 1) return null;
  const k = size / Math.max(page.width, page.height);
  const out = document.createElement('canvas');
  out.width = Math.max(1, Math.round(page.width * k));
  out.height = Math.max(1, Math.round(page.height * k));
  const g = out.getContext('2d');
  g.imageSmoothingQuality = 'high';
  g.drawImage(el, x, y, w, h, 0, 0, out.width, out.height);
  return out;
}

async function updateThumbs() {
  const size = 160;
  for (const page of editor.doc.pages) {
    const t = thumbs.get(page.id);
    const key = `${page.width}x${page.height}:${page.background}`;
    if (t && t.json === page.json && t.key === key) continue;
    let canvas = null;
    if (page === editor.page && !editor.loading) {
      editor.canvas.renderAll();
      canvas = thumbFromCanvas(page, size);
      if (!canvas) continue;
    } else {
      try {
        canvas = await renderPage(page, size / Math.max(page.width, page.height));
      } catch {
        continue;
      }
    }
    thumbs.set(page.id, { json: page.json, key, url: canvas.toDataURL('image/png') });
    const img = document.querySelector(`.page-item[data-id="${page.id}"] img`);
    if (img) img.src = thumbs.get(page.id).url;
  }
}

function renderPageList() {
  const list = $('page-list');
  list.replaceChildren();
  editor.doc.pages.forEach((page, i) => {
    const li = document.createElement('li');
    li.className = 'page-item';
    li.dataset.id = page.id;
    li.draggable = true;
    li.classList.toggle('current', i === editor.doc.current);
    li.setAttribute('aria-current', i === editor.doc.current ? 'page' : 'false');

    const thumb = document.createElement('div');
    thumb.className = 'thumb';
    thumb.style.aspectRatio = `${page.width} / ${page.height}`;
    const img = document.createElement('img');
    img.alt = '';
    const t = thumbs.get(page.id);
    if (t) img.src = t.url;
    thumb.append(img);

    const meta = document.createElement('div');
    meta.className = 'page-meta';
    const name = document.createElement('span');
    name.className = 'page-name';
    name.textContent = `${i + 1}. ${page.name}`;
    name.title = 'Double-click to rename';
    const size = document.createElement('span');
    size.className = 'page-size';
    size.textContent = `${page.width} × ${page.height}`;
    meta.append(name, size);

    const tools = document.createElement('div');
    tools.className = 'page-tools';
    const mk = (icon, label, fn, disabled) => {
      const b = document.createElement('button');
      b.className = 'icon-btn tiny';
      b.title = label;
      b.setAttribute('aria-label', label);
      b.disabled = disabled;
      const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      const use = document.createElementNS('http://www.w3.org/2000/svg', 'use');
      use.setAttribute('href', `#${icon}`);
      svg.append(use);
      b.append(svg);
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        fn();
      });
      return b;
    };
    tools.append(
      mk('i-up', 'Move page up', () => editor.movePage(i, i - 1), i === 0),
      mk('i-down', 'Move page down', () => editor.movePage(i, i + 1), i === editor.doc.pages.length - 1),
      mk('i-copy', 'Duplicate page', () => editor.duplicatePage(i), false),
      mk('i-trash', 'Delete page', () => editor.deletePage(i), editor.doc.pages.length <= 1),
    );
    li.append(thumb, meta, tools);

    li.addEventListener('click', () => editor.goToPage(i));
    name.addEventListener('dblclick', (e) => {
      e.stopPropagation();
      const input = document.createElement('input');
      input.type = 'text';
      input.className = 'rename';
      input.value = page.name;
      input.setAttribute('aria-label', 'Page name');
      let done = false;
      const finish = (keep) => {
        if (done) return;
        done = true;
        if (keep) editor.renamePage(i, input.value);
        renderPageList();
      };
      input.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter') finish(true);
        if (ev.key === 'Escape') finish(false);
      });
      input.addEventListener('blur', () => finish(true));
      input.addEventListener('click', (ev) => ev.stopPropagation());
      name.replaceWith(input);
      input.focus();
      input.select();
    });
    li.addEventListener('dragstart', (e) => {
      e.dataTransfer.setData('application/x-tarnwick-page', String(i));
      e.dataTransfer.effectAllowed = 'move';
    });
    li.addEventListener('dragover', (e) => {
      if ([...e.dataTransfer.types].includes('application/x-tarnwick-page')) {
        e.preventDefault();
        li.classList.add('drag-over');
      }
    });
    li.addEventListener('dragleave', () => li.classList.remove('drag-over'));
    li.addEventListener('drop', (e) => {
      li.classList.remove('drag-over');
      const from = Number(e.dataTransfer.getData('application/x-tarnwick-page'));
      if (Number.isInteger(from)) {
        e.preventDefault();
        editor.movePage(from, i);
      }
    });
    list.append(li);
  });
  const p = editor.page;
  $('status-page').textContent = `Page ${editor.doc.current + 1} of ${editor.doc.pages.length} · ${p.width} × ${p.height}`;
  scheduleThumbs();
}

function onDocument() {
  $('doc-name').value = editor.doc.name;
  showFileState();
  renderPageList();
  updatePanel();
  updateHistoryButtons();
}
editor.addEventListener('document', onDocument);

// The header tells whether a file holds the document as it is now.
function showFileState() {
  const unsaved = fileState.unsaved;
  $('doc-state').hidden = !unsaved;
  document.title = `${unsaved ? '• ' : ''}${editor.doc.name} — Tarnwick`;
}
fileState.addEventListener('change', showFileState);

// ---- autosave -----------------------------------------------------------------------

let autosaveTimer = null;
let autosaveWarned = false;

// A pointer held down is a gesture in progress (a move, a rotation, a
// stroke).
let pointerHeld = false;
window.addEventListener('pointerdown', () => { pointerHeld = true; }, true);
for (const type of ['pointerup', 'pointercancel']) {
  window.addEventListener(type, () => { pointerHeld = false; }, true);
}
window.addEventListener('blur', (e) => {
  if (e.target === window) pointerHeld = false;
});

// Keeping the document ends the text edit in progress and records a history
// step, so while text is edited, a gesture runs or a burst of nudges is still
// being gathered into one step, the autosave waits (rather than put the person
// out of the text or split the step's undo in two), unless the page is going
// away.
function autosaveNow(leaving = false) {
  clearTimeout(autosaveTimer);
  autosaveTimer = null;
  if (!leaving && (editor.isEditingText() || pointerHeld || editor.pendingCommit)) {
    autosaveTimer = setTimeout(autosaveNow, 400);
    return;
  }
  try {
    localStorage.setItem(AUTOSAVE_KEY, editor.projectText());
    $('status-saved').textContent = 'All changes kept';
    autosaveWarned = false;
  } catch (err) {
    $('status-saved').textContent = 'Not kept automatically';
    if (!autosaveWarned) {
      autosaveWarned = true;
      toast('This document is too large to keep automatically. Save it with Ctrl+S.', 'warning');
    }
  }
}

editor.addEventListener('change', () => {
  updateHistoryButtons();
  renderPageList();
  clearTimeout(autosaveTimer);
  $('status-saved').textContent = 'Keeping…';
  autosaveTimer = setTimeout(autosaveNow, 400);
});
window.addEventListener('pagehide', () => autosaveTimer && autosaveNow(true));
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden' && autosaveTimer) autosaveNow(true);
});

// ---- appearance -------------------------------------------------------------------

function applyScheme() {
  const cs = getComputedStyle(document.documentElement);
  editor.canvas.pasteboard = cs.getPropertyValue('--pasteboard').trim() || '#e6e8ec';
  editor.canvas.veil = cs.getPropertyValue('--veil').trim() || 'rgba(230,232,236,0.6)';
  editor.canvas.requestRenderAll();
}
window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', applyScheme);
applyScheme();

// ---- start ----------------------------------------------------------------------------

async function start() {
  let restored = false;
  let saved = null;
  try {
    saved = localStorage.getItem(AUTOSAVE_KEY);
  } catch {
    saved = null;
  }
  if (saved) {
    const res = parseProject(saved);
    if (res.ok) {
      await editor.setDocument(res.project, 'Restore');
      restored = true;
    }
  }
  if (!restored) {
    await editor.setDocument(
      { name: 'Untitled', pages: [{ name: 'Page 1', width: 1920, height: 1080, background: '#ffffff', objects: [] }] },
      'New document',
    );
  }
  editor.resetHistory();
  // A restored document may hold changes that no file has.
  if (restored) fileState.markUnsaved();
  else fileState.markSaved();
  editor.setTool('select');
  updateTools();
  updateZoom();
  onDocument();
  $('status-saved').textContent = restored ? 'Restored from last session' : '';
  // The editor takes input from here on; tests and benchmarks wait for this.
  document.documentElement.dataset.ready = 'true';
  performance.mark('tarnwick-ready');
}

start().catch((err) => {
  console.error(err);
  toast(`The editor could not start: ${err.message || err}`, 'error');
}).finally(() => markStarted());
