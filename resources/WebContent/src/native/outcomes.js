// How saves end, as the native side reports them through
// window.handleNativeSaveResult, and what the page shows for them: a toast for
// the outcome (never for the request) and, in the header, whether the document
// has changes that no file holds yet.
import { t, tn } from '../i18n.js';

const KINDS = new Set(['file', 'batch']);
const STATUSES = new Set(['saved', 'cancelled', 'failed']);

// The result text comes from the native side; it is still checked field by
// field, and anything unexpected is dropped rather than shown.
export function parseSaveResult(text) {
  let value;
  try {
    value = JSON.parse(String(text));
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  if (!KINDS.has(value.kind) || !STATUSES.has(value.status)) return null;
  const str = (v) => (typeof v === 'string' ? v : '');
  const count = (v) => (Number.isInteger(v) && v >= 0 ? v : 0);
  return {
    kind: value.kind,
    status: value.status,
    name: str(value.name),
    error: str(value.error),
    saved: count(value.saved),
    total: count(value.total),
    folder: str(value.folder),
    replaced: count(value.replaced),
    // The token of the file the document now belongs to (a save that gave it
    // one); never a path.
    file: typeof value.file === 'string' && /^[0-9a-f]{32}$/.test(value.file) ? value.file : '',
  };
}

const reason = (error) => (error || t('unknown error')).replace(/[.\s]+$/, '');

// The toast for a result, or null when there is nothing to tell (a cancel).
export function saveResultMessage(result) {
  if (result.status === 'cancelled') return null;
  if (result.kind === 'file') {
    return result.status === 'saved'
      ? { text: t('Saved “{name}”.', { name: result.name }), level: 'info' }
      : { text: t('Not saved: {reason}.', { reason: reason(result.error) }), level: 'error' };
  }
  if (result.status === 'failed') return { text: t('Not exported: {reason}.', { reason: reason(result.error) }), level: 'error' };
  if (result.saved < result.total) {
    return { text: tn(result.total, 'Exported {saved} of {count} files to “{folder}”.', { saved: result.saved, folder: result.folder }), level: 'warning' };
  }
  if (result.replaced) {
    const replacing = tn(result.replaced, 'replacing {count} that were there');
    return { text: tn(result.saved, 'Exported {count} files to “{folder}”, {replacing}.', { folder: result.folder, replacing }), level: 'info' };
  }
  return { text: tn(result.saved, 'Exported {count} files to “{folder}”.', { folder: result.folder }), level: 'info' };
}

// Saves handed to the native side and not yet reported, oldest first; a
// result settles the oldest of its kind (panels usually end in the order they
// were opened).
const pending = [];

// onSaved(result) runs for a save that was written, onNotSaved(result) for
// one that was cancelled or failed. quiet: a save the user did not ask for
// (the file written again with the document's new name) has no toast when it
// succeeds.
export function awaitSaveResult(kind, onSaved = null, onNotSaved = null, { quiet = false } = {}) {
  pending.push({ kind, onSaved, onNotSaved, quiet });
}

// Whether the document differs from what a file holds: the model's state
// when it was last saved to (or opened from) a file is compared with the
// current one, so undoing back to it counts as unchanged.
export class FileState extends EventTarget {
  #editor;
  #savedEntry = null;

  constructor(editor) {
    super();
    this.#editor = editor;
    editor.addEventListener('change', () => this.#changed());
  }

  get current() {
    return this.#editor.core.state;
  }

  get unsaved() {
    return this.current !== this.#savedEntry;
  }

  // entry: the state that the file now holds (the current one when
  // left out).
  markSaved(entry = this.current) {
    this.#savedEntry = entry;
    this.#changed();
  }

  markUnsaved() {
    this.#savedEntry = null;
    this.#changed();
  }

  #changed() {
    this.dispatchEvent(new Event('change'));
  }
}

export function installSaveResults(toast) {
  // Every result the page has been told, for diagnostics and tests.
  window.tarnwickSaveResults = [];
  window.handleNativeSaveResult = (text) => {
    const result = parseSaveResult(text);
    if (!result) {
      console.warn('Unreadable save result from the native side');
      return;
    }
    window.tarnwickSaveResults.push(result);
    console.info(`Save result: ${JSON.stringify(result)}`);
    const i = pending.findIndex((p) => p.kind === result.kind);
    const waiting = i >= 0 ? pending.splice(i, 1)[0] : null;
    if (result.status === 'saved' && waiting?.onSaved) waiting.onSaved(result);
    else if (result.status !== 'saved' && waiting?.onNotSaved) waiting.onNotSaved(result);
    const message = saveResultMessage(result);
    if (message && !(waiting?.quiet && result.status === 'saved')) toast(message.text, message.level);
  };
}

// A file the user named, dropped or picked that the native side could not
// open: {"kind":"open","status":"failed","name":…,"error":…}. Checked field by
// field like a save result.
export function parseOpenResult(text) {
  let value;
  try {
    value = JSON.parse(String(text));
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || value.kind !== 'open' || value.status !== 'failed') return null;
  return { kind: 'open', status: 'failed', name: typeof value.name === 'string' ? value.name : '',
    error: typeof value.error === 'string' ? value.error : '' };
}

export function openResultMessage(result) {
  return { text: t('Could not open “{name}”: {reason}.', { name: result.name, reason: reason(result.error) }), level: 'error' };
}

// A paste that found something on the clipboard it could not use:
// {"kind":"paste","status":"failed","error":…}.
export function parsePasteResult(text) {
  let value;
  try {
    value = JSON.parse(String(text));
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || value.kind !== 'paste' || value.status !== 'failed') return null;
  return { kind: 'paste', status: 'failed', error: typeof value.error === 'string' ? value.error : '' };
}

export function installOpenAndPasteResults(toast) {
  window.tarnwickOpenResults = [];
  window.handleNativeOpenResult = (text) => {
    const result = parseOpenResult(text);
    if (!result) {
      console.warn('Unreadable open result from the native side');
      return;
    }
    window.tarnwickOpenResults.push(result);
    const message = openResultMessage(result);
    toast(message.text, message.level);
  };
  window.handleNativePasteResult = (text) => {
    const result = parsePasteResult(text);
    if (!result) {
      console.warn('Unreadable paste result from the native side');
      return;
    }
    toast(t('Nothing was pasted: {reason}.', { reason: reason(result.error) }), 'warning');
  };
}
