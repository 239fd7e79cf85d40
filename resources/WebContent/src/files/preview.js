// The small picture of the first page that a project carries near its start,
// written when the document is saved to a file: file managers make its
// thumbnail from it (tarnwick-thumbnailer reads only the file's first bytes)
// and Open Recent shows it.

// The preview's longer side, in pixels: what file managers ask for at most
// for their large icons.
export const PREVIEW_SIDE = 256;
// A first page whose objects' text is larger than this takes long to draw:
// its file goes without a preview rather than slowing every save.
const MAX_PAGE_TEXT = 4_000_000;

export async function projectPreview(page) {
  if (!page || (typeof page.json === 'string' && page.json.length > MAX_PAGE_TEXT)) return null;
  try {
    const scale = PREVIEW_SIDE / Math.max(page.width, page.height);
    const { renderPage } = await import('./export.js');
    const drawn = await renderPage(page, Math.max(scale, 0.05));
    const side = (n) => Math.max(1, Math.round(n * scale));
    const out = document.createElement('canvas');
    out.width = side(page.width);
    out.height = side(page.height);
    out.getContext('2d').drawImage(drawn, 0, 0, out.width, out.height);
    return out.toDataURL('image/png');
  } catch (err) {
    console.warn(`No preview for the project: ${err && err.message ? err.message : err}`);
    return null;
  }
}

// The project text with the preview among its first keys, before the pages:
// readers of the preview need not read the pages. The text's own first
// `,"pages":[` is the top-level key (the name before it is a JSON string, in
// which a quote is always escaped).
export function withPreview(text, preview) {
  if (!preview) return text;
  const at = text.indexOf(',"pages":[');
  if (at < 0) return text;
  return `${text.slice(0, at)},"preview":${JSON.stringify(preview)}${text.slice(at)}`;
}
