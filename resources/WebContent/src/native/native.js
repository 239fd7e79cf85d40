// Messages to the native host, with browser fallbacks when the page runs
// outside the app (no window.webkit.messageHandlers).

function handler(name) {
  const handlers = window.webkit && window.webkit.messageHandlers;
  return handlers && handlers[name] && typeof handlers[name].postMessage === 'function'
    ? handlers[name]
    : null;
}

export const hasNative = (name) => handler(name) !== null;

export function post(name, body) {
  const h = handler(name);
  if (!h) return false;
  h.postMessage(body);
  return true;
}

export function bytesToBase64(bytes) {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

export function textToDataUrl(text, mime) {
  return `data:${mime};base64,${bytesToBase64(new TextEncoder().encode(text))}`;
}

export function bytesToDataUrl(bytes, mime) {
  return `data:${mime};base64,${bytesToBase64(bytes)}`;
}

const SVG_DATA_URL = 'data:image/svg+xml;base64,';

// The text of an SVG picture handed in as a base64 data URL, or null for any
// other data URL (or one that does not decode as UTF-8).
export function svgDataUrlText(dataUrl) {
  if (typeof dataUrl !== 'string' || !dataUrl.startsWith(SVG_DATA_URL)) return null;
  try {
    const binary = atob(dataUrl.slice(SVG_DATA_URL.length));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

function dataUrlToBlob(dataUrl) {
  const comma = dataUrl.indexOf(',');
  const mime = dataUrl.slice(5, comma).split(';')[0] || 'application/octet-stream';
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: mime });
}

function browserDownload(file) {
  const url = URL.createObjectURL(dataUrlToBlob(file.data));
  const a = document.createElement('a');
  a.href = url;
  a.download = file.filename;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// files: [{filename, data}] with data a base64 data URL. One file goes as
// nativeDownload, several as one nativeBatchDownload; true when the native
// side took them (it reports the outcome later), false for a browser download.
export function download(files) {
  const clean = files.map((f) => ({ filename: String(f.filename), data: String(f.data) }));
  if (clean.length === 1 && post('nativeDownload', clean[0])) return true;
  if (clean.length > 1 && post('nativeBatchDownload', { files: clean })) return true;
  clean.forEach(browserDownload);
  return false;
}

function pickFile(accept, read) {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = accept;
  input.hidden = true;
  input.addEventListener('change', () => {
    const file = input.files && input.files[0];
    input.remove();
    if (file) read(file);
  });
  document.body.append(input);
  input.click();
}

export function readFileAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error);
    r.readAsDataURL(file);
  });
}

export function pickProject() {
  if (post('nativeFilePicker', {})) return;
  pickFile('.json,application/json,.excalidraw,.drawio,.xml,.mmd,.mermaid', async (file) => {
    if (!/\.json$/i.test(file.name)) window.handleNativeDocumentFile(JSON.stringify({ name: file.name }));
    window.handleNativeFileContent(await file.text());
  });
}

export function pickImage() {
  if (post('nativeImagePicker', {})) return;
  pickFile('image/png,image/jpeg,image/gif,image/webp,image/bmp', async (file) => {
    window.handleNativeImageContent(await readFileAsDataUrl(file));
  });
}

