// Every command of the editor in one table (label, keys, what it runs), the
// toolbar buttons that run them, the keyboard (shortcuts, Space for panning,
// arrow-key nudges, Escape) and the sheet of keyboard shortcuts.
import { SHAPE_TOOLS } from './diagramkeys.js';
import { pickImage, pickProject } from './native.js';
import { openOverlay, toggleOverlay } from './overlays.js';

const $ = (id) => document.getElementById(id);

// The four directions of the arrow keys.
const DIRECTIONS = { Left: [-1, 0], Right: [1, 0], Up: [0, -1], Down: [0, 1] };
const TOWARD = { Left: 'to the left', Right: 'to the right', Up: 'above', Down: 'below' };

// The commands that build and walk a diagram from the keyboard, one for each
// direction; the sheet lists each kind once.
function diagramCommands(editor, { focusCanvas, announce }) {
  const table = {};
  for (const [name, dir] of Object.entries(DIRECTIONS)) {
    table[`addConnected${name}`] = {
      label: `Add a connected shape ${TOWARD[name]}`, keys: [`Alt+Arrow${name}`], sheet: false,
      run: () => editor.addConnected(dir) && focusCanvas(),
    };
    table[`connect${name}`] = {
      label: `Connect to the nearest shape ${TOWARD[name]}`, keys: [`Shift+Alt+Arrow${name}`], sheet: false,
      run: () => {
        if (editor.connectToward(dir)) focusCanvas();
        else if (editor.canvas.getActiveObject()) announce(`No shape ${TOWARD[name]} to connect to`);
      },
    };
    table[`follow${name}`] = {
      label: `Go to the connected shape ${TOWARD[name]}`, keys: [`Ctrl+Arrow${name}`], sheet: false,
      run: () => {
        if (editor.selectAlong(dir)) focusCanvas();
        else if (editor.canvas.getActiveObject()) announce(`No connected shape ${TOWARD[name]}`);
      },
    };
  }
  return table;
}

function commandTable(editor, { save, saveAs, newDocument, openExport, print, openRecent, copy, copySvg, paste, focusCanvas, announce }) {
  return {
    toolSelect: { label: 'Select and move', keys: ['V'], run: () => editor.setTool('select') },
    toolRect: { label: 'Rectangle', keys: ['R'], run: () => editor.setTool('rect') },
    toolEllipse: { label: 'Ellipse', keys: ['E'], run: () => editor.setTool('ellipse') },
    toolDiamond: { label: 'Diamond', keys: ['D'], run: () => editor.setTool('diamond') },
    toolTriangle: { label: 'Triangle', keys: ['Shift+T'], run: () => editor.setTool('triangle') },
    toolNote: { label: 'Sticky note', keys: ['N'], run: () => editor.setTool('note') },
    toolLine: { label: 'Line', keys: ['L'], run: () => editor.setTool('line') },
    toolArrow: { label: 'Arrow', keys: ['A'], run: () => editor.setTool('arrow') },
    toolText: { label: 'Text', keys: ['T'], run: () => editor.setTool('text') },
    toolPen: { label: 'Freehand pen', keys: ['P'], run: () => editor.setTool('pen') },
    image: { label: 'Add image', keys: ['I'], run: () => pickImage() },
    new: { label: 'New document', keys: ['Ctrl+N'], run: newDocument },
    open: { label: 'Open project', keys: ['Ctrl+O'], run: () => pickProject() },
    openRecent: { label: 'Open Recent…', keys: ['Ctrl+Shift+O'], run: () => openRecent() },
    save: { label: 'Save project', keys: ['Ctrl+S'], run: save },
    saveAs: { label: 'Save As…', keys: ['Ctrl+Shift+S'], run: saveAs },
    export: { label: 'Export', keys: ['Ctrl+E'], run: () => openExport() },
    print: { label: 'Print…', keys: ['Ctrl+P'], run: () => print() },
    undo: { label: 'Undo', keys: ['Ctrl+Z'], run: () => editor.undo() },
    redo: { label: 'Redo', keys: ['Ctrl+Shift+Z', 'Ctrl+Y'], run: () => editor.redo() },
    copy: { label: 'Copy', keys: ['Ctrl+C'], run: () => copy(false), clipboard: true },
    cut: { label: 'Cut', keys: ['Ctrl+X'], run: () => copy(true), clipboard: true },
    copySvg: { label: 'Copy as SVG', keys: ['Ctrl+Shift+C'], run: () => copySvg() },
    paste: { label: 'Paste', keys: ['Ctrl+V'], run: paste, clipboard: true },
    selectAll: { label: 'Select all', keys: ['Ctrl+A'], run: () => editor.selectAll() },
    duplicate: { label: 'Duplicate', keys: ['Ctrl+D'], run: () => editor.duplicateSelection() },
    delete: { label: 'Delete', keys: ['Delete', 'Backspace'], run: () => editor.deleteSelection() },
    // While a picture is cropped, Enter ends the crop, as a click elsewhere does.
    // With a shape's tool chosen, Enter adds that shape at the view's centre.
    editLabel: {
      label: 'Edit label or text', keys: ['Enter'],
      run: () => {
        if (editor.cropping) editor.endCrop();
        else if (SHAPE_TOOLS.has(editor.tool)) editor.addShapeAtCentre() && focusCanvas();
        else editor.editLabel();
      },
    },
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
    distributeH: { label: 'Distribute horizontally', keys: [], run: () => editor.distribute('h') },
    distributeV: { label: 'Distribute vertically', keys: [], run: () => editor.distribute('v') },
    lock: { label: 'Lock', keys: ['Ctrl+Shift+L'], run: () => editor.lockSelection() },
    crop: { label: 'Crop picture', keys: ['C'], run: () => (editor.cropping ? editor.endCrop() : editor.startCrop()) },
    unlock: { label: 'Unlock', keys: [], run: () => editor.unlock(editor.menuTarget ? [editor.menuTarget] : []) },
    unlockAll: { label: 'Unlock all', keys: [], run: () => editor.unlockAll() },
    zoomIn: { label: 'Zoom in', keys: ['Ctrl++'], run: () => editor.zoomBy(1.25) },
    zoomOut: { label: 'Zoom out', keys: ['Ctrl+-'], run: () => editor.zoomBy(0.8) },
    fit: { label: 'Zoom to fit page', keys: ['Ctrl+0', 'Shift+1'], run: () => editor.zoomToFit() },
    zoom100: { label: 'Actual size', keys: ['Ctrl+1'], run: () => editor.setZoom(1) },
    fitContent: { label: 'Zoom to fit content', keys: ['Shift+2'], run: () => editor.zoomToContent() },
    fitSelection: { label: 'Zoom to selection', keys: ['Shift+3'], run: () => editor.zoomToSelection() },
    addPage: { label: 'Add page', keys: [], run: () => editor.addPage() },
    settings: { label: 'Settings', keys: ['Ctrl+,'], run: () => toggleOverlay($('settings')) },
    shortcuts: { label: 'Keyboard shortcuts', keys: ['?', 'F1'], run: () => toggleOverlay($('shortcuts')) },
    ...diagramCommands(editor, { focusCanvas, announce }),
  };
}

