// The document and its file: saving (to the document's own file, or as a new
// one), opening (picked, dropped or handed in by the native side, one after
// another when several come at once), a new document, the question before a
// document with unsaved changes is replaced, and the header's word on whether
// a file holds the document as it is now. The native side keeps where the
// file is; the page knows it only by its base name and a token.
import { Point } from 'fabric';
import { download, post, readFileAsDataUrl, textToDataUrl } from '../native/native.js';
import { FileState, awaitSaveResult } from '../native/outcomes.js';
import { ask } from '../panels/question.js';
import { projectPreview, withPreview } from './preview.js';
import { IMPORT_EXTENSIONS, importedName, readDocumentText } from '../imports/imports.js';
import { safeFileName } from '../model/sanitize.js';
import { t, tn } from '../i18n.js';

const $ = (id) => document.getElementById(id);

// The document's name from its file's: "plan.json" gives "plan". Control
// characters (a file name may hold any) become spaces, as in names read from
// a project, so that none reaches the title or the header.
export const nameFromFile = (fileName) =>
  String(fileName).replace(/\.json$/i, '').replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').trim() || t('Untitled');

// What the native side tells of a file: { name, file }, checked, or null.
// A name without a token is a file that is not to become the document's
// own (another editor's diagram, brought in): { name, token: null }.
export function parseDocumentFile(text) {
  try {
    const v = JSON.parse(String(text));
    if (v && typeof v.name === 'string' && typeof v.file === 'string' && /^[0-9a-f]{32}$/.test(v.file)) {
      return { name: v.name.slice(0, 255), token: v.file };
    }
    if (v && typeof v.name === 'string' && v.file === undefined) return { name: v.name.slice(0, 255), token: null };
  } catch {
    // Dropped below.
  }
  return null;
}

