// The editor page: the editor (editor.js, around the document core in
// document.js) and the features around it, wired together, then the start.
// README.md ("The editor page's modules") says which module holds what.
import { installAccessibility } from './panels/accessible.js';
import { installAutosave, readAutosave, readKeptFile } from './files/autosave.js';
import { installClipboard } from './native/clipboard.js';
import { installCommands, updateHistoryButtons } from './tools/commands.js';
import { installContextMenu } from './tools/contextmenu.js';
import { installDesktopSettings } from './native/desktop.js';
import { t, translateDocument } from './i18n.js';
import { Editor } from './view/editor.js';
import { installExportPanel } from './panels/exportpanel.js';
import { installFiles, parseDocumentFile } from './files/files.js';
import { installInspector } from './panels/propertiespanel.js';
import { installKeepRequests } from './native/keep.js';
import { installNativeEntries } from './native/native.js';
import { installOpenAndPasteResults, installSaveResults } from './native/outcomes.js';
import { installOverlays } from './panels/overlays.js';
import { installPagesPanel } from './panels/pagespanel.js';
import { installPrinting } from './files/print.js';
import { installRecentPanel } from './panels/recentpanel.js';
import { installSettingsPanel } from './panels/settingspanel.js';
import { parseProject } from './model/sanitize.js';
import { toast } from './panels/toasts.js';
import { installToolButtons, updateTools } from './tools/tools.js';
import { installViewControls, updateZoom } from './view/view.js';

// The bundled libraries have been evaluated once this runs; the start
// benchmark reads the mark.
performance.mark('tarnwick-modules');
installDesktopSettings();
translateDocument();

const $ = (id) => document.getElementById(id);

const editor = new Editor($('canvas'), { toast });
// For diagnostics in the web inspector and for the page tests.
window.tarnwickEditor = editor;
const files = installFiles(editor, { toast });
installSaveResults(toast);
installOpenAndPasteResults(toast);

const clipboard = installClipboard(editor, { toast });
const { openExport } = installExportPanel(editor, { toast });
const printing = installPrinting(editor, { toast });
const recent = installRecentPanel();
$('open-recent-button').hidden = !recent.available();
const { setSpaceHeld } = installViewControls(editor);
installOverlays();
installSettingsPanel({ toast });
const accessible = installAccessibility(editor);
const commands = installCommands(editor, {
  toast,
  focusCanvas: accessible.focusCanvas,
  announce: accessible.announce,
  save: () => files.save('save'),
  saveAs: () => files.save('saveAs'),
  newDocument: files.newDocument,
  openExport,
  print: printing.print,
  openRecent: recent.openRecent,
  copy: clipboard.copy,
  copySvg: clipboard.copySvg,
  paste: clipboard.paste,
  isNativeClipboard: clipboard.isNativeClipboard,
  setSpaceHeld,
});
installContextMenu(editor, commands);
const markStarted = installNativeEntries(editor, {
  openProject: files.openProject, parseDocumentFile, openDroppedPicture: files.openDroppedPicture,
});
installToolButtons(editor);
const updatePanel = installInspector(editor, { toast });
const renderPageList = installPagesPanel(editor);
editor.addEventListener('change', () => updateHistoryButtons(editor));
installKeepRequests(installAutosave(editor, { toast, keptFile: files.keptFile, fileState: files.fileState }));

function onDocument() {
  $('doc-name').value = editor.doc.name;
  files.showFileState();
  renderPageList();
  updatePanel();
  updateHistoryButtons(editor);
}
editor.addEventListener('document', onDocument);

// ---- start ----------------------------------------------------------------------------

async function start() {
  let restored = false;
  const saved = readAutosave();
  // Read before the restored document's first change keeps its own.
  const kept = readKeptFile();
  if (saved) {
    const res = parseProject(saved);
    if (res.ok) {
      await editor.setDocument(res.project, 'Restore');
      restored = true;
    }
  }
  if (!restored) {
    await editor.setDocument(
      { name: t('Untitled'), pages: [{ name: t('Page {number}', { number: 1 }), width: 1920, height: 1080, background: '#ffffff', objects: [] }] },
      'New document',
    );
  }
  editor.resetHistory();
  // A restored document knows its file, and whether it has changes that
  // the file lacks.
  if (restored) files.restoreFile(kept);
  else files.fileState.markSaved();
  editor.setTool('select');
  updateTools(editor);
  updateZoom(editor);
  onDocument();
  $('status-saved').textContent = restored ? t('Restored from last session') : '';
  // The editor takes input from here on; tests and benchmarks wait for this.
  document.documentElement.dataset.ready = 'true';
  performance.mark('tarnwick-ready');
}

start().catch((err) => {
  console.error(err);
  toast(t('The editor could not start: {error}', { error: err.message || err }), 'error');
}).finally(() => markStarted());
