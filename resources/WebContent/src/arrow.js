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

// A line with a filled arrowhead at its (x2, y2) end. The head is sized
// from the stroke width unless headSize is set.
export class Arrow extends Line {
  static type = 'Arrow';

  constructor(points, options = {}) {
    // The head reaches past the line's thin bounding box, which the object
    // cache would clip; drawing directly avoids that.
    super(points, { headSize: 0, ...options, objectCaching: false });
  }

  get headLength() {
    return this.headSize > 0 ? this.headSize : Math.max(16, this.strokeWidth * 4.5);
  }

  // The shaft (a list of points) and head of the drawn arrow, in the object's
  // own coordinates; the head points along the route's last leg.
  #geometry() {
    const points = routePoints(this);
    const [x1, y1] = points[points.length - 2];
    const [x2, y2] = points[points.length - 1];
    const dx = x2 - x1;
    const dy = y2 - y1;
    const len = Math.hypot(dx, dy);
    const head = Math.min(this.headLength, len * 0.6);
    const ux = len ? dx / len : 1;
    const uy = len ? dy / len : 0;
    const baseX = x2 - ux * head;
    const baseY = y2 - uy * head;
    const half = head * 0.5;
    return {
      shaft: [...points.slice(0, -1), [baseX + ux * 0.5, baseY + uy * 0.5]],
      head: [[x2, y2], [baseX - uy * half, baseY + ux * half], [baseX + uy * half, baseY - ux * half]],
    };
  }

  // SVG: a group with the shaft (the object's stroke style) and the head
  // filled in the stroke's colour.
  _toSVG() {
    const { shaft, head } = this.#geometry();
    const colour = typeof this.stroke === 'string' && this.stroke ? this.stroke : '#000000';
    const escaped = colour.replace(/[&"<>]/g, '');
    const line = shaft.length === 2
      ? `<line x1="${n(shaft[0][0])}" y1="${n(shaft[0][1])}" x2="${n(shaft[1][0])}" y2="${n(shaft[1][1])}" />\n`
      : `<polyline points="${svgPoints(shaft)}" fill="none" />\n`;
    return [
      '<g ', 'COMMON_PARTS', '>\n',
      line,
      `<polygon points="${svgPoints(head)}" fill="${escaped}" stroke="none" />\n`,
      '</g>\n',
    ];
  }

  _render(ctx) {
    // The shaft stops at the base of the head so a wide stroke does not
    // poke through its tip.
    const { shaft, head } = this.#geometry();
    ctx.beginPath();
    shaft.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.lineWidth = this.strokeWidth;
    const origStroke = ctx.strokeStyle;
    const live = this.stroke && this.stroke.toLive ? this.stroke.toLive(ctx) : this.stroke;
    ctx.strokeStyle = live ?? ctx.fillStyle;
    this.stroke && this._renderStroke(ctx);
    ctx.strokeStyle = origStroke;

    ctx.beginPath();
    ctx.moveTo(head[0][0], head[0][1]);
    ctx.lineTo(head[1][0], head[1][1]);
    ctx.lineTo(head[2][0], head[2][1]);
    ctx.closePath();
    ctx.save();
    if (live) ctx.fillStyle = live;
    ctx.fill();
    ctx.restore();
  }

  toObject(propertiesToInclude = []) {
    return super.toObject(['headSize', ...propertiesToInclude]);
  }
}

classRegistry.setClass(Arrow);
