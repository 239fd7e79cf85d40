// The drawing tools: the tool in use, the shapes drawn by dragging (or placed
// by a click), text placed by a click, the freehand pen, and the toolbar's
// tool buttons.
import { Ellipse, IText, Line, PencilBrush, Point, Polygon, Rect, Shadow, Textbox, Triangle } from 'fabric';
import { Arrow } from '../view/arrow.js';
import { attachEnds, hintAt } from '../view/connectors.js';
import { dashArray } from './objects.js';

const $ = (id) => document.getElementById(id);

export const STICKY_NOTE = '#fde68a';

// The size of a shape placed by a click without a drag, or from the keyboard.
export const SHAPE_SIZES = { rect: [200, 120], ellipse: [140, 140], diamond: [200, 140], triangle: [160, 140], note: [240, 240] };

// The style new objects take until the person changes it.
export const DEFAULT_STYLE = {
  fill: '#7aa2f7',
  stroke: '#1e293b',
  strokeWidth: 2,
  opacity: 1,
  radius: 0,
  fontFamily: 'sans-serif',
  fontSize: 48,
  textAlign: 'left',
  fontWeight: 'normal',
  fontStyle: 'normal',
  dash: 'solid',
  routing: 'straight',
  startHead: 'none',
  endHead: 'triangle',
};

function shapeFor(editor, tool, p) {
  const s = editor.style;
  const common = { opacity: s.opacity, strokeUniform: true };
  const dash = (width) => ({ strokeDashArray: dashArray(s.dash, width) });
  const lineStroke = s.stroke || s.fill || '#000000';
  switch (tool) {
    case 'rect':
      return new Rect({
        ...common, ...dash(s.strokeWidth), left: p.x, top: p.y, width: 1, height: 1,
        fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth, rx: s.radius, ry: s.radius,
      });
    case 'ellipse':
      return new Ellipse({
        ...common, ...dash(s.strokeWidth), left: p.x, top: p.y, rx: 0.5, ry: 0.5,
        fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth,
      });
    case 'diamond':
      return new Polygon([{ x: 0, y: -0.5 }, { x: 0.5, y: 0 }, { x: 0, y: 0.5 }, { x: -0.5, y: 0 }], {
        ...common, ...dash(s.strokeWidth), left: p.x, top: p.y, fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth,
        strokeLineJoin: 'round',
      });
    case 'triangle':
      return new Triangle({
        ...common, ...dash(s.strokeWidth), left: p.x, top: p.y, width: 1, height: 1,
        fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth, strokeLineJoin: 'round',
      });
    case 'note':
      // A sticky note: a square of paper with a soft shadow, its label typed
      // at once.
      return new Rect({
        ...common, left: p.x, top: p.y, width: 1, height: 1, fill: STICKY_NOTE,
        stroke: null, strokeWidth: 0, rx: 4, ry: 4,
        shadow: new Shadow({ color: 'rgba(15,23,42,0.22)', blur: 14, offsetX: 0, offsetY: 4 }),
      });
    case 'line':
    case 'arrow': {
      const Cls = tool === 'arrow' ? Arrow : Line;
      return new Cls([p.x, p.y, p.x, p.y], {
        ...common, ...dash(Math.max(4, s.strokeWidth || 0)), stroke: lineStroke, strokeWidth: Math.max(4, s.strokeWidth || 0),
        strokeLineCap: 'round', padding: 4, routing: s.routing,
          ...(tool === 'arrow' ? { startHead: s.startHead, endHead: s.endHead } : {}),
      });
    }
    default:
      return null;
  }
}

