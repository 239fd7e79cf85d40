// Nothing is lost without the user saying so: objects the editor cannot show
// are kept as they were read, several projects handed in at once each stay
// reachable, a document with unsaved changes is not replaced unasked, the
// document follows its file, and a keep request keeps the edit in progress.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, decodeDataUrl, openEditor, pageSession, server } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

pageSession();

const TOKEN = (c) => c.repeat(32);
const callNative = (ed, name, arg) => ed.page.evaluate(([n, a]) => {
  window[n](a);
  return window.tarnwickEditor.nativeWork;
}, [name, arg]);
// A project handed in from a file, as the native side does: the file first, then its text.
async function openFile(ed, fileName, token, text) {
  await ed.page.evaluate(([f]) => window.handleNativeDocumentFile(f), [JSON.stringify({ name: fileName, file: token })]);
  return callNative(ed, 'handleNativeFileContent', text);
}
const answerSave = (ed, result) => ed.page.evaluate((r) => window.handleNativeSaveResult(JSON.stringify(r)), result);
const savedProject = (body) => JSON.parse(decodeDataUrl(body.data).bytes.toString("utf8"));
const docName = (ed) => ed.page.evaluate(() => window.tarnwickEditor.doc.name);
const title = (ed) => ed.page.evaluate(() => document.title);

// A picture whose data does not decode, as a project may hold one.
const brokenPicture = { type: 'Image', originX: 'left', originY: 'top', left: 300, top: 200, width: 120, height: 90, src: 'data:image/png;base64,' };
// A kind of object this editor does not know, as a later version may write.
const unknownKind = { type: 'Sticker', left: 40, top: 300, width: 30, height: 30, emoji: '🦆', points: { x: 1 } };

describe('objects that cannot be shown', () => {
  it('keeps a broken picture and an unknown kind in place through a page switch, a save and a copy, and counts them', async () => {
    const ed = await openEditor(browser, server);
    const doc = project([page('One', [rect(10, 10, 50, 50), brokenPicture, rect(500, 500, 20, 20), unknownKind]), page('Two', [])], 'e');
    assert.equal(await callNative(ed, 'handleNativeFileContent', JSON.stringify(doc)), true);
    await ed.page.waitForFunction(() => [...document.querySelectorAll('.toast > span')]
      .some((t) => t.textContent.includes('could not be shown')));
    assert.ok((await ed.toasts()).includes('2 objects on “One” could not be shown; they are kept as they were and saved unchanged.'));
    const shown = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => o.constructor.type));
    assert.deepEqual(shown, ['Rect', 'Unloadable', 'Rect', 'Unloadable'], 'placeholders stand where the objects were');

    await ed.page.evaluate(() => window.tarnwickEditor.goToPage(1));
    await ed.page.evaluate(() => window.tarnwickEditor.goToPage(0));
    await ed.page.keyboard.press('Control+s');
    const saved = savedProject(await ed.waitPosted('nativeDownload'));
    assert.deepEqual(saved.pages[0].objects[1], brokenPicture, 'saved back exactly as it was read');
    assert.deepEqual(saved.pages[0].objects[3], unknownKind, 'saved back exactly as it was read');
    assert.equal(saved.pages[0].objects.length, 4);

    // Copied, the copy text holds them as read, and pasting it keeps them.
    const copied = await ed.page.evaluate(() => {
      window.tarnwickEditor.selectAll();
      return window.tarnwickEditor.clipboardText();
    });
    assert.deepEqual(JSON.parse(copied).objects.filter((o) => o.type !== 'Rect'), [brokenPicture, unknownKind]);
    await callNative(ed, 'handleNativePasteContent', copied);
    const afterPaste = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => o.constructor.type));
    assert.equal(afterPaste.filter((k) => k === 'Unloadable').length, 4);

    // Pasted, it is kept too.
    await ed.clearPosted();
    await callNative(ed, 'handleNativePasteContent', JSON.stringify({ type: 'Image', left: 1, top: 1, width: 5, height: 5, src: 'data:image/png;base64,AAAA' }));
    const kinds = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => o.constructor.type));
    assert.equal(kinds.filter((k) => k === 'Unloadable').length, 5);
    await ed.assertClean(assert);
  });
});

