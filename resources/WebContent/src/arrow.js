import { Line, classRegistry } from 'fabric';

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

  // The shaft and head of the drawn arrow, in the object's own coordinates.
  #geometry() {
    const p = this.calcLinePoints();
    const dx = p.x2 - p.x1;
    const dy = p.y2 - p.y1;
    const len = Math.hypot(dx, dy);
    const head = Math.min(this.headLength, len * 0.6);
    const ux = len ? dx / len : 1;
    const uy = len ? dy / len : 0;
    const baseX = p.x2 - ux * head;
    const baseY = p.y2 - uy * head;
    const half = head * 0.5;
    return {
      shaft: [p.x1, p.y1, baseX + ux * 0.5, baseY + uy * 0.5],
      head: [[p.x2, p.y2], [baseX - uy * half, baseY + ux * half], [baseX + uy * half, baseY - ux * half]],
    };
  }

  // SVG: a group with the shaft (the object's stroke style) and the head
  // filled in the stroke's colour.
  _toSVG() {
    const { shaft, head } = this.#geometry();
    const n = (v) => Number(v.toFixed(3));
    const colour = typeof this.stroke === 'string' && this.stroke ? this.stroke : '#000000';
    const escaped = colour.replace(/[&"<>]/g, '');
    return [
      '<g ', 'COMMON_PARTS', '>\n',
      `<line x1="${n(shaft[0])}" y1="${n(shaft[1])}" x2="${n(shaft[2])}" y2="${n(shaft[3])}" />\n`,
      `<polygon points="${head.map(([x, y]) => `${n(x)},${n(y)}`).join(' ')}" fill="${escaped}" stroke="none" />\n`,
      '</g>\n',
    ];
  }

  _render(ctx) {
    // The shaft stops at the base of the head so a wide stroke does not
    // poke through its tip.
    const { shaft, head } = this.#geometry();
    ctx.beginPath();
    ctx.moveTo(shaft[0], shaft[1]);
    ctx.lineTo(shaft[2], shaft[3]);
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
