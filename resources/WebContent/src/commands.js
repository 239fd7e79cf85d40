// Every command of the editor in one table (label, keys, what it runs), the
// toolbar buttons that run them, the keyboard (shortcuts, Space for panning,
// arrow-key nudges, Escape) and the sheet of keyboard shortcuts.
import { pickImage, pickProject } from './native.js';
import { t, tc } from './i18n.js';
import { openOverlay, toggleOverlay } from './overlays.js';

const $ = (id) => document.getElementById(id);

function commandTable(editor, { save, saveAs, newDocument, openExport, print, openRecent, copy, copySvg, paste }) {
  return {
    toolSelect: { label: t('Select and move'), keys: ['V'], run: () => editor.setTool('select') },
    toolRect: { label: t('Rectangle'), keys: ['R'], run: () => editor.setTool('rect') },
    toolEllipse: { label: t('Ellipse'), keys: ['E'], run: () => editor.setTool('ellipse') },
    toolDiamond: { label: t('Diamond'), keys: ['D'], run: () => editor.setTool('diamond') },
    toolTriangle: { label: t('Triangle'), keys: ['Shift+T'], run: () => editor.setTool('triangle') },
    toolNote: { label: t('Sticky note'), keys: ['N'], run: () => editor.setTool('note') },
    toolLine: { label: t('Line'), keys: ['L'], run: () => editor.setTool('line') },
    toolArrow: { label: t('Arrow'), keys: ['A'], run: () => editor.setTool('arrow') },
    toolText: { label: t('Text'), keys: ['T'], run: () => editor.setTool('text') },
    toolPen: { label: t('Freehand pen'), keys: ['P'], run: () => editor.setTool('pen') },
    image: { label: t('Add image'), keys: ['I'], run: () => pickImage() },
    new: { label: t('New document'), keys: ['Ctrl+N'], run: newDocument },
    open: { label: t('Open project'), keys: ['Ctrl+O'], run: () => pickProject() },
    openRecent: { label: t('Open Recent…'), keys: ['Ctrl+Shift+O'], run: () => openRecent() },
    save: { label: t('Save project'), keys: ['Ctrl+S'], run: save },
    saveAs: { label: t('Save As…'), keys: ['Ctrl+Shift+S'], run: saveAs },
    export: { label: t('Export'), keys: ['Ctrl+E'], run: () => openExport() },
    print: { label: t('Print…'), keys: ['Ctrl+P'], run: () => print() },
    undo: { label: t('Undo'), keys: ['Ctrl+Z'], run: () => editor.undo() },
    redo: { label: t('Redo'), keys: ['Ctrl+Shift+Z', 'Ctrl+Y'], run: () => editor.redo() },
    copy: { label: t('Copy'), keys: ['Ctrl+C'], run: () => copy(false), clipboard: true },
    cut: { label: t('Cut'), keys: ['Ctrl+X'], run: () => copy(true), clipboard: true },
    copySvg: { label: t('Copy as SVG'), keys: ['Ctrl+Shift+C'], run: () => copySvg() },
    paste: { label: t('Paste'), keys: ['Ctrl+V'], run: paste, clipboard: true },
    selectAll: { label: t('Select all'), keys: ['Ctrl+A'], run: () => editor.selectAll() },
    duplicate: { label: t('Duplicate'), keys: ['Ctrl+D'], run: () => editor.duplicateSelection() },
    delete: { label: t('Delete'), keys: ['Delete', 'Backspace'], run: () => editor.deleteSelection() },
    // While a picture is cropped, Enter ends the crop, as a click elsewhere does.
    editLabel: { label: t('Edit label or text'), keys: ['Enter'], run: () => (editor.cropping ? editor.endCrop() : editor.editLabel()) },
    group: { label: t('Group'), keys: ['Ctrl+G'], run: () => editor.group() },
    ungroup: { label: t('Ungroup'), keys: ['Ctrl+Shift+G'], run: () => editor.ungroup() },
    forward: { label: t('Bring forward'), keys: ['Ctrl+]'], run: () => editor.arrange('forward') },
    backward: { label: t('Send backward'), keys: ['Ctrl+['], run: () => editor.arrange('backward') },
    front: { label: t('Bring to front'), keys: ['Ctrl+Shift+]'], run: () => editor.arrange('front') },
    back: { label: t('Send to back'), keys: ['Ctrl+Shift+['], run: () => editor.arrange('back') },
    alignLeft: { label: t('Align left'), keys: [], run: () => editor.align('left') },
    alignHCenter: { label: t('Align centres horizontally'), keys: [], run: () => editor.align('hcenter') },
    alignRight: { label: t('Align right'), keys: [], run: () => editor.align('right') },
    alignTop: { label: t('Align top'), keys: [], run: () => editor.align('top') },
    alignVCenter: { label: t('Align middles vertically'), keys: [], run: () => editor.align('vcenter') },
    alignBottom: { label: t('Align bottom'), keys: [], run: () => editor.align('bottom') },
    distributeH: { label: t('Distribute horizontally'), keys: [], run: () => editor.distribute('h') },
    distributeV: { label: t('Distribute vertically'), keys: [], run: () => editor.distribute('v') },
    lock: { label: t('Lock'), keys: ['Ctrl+Shift+L'], run: () => editor.lockSelection() },
    crop: { label: t('Crop picture'), keys: ['C'], run: () => (editor.cropping ? editor.endCrop() : editor.startCrop()) },
    unlock: { label: t('Unlock'), keys: [], run: () => editor.unlock(editor.menuTarget ? [editor.menuTarget] : []) },
    unlockAll: { label: t('Unlock all'), keys: [], run: () => editor.unlockAll() },
    zoomIn: { label: t('Zoom in'), keys: ['Ctrl++'], run: () => editor.zoomBy(1.25) },
    zoomOut: { label: t('Zoom out'), keys: ['Ctrl+-'], run: () => editor.zoomBy(0.8) },
    fit: { label: t('Zoom to fit page'), keys: ['Ctrl+0', 'Shift+1'], run: () => editor.zoomToFit() },
    zoom100: { label: t('Actual size'), keys: ['Ctrl+1'], run: () => editor.setZoom(1) },
    fitContent: { label: t('Zoom to fit content'), keys: ['Shift+2'], run: () => editor.zoomToContent() },
    fitSelection: { label: t('Zoom to selection'), keys: ['Shift+3'], run: () => editor.zoomToSelection() },
    addPage: { label: t('Add page'), keys: [], run: () => editor.addPage() },
    settings: { label: t('Settings'), keys: ['Ctrl+,'], run: () => toggleOverlay($('settings')) },
    shortcuts: { label: t('Keyboard shortcuts'), keys: ['?', 'F1'], run: () => toggleOverlay($('shortcuts')) },
  };
}