describe('several projects at once', () => {
  it('opens the first and keeps the others waiting, each reachable in turn', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.evaluate(([files]) => {
      for (const [name, token, text] of files) {
        window.handleNativeDocumentFile(JSON.stringify({ name, file: token }));
        window.handleNativeFileContent(text);
      }
    }, [[['a.json', TOKEN('a'), JSON.stringify(project([page('P', [])], 'A'))],
         ['b.json', TOKEN('b'), JSON.stringify(project([page('P', [])], 'B'))],
         ['c.json', TOKEN('c'), JSON.stringify(project([page('P', [])], 'C'))]]]);
    await ed.page.waitForFunction(() => window.tarnwickEditor.doc.name === 'a');
    await ed.page.waitForSelector('#open-queue:not([hidden])');
    assert.match(await ed.page.textContent('#open-queue-text'), /2 more projects wait to be opened: “b.json”, “c.json”/);
    for (const next of ['b', 'c']) {
      await ed.page.click('#open-queue-next');
      await ed.page.waitForFunction((n) => window.tarnwickEditor.doc.name === n, next);
    }
    assert.equal(await ed.page.isHidden('#open-queue'), true);
    await ed.assertClean(assert);
  });
});

describe('unsaved changes', () => {
  async function editedDocument() {
    const ed = await openEditor(browser, server);
    await openFile(ed, 'plan.json', TOKEN('1'), JSON.stringify(project([page('P', [])], 'Stored name')));
    assert.equal(await docName(ed), 'plan', 'the document takes its file’s name');
    assert.equal(await title(ed), 'plan — Tarnwick');
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    await ed.page.waitForFunction(() => document.title === '• plan — Tarnwick');
    return ed;
  }
  const question = (ed) => ed.page.waitForSelector('#question:not([hidden])').then(() => ed.page.textContent('#question-title'));

  it('asks before New, and Cancel, Discard and Save each do what they say', async () => {
    const ed = await editedDocument();
    await ed.page.click('[data-action=new]');
    assert.equal(await question(ed), 'Save changes to “plan” before closing?');
    await ed.page.click('#question [data-answer=cancel]');
    assert.equal(await docName(ed), 'plan');
    assert.equal((await ed.objects()).length, 1, 'Cancel keeps the document');

    // Save: the document's own file, and New goes on only once it is saved.
    await ed.page.click('[data-action=new]');
    await question(ed);
    await ed.clearPosted();
    await ed.page.click('#question [data-answer=save]');
    const body = await ed.waitPosted('nativeDownload');
    assert.equal(body.document, 'save');
    assert.equal(body.file, TOKEN('1'));
    assert.equal(await docName(ed), 'plan', 'nothing is replaced before the save ends');
    await answerSave(ed, { kind: 'file', status: 'saved', name: 'plan.json', file: TOKEN('1') });
    await ed.page.waitForFunction(() => window.tarnwickEditor.doc.name === 'Untitled');

    // Discard: after an edit, the new document replaces it without a save.
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    await ed.clearPosted();
    await ed.page.click('[data-action=new]');
    await question(ed);
    await ed.page.click('#question [data-answer=discard]');
    await ed.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects().length === 0);
    assert.deepEqual(await ed.posted(), []);
    await ed.assertClean(assert);
  });

  it('asks before a project handed in replaces it; a save that is cancelled opens nothing', async () => {
    const ed = await editedDocument();
    const opened = openFile(ed, 'other.json', TOKEN('2'), JSON.stringify(project([page('P', [])], 'Other')));
    await question(ed);
    await ed.page.click('#question [data-answer=save]');
    await ed.waitPosted('nativeDownload');
    await answerSave(ed, { kind: 'file', status: 'cancelled' });
    assert.equal(await opened, false);
    assert.equal(await docName(ed), 'plan');
  });
});

