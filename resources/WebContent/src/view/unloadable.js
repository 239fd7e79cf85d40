// Objects the editor cannot bring to life (a picture that does not decode, a
// kind the canvas library does not know) stay in the document as they were
// read: a placeholder on the canvas shows where and what they are, and saves
// back the object exactly as it came.
//
// Inside the editor (page JSON, undo steps, duplicates) a placeholder is
// serialised as the wrapper { type: KEPT_TYPE, original }, so the original is
// never handed to the deserialiser again; files and copy text unwrap it.
import { Rect, classRegistry } from 'fabric';
import { KEPT_TYPE } from '../model/sanitize.js';
import { t } from '../i18n.js';

const num = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

function describe(original) {
  const type = typeof original?.type === 'string' ? original.type : '';
  if (type.toLowerCase() === 'image') return t('Picture that could not be shown');
  return type ? t('“{type}” that could not be shown', { type: type.slice(0, 40) }) : t('Object that could not be shown');
}

export class Unloadable extends Rect {
  static type = KEPT_TYPE;

  // source: the object's own text in the file it was read from, when known.
  constructor(original, source) {
    const o = original && typeof original === 'object' ? original : {};
    super({
      left: num(o.left, 0),
      top: num(o.top, 0),
      originX: o.originX === 'center' || o.originX === 'right' ? o.originX : 'left',
      originY: o.originY === 'center' || o.originY === 'bottom' ? o.originY : 'top',
      angle: num(o.angle, 0),
      width: Math.max(40, Math.abs(num(o.width, 160) * num(o.scaleX, 1))),
      height: Math.max(30, Math.abs(num(o.height, 100) * num(o.scaleY, 1))),
      fill: 'rgba(140, 140, 140, 0.12)',
      stroke: '#b7791f',
      strokeWidth: 2,
      strokeDashArray: [8, 6],
      strokeUniform: true,
      // It stands for the object: moving or resizing it would change nothing
      // that is saved, so it is not offered.
      lockMovementX: true,
      lockMovementY: true,
      lockScalingX: true,
      lockScalingY: true,
      lockRotation: true,
      hasControls: false,
      objectCaching: false,
    });
    this.original = structuredClone(original);
    if (typeof source === 'string') this.source = source;
    this.label = describe(original);
  }

  _render(ctx) {
    super._render(ctx);
    ctx.save();
    ctx.fillStyle = '#8a5a12';
    ctx.font = '14px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(this.label, 0, 0, Math.max(10, this.width - 12));
    ctx.restore();
  }

  // The object as it was read, whatever has happened to the placeholder.
  toObject() {
    const out = { type: KEPT_TYPE, original: structuredClone(this.original) };
    if (this.source !== undefined) out.source = this.source;
    return out;
  }

  static async fromObject(wrapper) {
    return new Unloadable(wrapper?.original, wrapper?.source);
  }
}

classRegistry.setClass(Unloadable);

export const isUnloadable = (o) => o instanceof Unloadable;
