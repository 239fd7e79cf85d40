// The document and its file: saving, opening (picked, dropped or handed in by
// the native side), a new document, and the header's word on whether a file
// holds the document as it is now.
import { Point } from 'fabric';
import { download, readFileAsDataUrl, textToDataUrl } from './native.js';
import { FileState, awaitSaveResult } from './outcomes.js';
import { safeFileName } from './sanitize.js';

const $ = (id) => document.getElementById(id);

export function installFiles(editor, { toast }) {
  const fileState = new FileState(editor);

  // With the native side the toast waits for the outcome (the user may still
  // cancel, or the disk refuse); a browser download gives no outcome to wait for.
  function save() {
    const text = editor.projectText();
    const entry = fileState.current;
    if (download([{ filename: `${safeFileName(editor.doc.name)}.json`, data: textToDataUrl(text, 'application/json') }])) {
      awaitSaveResult('file', () => fileState.markSaved(entry));
      return;
    }
    fileState.markSaved(entry);
    toast('Project saved.');
  }

  async function openProject(text) {
    const ok = await editor.openProjectText(text);
    if (ok) fileState.markSaved();
    return ok;
  }

  async function newDocument() {
    const { width, height } = editor.page;
    await editor.setDocument(
      { name: 'Untitled', pages: [{ name: 'Page 1', width, height, background: '#ffffff', objects: [] }] },
      'New document',
    );
    fileState.markSaved();
    toast('New document. Undo brings the previous one back.');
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
        await openProject(await file.text());
      } else {
        toast(`“${file.name}” is neither a picture nor a project file.`, 'error');
      }
    }
  });

  // The header tells whether a file holds the document as it is now.
  function showFileState() {
    const unsaved = fileState.unsaved;
    $('doc-state').hidden = !unsaved;
    document.title = `${unsaved ? '• ' : ''}${editor.doc.name} — Tarnwick`;
  }
  fileState.addEventListener('change', showFileState);

  return { fileState, save, openProject, newDocument, showFileState };
}