describe('the document’s file', () => {
  it('takes the name of the file it is saved as, and saves there from then on', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    await ed.page.keyboard.press('Control+s');
    const first = await ed.waitPosted('nativeDownload');
    assert.equal(first.document, 'save');
    assert.equal(first.file, undefined, 'no file yet: the native side asks where');
    await answerSave(ed, { kind: 'file', status: 'saved', name: 'plan.json', file: TOKEN('9') });
    assert.equal(await docName(ed), 'plan');
    assert.equal(await title(ed), 'plan — Tarnwick', 'saved: no mark of unsaved changes');

    await ed.clearPosted();
    await ed.page.keyboard.press('Control+Shift+s');
    const again = await ed.waitPosted('nativeDownload');
    assert.equal(again.document, 'saveAs');
    assert.equal(again.file, TOKEN('9'));
    assert.equal(again.filename, 'plan.json');

    // The file is kept beside the autosaved document and known again after a reload.
    await ed.page.keyboard.press('r');
    await ed.click(300, 300);
    await ed.page.evaluate(() => window.handleNativeKeepRequest('hide'));
    await ed.page.reload();
    await ed.page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    await ed.page.evaluate(() => { window.__posted = []; });
    await ed.page.keyboard.press('Control+s');
    const restored = await ed.waitPosted('nativeDownload');
    assert.equal(restored.file, TOKEN('9'));
  });

  it('counts text still being typed as a change before a project replaces the document', async () => {
    const ed = await openEditor(browser, server);
    await openFile(ed, 'plan.json', TOKEN('2'), JSON.stringify(project([page('P', [])], 'plan')));
    await ed.page.keyboard.press('t');
    await ed.click(200, 200);
    await ed.page.keyboard.type('half a thought');
    // The open waits for the answer.
    const opening = openFile(ed, 'other.json', TOKEN('3'), JSON.stringify(project([page('P', [])], 'other')));
    await ed.page.waitForSelector('#question:not([hidden])');
    assert.equal(await ed.page.textContent('#question-title'), 'Save changes to “plan” before closing?');
    await ed.page.click('#question [data-answer=cancel]');
    await opening;
    assert.equal(await docName(ed), 'plan');
    assert.deepEqual((await ed.objects()).map((o) => o.text), ['half a thought']);
  });

  it('keeps the text being typed when asked to keep before quitting', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('t');
    await ed.click(200, 200);
    await ed.page.keyboard.type('kept words');
    assert.equal(await ed.page.evaluate(() => window.handleNativeKeepRequest('quit')), 'kept');
    const kept = await ed.page.evaluate(() => localStorage.getItem('tarnwick.autosave.v1'));
    assert.match(kept, /kept words/);
  });

  it('waits for the key presses the app handed over before the request', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('t');
    await ed.click(200, 200);
    await ed.page.keyboard.type('ab');
    // The app has handed over six presses (t, a, b and the three still on
    // their way); the request overtakes the last three.
    const answer = ed.page.evaluate(() => window.handleNativeKeepRequest('quit', 6));
    await ed.page.waitForTimeout(300);
    await ed.page.keyboard.type('cde');
    assert.equal(await answer, 'kept');
    const kept = JSON.parse(await ed.page.evaluate(() => localStorage.getItem('tarnwick.autosave.v1')));
    assert.deepEqual(kept.pages[0].objects.map((o) => o.text), ['abcde']);
  });
});

// The app's side of keeping, as the page sees it: each part is answered a
// moment later ("received", and "kept" or "failed" for the last), and the
// parts are recorded with whether one came before the last was answered.
// What it keeps (kept, by what) is read back in two parts.
function keepingApp({ fail = null, kept = {}, unreadable = null }) {
  window.__keeps = [];
  window.__early = 0;
  let waiting = false;
  const answerLater = (answer) => setTimeout(() => window.handleNativeKeepResult(JSON.stringify(answer)), 5);
  window.webkit.messageHandlers.nativeKeep = {
    postMessage(body) {
      if ('read' in body) {
        if (unreadable && body.what === 'document') {
          answerLater({ what: body.what, read: body.read, status: 'failed', error: unreadable });
          return;
        }
        const text = kept[body.what];
        const half = text ? Math.ceil(text.length / 2) : 0;
        const data = body.read === '0' ? text?.slice(0, half) : text?.slice(half);
        answerLater(text === undefined ? { what: body.what, read: body.read, status: 'absent' }
          : { what: body.what, read: body.read, status: 'part', last: String(body.read !== '0'), data });
        return;
      }
      const part = structuredClone(body);
      if (waiting) window.__early++;
      waiting = true;
      window.__keeps.push(part);
      const last = part.last === 'true';
      const answer = last && fail && part.what === 'document'
        ? { status: 'failed', error: fail }
        : { status: last ? 'kept' : 'received', part: part.part };
      setTimeout(() => {
        waiting = false;
        window.handleNativeKeepResult(JSON.stringify({ what: part.what, keep: part.keep, ...answer }));
      }, 5);
    },
  };
}

