// Keeping the document a moment after each change, so that a reload, a crash
// of the web process or the app ending any way brings it back, and the status
// line's word on it. In the app it is kept in the app's own files, with no
// limit but the disk's; outside the app (in a browser) in the page's storage.
import { keepInApp, keepsInApp, readKeptInApp } from '../native/native.js';
import { t } from '../i18n.js';

const AUTOSAVE_KEY = 'tarnwick.autosave.v1';
// Beside it: the document's file (its base name and token, never a path) and
// whether the document has changes that file lacks.
const FILE_KEY = 'tarnwick.autosave.file.v1';
const $ = (id) => document.getElementById(id);

const inApp = keepsInApp();

function readStorage(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// What the app kept, read before the page starts. A document kept in the
// page's storage by an earlier version is taken when the app has none.
// One the app cannot read is set aside by the app, and the page says so.
let keptUnreadable = null;
const kept = inApp
  ? await Promise.all([
    readKeptInApp('document').catch((err) => {
      keptUnreadable = err.message;
      return null;
    }),
    readKeptInApp('file').catch(() => null),
  ]).then(([text, file]) => (text !== null ? { text, file } : null))
  : null;
let keptText = kept ? kept.text : readStorage(AUTOSAVE_KEY);
const keptFileText = kept ? kept.file : readStorage(FILE_KEY);

// The kept project text, or null. Taken once, at the start: a large
// document's text is not held any longer than that.
export function readAutosave() {
  const text = keptText;
  keptText = null;
  return text;
}

// What was kept beside the project text, or null.
export function readKeptFile() {
  try {
    return JSON.parse(keptFileText || 'null');
  } catch {
    return null;
  }
}

// Keeps the text as what ('document' or 'file'); resolves to null, or why not.
async function keepText(what, text) {
  if (inApp) return keepInApp(what, text);
  try {
    localStorage.setItem(what === 'document' ? AUTOSAVE_KEY : FILE_KEY, text);
    return null;
  } catch {
    return 'the document is too large to keep in the page\'s storage';
  }
}

// keptFile(): what to keep beside the document; fileState: its changes.
// Returns keepNow(), which ends the edit in progress and keeps the document
// at once; it resolves to null once the document is kept, or to why not.
export function installAutosave(editor, { toast, keptFile = () => null, fileState = null }) {
  if (keptUnreadable) {
    toast(t('The document kept from the last session could not be read ({reason}); the app has set it aside.', { reason: keptUnreadable }), 'warning');
  }
  // Keeps run one after another, each with the document as it is when its
  // turn comes, so that the last one kept is always the latest.
  let keeping = Promise.resolve(null);
  const queue = (work) => {
    keeping = keeping.then(work, work);
    return keeping;
  };

  let keptFileJson = keptFileText;
  const keepFile = () => queue(async () => {
    const json = JSON.stringify(keptFile());
    if (json === keptFileJson) return null;
    const error = await keepText('file', json);
    if (error === null) keptFileJson = json;
    return error;
  });
  // As for the document: what the page starts with is what was kept.
  fileState?.addEventListener('change', () => {
    if (document.documentElement.dataset.ready === 'true') keepFile();
  });

  let autosaveTimer = null;
  let autosaveWarned = false;
  // Changes made, and how many of them the kept document has.
  let changes = 0;
  let keptChanges = 0;

  // A pointer held down is a gesture in progress (a move, a rotation, a
  // stroke).
  let pointerHeld = false;
  window.addEventListener('pointerdown', () => { pointerHeld = true; }, true);
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, () => { pointerHeld = false; }, true);
  }
  window.addEventListener('blur', (e) => {
    if (e.target === window) pointerHeld = false;
  });

  async function keepDocument() {
    // Nothing changed since the last keep: a large document is not sent again.
    if (changes === keptChanges && !editor.isEditingText() && !editor.pendingCommit) {
      if ($('status-saved').textContent === t('Keeping…')) $('status-saved').textContent = t('All changes kept');
      return null;
    }
    let error;
    let at = changes;
    try {
      // Ends the edit in progress, which counts as a change of its own.
      const text = editor.projectText();
      at = changes;
      error = await keepText('document', text);
    } catch (err) {
      error = String((err && err.message) || err);
    }
    if (error === null) {
      keptChanges = at;
      // What an earlier version kept in the page's storage is older now.
      if (inApp) {
        try {
          localStorage.removeItem(AUTOSAVE_KEY);
          localStorage.removeItem(FILE_KEY);
        } catch {
          // Nothing kept there.
        }
      }
      autosaveWarned = false;
      if (changes === at && !autosaveTimer) $('status-saved').textContent = t('All changes kept');
      return null;
    }
    $('status-saved').textContent = t('Not kept automatically');
    if (!autosaveWarned) {
      autosaveWarned = true;
      toast(inApp
        ? t('This document could not be kept automatically ({reason}). Save it with Ctrl+S.', { reason: error })
        : t('This document is too large to keep automatically. Save it with Ctrl+S.'), 'warning');
    }
    return error;
  }

  // Keeping the document ends the text edit in progress and records a history
  // step, so while text is edited, a gesture runs or a burst of nudges is still
  // being gathered into one step, the autosave waits (rather than put the person
  // out of the text or split the step's undo in two), unless the page is going
  // away.
  async function autosaveNow(leaving = false) {
    clearTimeout(autosaveTimer);
    autosaveTimer = null;
    if (!leaving && (editor.isEditingText() || pointerHeld || editor.pendingCommit)) {
      autosaveTimer = setTimeout(autosaveNow, 400);
      return null;
    }
    const error = await queue(keepDocument);
    const fileError = await keepFile();
    return error ?? fileError;
  }

  editor.addEventListener('change', () => {
    // The document the page starts with is the kept one (or a new, empty
    // one): a large document is not sent back to where it came from.
    if (document.documentElement.dataset.ready !== 'true') return;
    changes++;
    clearTimeout(autosaveTimer);
    $('status-saved').textContent = t('Keeping…');
    autosaveTimer = setTimeout(autosaveNow, 400);
  });
  window.addEventListener('pagehide', () => autosaveTimer && autosaveNow(true));
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && autosaveTimer) autosaveNow(true);
  });
  return () => autosaveNow(true);
}