// Shortcut entries that are not buttons, for the overlay.
const EXTRA_SHORTCUTS = [
  ['Tab / Shift+Tab', 'Every control in turn; on the canvas, the next or previous object (top to bottom, left to right)'],
  ['R, E, D, Shift+T or N, then Enter', 'Add that shape at the centre of the view'],
  ['Alt + arrow key', 'Add a shape that way, joined to the selected one by an arrow'],
  ['Alt + Shift + arrow key', 'Join the selected shape to the nearest shape that way'],
  ['Ctrl + arrow key', 'Go along an arrow to the shape joined that way'],
  ['Ctrl + Shift + arrow key', 'Add the next (→, ↓) or previous (←, ↑) object on the canvas to the selection'],
  ['Menu / Shift+F10', 'Commands for the selection'],
  ['F6 / Shift+F6', 'The next or previous part of the window: header, tools, pages, canvas, properties'],
  ['Arrow keys', 'Nudge selection 1 px (with Shift: 10 px)'],
  ['Space + drag', 'Pan'],
  ['Middle button drag', 'Pan'],
  ['Ctrl + wheel', 'Zoom at the pointer'],
  ['Wheel / Shift + wheel', 'Scroll vertically / horizontally'],
  ['Shift while drawing', 'Square, circle or 45° lines'],
  ['Alt while dragging', 'Move or resize without snapping'],
  ['Shift + click', 'Add to or remove from selection'],
  ['Double-click text', 'Edit text in place'],
  ['Double-click shape or line', 'Edit its label'],
  ['Escape', 'Leave text editing, clear selection (then Shift+Tab leaves the canvas)'],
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
      kbd.textContent = key;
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
      toast(`${a.label} failed: ${err && err.message ? err.message : err}`, 'error');
    });
  };

  // Tooltips carry the shortcut.
  for (const btn of document.querySelectorAll('[data-action]')) {
    const a = ACTIONS[btn.dataset.action];
    if (!a) continue;
    btn.title = a.keys.length ? `${a.label} (${a.keys.join(', ')})` : a.label;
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