// Shortcut entries that are not buttons, for the overlay.
const EXTRA_SHORTCUTS = [
  [t('Arrow keys'), t('Nudge selection 1 px (with Shift: 10 px)')],
  [t('Space + drag'), t('Pan')],
  [t('Middle button drag'), t('Pan')],
  [t('Ctrl + wheel'), t('Zoom at the pointer')],
  [t('Wheel / Shift + wheel'), t('Scroll vertically / horizontally')],
  [t('Shift while drawing'), t('Square, circle or 45° lines')],
  [t('Alt while dragging'), t('Move or resize without snapping')],
  [t('Shift + click'), t('Add to or remove from selection')],
  [t('Double-click text'), t('Edit text in place')],
  [t('Double-click shape or line'), t('Edit its label')],
  [tc('key', 'Escape'), t('Leave text editing, clear selection')],
];

// A key combination as the shortcut sheet, tooltips and menus show it: the
// names of the keys in the page's language ("Ctrl+Shift+S" → "Strg+Umschalt+S").
let keyNames = null;
export function keyLabel(combo) {
  keyNames ??= {
    Ctrl: tc('key', 'Ctrl'), Shift: tc('key', 'Shift'), Alt: tc('key', 'Alt'), Delete: tc('key', 'Delete'),
    Backspace: tc('key', 'Backspace'), Enter: tc('key', 'Enter'), Escape: tc('key', 'Escape'),
  };
  return combo.split(/\+(?!$)/).map((part) => keyNames[part] ?? part).join('+');
}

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