// Copy text to the clipboard: through the host, else the async clipboard.
// image: an optional PNG data URL of the same objects, offered beside the
// text by the host.
// as: 'svg' when the text is an SVG document, which the host offers as an
// SVG picture too.
export async function copyText(text, image = null, as = null) {
  const body = { data: text };
  if (image) body.image = image;
  if (as) body.as = as;
  if (post('nativeCopy', body)) return true;
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

// Ask for the clipboard contents. The host answers by calling
// handleNativePasteContent or handleNativeImageContent; in a browser the
// async clipboard is read and the same handlers are called.
export async function requestPaste() {
  if (post('nativePaste', {})) return true;
  try {
    if (navigator.clipboard.read) {
      for (const item of await navigator.clipboard.read()) {
        const imageType = item.types.find((t) => t.startsWith('image/'));
        if (imageType) {
          window.handleNativeImageContent(await readFileAsDataUrl(await item.getType(imageType)));
          return true;
        }
      }
    }
    window.handleNativePasteContent(await navigator.clipboard.readText());
    return true;
  } catch {
    return false;
  }
}

// ---- entry points for the native side -------------------------------------------

// The native side evaluates a call of these and takes its value as the
// script's result; WebKit cannot hand a promise back (it reports the call as
// failed), so they return nothing. The work's promise is kept on the editor
// as nativeWork, for tests and benchmarks to wait on.
// Content that arrives while the editor is still starting (a file named on the
// command line) waits for the start, so the restored document cannot replace it.
// Returns the function that marks the start as done.
// A project's text comes after the call that says which file it is
// (handleNativeDocumentFile), when it comes from a file.
// An SVG picture becomes its shapes, as pasted SVG does: the page shows no
// SVG as a picture of its own.
// A picture dropped from another application that carries a document comes
// as one call with both (handleNativeDroppedPicture), and the page asks which
// the user means.
export function installNativeEntries(editor, { openProject, parseDocumentFile, openDroppedPicture }) {
  let markStarted;
  const started = new Promise((resolve) => { markStarted = resolve; });
  const fromNative = (work) => {
    editor.nativeWork = started.then(work);
  };
  let nextFile = null;
  window.handleNativeDocumentFile = (text) => {
    nextFile = parseDocumentFile(text);
  };
  window.handleNativeFileContent = (text) => {
    const file = nextFile;
    nextFile = null;
    fromNative(() => openProject(String(text), file));
  };
  const addPicture = (dataUrl) => {
    const svg = svgDataUrlText(dataUrl);
    return svg === null ? editor.addImage(String(dataUrl)) : editor.pasteSvg(svg);
  };
  window.handleNativeImageContent = (dataUrl) => fromNative(() => addPicture(String(dataUrl)));
  window.handleNativeDroppedPicture = (json) => fromNative(() => openDroppedPicture(String(json), addPicture));
  window.handleNativePasteContent = (text) => fromNative(() => editor.pasteText(String(text)));
  return markStarted;
}

// ---- keeping the document in the app's own files --------------------------------

// Characters per part: small enough that the app takes each in a blink and
// holds only one at a time, large enough that a document of hundreds of
// megabytes goes in a few hundred parts.
const KEEP_PART = 8 * 1024 * 1024;
let keepCount = 0;
const keepAnswers = new Map();

// Whether the app keeps the document (else the page's storage does).
export const keepsInApp = () => hasNative('nativeKeep');

// The app's answer to each part: {"what","keep","status":"received"|"kept"|"failed","error"},
// or to a read: {"what","read","status":"part"|"absent"|"failed","last","data"}.
window.handleNativeKeepResult = (json) => {
  let answer;
  try {
    answer = JSON.parse(String(json));
  } catch {
    return;
  }
  const key = answer && typeof answer.read === 'string'
    ? `${answer.what}:read:${answer.read}`
    : `${answer && answer.what}:${answer && answer.keep}`;
  const resolve = keepAnswers.get(key);
  if (!resolve) return;
  keepAnswers.delete(key);
  resolve(answer);
};

// Hands text to the app to keep as what ('document' or 'file'), part by
// part, each once the app has taken the one before. Resolves to null once
// it is in the app's file, or to why it is not.
export async function keepInApp(what, text) {
  const keep = String(++keepCount);
  for (let start = 0, part = 0; ; part++) {
    let end = Math.min(text.length, start + KEEP_PART);
    // A part never ends between the two halves of a surrogate pair, which
    // the app could not take as text.
    if (end < text.length) {
      const code = text.charCodeAt(end - 1);
      if (code >= 0xd800 && code <= 0xdbff) end -= 1;
    }
    const last = end >= text.length;
    const answered = new Promise((resolve) => keepAnswers.set(`${what}:${keep}`, resolve));
    if (!post('nativeKeep', { what, keep, part: String(part), last: String(last), data: text.slice(start, end) })) {
      keepAnswers.delete(`${what}:${keep}`);
      return 'the app does not keep documents';
    }
    const answer = await answered;
    if (answer.status === 'failed') return String(answer.error || 'the app could not keep it');
    if (last) return answer.status === 'kept' ? null : `the app answered ${String(answer.status)}`;
    if (answer.status !== 'received') return `the app answered ${String(answer.status)}`;
    start = end;
  }
}

// What the app keeps as what ('document' or 'file'), read back a part at a
// time, each asked once the one before has come; null when it keeps nothing.
// Rejects when the app cannot read it (its log says why).
export async function readKeptInApp(what) {
  const parts = [];
  for (let part = 0; ; part++) {
    const answered = new Promise((resolve) => keepAnswers.set(`${what}:read:${part}`, resolve));
    if (!post('nativeKeep', { what, read: String(part) })) {
      keepAnswers.delete(`${what}:read:${part}`);
      return null;
    }
    const answer = await answered;
    if (answer.status === 'absent') return null;
    if (answer.status !== 'part' || typeof answer.data !== 'string') throw new Error(String(answer.error || answer.status));
    parts.push(answer.data);
    if (answer.last === 'true') return parts.join('');
  }
}
