// The drawing tools: the tool in use, the shapes drawn by dragging (or placed
// by a click), text placed by a click, the freehand pen, and the toolbar's
// tool buttons.
import { Ellipse, IText, Line, PencilBrush, Point, Rect, Textbox } from 'fabric';
import { Arrow } from './arrow.js';
import { attachEnds, hintAt } from './connectors.js';

const $ = (id) => document.getElementById(id);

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
  routing: 'straight',
};

function shapeFor(editor, tool, p) {
  const s = editor.style;
  const common = { opacity: s.opacity, strokeUniform: true };
  const lineStroke = s.stroke || s.fill || '#000000';
  switch (tool) {
    case 'rect':
      return new Rect({
        ...common, left: p.x, top: p.y, width: 1, height: 1,
        fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth, rx: s.radius, ry: s.radius,
      });
    case 'ellipse':
      return new Ellipse({
        ...common, left: p.x, top: p.y, rx: 0.5, ry: 0.5,
        fill: s.fill, stroke: s.stroke, strokeWidth: s.strokeWidth,
      });
    case 'line':
    case 'arrow': {
      const Cls = tool === 'arrow' ? Arrow : Line;
      return new Cls([p.x, p.y, p.x, p.y], {
        ...common, stroke: lineStroke, strokeWidth: Math.max(4, s.strokeWidth || 0),
        strokeLineCap: 'round', padding: 4, routing: s.routing,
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
    if (tool === 'rect') obj.set({ width: w, height: h });
    else obj.set({ rx: w / 2, ry: h / 2, width: w, height: h });
    obj.setPositionByOrigin(center, 'center', 'center');
  }
  obj.setCoords();
  editor.canvas.requestRenderAll();
}

function pointerDown(editor, opt) {
  if (editor.tool === 'text') {
    editor.textStart = new Point(opt.scenePoint.x, opt.scenePoint.y);
    return;
  }
  if (editor.tool === 'select' || editor.tool === 'pen') return;
  const p = opt.scenePoint;
  const obj = shapeFor(editor, editor.tool, p);
  if (!obj) return;
  editor.drawing = { obj, start: new Point(p.x, p.y), tool: editor.tool, moved: false };
  editor.canvas.add(obj);
}

function pointerMove(editor, opt) {
  const d = editor.drawing;
  if (!d) return;
  const p = opt.scenePoint;
  if (!d.moved && Math.hypot(p.x - d.start.x, p.y - d.start.y) * editor.canvas.getZoom() < 3) return;
  d.moved = true;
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
    const size = d.tool === 'rect' ? new Point(200, 120) : d.tool === 'ellipse' ? new Point(140, 140) : new Point(200, 0);
    const z = 1;
    updateShape(editor, d, new Point(d.start.x + size.x * z, d.start.y + size.y * z), false);
  }
  // A line or an arrow drawn from or to a shape is bound to it.
  if (d.tool === 'line' || d.tool === 'arrow') attachEnds(editor, d.obj);
  editor.setTool('select');
  editor.canvas.setActiveObject(d.obj);
  editor.canvas.requestRenderAll();
  editor.commit(`Add ${d.tool}`);
}

function addTextAt(editor, p, width = 0) {
  const s = editor.style;
  const Cls = width > 0 ? Textbox : IText;
  const text = new Cls('', {
    ...(width > 0 ? { width } : {}),
    fontFamily: s.fontFamily,
    fontSize: s.fontSize,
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
}
