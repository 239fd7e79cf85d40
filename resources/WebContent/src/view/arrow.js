import { Line, classRegistry } from 'fabric';

// The way a line takes from its first end to its second, in the line's own
// coordinates: straight, or with right-angled bends ("elbow" routing), first
// along the axis on which the ends lie further apart, across at the middle,
// then along it again.
export function routePoints(line) {
  const p = line.calcLinePoints();
  if (line.routing !== 'elbow') return [[p.x1, p.y1], [p.x2, p.y2]];
  const dx = p.x2 - p.x1;
  const dy = p.y2 - p.y1;
  if (Math.abs(dx) < 1e-6 || Math.abs(dy) < 1e-6) return [[p.x1, p.y1], [p.x2, p.y2]];
  if (Math.abs(dx) >= Math.abs(dy)) {
    const mx = (p.x1 + p.x2) / 2;
    return [[p.x1, p.y1], [mx, p.y1], [mx, p.y2], [p.x2, p.y2]];
  }
  const my = (p.y1 + p.y2) / 2;
  return [[p.x1, p.y1], [p.x1, my], [p.x2, my], [p.x2, p.y2]];
}

const n = (v) => Number(v.toFixed(3));
const svgPoints = (points) => points.map(([x, y]) => `${n(x)},${n(y)}`).join(' ');

// Plain lines draw their route too; a straight one as before.
{
  const straightRender = Line.prototype._render;
  const straightSvg = Line.prototype._toSVG;
  Line.prototype._render = function render(ctx) {
    if (this.routing !== 'elbow' || this instanceof Arrow) return straightRender.call(this, ctx);
    const points = routePoints(this);
    ctx.beginPath();
    points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.lineWidth = this.strokeWidth;
    const origStroke = ctx.strokeStyle;
    const live = this.stroke && this.stroke.toLive ? this.stroke.toLive(ctx) : this.stroke;
    ctx.strokeStyle = live ?? ctx.fillStyle;
    this.stroke && this._renderStroke(ctx);
    ctx.strokeStyle = origStroke;
  };
  Line.prototype._toSVG = function toSVG() {
    if (this.routing !== 'elbow' || this instanceof Arrow) return straightSvg.call(this);
    return ['<polyline ', 'COMMON_PARTS', `points="${svgPoints(routePoints(this))}" fill="none" />\n`];
  };
}

export const HEADS = ['none', 'arrow', 'triangle', 'dot'];

// One end's head, drawn at `tip` pointing along (ux, uy), `size` long: where
// the shaft stops, and the shape to draw.
function headAt(kind, tip, ux, uy, size) {
  const [tx, ty] = tip;
  const half = size * 0.5;
  const bx = tx - ux * size;
  const by = ty - uy * size;
  if (kind === 'triangle') {
    // The shaft stops just inside the base so a wide stroke does not poke
    // through the tip.
    return { stop: [bx + ux * 0.5, by + uy * 0.5], shape: { kind, points: [[tx, ty], [bx - uy * half, by + ux * half], [bx + uy * half, by - ux * half]] } };
  }
  if (kind === 'arrow') {
    return { stop: [tx, ty], shape: { kind, points: [[bx - uy * half, by + ux * half], [tx, ty], [bx + uy * half, by - ux * half]] } };
  }
  if (kind === 'dot') {
    const r = size * 0.32;
    return { stop: [tx - ux * r, ty - uy * r], shape: { kind, cx: tx, cy: ty, r } };
  }
  return { stop: [tx, ty], shape: null };
}

// A line with a head chosen at each end (none, an open arrow, a filled
// triangle or a dot); by default a triangle at its (x2, y2) end only. The
// heads are sized from the stroke width unless headSize is set.
export class Arrow extends Line {
  static type = 'Arrow';

  constructor(points, options = {}) {
    // The head reaches past the line's thin bounding box, which the object
    // cache would clip; drawing directly avoids that.
    super(points, { headSize: 0, startHead: 'none', endHead: 'triangle', ...options, objectCaching: false });
  }