function updateShape(editor, d, p, constrain) {
  const { obj, start, tool } = d;
  let dx = p.x - start.x;
  let dy = p.y - start.y;
  if (tool === 'line' || tool === 'arrow') {
    if (constrain) {
      // Snap to multiples of 45 degrees.
      const angle = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
      const len = Math.hypot(dx, dy);
      dx = Math.cos(angle) * len;
      dy = Math.sin(angle) * len;
    }
    obj.set({ x2: start.x + dx, y2: start.y + dy });
  } else {
    if (constrain) {
      const m = Math.max(Math.abs(dx), Math.abs(dy));
      dx = Math.sign(dx || 1) * m;
      dy = Math.sign(dy || 1) * m;
    }
    const w = Math.abs(dx);
    const h = Math.abs(dy);
    const center = new Point(start.x + dx / 2, start.y + dy / 2);
    if (tool === 'rect' || tool === 'triangle' || tool === 'note') obj.set({ width: w, height: h });
    else if (tool === 'diamond') {
      obj.set({ points: [{ x: w / 2, y: 0 }, { x: w, y: h / 2 }, { x: w / 2, y: h }, { x: 0, y: h / 2 }] });
      obj.setBoundingBox();
    } else obj.set({ rx: w / 2, ry: h / 2, width: w, height: h });
    obj.setPositionByOrigin(center, 'center', 'center');
  }
  obj.setCoords();
  editor.canvas.requestRenderAll();
}

// With grid snapping on, a shape is drawn from grid point to grid point, as
// it is moved and resized (Alt draws freely). Lines are left to bind.
function onGrid(editor, p, e) {
  const s = editor.snap;
  const step = s && s.grid && !(e && e.altKey) ? s.gridSize : 0;
  if (!(step > 0)) return new Point(p.x, p.y);
  return new Point(Math.round(p.x / step) * step, Math.round(p.y / step) * step);
}

function pointerDown(editor, opt) {
  if (editor.tool === 'text') {
    editor.textStart = new Point(opt.scenePoint.x, opt.scenePoint.y);
    return;
  }
  if (editor.tool === 'select' || editor.tool === 'pen') return;
  const line = editor.tool === 'line' || editor.tool === 'arrow';
  // Lines keep the pointer's point: their ends bind to the shapes they touch.
  const p = line ? new Point(opt.scenePoint.x, opt.scenePoint.y) : onGrid(editor, opt.scenePoint, opt.e);
  const obj = shapeFor(editor, editor.tool, p);
  if (!obj) return;
  editor.drawing = { obj, start: p, tool: editor.tool, moved: false };
  editor.canvas.add(obj);
}

function pointerMove(editor, opt) {
  const d = editor.drawing;
  if (!d) return;
  if (!d.moved && Math.hypot(opt.scenePoint.x - d.start.x, opt.scenePoint.y - d.start.y) * editor.canvas.getZoom() < 3) return;
  d.moved = true;
  const p = d.tool === 'line' || d.tool === 'arrow' ? opt.scenePoint : onGrid(editor, opt.scenePoint, opt.e);
  updateShape(editor, d, p, opt.e.shiftKey);
  if (d.tool === 'line' || d.tool === 'arrow') hintAt(editor, new Point(d.obj.x2, d.obj.y2), d.obj);
}

function pointerUp(editor, opt) {
  if (editor.tool === 'text') {
    // A click places text that grows as it is typed; a drag sets the width
    // it wraps at.
    const start = editor.textStart || opt.scenePoint;
    editor.textStart = null;
    const p = opt.scenePoint;
    const wide = Math.abs(p.x - start.x) * editor.canvas.getZoom() >= 8;
    addTextAt(editor, wide ? new Point(Math.min(start.x, p.x), start.y) : p, wide ? Math.abs(p.x - start.x) : 0);
    return;
  }
  const d = editor.drawing;
  if (!d) return;
  editor.drawing = null;
  if (!d.moved) {
    // A click without a drag places a default-sized shape.
    const size = new Point(...(SHAPE_SIZES[d.tool] || [200, 0]));
    const z = 1;
    updateShape(editor, d, new Point(d.start.x + size.x * z, d.start.y + size.y * z), false);
  }
  // A line or an arrow drawn from or to a shape is bound to it.
  if (d.tool === 'line' || d.tool === 'arrow') attachEnds(editor, d.obj);
  editor.setTool('select');
  editor.canvas.setActiveObject(d.obj);
  editor.canvas.requestRenderAll();
  editor.commit(`Add ${d.tool}`);
  if (d.tool === 'note') editor.editLabel(d.obj);
}

