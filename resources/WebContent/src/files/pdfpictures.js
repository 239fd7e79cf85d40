// Pictures and shadows of a page made ready for the PDF converter, which
// reads PNG itself and gets 16-bit and some other kinds wrong, and draws no
// SVG filters (a shadow is one).
import { FabricImage } from 'fabric';

// Every picture but a JPEG (which goes in as it is, unchanged) is decoded by
// the browser, as on screen, and written again as an 8-bit PNG, which the
// converter reads right whatever the source's bit depth and colour type.
export async function eightBitPictures(svg) {
  for (const image of svg.querySelectorAll('image')) {
    const href = image.getAttribute('href') || image.getAttribute('xlink:href') || '';
    if (!href.startsWith('data:image/') || href.startsWith('data:image/jpeg')) continue;
    const picture = new Image();
    picture.src = href;
    try {
      await picture.decode();
    } catch {
      continue; // the converter will leave out what does not decode
    }
    const canvas = document.createElement('canvas');
    canvas.width = picture.naturalWidth;
    canvas.height = picture.naturalHeight;
    canvas.getContext('2d').drawImage(picture, 0, 0);
    const png = canvas.toDataURL('image/png');
    image.removeAttribute('xlink:href');
    image.setAttribute('href', png);
  }
}

// Pixels a page unit in a shadow's picture: a shadow is soft, two are enough.
const SHADOW_SCALE = 2;

// An object's shadow alone as a picture in page space. The object is drawn
// far to the left of the canvas and its shadow moved back by as much, so only
// the shadow lands on it. fabric sets the shadow in canvas pixels; the
// canvas's own scale is added where it does.
function shadowPicture(o) {
  const s = o.shadow;
  const box = o.getBoundingRect();
  const scaling = o.getObjectScaling();
  const reach = Math.ceil(s.blur * Math.max(scaling.x, scaling.y) * 1.5 + 2);
  const left = Math.floor(box.left + Math.min(0, s.offsetX * scaling.x) - reach);
  const top = Math.floor(box.top + Math.min(0, s.offsetY * scaling.y) - reach);
  const width = Math.ceil(box.left + box.width + Math.max(0, s.offsetX * scaling.x) + reach) - left;
  const height = Math.ceil(box.top + box.height + Math.max(0, s.offsetY * scaling.y) + reach) - top;
  if (!(width > 0 && height > 0) || width * height * SHADOW_SCALE ** 2 > 64e6) return null;
  const canvas = document.createElement('canvas');
  canvas.width = width * SHADOW_SCALE;
  canvas.height = height * SHADOW_SCALE;
  const g = canvas.getContext('2d');
  const away = width + 2 * reach;
  const proto = CanvasRenderingContext2D.prototype;
  const scaled = (name, add = 0) => {
    const { set } = Object.getOwnPropertyDescriptor(proto, name);
    Object.defineProperty(g, name, { configurable: true, set(v) { set.call(g, (v + add) * SHADOW_SCALE); } });
  };
  scaled('shadowOffsetX', away);
  scaled('shadowOffsetY');
  scaled('shadowBlur');
  g.scale(SHADOW_SCALE, SHADOW_SCALE);
  g.translate(-left - away, -top);
  o.render(g);
  return new FabricImage(canvas, {
    left, top, originX: 'left', originY: 'top', scaleX: 1 / SHADOW_SCALE, scaleY: 1 / SHADOW_SCALE,
  });
}

function withShadows(objects) {
  return objects.flatMap((o) => [
    ...(o.shadow?.color && o.visible !== false ? [o] : []),
    ...(o.getObjects ? withShadows(o.getObjects()) : []),
  ]);
}

// Replaces each shadow on a page's canvas (a throwaway one) by its picture,
// just below the object (below its group, for an object in one).
export function shadowsAsPictures(sc) {
  for (const top of [...sc.getObjects()]) {
    for (const o of withShadows([top])) {
      const picture = shadowPicture(o);
      o.shadow = null;
      o.dirty = true;
      if (picture) sc.insertAt(sc.getObjects().indexOf(top), picture);
    }
  }
}
