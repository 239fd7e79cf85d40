import { bytesToDataUrl } from './native.js';
import { safeFileName } from './sanitize.js';
import { pageToSvg } from './svgexport.js';
import { withPageCanvas } from './pagecanvas.js';

// Largest bitmap side we ask the browser for; bigger canvases fail silently.
const MAX_SIDE = 16384;

export const FORMATS = {
  png: { mime: 'image/png', ext: 'png' },
  jpeg: { mime: 'image/jpeg', ext: 'jpg' },
  pdf: { mime: 'application/pdf', ext: 'pdf' },
  svg: { mime: 'image/svg+xml', ext: 'svg' },
};

function clampScale(page, scale) {
  const limit = MAX_SIDE / Math.max(page.width, page.height);
  return Math.max(0.05, Math.min(scale, limit));
}

// Draws one page (objects given as serialised JSON) onto a new canvas
// element at the given scale, page background included.
export async function renderPage(page, scale = 1) {
  const s = clampScale(page, scale);
  return withPageCanvas(page, (sc) => sc.toCanvasElement(s));
}

function canvasToDataUrl(canvas, format) {
  return format === 'jpeg' ? canvas.toDataURL('image/jpeg', 0.92) : canvas.toDataURL('image/png');
}

const PX_TO_PT = 72 / 96;

// One PDF holding the given pages, each at its own size (CSS px -> pt).
async function pagesToPdf(pages, scale) {
  // The PDF library is a third of the page's script; it is fetched and run
  // only when a PDF is made, not at every start.
  const { jsPDF } = await import('jspdf');
  let pdf = null;
  for (const page of pages) {
    const w = page.width * PX_TO_PT;
    const h = page.height * PX_TO_PT;
    const orientation = w > h ? 'l' : 'p';
    if (!pdf) pdf = new jsPDF({ orientation, unit: 'pt', format: [w, h], compress: true });
    else pdf.addPage([w, h], orientation);
    const canvas = await renderPage(page, Math.max(scale, 2));
    pdf.addImage(canvas, 'JPEG', 0, 0, w, h, undefined, 'FAST');
  }
  return bytesToDataUrl(new Uint8Array(pdf.output('arraybuffer')), FORMATS.pdf.mime);
}

// Builds the files for an export. pages: model pages to include; formats:
// subset of FORMATS keys. PNG, JPEG and SVG give one file per page (SVG at
// the page's own size, whatever the scale); PDF gives one document with all
// the pages.
export async function buildExport(docName, pages, formats, scale) {
  const base = safeFileName(docName);
  const used = new Set();
  const unique = (name, ext) => {
    let candidate = `${name}.${ext}`;
    for (let i = 2; used.has(candidate.toLowerCase()); i++) candidate = `${name} ${i}.${ext}`;
    used.add(candidate.toLowerCase());
    return candidate;
  };
  const files = [];
  for (const format of formats) {
    if (format === 'pdf') {
      files.push({ filename: unique(base, 'pdf'), data: await pagesToPdf(pages, scale) });
      continue;
    }
    for (const page of pages) {
      const name = pages.length > 1 ? `${base} - ${safeFileName(page.name, 'Page')}` : base;
      if (format === 'svg') {
        files.push({ filename: unique(name, 'svg'), data: await pageToSvg(page) });
        continue;
      }
      const canvas = await renderPage(page, scale);
      files.push({ filename: unique(name, FORMATS[format].ext), data: canvasToDataUrl(canvas, format) });
    }
  }
  return files;
}
