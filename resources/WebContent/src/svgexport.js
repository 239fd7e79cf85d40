// A page as an SVG document: the objects as vector shapes and text, pictures
// embedded as the data URLs they already are, the page background as a rect
// (left out when the export asks for a transparent background).
import { textToDataUrl } from './native.js';
import { withPageCanvas } from './pagecanvas.js';

export function pageSvgText(page, { transparent = false } = {}) {
  return withPageCanvas(page, (sc) => sc.toSVG({
    width: String(page.width),
    height: String(page.height),
    viewBox: { x: 0, y: 0, width: page.width, height: page.height },
  }), { transparent });
}

export async function pageToSvg(page, options) {
  return textToDataUrl(await pageSvgText(page, options), 'image/svg+xml');
}
