import { bytesToDataUrl } from './native.js';
import { safeFileName } from './sanitize.js';
import { pageSvgText, pageToSvg } from './svgexport.js';
import { contentPage, withPageCanvas } from './pagecanvas.js';
import { t } from './i18n.js';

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

const PX_TO_PT = 72 / 96;

// The PDF's text is set in the standard PDF fonts, which every reader has:
// the page's families are mapped to the nearest of sans-serif, serif and
// monospace (a family the converter does not know would otherwise become
// Times).
const MONO = /mono|courier|consol|menlo/i;
const SERIF = /serif|times|georgia|garamond|roman|cambria|book/i;
function genericFamily(family) {
  if (MONO.test(family)) return 'monospace';
  if (SERIF.test(family) && !/sans/i.test(family)) return 'serif';
  return 'sans-serif';
}

function withGenericFonts(svg) {
  for (const el of svg.querySelectorAll('[font-family], [style*="font-family"]')) {
    const family = el.style?.fontFamily || el.getAttribute('font-family');
    if (!family) continue;
    const generic = genericFamily(family);
    if (el.style?.fontFamily) el.style.fontFamily = `${family}, ${generic}`;
    if (el.hasAttribute('font-family')) el.setAttribute('font-family', `${family}, ${generic}`);
  }
  return svg;
}

// One page into the PDF as vectors: its SVG drawn by svg2pdf, so shapes stay
// shapes and text stays text.
async function vectorPage(pdf, svg2pdf, page, w, h) {
  const text = await pageSvgText(page);
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const svg = doc.documentElement;
  if (doc.querySelector('parsererror') || svg.localName !== 'svg') throw new Error('the page did not make a readable SVG');
  // The background is a rect of 100 % × 100 %, which the converter measures
  // against something else than the page: it is given the page's size.
  for (const r of svg.querySelectorAll('rect[width="100%"][height="100%"]')) {
    r.setAttribute('width', String(page.width));
    r.setAttribute('height', String(page.height));
  }
  // The converter measures text through the live document: the SVG is put
  // in, out of sight, while it works.
  const holder = document.createElement('div');
  holder.style.cssText = 'position:fixed;left:-100000px;top:0;width:0;height:0;overflow:hidden';
  holder.append(document.importNode(withGenericFonts(svg), true));
  document.body.append(holder);
  try {
    await svg2pdf(holder.firstElementChild, pdf, { x: 0, y: 0, width: w, height: h });
  } finally {
    holder.remove();
  }
}

// One PDF holding the given pages, each at its own size (CSS px -> pt). A
// page the vector converter cannot take is put in as a picture instead, and
// the console says so.
async function pagesToPdf(pages, scale) {
  // The PDF libraries are a third of the page's script; they are fetched and
  // run only when a PDF is made, not at every start.
  const [{ jsPDF }, { svg2pdf }] = await Promise.all([import('jspdf'), import('svg2pdf.js')]);
  let pdf = null;
  for (const page of pages) {
    const w = page.width * PX_TO_PT;
    const h = page.height * PX_TO_PT;
    const orientation = w > h ? 'l' : 'p';
    if (!pdf) pdf = new jsPDF({ orientation, unit: 'pt', format: [w, h], compress: true });
    else pdf.addPage([w, h], orientation);
    try {
      await vectorPage(pdf, svg2pdf, page, w, h);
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
export async function buildExport(docName, pagesIn, formats, scale, { transparent = false, area = 'page' } = {}) {
  const pages = area === 'content' ? await Promise.all(pagesIn.map(contentPage)) : pagesIn;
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
        files.push({ filename: unique(name, 'svg'), data: await pageToSvg(page, { transparent }) });
        continue;
      }
      const canvas = await renderPage(page, scale, { transparent: transparent && format === 'png' });
      files.push({ filename: unique(name, FORMATS[format].ext), data: canvasToDataUrl(canvas, format) });
    }
  }
  return files;
}