export function installFiles(editor, { toast }) {
  const fileState = new FileState(editor);
  // The document's file: { name, token } once it was opened from or saved to
  // one, else null.
  let documentFile = null;
  // Projects handed in while another is being opened, or while some already
  // wait: each is opened when the user asks, so none replaces another unseen.
  const waiting = [];
  let opening = false;

  // Saves the document; resolves true once a file holds it. mode 'save'
  // writes the document's own file (the native side asks where only when
  // there is none yet, or when another program changed it); 'saveAs' always
  // asks.
  async function save(mode = 'save') {
    const entry = fileState.current;
    // The document as it is at the key press; its preview is drawn after.
    const project = editor.projectText();
    const text = withPreview(project, await projectPreview(editor.doc.pages[0]));
    const body = { filename: `${safeFileName(editor.doc.name)}.json`, data: textToDataUrl(text, 'application/json'), document: mode };
    if (documentFile) body.file = documentFile.token;
    if (post('nativeDownload', body)) {
      return new Promise((resolve) => {
        awaitSaveResult('file', (result) => {
          const wasCurrent = fileState.current === entry;
          let renamed = false;
          if (result.file) {
            documentFile = { name: result.name, token: result.file };
            const name = nameFromFile(result.name);
            if (name !== editor.doc.name) {
              // Taking the file's name is no step of the user's: the state
              // the file holds stays the current one.
              editor.core.takeName(name);
              renamed = true;
            }
          }
          fileState.markSaved(wasCurrent ? fileState.current : entry);
          // The file was written before the document took its name: it is
          // written again, to the same file and without a word, so that the
          // name it holds is its own.
          if (renamed) writeName(entry);
          resolve(true);
        }, () => resolve(false));
      });
    }
    download([{ filename: body.filename, data: body.data }]);
    fileState.markSaved(entry);
    toast(t('Project saved.'));
    return Promise.resolve(true);
  }

  // Writes the document's file again once the document took the file's
  // name; entry: the state of the document the file was saved from. Only while the
  // document is still that entry: after a change, the next save writes the
  // name with it.
  function writeName(entry) {
    if (!documentFile || entry == null || fileState.current !== entry) return;
    const body = {
      filename: `${safeFileName(editor.doc.name)}.json`,
      data: textToDataUrl(editor.projectText(), 'application/json'),
      document: 'save',
      file: documentFile.token,
    };
    if (!post('nativeDownload', body)) return;
    awaitSaveResult('file', (result) => {
      if (result.file) documentFile = { name: result.name, token: result.file };
      if (fileState.current === entry) fileState.markSaved(entry);
    }, null, { quiet: true });
  }

  // Before the document is replaced: true when nothing unsaved would be lost
  // (saved first, or the user let it go).
  async function mayReplace() {
    // An edit still in progress (text being typed) is a change too.
    editor.finishTextEditing();
    editor.commit('Edit');
    if (!fileState.unsaved) return true;
    const answer = await ask(t('Save changes to “{name}” before closing?', { name: editor.doc.name }),
      t('If you don’t save, the changes since it was last saved are lost.'),
      [{ id: 'discard', label: t('Discard') }, { id: 'cancel', label: t('Cancel') }, { id: 'save', label: t('Save'), primary: true }]);
    if (answer === 'discard') return true;
    if (answer !== 'save') return false;
    return save('save');
  }

  function showWaiting() {
    $('open-queue').hidden = waiting.length === 0;
    if (!waiting.length) return;
    const names = waiting.map((w) => t('“{name}”', { name: w.file ? w.file.name : t('a project') })).join(t(', '));
    $('open-queue-text').textContent = tn(waiting.length, '{count} more projects wait to be opened: {names}.', { names });
  }

  async function openNow(text, file) {
    opening = true;
    try {
      // A file that is no project (nor a diagram of another editor) is
      // refused before anything is asked.
      const res = await readDocumentText(text, file ? file.name : null);
      if (!res.ok) {
        toast(res.error, 'error');
        return false;
      }
      if (!(await mayReplace())) return false;
      const name = file ? (res.imported ? importedName(file.name) : nameFromFile(file.name)) : undefined;
      const ok = await editor.openParsedProject(res, name ? { name } : {});
      if (ok) {
        // A diagram brought in is in no file of Tarnwick's: its first save
        // asks where, and never writes over the other editor's file.
        documentFile = file && file.token && !res.imported ? file : null;
        fileState.markSaved();
      }
      return ok;
    } finally {
      opening = false;
      showWaiting();
    }
  }

  // file: where the text comes from ({ name, token }), when the native side
  // said so.
  async function openProject(text, file = null) {
    if (opening || waiting.length) {
      waiting.push({ text, file });
      showWaiting();
      return false;
    }
    return openNow(text, file);
  }

  $('open-queue-next').addEventListener('click', () => {
    if (opening || !waiting.length) return;
    const next = waiting.shift();
    openNow(next.text, next.file).catch((err) => toast(t('Open failed: {error}', { error: err.message || err }), 'error'));
  });

  // A dropped picture that carries a document (as the native side found it:
  // {"name", "picture": a data URL, "document": the project text}): the user
  // says whether it opens as the document or goes onto the page as a
  // picture. The document goes through the same checks as a project file.
  async function openDroppedPicture(json, addPicture) {
    let dropped;
    try {
      dropped = JSON.parse(json);
    } catch {
      dropped = null;
    }
    if (!dropped || typeof dropped.picture !== 'string' || typeof dropped.document !== 'string') {
      console.warn('Unreadable dropped picture from the native side');
      return false;
    }
    const name = typeof dropped.name === 'string' ? nameFromFile(dropped.name.slice(0, 255)) : 'the picture';
    const answer = await ask(t('Open “{name}” as a document?', { name }),
      t('This picture carries the Tarnwick document it was made from. Open that document to edit it, or add the picture to this page.'),
      [{ id: 'cancel', label: t('Cancel') }, { id: 'picture', label: t('Add Picture') },
        { id: 'document', label: t('Open Document'), primary: true }]);
    if (answer === 'document') return openProject(dropped.document);
    if (answer === 'picture') return addPicture(dropped.picture);
    return false;
  }

  async function newDocument() {
    if (!(await mayReplace())) return;
    const { width, height } = editor.page;
    await editor.setDocument(
      { name: t('Untitled'), pages: [{ name: t('Page {number}', { number: 1 }), width, height, background: '#ffffff', objects: [] }] },
      'New document',
    );
    documentFile = null;
    fileState.markSaved();
    toast(t('New document. Undo brings the previous one back.'));
  }

  // Pictures dropped on the workspace are placed where they fall, project
  // files open.
  const ws = $('workspace');
  const hasFiles = (e) => [...(e.dataTransfer?.types || [])].includes('Files');
  ws.addEventListener('dragover', (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    ws.classList.add('dropping');
  });
  ws.addEventListener('dragleave', () => ws.classList.remove('dropping'));
  ws.addEventListener('drop', async (e) => {
    ws.classList.remove('dropping');
    if (!hasFiles(e)) return;
    e.preventDefault();
    const files = [...e.dataTransfer.files];
    const at = editor.canvas.getScenePoint(e);
    for (const [i, file] of files.entries()) {
      if (file.type.startsWith('image/')) {
        const shift = new Point(at.x + i * 20, at.y + i * 20);
        await editor.addImage(await readFileAsDataUrl(file), shift);
      } else if (file.name.toLowerCase().endsWith('.json') || file.type === 'application/json') {
        openProject(await file.text());
      } else if (IMPORT_EXTENSIONS.some((x) => file.name.toLowerCase().endsWith(`.${x}`))) {
        openProject(await file.text(), { name: file.name, token: null });
      } else {
        toast(t('“{name}” is neither a picture nor a project file.', { name: file.name }), 'error');
      }
    }
  });

  // The header tells whether a file holds the document as it is now (a
  // document that has a file lacks only its latest changes there; one
  // without is in no file at all); the window's title follows the page's.
  function showFileState() {
    const unsaved = fileState.unsaved;
    const state = $('doc-state');
    state.hidden = !unsaved;
    const text = documentFile ? t('Unsaved changes') : t('Not saved to a file');
    if (state.textContent !== text) {
      state.textContent = text;
      state.title = documentFile
        ? t('Changes not yet saved to “{name}” (Ctrl+S saves them)', { name: documentFile.name })
        : t('Changes not yet saved to a file (Ctrl+S saves them)');
    }
    document.title = `${unsaved ? '• ' : ''}${editor.doc.name} — Tarnwick`; // untranslated: the window title the app reads
  }
  fileState.addEventListener('change', showFileState);

  // What the autosave keeps beside the document, and takes back at the start.
  const keptFile = () => ({ file: documentFile, unsaved: fileState.unsaved });
  function restoreFile(kept) {
    documentFile = kept && kept.file && typeof kept.file.token === 'string' ? kept.file : null;
    if (kept && kept.unsaved === false) fileState.markSaved();
    else fileState.markUnsaved();
  }

  return { fileState, save, openProject, openDroppedPicture, newDocument, showFileState, keptFile, restoreFile };
}
