// Printing: each page of the document on a sheet of its own, drawn as SVG so
// that shapes stay vectors and text stays text, fitted to the paper. In the
// app the desktop's print dialog chooses the paper; the native side then asks
// the page to lay its sheets out at the size of the paper's printable area
// (handleNativePrintLayout), prints, and tells the page how it went
// (handleNativePrintResult). Outside the app the browser's own print is used.
import { hasNative, post } from '../native/native.js';
import { t, tn } from '../i18n.js';

const $ = (id) => document.getElementById(id);


// The sheets, one SVG a page, each scaled to fit its sheet whole. A sheet
// is given the printable area's proportions rather than a height in units,
// which print engines measure differently, and is made a little shorter:
// WebKit's sheets hold about 6 % less height than the paper's printable area
// (measured on A4 both ways), and a sheet taller than that spills a strip
// onto a second sheet of paper.
const SHEET_HEIGHT_SHARE = 0.92;
async function layOut(pages, width, height) {
  const holder = $('print-sheets');
  holder.replaceChildren();
  const { pageSvgText } = await import('./svgexport.js');
  for (const page of pages) {
    const text = await pageSvgText(page);
    const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
    if (svg.localName !== 'svg') throw new Error(`the page “${page.name}” did not make a readable SVG`);
    svg.setAttribute('width', '100%');
    svg.setAttribute('height', '100%');
    svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');
    const sheet = document.createElement('div');
    sheet.className = 'print-sheet';
    sheet.style.aspectRatio = `${width} / ${height * SHEET_HEIGHT_SHARE}`;
    sheet.append(document.importNode(svg, true));
    holder.append(sheet);
  }
  // Pictures in the sheets are decoded before the print engine draws them.
  await Promise.all([...holder.querySelectorAll('image')].map((img) => img.decode?.().catch(() => {})));
}

export function installPrinting(editor, { toast }) {
  let job = null;

  const finish = () => {
    job = null;
    $('print-sheets').replaceChildren();
  };

  window.handleNativePrintLayout = async (json) => {
    if (!job) return 'no print';
    const { width, height } = JSON.parse(json);
    if (!(width > 0 && height > 0)) return 'no sheet size';
    await layOut(job.pages, width, height);
    return 'ready';
  };

  window.handleNativePrintResult = (json) => {
    const result = JSON.parse(json);
    finish();
    if (result.status === 'printed') toast(tn(result.sheets, 'Printed {count} pages'), 'success');
    else if (result.status === 'previewed') toast(tn(result.sheets, 'Print preview of {count} pages opened'), 'info');
    else if (result.status === 'cancelled') toast(t('Printing cancelled'), 'info');
    else toast(t('Printing failed: {error}', { error: result.error || t('unknown error') }), 'error');
  };

  async function print() {
    if (job) return;
    editor.commit('Edit');
    const pages = editor.doc.pages;
    // The paper is turned the way most pages lie.
    const landscape = pages.filter((p) => p.width > p.height).length * 2 > pages.length;
    job = { pages };
    if (hasNative('nativePrint')) {
      post('nativePrint', { title: editor.doc.name, sheets: pages.length, landscape });
      return;
    }
    try {
      await layOut(pages, landscape ? 297 : 210, landscape ? 210 : 297);
      window.print();
    } catch (err) {
      toast(t('Printing failed: {error}', { error: err.message || err }), 'error');
    } finally {
      finish();
    }
  }

  return { print };
}
