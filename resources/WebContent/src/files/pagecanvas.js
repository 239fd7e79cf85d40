// One page's objects on a canvas of their own, off screen, for exports and
// thumbnails; the canvas is disposed of once the caller is done with it.
// transparent: leave the page's background out.
import { StaticCanvas, util } from 'fabric';
import { addObjects, boundsOf } from '../view/view.js';

export async function withPageCanvas(page, use, { transparent = false } = {}) {
  const el = document.createElement('canvas');
  const sc = new StaticCanvas(el, {
    width: page.width,
    height: page.height,
    backgroundColor: transparent ? '' : page.background || '#ffffff',
    renderOnAddRemove: false,
    enableRetinaScaling: false,
  });
  try {
    const objects = await util.enlivenObjects(JSON.parse(page.json));
    addObjects(sc, objects);
    return use(sc);
  } finally {
    sc.dispose();
  }
}

// The page-space box around a page's objects (null when it has none).
export function contentBounds(page) {
  return withPageCanvas(page, (sc) => boundsOf(sc.getObjects().filter((o) => o.visible !== false)),
    { transparent: true });
}

// A page cut to its content: as large as the box around its objects (those
// off the page included), the objects moved to match. A page without
// objects stays as it is.
export async function contentPage(page) {
  const box = await contentBounds(page);
  if (!box || !(box.width > 0) || !(box.height > 0)) return page;
  const left = Math.floor(box.left);
  const top = Math.floor(box.top);
  const objects = JSON.parse(page.json).map((o) => ({ ...o, left: (o.left || 0) - left, top: (o.top || 0) - top }));
  return {
    ...page,
    width: Math.ceil(box.left + box.width) - left,
    height: Math.ceil(box.top + box.height) - top,
    json: JSON.stringify(objects),
  };
}
