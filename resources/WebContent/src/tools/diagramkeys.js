// Making and walking a diagram from the keyboard: a shape added at the
// centre of the view, a new shape added beside the selected one and joined
// to it by an arrow, an arrow to the nearest shape in a direction, and the
// selection moved along the arrows to a neighbouring shape. Each change is
// one step of the history, made on the canvas and committed as a gesture is.
import { Point } from 'fabric';
import { isConnector, newId, objectsById, route } from '../view/connectors.js';
import { isLabel } from '../view/labels.js';
import { SHAPE_SIZES, makeArrow, makeShape } from './tools.js';

// Room left between a shape and the one added beside it, in page units.
const GAP = 80;
// Steps aside from where a shape added at the centre would cover another.
const STEP = 20;

export const SHAPE_TOOLS = new Set(Object.keys(SHAPE_SIZES));

// A shape arrows can join: not a line, a label or hidden.
export const isShape = (o) => Boolean(o) && !isConnector(o) && !isLabel(o) && o.visible !== false;

// The tool that draws another shape of this one's kind.
function toolOf(o) {
  if (o.type === 'ellipse' || o.type === 'circle') return 'ellipse';
  if (o.type === 'polygon') return 'diamond';
  if (o.type === 'triangle') return 'triangle';
  if (o.type === 'rect' && o.shadow) return 'note';
  return 'rect';
}

function ensureId(o) {
  if (typeof o.id !== 'string' || !o.id) o.id = newId();
  return o.id;
}

// The centre of the view, in page coordinates.
function viewCentre(canvas) {
  const v = canvas.viewportTransform;
  return new Point((canvas.getWidth() / 2 - v[4]) / v[0], (canvas.getHeight() / 2 - v[5]) / v[3]);
}

// The boxes of the page's shapes (page units), and whether a box overlaps one.
const shapeBoxes = (canvas) => canvas.getObjects().filter(isShape).map((o) => o.getBoundingRect());
const covers = (boxes, left, top, width, height) => boxes.some((b) =>
  b.left < left + width && left < b.left + b.width && b.top < top + height && top < b.top + b.height);

// The shapes joined to this one by lines, each with the line.
function neighbours(canvas, shape) {
  if (!shape.id) return [];
  const byId = objectsById(canvas);
  const out = [];
  for (const line of canvas.getObjects()) {
    if (!isConnector(line)) continue;
    const s = line.startBinding?.id;
    const e = line.endBinding?.id;
    const other = s === shape.id ? e : e === shape.id ? s : null;
    const o = other && byId.get(other);
    if (o && o !== shape && !o.group) out.push({ shape: o, line });
  }
  return out;
}

// Of the candidates, the nearest one lying in the direction (within 60° of
// it), or null.
function nearestToward(from, candidates, [dx, dy]) {
  const c = from.getCenterPoint();
  let best = null;
  let bestScore = Infinity;
  for (const o of candidates) {
    const p = o.getCenterPoint();
    const vx = p.x - c.x;
    const vy = p.y - c.y;
    const len = Math.hypot(vx, vy);
    if (len < 1e-6) continue;
    const cos = (vx * dx + vy * dy) / len;
    if (cos < 0.5) continue;
    // Straight ahead first, then near before far.
    const score = len * (2 - cos);
    if (score < bestScore) {
      bestScore = score;
      best = o;
    }
  }
  return best;
}

function joinWithArrow(editor, from, to) {
  const arrow = makeArrow(editor, from.getCenterPoint(), to.getCenterPoint());
  arrow.startBinding = { id: ensureId(from) };
  arrow.endBinding = { id: ensureId(to) };
  editor.canvas.add(arrow);
  route(arrow, objectsById(editor.canvas));
  return arrow;
}

// The one shape selected, or null.
function selectedShape(editor) {
  const objs = editor.canvas.getActiveObjects();
  return objs.length === 1 && isShape(objs[0]) && !objs[0].group ? objs[0] : null;
}

// Methods of the editor.
export const diagramKeyMethods = {
  // Adds a shape of the tool's kind (the tool in use by default) at the
  // centre of the view, beside any shape already there, and selects it.
  addShapeAtCentre(tool = this.tool) {
    if (!SHAPE_TOOLS.has(tool)) return null;
    this.finishTextEditing();
    const c = this.canvas;
    const [w, h] = SHAPE_SIZES[tool];
    const p = viewCentre(c);
    const boxes = shapeBoxes(c);
    for (let i = 0; i < 50 && covers(boxes, p.x - w / 2, p.y - h / 2, w, h); i++) p.setXY(p.x + STEP, p.y + STEP);
    const obj = makeShape(this, tool, p);
    c.add(obj);
    this.setTool('select');
    this.select([obj]);
    this.commit(`Add ${tool}`);
    if (tool === 'note') this.editLabel(obj);
    return obj;
  },

  // Adds a shape like the selected one beside it in a direction ([dx, dy],
  // one of the four), joined to it by an arrow, and selects the new shape.
  addConnected(dir) {
    const from = selectedShape(this);
    if (!from || from.locked) return null;
    const c = this.canvas;
    const b = from.getBoundingRect();
    const w = (from.width || 0) * Math.abs(from.scaleX || 1);
    const h = (from.height || 0) * Math.abs(from.scaleY || 1);
    const step = dir[0] ? b.width + GAP : b.height + GAP;
    const centre = from.getCenterPoint();
    const p = new Point(centre.x + dir[0] * step, centre.y + dir[1] * step);
    // Past the shapes already that way.
    const boxes = shapeBoxes(c);
    for (let i = 0; i < 50 && covers(boxes, p.x - b.width / 2, p.y - b.height / 2, b.width, b.height); i++) {
      p.setXY(p.x + dir[0] * step, p.y + dir[1] * step);
    }
    const tool = toolOf(from);
    const obj = makeShape(this, tool, p, [w, h]);
    obj.set({ angle: from.angle || 0 });
    obj.setPositionByOrigin(p, 'center', 'center');
    obj.setCoords();
    c.add(obj);
    joinWithArrow(this, from, obj);
    this.select([obj]);
    this.commit('Add connected shape');
    return obj;
  },

  // Joins the selected shape by an arrow to the nearest shape in a
  // direction; null when there is none, or they are joined already.
  connectToward(dir) {
    const from = selectedShape(this);
    if (!from) return null;
    const c = this.canvas;
    const to = nearestToward(from, c.getObjects().filter((o) => isShape(o) && o !== from), dir);
    if (!to || neighbours(c, from).some((n) => n.shape === to)) return null;
    joinWithArrow(this, from, to);
    this.select([from]);
    this.commit('Connect');
    return to;
  },

  // Selects the shape joined to the selected one that lies in a direction;
  // null (and the selection as it was) when there is none.
  selectAlong(dir) {
    const from = selectedShape(this);
    if (!from) return null;
    // (Not a locked one: it cannot be selected.)
    const to = nearestToward(from, neighbours(this.canvas, from).map((n) => n.shape).filter((o) => o.locked !== true), dir);
    if (to) this.select([to]);
    return to;
  },
};
