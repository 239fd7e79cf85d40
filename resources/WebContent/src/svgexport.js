// A page as an SVG document: the objects as vector shapes and text, pictures
// embedded as the data URLs they already are, the page background as a rect.
import { textToDataUrl } from './native.js';
import { withPageCanvas } from './pagecanvas.js';

export async function pageToSvg(page) {
  const svg = await withPageCanvas(page, (sc) => sc.toSVG({
    width: String(page.width),
    height: String(page.height),
    viewBox: { x: 0, y: 0, width: page.width, height: page.height },
  }));
  return textToDataUrl(svg, 'image/svg+xml');
}