  get headLength() {
    return this.headSize > 0 ? this.headSize : Math.max(16, this.strokeWidth * 4.5);
  }

  // The shaft (a list of points) and the heads of the drawn arrow, in the
  // object's own coordinates; each head points along its end's leg.
  #geometry() {
    const points = routePoints(this);
    const along = ([x1, y1], [x2, y2]) => {
      const len = Math.hypot(x2 - x1, y2 - y1);
      return { ux: len ? (x2 - x1) / len : 1, uy: len ? (y2 - y1) / len : 0, len };
    };
    const n = points.length;
    const last = along(points[n - 2], points[n - 1]);
    const first = along(points[1], points[0]);
    const end = headAt(HEADS.includes(this.endHead) ? this.endHead : 'triangle', points[n - 1], last.ux, last.uy,
      Math.min(this.headLength, last.len * 0.6));
    const start = headAt(HEADS.includes(this.startHead) ? this.startHead : 'none', points[0], first.ux, first.uy,
      Math.min(this.headLength, first.len * (n === 2 ? 0.3 : 0.6)));
    return {
      shaft: [start.stop, ...points.slice(1, -1), end.stop],
      heads: [start.shape, end.shape].filter(Boolean),
    };
  }

  // SVG: a group with the shaft (the object's stroke style) and the heads in
  // the stroke's colour.
  _toSVG() {
    const { shaft, heads } = this.#geometry();
    const colour = typeof this.stroke === 'string' && this.stroke ? this.stroke : '#000000';
    const escaped = colour.replace(/[&"<>]/g, '');
    const line = shaft.length === 2
      ? `<line x1="${n(shaft[0][0])}" y1="${n(shaft[0][1])}" x2="${n(shaft[1][0])}" y2="${n(shaft[1][1])}" />\n`
      : `<polyline points="${svgPoints(shaft)}" fill="none" />\n`;
    const drawn = heads.map((h) => {
      if (h.kind === 'triangle') return `<polygon points="${svgPoints(h.points)}" fill="${escaped}" stroke="none" />\n`;
      if (h.kind === 'dot') return `<circle cx="${n(h.cx)}" cy="${n(h.cy)}" r="${n(h.r)}" fill="${escaped}" stroke="none" />\n`;
      return `<polyline points="${svgPoints(h.points)}" fill="none" stroke-dasharray="none" />\n`;
    });
    return ['<g ', 'COMMON_PARTS', '>\n', line, ...drawn, '</g>\n'];
  }

  _render(ctx) {
    const { shaft, heads } = this.#geometry();
    ctx.beginPath();
    shaft.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.lineWidth = this.strokeWidth;
    const origStroke = ctx.strokeStyle;
    const live = this.stroke && this.stroke.toLive ? this.stroke.toLive(ctx) : this.stroke;
    ctx.strokeStyle = live ?? ctx.fillStyle;
    this.stroke && this._renderStroke(ctx);

    for (const h of heads) {
      ctx.beginPath();
      if (h.kind === 'arrow') {
        // An open head is stroked like the shaft, never dashed.
        h.points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
        ctx.save();
        ctx.setLineDash([]);
        ctx.lineJoin = 'round';
        ctx.lineCap = 'round';
        this.stroke && ctx.stroke();
        ctx.restore();
        continue;
      }
      if (h.kind === 'dot') ctx.arc(h.cx, h.cy, h.r, 0, Math.PI * 2);
      else {
        ctx.moveTo(h.points[0][0], h.points[0][1]);
        ctx.lineTo(h.points[1][0], h.points[1][1]);
        ctx.lineTo(h.points[2][0], h.points[2][1]);
        ctx.closePath();
      }
      ctx.save();
      if (live) ctx.fillStyle = live;
      ctx.fill();
      ctx.restore();
    }
    ctx.strokeStyle = origStroke;
  }

  toObject(propertiesToInclude = []) {
    return super.toObject(['headSize', 'startHead', 'endHead', ...propertiesToInclude]);
  }
}

classRegistry.setClass(Arrow);