// An editor in a page that runs inside the app, as far as keeping goes.
async function openInApp(options = {}) {
  const ed = await openEditor(browser, server);
  await ed.context.addInitScript(keepingApp, options);
  await ed.page.evaluate(() => localStorage.clear());
  await ed.page.reload();
  await ed.page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  return ed;
}

describe('keeping in the app', () => {
  it('hands the document over in parts, one at a time, none splitting a character, and reads it back at the start', async () => {
    // Ducks take two UTF-16 units each: with names of two lengths, one of the
    // two runs puts a duck across the first part's end.
    for (const name of ['a', 'ab']) {
      const ed = await openInApp();
      const sticker = { type: 'Sticker', left: 1, top: 1, width: 5, height: 5, payload: '🦆'.repeat(4_300_000) };
      await callNative(ed, 'handleNativeFileContent', JSON.stringify(project([page('P', [sticker])], name)));
      assert.equal(await ed.page.evaluate(() => window.handleNativeKeepRequest('quit', 0)), 'kept');
      const parts = await ed.page.evaluate(() => window.__keeps.filter((p) => p.what === 'document'));
      assert.ok(parts.length >= 2, 'more than one part');
      assert.deepEqual(parts.map((p) => p.part), parts.map((_, i) => String(i)));
      assert.deepEqual(parts.map((p) => p.last), parts.map((_, i) => String(i === parts.length - 1)));
      assert.equal(new Set(parts.map((p) => p.keep)).size, 1, 'one keep');
      for (const p of parts.slice(0, -1)) {
        const code = p.data.charCodeAt(p.data.length - 1);
        assert.ok(code < 0xd800 || code > 0xdbff, 'no part ends inside a surrogate pair');
      }
      assert.equal(await ed.page.evaluate(() => window.__early), 0, 'each part waits for the one before');
      const text = parts.map((p) => p.data).join('');
      assert.equal(JSON.parse(text).pages[0].objects[0].payload, sticker.payload);
      assert.equal(await ed.page.textContent('#status-saved'), 'All changes kept');

      await ed.context.close();

      // The next start takes what the app kept, with its file.
      const again = await openInApp({ kept: {
        document: text,
        file: JSON.stringify({ file: { name: `${name}.json`, token: 'a'.repeat(32) }, unsaved: true }),
      } });
      assert.deepEqual(await again.page.evaluate(() => window.__keeps), [], 'nothing to keep at the start');
      assert.equal(await docName(again), name);
      assert.equal(await title(again), `• ${name} — Tarnwick`, "known as its file's, with changes it lacks");
      await again.context.close();
    }
  });

  it('says so when what the app kept cannot be read, and starts anew', async () => {
    const ed = await openInApp({ unreadable: 'it is not text' });
    assert.ok((await ed.toasts()).includes(
      'The document kept from the last session could not be read (it is not text); the app has set it aside.'));
    assert.equal(await docName(ed), 'Untitled');
    await ed.context.close();
  });

  it('says so when the app could not keep the document, and the keep request answers why', async () => {
    const ed = await openInApp({ fail: 'No space left on device' });
    await ed.page.keyboard.press('r');
    await ed.click(300, 300);
    await ed.page.waitForFunction(() => document.getElementById('status-saved').textContent === 'Not kept automatically');
    assert.ok((await ed.toasts()).some((t) => t.includes('could not be kept automatically (No space left on device)')));
    assert.equal(await ed.page.evaluate(() => window.handleNativeKeepRequest('quit', 0)),
      'the document was not kept: No space left on device');
    assert.equal(await ed.page.textContent('#status-saved'), 'Not kept automatically');
    assert.equal(await ed.page.evaluate(() => localStorage.getItem('tarnwick.autosave.v1')), null,
      'nothing pretends to be kept elsewhere');
    await ed.context.close();
  });
});
