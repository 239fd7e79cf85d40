import { compressDocument, pngWithDocument, svgWithDocument } from './embed.js';
import { bytesToDataUrl, textToDataUrl } from '../native/native.js';
import { safeFileName } from '../model/sanitize.js';
import { pageSvgText, xmlSafeText } from './svgexport.js';
import { contentPage, withPageCanvas } from './pagecanvas.js';
import { t } from '../i18n.js';
import { eightBitPictures, shadowsAsPictures } from './pdfpictures.js';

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
// element at the given scale, page background included unless transparent.
export async function renderPage(page, scale = 1, { transparent = false } = {}) {
  const s = clampScale(page, scale);
  return withPageCanvas(page, (sc) => sc.toCanvasElement(s), { transparent });
}

function canvasToDataUrl(canvas, format) {
  return format === 'jpeg' ? canvas.toDataURL('image/jpeg', 0.92) : canvas.toDataURL('image/png');
}

async function canvasToPngBytes(canvas) {
  const blob = await new Promise((resolve, reject) => {
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('the page could not be made into a PNG'))), 'image/png');
  });
  return new Uint8Array(await blob.arrayBuffer());
}

const PX_TO_PT = 72 / 96;

// A page as SVG for the PDF converter: as the SVG export writes it, with the
// shadows as pictures.
function pdfPageSvgText(page) {
  return withPageCanvas(page, (sc) => {
    shadowsAsPictures(sc);
    return xmlSafeText(sc.toSVG({
      width: String(page.width),
      height: String(page.height),
      viewBox: { x: 0, y: 0, width: page.width, height: page.height },
    }));
  });
}

// One page into the PDF as vectors: its SVG drawn by svg2pdf, so shapes stay
// shapes and text stays text, in embedded fonts.
async function vectorPage(pdf, { svg2pdf, prepareText, fonts }, page, w, h) {
  const text = await pdfPageSvgText(page);
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const svg = doc.documentElement;
  if (doc.querySelector('parsererror') || svg.localName !== 'svg') throw new Error('the page did not make a readable SVG');
  // The background is a rect of 100 % × 100 %, which the converter measures
  // against something else than the page: it is given the page's size.
  for (const r of svg.querySelectorAll('rect[width="100%"][height="100%"]')) {
    r.setAttribute('width', String(page.width));
    r.setAttribute('height', String(page.height));
  }
  // The converter measures text through the live document, and the text's
  // fonts are read from its computed styles: the SVG is put in, out of
  // sight, while it works.
  const holder = document.createElement('div');
  holder.style.cssText = 'position:fixed;left:-100000px;top:0;width:0;height:0;overflow:hidden';
  holder.append(document.importNode(svg, true));
  document.body.append(holder);
  try {
    await eightBitPictures(holder.firstElementChild);
    await prepareText(holder.firstElementChild, fonts);
    await svg2pdf(holder.firstElementChild, pdf, { x: 0, y: 0, width: w, height: h });
  } finally {
    holder.remove();
  }
}

// One PDF holding the given pages, each at its own size (CSS px -> pt). A
// page the vector converter cannot take is put in as a picture instead, and
// the console says so.
async function pagesToPdf(pages, scale) {
  // The PDF libraries are a third of the page's script; they (and the
  // setting of text in embedded fonts) are fetched and run only when a PDF is
  // made, not at every start.
  const [{ jsPDF }, { svg2pdf }, { PdfFonts, prepareText }] = await Promise.all([
    import('jspdf'), import('svg2pdf.js'), import('./pdftext.js'),
  ]);
  let pdf = null;
  let fonts = null;
  for (const page of pages) {
    const w = page.width * PX_TO_PT;
    const h = page.height * PX_TO_PT;
    const orientation = w > h ? 'l' : 'p';
    if (!pdf) {
      // Only the fonts the text uses go into the file.
      pdf = new jsPDF({ orientation, unit: 'pt', format: [w, h], compress: true, putOnlyUsedFonts: true });
      fonts = new PdfFonts(pdf);
    } else pdf.addPage([w, h], orientation);
    try {
      await vectorPage(pdf, { svg2pdf, prepareText, fonts }, page, w, h);
    } catch (err) {
      console.warn(`PDF page “${page.name}” put in as a picture: ${err && err.message ? err.message : err}`);
      const canvas = await renderPage(page, Math.max(scale, 2));
      pdf.addImage(canvas, 'JPEG', 0, 0, w, h, undefined, 'FAST');
    }
  }
  return bytesToDataUrl(new Uint8Array(pdf.output('arraybuffer')), FORMATS.pdf.mime);
}

// Builds the files for an export. pages: model pages to include; formats:
// subset of FORMATS keys. PNG, JPEG and SVG give one file per page (SVG at
// the page's own size, whatever the scale); PDF gives one document with all
// the pages. transparent: PNG and SVG leave the page background out (JPEG
// has no transparency and PDF pages keep it).
// area: 'page', or 'content' for the box around each page's objects.
// documentText: the project text each PNG and SVG carries (the whole
// document, whichever pages are exported), or null for pictures alone.
export async function buildExport(docName, pagesIn, formats, scale, { transparent = false, area = 'page', documentText = null } = {}) {
  const pages = area === 'content' ? await Promise.all(pagesIn.map(contentPage)) : pagesIn;
  const carried = documentText != null && formats.some((f) => f === 'png' || f === 'svg')
    ? await compressDocument(documentText) : null;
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
      const name = pages.length > 1 ? `${base} - ${safeFileName(page.name, t('Page'))}` : base;
      if (format === 'svg') {
        const svg = await pageSvgText(page, { transparent });
        files.push({ filename: unique(name, 'svg'), data: textToDataUrl(carried ? svgWithDocument(svg, carried) : svg, FORMATS.svg.mime) });
        continue;
      }
      const canvas = await renderPage(page, scale, { transparent: transparent && format === 'png' });
      const data = format === 'png' && carried
        ? bytesToDataUrl(pngWithDocument(await canvasToPngBytes(canvas), carried), FORMATS.png.mime)
        : canvasToDataUrl(canvas, format);
      files.push({ filename: unique(name, FORMATS[format].ext), data });
    }
  }
  return files;
}