// A shape of a tool's kind in the style of new objects, of the given size
// and centred on a page point, not yet on the page (null for a tool that
// draws no shape).
export function makeShape(editor, tool, centre, [w, h] = SHAPE_SIZES[tool] || [200, 120]) {
  const start = new Point(centre.x - w / 2, centre.y - h / 2);
  const obj = SHAPE_SIZES[tool] ? shapeFor(editor, tool, start) : null;
  if (obj) updateShape(editor, { obj, start, tool }, new Point(start.x + w, start.y + h), false);
  return obj;
}

// An arrow in the style of new objects from one page point to another.
export function makeArrow(editor, a, b) {
  const arrow = shapeFor(editor, 'arrow', a);
  arrow.set({ x2: b.x, y2: b.y });
  arrow.setCoords();
  return arrow;
}

function addTextAt(editor, p, width = 0) {
  const s = editor.style;
  const Cls = width > 0 ? Textbox : IText;
  const text = new Cls('', {
    ...(width > 0 ? { width } : {}),
    fontFamily: s.fontFamily,
    fontSize: s.fontSize,
    fontWeight: s.fontWeight,
    fontStyle: s.fontStyle,
    fill: s.fill && s.fill !== 'transparent' ? (s.fill === DEFAULT_STYLE.fill ? '#1e293b' : s.fill) : '#1e293b',
    textAlign: s.textAlign,
    opacity: s.opacity,
    originX: 'left',
    originY: 'top',
    left: p.x,
    top: p.y,
  });
  editor.setTool('select');
  editor.canvas.add(text);
  editor.canvas.setActiveObject(text);
  text.enterEditing();
  editor.canvas.requestRenderAll();
}

export function wireTools(editor) {
  const c = editor.canvas;
  c.on('mouse:down', (opt) => pointerDown(editor, opt));
  c.on('mouse:move', (opt) => pointerMove(editor, opt));
  c.on('mouse:up', (opt) => pointerUp(editor, opt));
}

// Methods of the editor.
export const toolMethods = {
  setTool(tool) {
    this.finishTextEditing();
    const c = this.canvas;
    this.tool = tool;
    c.isDrawingMode = tool === 'pen';
    c.selection = tool === 'select';
    c.skipTargetFind = tool !== 'select';
    c.defaultCursor = tool === 'select' ? 'default' : tool === 'text' ? 'text' : 'crosshair';
    if (tool === 'pen') {
      const brush = new PencilBrush(c);
      brush.color = typeof this.style.stroke === 'string' && this.style.stroke ? this.style.stroke : '#000000';
      brush.width = Math.max(1, this.style.strokeWidth || 2);
      brush.decimate = 1;
      c.freeDrawingBrush = brush;
    }
    if (tool !== 'select') {
      c.discardActiveObject();
      c.requestRenderAll();
    }
    this.emit('tool');
  },
};

export function updateTools(editor) {
  for (const b of document.querySelectorAll('.tool[data-tool]')) {
    const on = b.dataset.tool === editor.tool;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', String(on));
  }
  $('workspace').dataset.tool = editor.tool;
}

export function installToolButtons(editor) {
  editor.addEventListener('tool', () => updateTools(editor));
  // In the tool bar Down and Up go from button to button too.
  const bar = document.querySelector('.toolbar');
  bar.addEventListener('keydown', (e) => {
    if ((e.key !== 'ArrowDown' && e.key !== 'ArrowUp') || e.altKey || e.ctrlKey || e.metaKey) return;
    const buttons = [...bar.querySelectorAll('button:not(:disabled)')];
    const at = buttons.indexOf(document.activeElement);
    if (at < 0) return;
    e.preventDefault();
    buttons[(at + (e.key === 'ArrowDown' ? 1 : buttons.length - 1)) % buttons.length].focus();
  });
}
