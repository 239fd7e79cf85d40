// Every command of the editor in one table (label, keys, what it runs), the
// toolbar buttons that run them, the keyboard (shortcuts, Space for panning,
// arrow-key nudges, Escape) and the sheet of keyboard shortcuts.
import { SHAPE_TOOLS } from './diagramkeys.js';
import { pickImage, pickProject } from '../native/native.js';
import { t, tc } from '../i18n.js';
import { openOverlay, toggleOverlay } from '../panels/overlays.js';

const $ = (id) => document.getElementById(id);

// The four directions of the arrow keys.
const DIRECTIONS = { Left: [-1, 0], Right: [1, 0], Up: [0, -1], Down: [0, 1] };

// The commands that build and walk a diagram from the keyboard, one for each
// direction; the sheet lists each kind once. Each direction's texts are whole
// sentences, as languages place the direction differently.
function diagramCommands(editor, { focusCanvas, announce }) {
  const TEXTS = {
    Left: { add: t('Add a connected shape to the left'), connect: t('Connect to the nearest shape to the left'),
      follow: t('Go to the connected shape to the left'), noShape: t('No shape to the left to connect to'),
      noConnected: t('No connected shape to the left') },
    Right: { add: t('Add a connected shape to the right'), connect: t('Connect to the nearest shape to the right'),
      follow: t('Go to the connected shape to the right'), noShape: t('No shape to the right to connect to'),
      noConnected: t('No connected shape to the right') },
    Up: { add: t('Add a connected shape above'), connect: t('Connect to the nearest shape above'),
      follow: t('Go to the connected shape above'), noShape: t('No shape above to connect to'),
      noConnected: t('No connected shape above') },
    Down: { add: t('Add a connected shape below'), connect: t('Connect to the nearest shape below'),
      follow: t('Go to the connected shape below'), noShape: t('No shape below to connect to'),
      noConnected: t('No connected shape below') },
  };
  const table = {};
  for (const [name, dir] of Object.entries(DIRECTIONS)) {
    const texts = TEXTS[name];
    table[`addConnected${name}`] = {
      label: texts.add, keys: [`Alt+Arrow${name}`], sheet: false,
      run: () => editor.addConnected(dir) && focusCanvas(),
    };
    table[`connect${name}`] = {
      label: texts.connect, keys: [`Shift+Alt+Arrow${name}`], sheet: false,
      run: () => {
        if (editor.connectToward(dir)) focusCanvas();
        else if (editor.canvas.getActiveObject()) announce(texts.noShape);
      },
    };
    table[`follow${name}`] = {
      label: texts.follow, keys: [`Ctrl+Arrow${name}`], sheet: false,
      run: () => {
        if (editor.selectAlong(dir)) focusCanvas();
        else if (editor.canvas.getActiveObject()) announce(texts.noConnected);
      },
    };
  }
  return table;
}

function commandTable(editor, { save, saveAs, newDocument, openExport, print, openRecent, copy, copySvg, paste, focusCanvas, announce }) {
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
    // With a shape's tool chosen, Enter adds that shape at the view's centre.
    editLabel: {
      label: t('Edit label or text'), keys: ['Enter'],
      run: () => {
        if (editor.cropping) editor.endCrop();
        else if (SHAPE_TOOLS.has(editor.tool)) editor.addShapeAtCentre() && focusCanvas();
        else editor.editLabel();
      },
    },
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
    ...diagramCommands(editor, { focusCanvas, announce }),
  };
}

// Shortcut entries that are not buttons, for the overlay.
const EXTRA_SHORTCUTS = [
  [t('Tab / Shift+Tab'), t('Every control in turn; on the canvas, the next or previous object (top to bottom, left to right)')],
  [t('R, E, D, Shift+T or N, then Enter'), t('Add that shape at the centre of the view')],
  [t('Alt + arrow key'), t('Add a shape that way, joined to the selected one by an arrow')],
  [t('Alt + Shift + arrow key'), t('Join the selected shape to the nearest shape that way')],
  [t('Ctrl + arrow key'), t('Go along an arrow to the shape joined that way')],
  [t('Ctrl + Shift + arrow key'), t('Add the next (→, ↓) or previous (←, ↑) object on the canvas to the selection')],
  [t('Menu / Shift+F10'), t('Commands for the selection')],
  [t('F6 / Shift+F6'), t('The next or previous part of the window: header, tools, pages, canvas, properties')],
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
  [tc('key', 'Escape'), t('Leave text editing, clear selection (then Shift+Tab leaves the canvas)')],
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

// Controls that take Enter, Space and the arrow keys themselves (a button
// pressed, a box ticked, a choice moved): those keys are theirs.
const isControl = (target) => target instanceof Element &&
  Boolean(target.closest('button, a[href], input, select, textarea, summary, [role=menuitem]'));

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
  for (const a of Object.values(actions)) if (a.keys.length && a.sheet !== false) add(a.keys, a.label);
  for (const [keys, label] of EXTRA_SHORTCUTS) add([keys], label);
}

// The parts of the window that F6 goes through, in order.
const REGIONS = ['.topbar', '.toolbar', '.pages-panel', '#canvas-objects', '.inspector'];
const STOPS = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]';

// Moves the focus to the first control of the next (or previous) part.
function focusRegion(step) {
  const parts = REGIONS.map((sel) => document.querySelector(sel)).filter(Boolean);
  const found = parts.findIndex((el) => el.contains(document.activeElement));
  const at = found === -1 ? (step > 0 ? -1 : parts.length) : found;
  for (let i = 1; i <= parts.length; i++) {
    const part = parts[(at + step * i + parts.length * 2) % parts.length];
    const stop = part.matches(STOPS) ? part : [...part.querySelectorAll(STOPS)].find((el) => el.getClientRects().length);
    if (stop) {
      stop.focus();
      return;
    }
  }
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
    // The icon says nothing the name does not.
    for (const icon of btn.querySelectorAll('svg')) icon.setAttribute('aria-hidden', 'true');
    btn.addEventListener('click', (e) => {
      runAction(btn.dataset.action);
      // A shape's tool pressed from the keyboard adds that shape at the
      // view's centre at once.
      if (e.detail === 0 && SHAPE_TOOLS.has(btn.dataset.tool) && editor.addShapeAtCentre(btn.dataset.tool)) deps.focusCanvas();
    });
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
      else if (e.key === 'Enter' && overlay.id === 'export' && !(e.target instanceof Element && e.target.closest('button'))) {
        e.preventDefault();
        $('export-go').click();
      }
      return;
    }
    if (e.key === 'F6' && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      editor.finishTextEditing();
      focusRegion(e.shiftKey ? -1 : 1);
      return;
    }
    if (isTyping(e.target)) {
      // Fields keep their own keys; Escape hands the keyboard back.
      if (e.key === 'Escape' && e.target.tagName === 'INPUT') e.target.blur();
      return;
    }
    if ((e.key === ' ' || e.key === 'Enter' || e.key.startsWith('Arrow')) && isControl(e.target)) return;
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
