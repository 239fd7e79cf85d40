// The inspector: the selection's style, geometry and text settings (or the
// style for new objects and the page's setup when nothing is selected), the
// document's name, and the status line's word on the selection.
import { ActiveSelection, Color, Group, IText, Line, Rect } from 'fabric';
import { labelsOf } from '../view/labels.js';
import { lockedObjects } from '../tools/locking.js';
import { dashOf } from '../tools/objects.js';
import { t, tc, tn } from '../i18n.js';

const $ = (id) => document.getElementById(id);

const FONTS = [
  ['sans-serif', t('Sans-serif')],
  ['serif', t('Serif')],
  ['monospace', t('Monospace')],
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

const PRESETS = [
  ['custom', t('Custom')],
  ['1920x1080', t('Full HD — 1920 × 1080')],
  ['1280x720', t('HD — 1280 × 720')],
  ['1080x1080', t('Square — 1080 × 1080')],
  ['1080x1920', t('Story — 1080 × 1920')],
  ['794x1123', t('A4 portrait — 794 × 1123')],
  ['1123x794', t('A4 landscape — 1123 × 794')],
  ['816x1056', t('US Letter — 816 × 1056')],
  ['1200x630', t('Social card — 1200 × 630')],
];

function toHex(c) {
  if (typeof c !== 'string' || !c || c === 'transparent') return null;
  try {
    return `#${new Color(c).toHex().slice(0, 6)}`;
  } catch {
    return null;
  }
}

const isText = (o) => o instanceof IText || o.type === 'Text' || o.type === 'Textbox';

function leaves(objs, out = []) {
  for (const o of objs) {
    if (o instanceof Group && !(o instanceof ActiveSelection)) leaves(o.getObjects(), out);
    else out.push(o);
  }
  return out;
}

function describe(o) {
  const names = { Rect: t('Rectangle'), Ellipse: t('Ellipse'), Circle: t('Circle'), Line: t('Line'), Arrow: t('Arrow'), Path: t('Drawing'), IText: t('Text'), Text: t('Text'), Textbox: t('Text'), Image: t('Image'), Group: tc('object', 'Group') };
  const type = o.constructor.type || o.type;
  return names[type] || type;
}

// Preset colours beside the colour pickers.
const SWATCHES = ['#1e293b', '#64748b', '#ffffff', '#ef4444', '#f59e0b', '#fde68a', '#10b981', '#7aa2f7', '#3d7eff', '#8b5cf6', '#ec4899'];

// Returns the function that shows the current selection in the panel.
export function installInspector(editor, { toast }) {
  for (const [value, label] of FONTS) $('p-font').append(new Option(label, value));
  for (const [value, label] of PRESETS) $('page-preset').append(new Option(label, value));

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
    $('style-title').textContent = has ? t('Style') : t('Style for new objects');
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
    // The first of each kind the settings are shown from, found in one
    // pass (a selection may hold tens of thousands of objects).
    let line;
    let arrow;
    let rect;
    let firstText;
    for (const o of flat) {
      if (!line && o instanceof Line) line = o;
      if (!arrow && o.type === 'arrow') arrow = o;
      if (!rect && o instanceof Rect) rect = o;
      if (!firstText && isText(o)) firstText = o;
      if (line && arrow && rect && firstText) break;
    }
    $('f-heads').hidden = has && !arrow;
    $('p-start-head').value = arrow ? arrow.startHead || 'none' : s.startHead;
    $('p-end-head').value = arrow ? arrow.endHead || 'triangle' : s.endHead;
    $('f-routing').hidden = has && !line;
    const routing = line ? line.routing || 'straight' : s.routing;
    for (const b of $('p-routing').children) b.classList.toggle('active', b.dataset.routing === routing);
    $('f-radius').hidden = has && !rect;
    $('p-radius').value = String(Math.round(rect ? rect.rx : s.radius));
    if (!firstText && has) firstText = labelsOf(editor.canvas, objs)[0];
    $('sec-text').hidden = has && !firstText;
    const family = firstText ? firstText.fontFamily : s.fontFamily;
    if (![...$('p-font').options].some((o) => o.value === family)) $('p-font').append(new Option(family, family));
    $('p-font').value = family;
    $('p-font-size').value = String(Math.round(firstText ? firstText.fontSize : s.fontSize));
    $('p-bold').classList.toggle('active', (firstText ? firstText.fontWeight : s.fontWeight) === 'bold');
    $('p-italic').classList.toggle('active', (firstText ? firstText.fontStyle : s.fontStyle) === 'italic');
    const dash = has ? dashOf(first) : s.dash;
    for (const b of $('p-dash').children) b.classList.toggle('active', b.dataset.dash === dash);
    const align = firstText ? firstText.textAlign : s.textAlign;
    for (const b of $('p-text-align').children) b.classList.toggle('active', b.dataset.align === align);

    if (has) {
      $('selection-title').textContent = objs.length > 1 ? tn(objs.length, '{count} objects') : describe(active);
      const r = active.getBoundingRect();
      $('geometry').hidden = false;
      $('p-x').value = String(Math.round(r.left));
      $('p-y').value = String(Math.round(r.top));
      $('p-w').value = String(Math.round(r.width));
      $('p-h').value = String(Math.round(r.height));
      $('p-angle').value = String(Math.round(active.angle || 0));
      $('p-angle').disabled = objs.length > 1;
      document.querySelector('[data-action=group]').disabled = objs.length < 2;
    $('crop-btn').disabled = !(objs.length === 1 && active.type === 'image');
    $('crop-btn').classList.toggle('active', Boolean(editor.cropping));
      document.querySelector('[data-action=ungroup]').disabled = !objs.some((o) => o instanceof Group && !(o instanceof ActiveSelection));
    } else {
      const p = editor.page;
      $('page-name').value = p.name;
      $('page-w').value = String(p.width);
      $('page-h').value = String(p.height);
      $('page-preset').value = PRESETS.some(([v]) => v === `${p.width}x${p.height}`) ? `${p.width}x${p.height}` : 'custom';
      $('page-bg').value = toHex(p.background) || '#ffffff';
    const locked = lockedObjects(editor.canvas).length;
    $('f-locked').hidden = locked === 0;
    $('locked-count').lastChild.textContent = ` ${tn(locked, '{count} locked')}`;
    }
    $('status-selection').textContent = has ? (objs.length > 1 ? tn(objs.length, '{count} selected') : describe(active)) : '';
    updatingPanel = false;
  }


  editor.addEventListener('selection', updatePanel);
  editor.canvas.on('text:changed', () => updatePanel());
  editor.canvas.on('text:editing:exited', () => updatePanel());
  editor.canvas.on('object:modified', () => updatePanel());
  editor.addEventListener('crop', () => updatePanel());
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

  prop('p-start-head', 'startHead', (el) => el.value);
  prop('p-end-head', 'endHead', (el) => el.value);
  for (const b of $('p-dash').children) {
    b.addEventListener('click', () => {
      editor.setProperty('dash', b.dataset.dash);
      updatePanel();
    });
  }
  $('p-bold').addEventListener('click', () => {
    editor.setProperty('fontWeight', $('p-bold').classList.contains('active') ? 'normal' : 'bold');
    updatePanel();
  });
  $('p-italic').addEventListener('click', () => {
    editor.setProperty('fontStyle', $('p-italic').classList.contains('active') ? 'normal' : 'italic');
    updatePanel();
  });
  for (const [id, key] of [['fill-swatches', 'fill'], ['stroke-swatches', 'stroke']]) {
    for (const colour of SWATCHES) {
      const b = document.createElement('button');
      b.className = 'swatch';
      b.style.background = colour;
      b.title = colour;
      b.setAttribute('aria-label', key === 'fill' ? t('Fill {colour}', { colour }) : t('Stroke {colour}', { colour }));
      b.addEventListener('click', () => {
        editor.setProperty(key, colour);
        updatePanel();
      });
      $(id).append(b);
    }
  }

  for (const b of $('p-routing').children) {
    b.addEventListener('click', () => {
      editor.setProperty('routing', b.dataset.routing);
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
        toast(t('Page sides must be between 1 and 20000 px.'), 'warning');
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

  // Snapping and the grid.
  $('snap-objects').addEventListener('change', (e) => editor.setSnap({ objects: e.target.checked }));
  $('grid-snap').addEventListener('change', (e) => editor.setSnap({ grid: e.target.checked }));
  $('grid-show').addEventListener('change', (e) => editor.setSnap({ showGrid: e.target.checked }));
  $('grid-size').addEventListener('change', (e) => {
    const v = Math.round(Number(e.target.value));
    if (Number.isFinite(v) && v >= 2 && v <= 1000) editor.setSnap({ gridSize: v });
    e.target.value = String(editor.snap.gridSize);
  });

  $('doc-name').addEventListener('change', (e) => editor.setName(e.target.value));
  $('doc-name').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') e.target.blur();
  });

  return updatePanel;
}
