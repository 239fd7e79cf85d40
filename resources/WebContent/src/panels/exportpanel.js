// The export overlay: formats, pages and scale chosen, the files built
// (export.js, loaded the first time something is exported) and handed to the
// native side or downloaded.
import { download } from '../native/native.js';
import { awaitSaveResult } from '../native/outcomes.js';
import { toggleOverlay } from './overlays.js';
import { t, tn } from '../i18n.js';

const $ = (id) => document.getElementById(id);

export function installExportPanel(editor, { toast }) {
  const box = $('export');

  async function runExport() {
    const formats = [...box.querySelectorAll('input[name=fmt]:checked')].map((i) => i.value);
    if (!formats.length) {
      toast(t('Choose at least one format.'), 'warning');
      return;
    }
    const scope = box.querySelector('input[name=scope]:checked').value;
    const scale = Number(box.querySelector('input[name=scale]:checked').value) || 1;
    const transparent = $('export-transparent').checked;
    const area = box.querySelector('input[name=area]:checked')?.value || 'page';
    editor.commit('Edit');
    const documentText = $('export-document').checked ? editor.projectText() : null;
    const pages = scope === 'all' ? editor.doc.pages : [editor.page];
    toggleOverlay(box, false);
    const { buildExport } = await import('../files/export.js');
    const files = await buildExport(editor.doc.name, pages, formats, scale, { transparent, area, documentText });
    if (download(files)) {
      awaitSaveResult(files.length === 1 ? 'file' : 'batch');
      return;
    }
    toast(files.length === 1 ? t('Exported {name}.', { name: files[0].filename }) : tn(files.length, 'Exported {count} files.'));
  }
  $('export-go').addEventListener('click', () => {
    runExport().catch((err) => {
      console.error(err);
      toast(t('Export failed: {error}', { error: err.message || err }), 'error');
    });
  });

  return { openExport: () => toggleOverlay(box, true) };
}
