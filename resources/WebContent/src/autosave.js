// Keeping the document in the page's storage a moment after each change, so
// that a reload (or a crash of the web process) brings it back, and the
// status line's word on it.
const AUTOSAVE_KEY = 'tarnwick.autosave.v1';
// Beside it: the document's file (its base name and token, never a path) and
// whether the document has changes that file lacks.
const FILE_KEY = 'tarnwick.autosave.file.v1';
const $ = (id) => document.getElementById(id);

// The kept project text, or null.
export function readAutosave() {
  try {
    return localStorage.getItem(AUTOSAVE_KEY);
  } catch {
    return null;
  }
}

// What was kept beside the project text, or null.
export function readKeptFile() {
  try {
    return JSON.parse(localStorage.getItem(FILE_KEY) || 'null');
  } catch {
    return null;
  }
}

// keptFile(): what to keep beside the document; fileState: its changes.
// Returns keepNow(), which ends the edit in progress and keeps the document
// at once; true when it was kept.
export function installAutosave(editor, { toast, keptFile = () => null, fileState = null }) {
  const keepFile = () => {
    try {
      localStorage.setItem(FILE_KEY, JSON.stringify(keptFile()));
    } catch {
      // The project text's own keeping says so.
    }
  };
  fileState?.addEventListener('change', keepFile);
  let autosaveTimer = null;
  let autosaveWarned = false;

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

  // Keeping the document ends the text edit in progress and records a history
  // step, so while text is edited, a gesture runs or a burst of nudges is still
  // being gathered into one step, the autosave waits (rather than put the person
  // out of the text or split the step's undo in two), unless the page is going
  // away.
  function autosaveNow(leaving = false) {
    clearTimeout(autosaveTimer);
    autosaveTimer = null;
    if (!leaving && (editor.isEditingText() || pointerHeld || editor.pendingCommit)) {
      autosaveTimer = setTimeout(autosaveNow, 400);
      return;
    }
    try {
      localStorage.setItem(AUTOSAVE_KEY, editor.projectText());
      keepFile();
      $('status-saved').textContent = 'All changes kept';
      autosaveWarned = false;
      return true;
    } catch (err) {
      $('status-saved').textContent = 'Not kept automatically';
      if (!autosaveWarned) {
        autosaveWarned = true;
        toast('This document is too large to keep automatically. Save it with Ctrl+S.', 'warning');
      }
      return false;
    }
  }

  editor.addEventListener('change', () => {
    clearTimeout(autosaveTimer);
    $('status-saved').textContent = 'Keeping…';
    autosaveTimer = setTimeout(autosaveNow, 400);
  });
  window.addEventListener('pagehide', () => autosaveTimer && autosaveNow(true));
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && autosaveTimer) autosaveNow(true);
  });
  return () => autosaveNow(true);
}