// Whether keys go to a field being typed in rather than to the editor.
export function isTyping(target) {
  if (!target || !(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  if (target.tagName === 'TEXTAREA' || target.tagName === 'SELECT') return true;
  if (target.tagName === 'INPUT') return !['checkbox', 'radio', 'range', 'color', 'button'].includes(target.type);
  return false;
}

function buildShortcutList(actions) {
  const list = $('shortcut-list');
  const add = (keys, label) => {
    const row = document.createElement('div');
    row.className = 'shortcut';
    const k = document.createElement('span');
    k.className = 'keys';
    for (const key of keys) {
      const kbd = document.createElement('kbd');
      kbd.textContent = keyLabel(key);
      k.append(kbd);
    }
    const l = document.createElement('span');
    l.textContent = label;
    row.append(l, k);
    list.append(row);
  };
  for (const a of Object.values(actions)) if (a.keys.length) add(a.keys, a.label);
  for (const [keys, label] of EXTRA_SHORTCUTS) add([keys], label);
}

export function updateHistoryButtons(editor) {
  document.querySelector('[data-action=undo]').disabled = !editor.canUndo;
  document.querySelector('[data-action=redo]').disabled = !editor.canRedo;
}

// deps: { toast, save, newDocument, openExport, copy, copySvg, paste,
// isNativeClipboard, setSpaceHeld }.
export function installCommands(editor, deps) {
  const { toast, isNativeClipboard, setSpaceHeld } = deps;
  const ACTIONS = commandTable(editor, deps);
  const KEYMAP = new Map();
  for (const [name, a] of Object.entries(ACTIONS)) for (const k of a.keys) KEYMAP.set(k, name);

  const runAction = (name) => {
    const a = ACTIONS[name];
    if (!a) return;
    Promise.resolve(a.run()).catch((err) => {
      console.error(err);
      toast(t('{command} failed: {error}', { command: a.label, error: err && err.message ? err.message : err }), 'error');
    });
  };

  // Tooltips carry the shortcut.
  for (const btn of document.querySelectorAll('[data-action]')) {
    const a = ACTIONS[btn.dataset.action];
    if (!a) continue;
    btn.title = a.keys.length ? `${a.label} (${a.keys.map(keyLabel).join(', ')})` : a.label;
    if (!btn.getAttribute('aria-label') && !btn.textContent.trim()) btn.setAttribute('aria-label', a.label);
    btn.addEventListener('click', () => runAction(btn.dataset.action));
  }
  buildShortcutList(ACTIONS);

  let spaceDown = false;
  const releaseSpace = () => {
    spaceDown = false;
    setSpaceHeld(false);
  };

  document.addEventListener('keydown', (e) => {
    const overlay = openOverlay();
    if (overlay) {
      if (e.key === 'Escape') toggleOverlay(overlay, false);
      else if (e.key === 'Enter' && overlay.id === 'export') $('export-go').click();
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
        setSpaceHeld(true);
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
    // In a plain browser the copy/cut/paste events do the work, so the key
    // is left alone.
    if (action.clipboard && !isNativeClipboard()) return;
    e.preventDefault();
    if (e.repeat && !['undo', 'redo', 'zoomIn', 'zoomOut'].includes(name)) return;
    runAction(name);
  });

  document.addEventListener('keyup', (e) => {
    if (e.key === ' ') releaseSpace();
  });
  window.addEventListener('blur', releaseSpace);
  return { actions: ACTIONS, runAction };
}
