// The context menu: right-click (or the Menu key, or Shift+F10) offers the
// commands for what is under the pointer or selected, from the commands
// table. A right-click on an object that is not selected selects it first
// (one on the bare page clears the selection);
// on a locked object the menu offers to unlock it (editor.menuTarget is the
// object the menu was opened on).
import { keyLabel } from './commands.js';
import { openOverlay } from '../panels/overlays.js';

const $ = (id) => document.getElementById(id);

// Command names, with null for a separator.
const FOR_OBJECTS = ['cut', 'copy', 'copySvg', 'paste', 'duplicate', 'delete', null, 'editLabel', 'crop', 'lock', 'group', 'ungroup', null,
  'front', 'forward', 'backward', 'back', null, 'fitSelection'];
const FOR_LOCKED = ['unlock', null, 'copy', 'paste'];
const FOR_PAGE = ['paste', 'selectAll', null, 'fitContent', 'fit', null, 'unlockAll'];

export function installContextMenu(editor, { actions, runAction }) {
  const menu = $('context-menu');
  // The focus goes back where it was when the menu opened (the canvas's
  // list when that was nowhere).
  let opener = null;
  const close = () => {
    if (menu.hidden) return;
    menu.hidden = true;
    const back = opener instanceof HTMLElement && opener.isConnected && opener !== document.body ? opener : $('canvas-objects');
    opener = null;
    back.focus({ preventScroll: true });
  };

  function open(x, y, names) {
    menu.replaceChildren();
    for (const name of names) {
      if (name === null) {
        if (menu.lastElementChild && menu.lastElementChild.tagName !== 'HR') menu.append(document.createElement('hr'));
        continue;
      }
      const a = actions[name];
      const b = document.createElement('button');
      b.className = 'menu-item';
      b.setAttribute('role', 'menuitem');
      b.dataset.action = name;
      const label = document.createElement('span');
      label.textContent = a.label;
      const keys = document.createElement('span');
      keys.className = 'menu-keys';
      keys.textContent = a.keys[0] ? keyLabel(a.keys[0]) : '';
      b.append(label, keys);
      b.disabled = !enabled(name);
      b.addEventListener('click', () => {
        close();
        runAction(name);
      });
      menu.append(b);
    }
    if (menu.lastElementChild?.tagName === 'HR') menu.lastElementChild.remove();
    if (menu.hidden) opener = document.activeElement;
    menu.hidden = false;
    // Kept inside the window.
    const r = menu.getBoundingClientRect();
    menu.style.left = `${Math.max(4, Math.min(x, window.innerWidth - r.width - 4))}px`;
    menu.style.top = `${Math.max(4, Math.min(y, window.innerHeight - r.height - 4))}px`;
    menu.querySelector('.menu-item:not(:disabled)')?.focus();
  }

  function enabled(name) {
    const objs = editor.canvas.getActiveObjects();
    if (name === 'group') return objs.length > 1;
    if (name === 'crop') return objs.length === 1 && objs[0].type === 'image';
    if (name === 'ungroup') return objs.some((o) => o.type === 'group');
    if (name === 'unlockAll') return editor.canvas.getObjects().some((o) => o.locked === true);
    if (name === 'selectAll') return editor.canvas.getObjects().length > 0;
    return true;
  }

  // fabric takes the canvas's contextmenu event (and keeps the browser's
  // menu away); it hands over the object under the pointer.
  editor.canvas.on('contextmenu', ({ e, target }) => {
    if (openOverlay() || editor.isEditingText()) return;
    const c = editor.canvas;
    if (editor.tool !== 'select') editor.setTool('select');
    const hit = target && !target.labelFor ? target : null;
    editor.menuTarget = hit;
    if (hit && hit.locked === true) {
      open(e.clientX, e.clientY, FOR_LOCKED);
      return;
    }
    // A right-click picks what is under the pointer, as a click would; on
    // the bare page it clears the selection.
    if (!hit) editor.select([]);
    else if (!c.getActiveObjects().includes(hit)) editor.select([hit]);
    open(e.clientX, e.clientY, c.getActiveObjects().length ? FOR_OBJECTS : FOR_PAGE);
  });

  // The Menu key and Shift+F10 open it at the selection (or the view's middle).
  document.addEventListener('keydown', (e) => {
    if (!menu.hidden) {
      if (e.key === 'Escape' || e.key === 'Tab') {
        e.preventDefault();
        e.stopImmediatePropagation();
        close();
      } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        e.stopImmediatePropagation();
        const items = [...menu.querySelectorAll('.menu-item:not(:disabled)')];
        const i = items.indexOf(document.activeElement);
        items[(i + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length]?.focus();
      }
      return;
    }
    if (!(e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) || openOverlay() || editor.isEditingText()) return;
    e.preventDefault();
    const c = editor.canvas;
    const active = c.getActiveObject();
    const rect = c.upperCanvasEl.getBoundingClientRect();
    let x = rect.left + rect.width / 2;
    let y = rect.top + rect.height / 2;
    if (active) {
      const b = active.getBoundingRect();
      const v = c.viewportTransform;
      x = rect.left + v[0] * (b.left + b.width / 2) + v[4];
      y = rect.top + v[3] * (b.top + b.height / 2) + v[5];
    }
    editor.menuTarget = null;
    open(x, y, active ? FOR_OBJECTS : FOR_PAGE);
  }, true);

  window.addEventListener('pointerdown', (e) => {
    if (!menu.hidden && !menu.contains(e.target)) close();
  }, true);
  window.addEventListener('blur', close);
}
