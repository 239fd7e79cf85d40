// Text opened as a document: a Tarnwick project, or a diagram of another
// editor (a scene of the hand-drawn whiteboard format, a draw.io file, a
// Mermaid flowchart) brought in as one. Each importer maps the other
// format into a project and reads it through the project file's own checks.
// The formats are told apart here; each importer (and the graph layout the
// flowcharts need) is loaded the first time a file of its format comes.
import { ImportError } from './importkit.js';
import { parseProject } from '../model/sanitize.js';
import { t } from '../i18n.js';

// The start of a file of the XML graph format: XML whose first kilobytes
// open its root element.
function isDrawio(textStart) {
  return /^\uFEFF?\s*</.test(textStart) && /<(mxfile|mxGraphModel)[\s>]/.test(textStart);
}

function isExcalidraw(data) {
  return data !== null && typeof data === 'object' && data.type === 'excalidraw' && Array.isArray(data.elements);
}

// A flowchart's first line: front matter ("---" … "---") and "%%" comment
// lines may come first.
export const MERMAID_HEADER = /^\uFEFF?\s*(?:---\n[\s\S]*?\n---\s*\n)?(?:\s*%%[^\n]*\n)*\s*(flowchart|graph)(?:[ \t]+(TB|TD|BT|LR|RL))?[ \t]*(?:;|\r?\n|$)/i;

export function isMermaid(text) {
  return typeof text === 'string' && MERMAID_HEADER.test(text.slice(0, 4096));
}

// Extensions of the files that may hold another editor's diagram.
export const IMPORT_EXTENSIONS = ['excalidraw', 'drawio', 'xml', 'mmd', 'mermaid'];
const EXTENSION_RE = /\.(excalidraw(\.json)?|drawio(\.xml)?|xml|mmd|mermaid|json)$/i;

// The document's name from its file's ("flow.excalidraw" gives "flow").
export function importedName(fileName) {
  return String(fileName || '').replace(EXTENSION_RE, '').replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').trim() || t('Untitled');
}

const FORMATS = { excalidraw: 'Excalidraw', drawio: 'draw.io', mermaid: 'Mermaid' };
// Whole sentences for each format, as languages agree the words with the format's.
const CANNOT_OPEN = {
  excalidraw: (reason) => t('This Excalidraw file cannot be opened: {reason}.', { reason }),
  drawio: (reason) => t('This draw.io file cannot be opened: {reason}.', { reason }),
  mermaid: (reason) => t('This Mermaid flowchart cannot be opened: {reason}.', { reason }),
};

// Reads text as a project or a diagram. Resolves to parseProject's answer;
// for a diagram, with `imported` (the format's name) and `tally` beside it.
export async function readDocumentText(text, fileName = null) {
  if (typeof text !== 'string') return parseProject(text);
  const start = text.slice(0, 4096);
  const name = importedName(fileName);
  let format = null;
  let work = null;
  if (/^\uFEFF?\s*\{/.test(start)) {
    let data;
    try {
      data = JSON.parse(text.replace(/^\uFEFF/, ''));
    } catch {
      return parseProject(text);
    }
    if (!isExcalidraw(data)) return parseProject(text, data);
    format = 'excalidraw';
    work = async () => (await import('./excalidrawimport.js')).importExcalidraw(data, name);
  } else if (isDrawio(start)) {
    format = 'drawio';
    work = async () => (await import('./drawioimport.js')).importDrawio(text, name);
  } else if (isMermaid(text)) {
    format = 'mermaid';
    work = async () => (await import('./mermaidimport.js')).importMermaid(text, name);
  } else if (fileName && /\.(mmd|mermaid)$/i.test(fileName)) {
    return { ok: false, error: t('This Mermaid file cannot be opened: only flowcharts (text starting “flowchart” or “graph”) can be brought in.') };
  } else if (fileName && !/\.json$/i.test(fileName)) {
    return { ok: false, error: t('This file is neither a Tarnwick project nor a diagram Tarnwick can bring in (Excalidraw, draw.io, a Mermaid flowchart).') };
  } else {
    return parseProject(text);
  }
  try {
    const res = await work();
    if (!res.ok) return { ok: false, error: CANNOT_OPEN[format](res.reason ?? res.error.replace(/[.\s]+$/, '')) };
    res.imported = FORMATS[format];
    return res;
  } catch (err) {
    const known = err instanceof ImportError;
    if (!known) console.error('Import failed:', err);
    const why = known ? err.message : t('it could not be read');
    return { ok: false, error: CANNOT_OPEN[format](why) };
  }
}
