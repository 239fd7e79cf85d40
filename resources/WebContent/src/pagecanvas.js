// One page's objects on a canvas of their own, off screen, for exports and
// thumbnails; the canvas is disposed of once the caller is done with it.
// transparent: leave the page's background out.
import { StaticCanvas, util } from 'fabric';
import { addObjects } from './view.js';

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
