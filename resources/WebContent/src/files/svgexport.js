// A page as an SVG document: the objects as vector shapes and text, pictures
// embedded as the data URLs they already are, the page background as a rect
// (left out when the export asks for a transparent background).
import { FabricText, config, util } from 'fabric';
import { textToDataUrl } from '../native/native.js';
import { withPageCanvas } from './pagecanvas.js';

// Characters XML 1.0 forbids anywhere in a document, even escaped: C0 controls
// other than tab, line feed and carriage return, unpaired surrogates, U+FFFE
// and U+FFFF. A text can hold them (pasted, or from a project file); the SVG
// would then not parse at all.
const FORBIDDEN_IN_XML =
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]|[\uFFFE\uFFFF]/g;

// The controls are invisible and dropped; the others become U+FFFD, as the
// web platform's encoders write them.
export function xmlSafeText(text) {
  return text.replace(FORBIDDEN_IN_XML, (c) => (c.charCodeAt(0) < 0x20 ? '' : '\uFFFD'));
}

// A text is written with its spaces kept (xml:space and white-space) and one
// <tspan> per line; the library writes none for an empty line, which would
// then be lost when the SVG is read back: it gets an empty one, at its height.
const writeLine = FabricText.prototype._setSVGTextLineText;
FabricText.prototype._setSVGTextLineText = function setSVGTextLineText(spans, lineIndex, left, top) {
  const before = spans.length;
  writeLine.call(this, spans, lineIndex, left, top);
  if (spans.length !== before) return;
  const y = top + (this.getHeightOfLine(lineIndex) * (1 - this._fontSizeFraction)) / this.lineHeight;
  const digits = config.NUM_FRACTION_DIGITS;
  spans.push(`<tspan x="${util.toFixed(left, digits)}" y="${util.toFixed(y, digits)}"></tspan>`);
};

export function pageSvgText(page, { transparent = false } = {}) {
  return withPageCanvas(page, (sc) => xmlSafeText(sc.toSVG({
    width: String(page.width),
    height: String(page.height),
    viewBox: { x: 0, y: 0, width: page.width, height: page.height },
  })), { transparent });
}

export async function pageToSvg(page, options) {
  return textToDataUrl(await pageSvgText(page, options), 'image/svg+xml');
}
