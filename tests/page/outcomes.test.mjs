// Save outcomes: the page's toasts and header follow what the native side
// reports through handleNativeSaveResult, never the request alone.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, openEditor, pageSession, server } from './harness.mjs';

pageSession();

const report = (ed, result) => ed.page.evaluate((r) => {
  if (window.handleNativeSaveResult(JSON.stringify(r)) !== undefined) throw new Error('returned a value');
}, result);
const clearToasts = (ed) => ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
const header = (ed) => ed.page.evaluate(() => ({
  unsaved: !document.getElementById('doc-state').hidden,
  title: document.title,
  kept: document.getElementById('status-saved').textContent,
  openAt: document.querySelector('.topbar [data-action="open"]').getBoundingClientRect().left,
}));

// Ctrl+S, then the file's post: the native side reports on a save only once
// it has the file.
async function saveKey(ed) {
  await ed.clearPosted();
  await ed.page.keyboard.press('Control+s');
  await ed.waitPosted('nativeDownload');
}

// The autosave records an undo step of its own when it runs: let it run before
// drawing, so that the drawing is one step.
async function drawRect(ed, at = 300) {
  await ed.page.waitForFunction(() => document.getElementById('status-saved').textContent !== 'Keeping…');
  await ed.page.keyboard.press('r');
  await ed.drag([at, 300], [at + 200, 450]);
  await ed.page.waitForFunction(() => !document.getElementById('doc-state').hidden);
}

describe('open and paste outcomes', () => {
  it('a file the native side could not open, or a picture it could not paste, is a toast', async () => {
    const ed = await openEditor(browser, server);
    await clearToasts(ed);
    await ed.page.evaluate(() => window.handleNativeOpenResult(JSON.stringify({ kind: 'open', status: 'failed',
      name: 'big.json', error: '40 GB is larger than the 1 GiB a project may be' })));
    await ed.page.evaluate(() => window.handleNativeOpenResult('{"kind":"save"'));
    await ed.page.evaluate(() => window.handleNativePasteResult(JSON.stringify({ kind: 'paste', status: 'failed',
      error: 'the picture on the clipboard could not be read' })));
    assert.deepEqual(await ed.toasts(), ['Could not open “big.json”: 40 GB is larger than the 1 GiB a project may be.',
      'Nothing was pasted: the picture on the clipboard could not be read.']);
    await ed.assertClean(assert);
  });
});

describe('save outcomes', () => {
  it('shows a toast only once the outcome is known, and none for a cancel', async () => {
    const ed = await openEditor(browser, server);
    await drawRect(ed);
    await clearToasts(ed);
    await ed.page.keyboard.press('Control+s');
    await ed.waitPosted('nativeDownload');
    assert.deepEqual(await ed.toasts(), [], 'nothing is claimed while the panel is open');
    assert.equal((await header(ed)).unsaved, true);
    const openWhileUnsaved = (await header(ed)).openAt;

    await report(ed, { kind: 'file', status: 'cancelled' });
    assert.deepEqual(await ed.toasts(), []);
    assert.equal((await header(ed)).unsaved, true, 'a cancelled save leaves the changes unsaved');

    await saveKey(ed);
    await report(ed, { kind: 'file', status: 'failed', name: 'Untitled.json', error: 'No space left on device' });
    assert.deepEqual(await ed.toasts(), ['Not saved: No space left on device.']);
    assert.equal((await header(ed)).unsaved, true);

    await clearToasts(ed);
    await saveKey(ed);
    await report(ed, { kind: 'file', status: 'saved', name: 'plan.json' });
    assert.deepEqual(await ed.toasts(), ['Saved “plan.json”.']);
    const saved = await header(ed);
    assert.equal(saved.unsaved, false);
    assert.equal(saved.title, 'Untitled — Tarnwick');
    assert.equal(saved.openAt, openWhileUnsaved, 'the buttons keep their place when the status goes');

    // A change after the save is unsaved again; undoing it is not.
    await drawRect(ed, 700);
    assert.match((await header(ed)).title, /^• Untitled/);
    await ed.page.waitForFunction(() => document.getElementById('status-saved').textContent === 'All changes kept');
    await ed.page.keyboard.press('Control+z');
    await ed.page.waitForFunction(() => document.getElementById('doc-state').hidden);
    await ed.page.waitForFunction(() => document.getElementById('status-saved').textContent === 'All changes kept');
    await ed.assertClean(assert);
  });

  it('tells how a folder export ended, partial or not', async () => {
    const ed = await openEditor(browser, server);
    const cases = [
      [{ kind: 'batch', status: 'saved', saved: 2, total: 4, folder: 'exports', error: 'No space left on device' },
        'Exported 2 of 4 files to “exports”.'],
      [{ kind: 'batch', status: 'saved', saved: 3, total: 3, folder: 'exports' }, 'Exported 3 files to “exports”.'],
      // The user let the export replace files that were there.
      [{ kind: 'batch', status: 'saved', saved: 3, total: 3, replaced: 2, folder: 'exports' },
        'Exported 3 files to “exports”, replacing 2 that were there.'],
      [{ kind: 'batch', status: 'failed', saved: 0, total: 2, folder: 'ro', error: 'Read-only file system' },
        'Not exported: Read-only file system.'],
      [{ kind: 'batch', status: 'cancelled' }, null],
      // Unreadable results are dropped, not shown.
      ['not json', null],
      [{ kind: 'file', status: 'exploded' }, null],
    ];
    for (const [result, message] of cases) {
      await clearToasts(ed);
      if (typeof result === 'string') await ed.page.evaluate((t) => window.handleNativeSaveResult(t), result);
      else await report(ed, result);
      assert.deepEqual(await ed.toasts(), message ? [message] : [], JSON.stringify(result));
    }
    await ed.assertClean(assert);
  });

  it('an export through the native side waits for its outcome', async () => {
    const ed = await openEditor(browser, server);
    await drawRect(ed);
    await ed.page.evaluate(() => window.tarnwickEditor.addPage());
    await clearToasts(ed);
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+e');
    await ed.page.check('#export input[value=png]');
    await ed.page.check('#export input[name=scope][value=all]');
    await ed.page.click('#export-go');
    const body = await ed.waitPosted('nativeBatchDownload');
    assert.equal(body.files.length, 2);
    assert.deepEqual(await ed.toasts(), []);
    await report(ed, { kind: 'batch', status: 'saved', saved: 2, total: 2, folder: 'out' });
    assert.deepEqual(await ed.toasts(), ['Exported 2 files to “out”.']);
    assert.equal((await header(ed)).unsaved, true, 'an export is not a save of the project');
    await ed.assertClean(assert);
  });

  it('in a browser the save still confirms itself, as before', async () => {
    const ed = await openEditor(browser, server, { native: false });
    await drawRect(ed);
    await clearToasts(ed);
    const download = ed.page.waitForEvent('download');
    await ed.page.keyboard.press('Control+s');
    assert.equal((await download).suggestedFilename(), 'Untitled.json');
    assert.deepEqual(await ed.toasts(), ['Project saved.']);
    assert.equal((await header(ed)).unsaved, false);
    await ed.assertClean(assert);
  });
});
