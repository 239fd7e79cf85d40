// A page as an SVG document: the objects as vector shapes and text, pictures
// embedded as the data URLs they already are, the page background as a rect.
import { StaticCanvas, util } from 'fabric';
import { textToDataUrl } from './native.js';

export async function pageToSvg(page) {
  const el = document.createElement('canvas');
  const sc = new StaticCanvas(el, {
    width: page.width,
    height: page.height,
    backgroundColor: page.background || '#ffffff',
    renderOnAddRemove: false,
    enableRetinaScaling: false,
  });
  try {
    const objects = await util.enlivenObjects(JSON.parse(page.json));
    sc.add(...objects);
    const svg = sc.toSVG({
      width: String(page.width),
      height: String(page.height),
      viewBox: { x: 0, y: 0, width: page.width, height: page.height },
    });
    return textToDataUrl(svg, 'image/svg+xml');
  } finally {
    sc.dispose();
  }
}
