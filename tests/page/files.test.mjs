// The native contract: what the page posts for save, export, open, copy
// and paste, what it does with the content the host hands back, and how it
// refuses hostile project files and clipboard text.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  browser, decodeDataUrl, jpegSize, openEditor, pageSession, pdfPages, pngSize, server, solidPng,
} from './harness.mjs';
import { page, project, rect, sampleProject } from './fixtures.mjs';

pageSession();

// The native side takes the call's value as its script's result, and WebKit
// reports a promise there as a failed call: the entry points return nothing.
const callNative = (ed, name, arg) => ed.page.evaluate(([n, a]) => {
  if (window[n](a) !== undefined) throw new Error(`${n} returned a value`);
  return window.tarnwickEditor.nativeWork;
}, [name, arg]);
const open = (ed, text) => callNative(ed, 'handleNativeFileContent', text);
const pasteText = (ed, text) => callNative(ed, 'handleNativePasteContent', text);

// Every value in a posted body must be a string, nested arrays of string
// objects included.
function assertStringsOnly(value, where = 'body') {
  if (Array.isArray(value)) value.forEach((v, i) => assertStringsOnly(v, `${where}[${i}]`));
  else if (value && typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) assertStringsOnly(v, `${where}.${k}`);
  } else assert.equal(typeof value, 'string', `${where} is ${typeof value}`);
}

function assertPlainFileName(name) {
  assert.ok(name && name !== '.' && name !== '..' && !name.includes('/') && !name.includes('\\'), `bad file name ${name}`);
}

async function runExport(ed, { formats, scope = 'current', scale = '1' }) {
  await ed.clearPosted();
  await ed.page.keyboard.press('Control+e');
  for (const f of ['png', 'jpeg', 'pdf', 'svg']) {
    await ed.page.setChecked(`#export input[value=${f}]`, formats.includes(f));
  }
  await ed.page.check(`#export input[name=scope][value=${scope}]`);
  await ed.page.check(`#export input[name=scale][value="${scale}"]`);
  await ed.page.click('#export-go');
}

describe('save and export', () => {
  it('saves the project as JSON that opens again unchanged', async () => {
    const ed = await openEditor(browser, server);
    assert.equal(await open(ed, JSON.stringify(sampleProject(await solidPng(8, 8, [0, 128, 255])))), true);
    await ed.page.keyboard.press('Control+s');
    const body = await ed.waitPosted('nativeDownload');
    assertStringsOnly(body);
    // A document saved as itself: the native side saves it to its file.
    assert.deepEqual(Object.keys(body).sort(), ['data', 'document', 'filename']);
    assert.equal(body.document, 'save');
    assert.equal(body.filename, 'Sample.json');
    const { mime, bytes } = decodeDataUrl(body.data);
    assert.equal(mime, 'application/json');
    const saved = JSON.parse(bytes.toString('utf8'));
    assert.equal(saved.format, 'tarnwick-project');
    assert.equal(saved.version, 2);
    assert.deepEqual(saved.pages.map((p) => [p.name, p.width, p.height, p.objects.length]), [['Cover', 1200, 800, 11], ['Details', 800, 600, 2]]);
    assert.deepEqual(saved.pages[0].objects.map((o) => o.type),
      ['Rect', 'IText', 'IText', 'Rect', 'Ellipse', 'Triangle', 'Arrow', 'Line', 'Path', 'Group', 'Image']);

    // Round trip through a second editor.
    const ed2 = await openEditor(browser, server);
    assert.equal(await open(ed2, bytes.toString('utf8')), true);
    await ed2.page.keyboard.press('Control+s');
    const again = JSON.parse(decodeDataUrl((await ed2.waitPosted('nativeDownload')).data).bytes.toString('utf8'));
    assert.deepEqual(again, saved);
    await ed.assertClean(assert);
  });

  it('exports the current page as PNG, JPEG and PDF of the right size', async () => {
    const ed = await openEditor(browser, server);
    await open(ed, JSON.stringify(project([page('Cover / front', [rect(0, 0, 100, 100, { fill: '#ff0000' })], 640, 480)], 'My: poster')));
    const cases = [
      { formats: ['png'], scale: '1', ext: 'png', mime: 'image/png', check: (b) => assert.deepEqual(pngSize(b), { width: 640, height: 480 }) },
      { formats: ['png'], scale: '2', ext: 'png', mime: 'image/png', check: (b) => assert.deepEqual(pngSize(b), { width: 1280, height: 960 }) },
      { formats: ['jpeg'], scale: '1', ext: 'jpg', mime: 'image/jpeg', check: (b) => assert.deepEqual(jpegSize(b), { width: 640, height: 480 }) },
      { formats: ['pdf'], scale: '1', ext: 'pdf', mime: 'application/pdf', check: (b) => assert.deepEqual(pdfPages(b), [{ width: 480, height: 360 }]) },
    ];
    for (const c of cases) {
      await runExport(ed, c);
      const body = await ed.waitPosted('nativeDownload');
      assertStringsOnly(body);
      assert.equal(body.filename, `My- poster.${c.ext}`);
      const { mime, bytes } = decodeDataUrl(body.data);
      assert.equal(mime, c.mime);
      c.check(bytes);
    }
    await ed.assertClean(assert);
  });

  it('renders the page content into the exported picture', async () => {
    const ed = await openEditor(browser, server);
    await open(ed, JSON.stringify(project([page('P', [rect(0, 0, 50, 100, { fill: '#ff0000' })], 100, 100, '#0000ff')])));
    await runExport(ed, { formats: ['png'] });
    const body = await ed.waitPosted('nativeDownload');
    // Decode the PNG in the page and read two pixels: object and background.
    const px = await ed.pixels(body.data, [[25, 50], [75, 50]]);
    assert.deepEqual(px, [[255, 0, 0, 255], [0, 0, 255, 255]]);
  });

  it('exports all pages, or several formats, as one batch', async () => {
    const ed = await openEditor(browser, server);
    await open(ed, JSON.stringify(project([
      page('Cover', [rect(10, 10, 50, 50)], 300, 200),
      page('Cover', [], 200, 300),
      page('..', [], 120, 120),
    ], 'Deck')));
    await runExport(ed, { formats: ['png', 'jpeg', 'pdf'], scope: 'all' });
    const body = await ed.waitPosted('nativeBatchDownload');
    assert.deepEqual(Object.keys(body), ['files']);
    assertStringsOnly(body.files);
    const names = body.files.map((f) => f.filename);
    names.forEach(assertPlainFileName);
    assert.equal(new Set(names).size, names.length, 'unique names');
    assert.deepEqual(names, [
      'Deck - Cover.png', 'Deck - Cover 2.png', 'Deck - Page.png',
      'Deck - Cover.jpg', 'Deck - Cover 2.jpg', 'Deck - Page.jpg',
      'Deck.pdf',
    ]);
    const sizes = body.files.map((f) => {
      const { mime, bytes } = decodeDataUrl(f.data);
      if (mime === 'image/png') return pngSize(bytes);
      if (mime === 'image/jpeg') return jpegSize(bytes);
      return pdfPages(bytes);
    });
    assert.deepEqual(sizes.slice(0, 3), [{ width: 300, height: 200 }, { width: 200, height: 300 }, { width: 120, height: 120 }]);
    assert.deepEqual(sizes[6], [{ width: 225, height: 150 }, { width: 150, height: 225 }, { width: 90, height: 90 }]);

    // One page in two formats is a batch too.
    await runExport(ed, { formats: ['png', 'pdf'], scope: 'current' });
    const two = await ed.waitPosted('nativeBatchDownload');
    assert.deepEqual(two.files.map((f) => f.filename), ['Deck.png', 'Deck.pdf']);
  });
});

describe('open', () => {
  it('opens a good project and can undo back to the previous document', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    await ed.page.keyboard.press('Control+o');
    assert.deepEqual(await ed.waitPosted('nativeFilePicker'), {});
    // The drawn rectangle is in no file: the page asks first.
    const opened = open(ed, JSON.stringify(sampleProject()));
    await ed.page.click('#question [data-answer=discard]');
    assert.equal(await opened, true);
    const state = await ed.page.evaluate(() => ({
      name: window.tarnwickEditor.doc.name,
      pages: window.tarnwickEditor.doc.pages.map((p) => p.name),
      count: window.tarnwickEditor.canvas.getObjects().length,
      title: document.getElementById('doc-name').value,
    }));
    assert.deepEqual(state, { name: 'Sample', pages: ['Cover', 'Details'], count: 10, title: 'Sample' });
    await ed.page.keyboard.press('Control+z');
    assert.deepEqual((await ed.objects()).map((o) => o.type), ['rect']);
  });

  it('names the document after its file without the control characters a file name may hold', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.evaluate((f) => window.handleNativeDocumentFile(f),
      JSON.stringify({ name: 'a b\u001b[31m\u009b0m\u0007.json', file: 'c'.repeat(32) }));
    assert.equal(await open(ed, JSON.stringify(sampleProject())), true);
    const named = await ed.page.evaluate(() => ({ name: window.tarnwickEditor.doc.name, title: document.title }));
    assert.deepEqual(named, { name: 'a b [31m 0m', title: 'a b [31m 0m — Tarnwick' });
  });

  it('refuses files that are not projects and leaves the document alone', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    const cases = [
      ['not json {', /not valid JSON/],
      ['[1,2,3]', /format marker/],
      [JSON.stringify({ objects: [rect(0, 0, 1, 1)] }), /format marker/],
      [JSON.stringify({ format: 'tarnwick-project', version: 99, pages: [] }), /newer version/],
      [JSON.stringify({ format: 'tarnwick-project', version: 1, pages: [] }), /no pages/],
      [JSON.stringify(project([page('P', [], -5, 100)])), /page 1 has no valid size/],
      [JSON.stringify(project([{ name: 'P', width: 100, height: 100, objects: 'x' }])), /object list/],
    ];
    for (const [text, message] of cases) {
      await ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
      assert.equal(await open(ed, text), false);
      const toasts = await ed.toasts();
      assert.equal(toasts.length, 1);
      assert.match(toasts[0], message);
    }
    assert.deepEqual((await ed.objects()).map((o) => o.type), ['rect']);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.doc.name), 'Untitled');
    await ed.assertClean(assert);
  });

  it('keeps hostile content inert, tells what it left out and never runs or fetches it', async () => {
    const ed = await openEditor(browser, server);
    const kept = {
      script: { type: 'script', text: 'window.__pwned = 1' },
      remote: { type: 'Image', left: 0, top: 0, src: 'http://203.0.113.9/track.png' },
      svg: { type: 'Image', left: 0, top: 0, src: 'data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=' },
      child: { type: 'Image', src: 'https://203.0.113.9/a.png' },
      proto: JSON.parse('{"type":"__proto__","polluted":true,"__proto__":{"polluted":true}}'),
    };
    const hostile = project([page('<img src=x onerror="window.__pwned=1">', [
      rect(0, 0, 50, 50, { fill: 'url(http://203.0.113.9/x.png)' }),
      kept.script,
      kept.remote,
      kept.svg,
      { type: 'Rect', left: 0, top: 0, width: 10, height: 10, fill: { type: 'pattern', source: 'http://203.0.113.9/p.png' } },
      { type: 'IText', left: 10, top: 10, text: '<script>window.__pwned=1</script>', fontFamily: 'x; src: url(http://203.0.113.9/f)' },
      { type: 'Group', objects: [kept.child, rect(0, 0, 5, 5)] },
      { type: 'Rect', left: 0, top: 0, width: 10, height: 10, clipPath: { type: 'Image', src: '//203.0.113.9/c.png' } },
      { type: 'activeSelection', objects: [rect(0, 0, 5, 5)], layoutManager: { type: 'Image', strategy: 'x' } },
      kept.proto,
    ])], '<b onclick=alert(1)>x</b>');
    assert.equal(await open(ed, JSON.stringify(hostile)), true);
    const objs = await ed.objects();
    assert.deepEqual(objs.map((o) => o.type),
      ['rect', 'unloadable', 'unloadable', 'unloadable', 'rect', 'i-text', 'group', 'rect', 'group', 'unloadable']);
    assert.equal(objs[0].fill, 'rgb(0,0,0)', 'unsafe colour string dropped');
    assert.equal(objs[4].fill, null, 'pattern dropped');
    const toast = (await ed.toasts()).join(' ');
    assert.match(toast, /Left out: 1 × a fill pattern or unknown paint, 1 × image whose source is not embedded/, 'the pattern and the clip path are left out');
    assert.match(toast, /5 objects on “<img src=x onerror="window.__pwned=1">” could not be shown; they are kept as they were/);
    // Names are shown as text, not markup.
    assert.equal(await ed.page.$$eval('.page-list img[src="x"], .toast b, .page-list b', (e) => e.length), 0);
    assert.equal(await ed.page.textContent('.page-item .page-name'), '1. <img src=x onerror="window.__pwned=1">');

    // Saved back as they were read, after a page switch has rebuilt them.
    await ed.page.evaluate(() => window.tarnwickEditor.addPage());
    await ed.page.evaluate(() => window.tarnwickEditor.goToPage(0));
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+s');
    const body = await ed.waitPosted('nativeDownload');
    const saved = JSON.parse(decodeDataUrl(body.data).bytes.toString('utf8')).pages[0].objects;
    assert.deepEqual([saved[1], saved[2], saved[3], saved[6].objects[0], saved[9]],
      [kept.script, kept.remote, kept.svg, kept.child, kept.proto]);
    assert.equal(saved[7].clipPath, undefined);

    assert.equal(await ed.page.evaluate(() => window.__pwned), undefined);
    assert.equal(await ed.page.evaluate(() => ({}).polluted), undefined);
    await ed.page.waitForTimeout(300);
    await ed.assertClean(assert);
  });
});

describe('open', () => {
  // The page bundles only the parts of fabric its modules name: every kind a
  // file may hold must still be made, not left behind a placeholder.
  it('makes every kind of object a file may hold, groups of each layout included', async () => {
    const ed = await openEditor(browser, server);
    const picture = await solidPng(4, 4, [0, 128, 255]);
    const at = { left: 10, top: 10 };
    const group = (strategy) => ({ type: 'Group', ...at, objects: [rect(0, 0, 5, 5)], layoutManager: { type: 'layoutManager', strategy } });
    const kinds = [
      ['Rect', rect(10, 10, 20, 20), 'rect'],
      ['Ellipse', { type: 'Ellipse', ...at, rx: 5, ry: 3 }, 'ellipse'],
      ['Circle', { type: 'Circle', ...at, radius: 5 }, 'circle'],
      ['Triangle', { type: 'Triangle', ...at, width: 10, height: 10 }, 'triangle'],
      ['Line', { type: 'Line', x1: 0, y1: 0, x2: 30, y2: 20 }, 'line'],
      ['Path', { type: 'Path', ...at, path: [['M', 0, 0], ['L', 10, 10]] }, 'path'],
      ['Polyline', { type: 'Polyline', ...at, points: [{ x: 0, y: 0 }, { x: 5, y: 9 }, { x: 9, y: 2 }] }, 'polyline'],
      ['Polygon', { type: 'Polygon', ...at, points: [{ x: 0, y: 0 }, { x: 5, y: 9 }, { x: 9, y: 2 }] }, 'polygon'],
      ['Text', { type: 'Text', ...at, text: 'a' }, 'text'],
      ['IText', { type: 'IText', ...at, text: 'b' }, 'i-text'],
      ['Textbox', { type: 'Textbox', ...at, width: 50, text: 'c' }, 'textbox'],
      ['Image', { type: 'Image', ...at, src: picture }, 'image'],
      ...['fit-content', 'fixed', 'clip-path'].map((strategy) => [`Group (${strategy})`, group(strategy), 'group']),
    ];
    assert.equal(await open(ed, JSON.stringify(project([page('P', kinds.map(([, o]) => o))]))), true);
    const made = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => [o.type, o.layoutManager?.strategy?.constructor.type ?? null]));
    assert.deepEqual(made.map(([type]) => type), kinds.map(([, , type]) => type));
    assert.deepEqual(made.slice(-3).map(([, strategy]) => strategy), ['fit-content', 'fixed', 'clip-path']);
    assert.deepEqual(await ed.toasts(), ['Opened “Sample”.'], 'nothing left out or kept behind a placeholder');
  });
});

describe('copy and paste', () => {
  it('copies the selection to the host and pastes it back offset', async () => {
    const ed = await openEditor(browser, server);
    await open(ed, JSON.stringify(project([page('P', [rect(100, 100, 200, 100, { fill: '#ff0000' }), rect(400, 100, 50, 50)])])));
    await ed.page.keyboard.press('Control+a');
    await ed.page.keyboard.press('Control+c');
    const body = await ed.waitPosted('nativeCopy');
    assert.deepEqual(Object.keys(body), ['data', 'image']);
    assertStringsOnly(body);
    // A picture of the selection at 1× page units (the view is zoomed to fit),
    // on a transparent background.
    const picture = decodeDataUrl(body.image);
    assert.equal(picture.mime, 'image/png');
    const { width, height } = pngSize(picture.bytes);
    assert.ok(Math.abs(width - 350) <= 2 && Math.abs(height - 100) <= 2, `${width} × ${height}`);
    assert.equal(picture.bytes[25], 6, 'RGBA, so the background stays transparent');
    const copied = JSON.parse(body.data);
    assert.equal(copied.objects.length, 2);
    // Page coordinates, not relative to the multi-selection.
    assert.equal(copied.objects[0].left, 100);

    await ed.page.keyboard.press('Control+v');
    assert.deepEqual(await ed.waitPosted('nativePaste'), {});
    await pasteText(ed, body.data);
    await pasteText(ed, body.data);
    const objs = await ed.objects();
    assert.equal(objs.length, 6);
    assert.deepEqual(objs.map((o) => Math.round(o.bounds.left)), [100, 400, 120, 420, 140, 440]);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObjects().length), 2, 'pasted objects selected');

    // Cut: copies, then removes.
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+x');
    const cut = await ed.waitPosted('nativeCopy');
    assert.equal(JSON.parse(cut.data).objects.length, 2);
    assert.equal((await ed.objects()).length, 4);
    await ed.assertClean(assert);
  });

  it('accepts fabric-style JSON from other apps in its three shapes', async () => {
    const ed = await openEditor(browser, server);
    const one = { type: 'rect', version: '5.3.0', originX: 'left', originY: 'top', left: 10, top: 10, width: 40, height: 40, fill: 'green' };
    const cases = [
      ['single object', JSON.stringify(one), 1],
      ['array', JSON.stringify([one, { ...one, type: 'circle', radius: 20 }]), 2],
      ['canvas JSON', JSON.stringify({ version: '5.3.0', objects: [one, { ...one, type: 'textbox', text: 'hi' }, { ...one, type: 'triangle' }] }), 3],
    ];
    let total = 0;
    for (const [label, text, n] of cases) {
      const added = await pasteText(ed, text);
      total += n;
      assert.equal((await ed.objects()).length, total, label);
      assert.ok(Array.isArray(added) || added === undefined);
    }
    const types = (await ed.objects()).map((o) => o.type);
    assert.deepEqual(types, ['rect', 'rect', 'circle', 'rect', 'textbox', 'triangle']);
    await ed.assertClean(assert);
  });

  it('moves foreign objects that lie off the page onto it', async () => {
    const ed = await openEditor(browser, server);
    await pasteText(ed, JSON.stringify(rect(50000, 50000, 100, 100)));
    const [o] = await ed.objects();
    assert.ok(Math.abs(o.bounds.left + o.bounds.width / 2 - 960) < 2 && Math.abs(o.bounds.top + o.bounds.height / 2 - 540) < 2);
  });

  it('makes a text object of plain text from another application, centred, one step further each repeat', async () => {
    const ed = await openEditor(browser, server);
    const text = 'Meeting notes:\n  \u2022 agenda \'one\' <b>not markup</b>';
    await pasteText(ed, text);
    let [o] = await ed.objects();
    assert.equal(o.type, 'i-text');
    assert.equal(o.text, text);
    assert.ok(Math.abs(o.bounds.left + o.bounds.width / 2 - 960) < 2 && Math.abs(o.bounds.top + o.bounds.height / 2 - 540) < 2);
    await pasteText(ed, text);
    const objects = await ed.objects();
    assert.equal(objects.length, 2);
    assert.equal(objects[1].left - objects[0].left, 20);
    assert.deepEqual(await ed.toasts(), []);
    // One undo step each.
    await ed.page.evaluate(() => window.tarnwickEditor.undo());
    assert.equal((await ed.objects()).length, 1);

    await pasteText(ed, 'x'.repeat(100_001));
    assert.equal((await ed.objects()).length, 1);
    assert.match((await ed.toasts()).at(-1), /too long to paste as text/);
    await ed.assertClean(assert);
  });

  it('refuses clipboard text that holds nothing usable', async () => {
    const ed = await openEditor(browser, server);
    const cases = [
      ['{"type": not json', /not valid JSON/],
      ['{"left": 1, "objects": 3}', /no editor objects/],
      [JSON.stringify({ type: 'script', left: 0, src: 'http://203.0.113.9/x.js' }), /unknown object type “script”/],
      [JSON.stringify([{ type: 'image', left: 0, src: 'http://203.0.113.9/x.png' }]), /image whose source is not embedded/],
    ];
    for (const [text, message] of cases) {
      await ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
      await pasteText(ed, text);
      const toasts = await ed.toasts();
      assert.equal(toasts.length, 1, text);
      assert.match(toasts[0], message);
    }
    assert.equal((await ed.objects()).length, 0);
    await ed.assertClean(assert);
  });

  it('places a pasted picture and refuses non-picture data URLs', async () => {
    const ed = await openEditor(browser, server);
    await callNative(ed, 'handleNativeImageContent', await solidPng(200, 100, [0, 200, 0]));
    const [img] = await ed.objects();
    assert.equal(img.type, 'image');
    assert.deepEqual([Math.round(img.bounds.width), Math.round(img.bounds.height)], [200, 100]);
    for (const bad of ['data:text/html;base64,PHNjcmlwdD4=', 'http://203.0.113.9/x.png', 'data:image/png;base64,AAAA']) {
      await ed.page.evaluate((u) => { window.handleNativeImageContent(u); return window.tarnwickEditor.nativeWork; }, bad);
    }
    assert.equal((await ed.objects()).length, 1);
    const toasts = await ed.toasts();
    assert.equal(toasts.length, 3);
    assert.match(toasts.join(' '), /could not be read/);
    await ed.assertClean(assert);
  });
});

describe('plain browser', () => {
  // A shortcut reaches the page's key handler only while the page has the
  // keyboard: its window focused, no field being typed into, no overlay open.
  // Chromium shows Playwright a chooser only while something waits for one:
  // the wait asks the page's renderer to intercept choosers, and that request
  // travels apart from the keys, so a press made at once can be handled first
  // and its chooser opens uncaught (headless Chromium cancels it). The wait
  // therefore starts first and the page is asked about the keyboard after it:
  // the renderer answers in order, so the answer means the request is in force.
  async function chooserAfter(ed, act) {
    const chooser = ed.page.waitForEvent('filechooser', { timeout: 60_000 });
    chooser.catch(() => {});
    await ed.page.waitForFunction(() => {
      const active = document.activeElement;
      const typing = active && (active.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(active.tagName));
      return document.hasFocus() && !typing && !document.querySelector('.overlay:not([hidden])');
    });
    await act();
    return chooser;
  }

  it('falls back to downloads and file inputs without the host', async () => {
    const ed = await openEditor(browser, server, { native: false });
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    const [download] = await Promise.all([ed.page.waitForEvent('download'), ed.page.keyboard.press('Control+s')]);
    assert.equal(download.suggestedFilename(), 'Untitled.json');
    const path = await download.path();
    const { readFile } = await import('node:fs/promises');
    assert.equal(JSON.parse(await readFile(path, 'utf8')).pages[0].objects.length, 1);

    const chooser = await chooserAfter(ed, () => ed.page.keyboard.press('Control+o'));
    await chooser.setFiles({ name: 'p.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(sampleProject())) });
    await ed.page.waitForFunction(() => window.tarnwickEditor.doc.name === 'Sample');

    const imgChooser = await chooserAfter(ed, () => ed.page.click('[data-action=image]'));
    const png = Buffer.from((await solidPng(10, 10, [1, 2, 3])).split(',')[1], 'base64');
    await imgChooser.setFiles({ name: 'a.png', mimeType: 'image/png', buffer: png });
    await ed.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects().some((o) => o.type === 'image'));
    assert.deepEqual(await ed.posted(), []);
    await ed.assertClean(assert);
  });

  it('copies and pastes through the clipboard events', async () => {
    const ed = await openEditor(browser, server, { native: false });
    await open(ed, JSON.stringify(project([page('P', [rect(100, 100, 100, 100)])])));
    await ed.click(150, 150);
    // Dispatch the events a browser fires for Ctrl+C / Ctrl+V.
    const text = await ed.page.evaluate(() => {
      const dt = new DataTransfer();
      document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true }));
      return dt.getData('text/plain');
    });
    assert.equal(JSON.parse(text).objects.length, 1);
    await ed.page.evaluate((t) => {
      const dt = new DataTransfer();
      dt.setData('text/plain', t);
      document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
    }, text);
    await ed.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects().length === 2);
  });

  it('adds a picture dropped on the canvas where it was dropped', async () => {
    const ed = await openEditor(browser, server, { native: false });
    const png = await solidPng(40, 40, [9, 9, 9]);
    const at = await ed.toScreen(300, 200);
    await ed.page.evaluate(async ([url, x, y]) => {
      const blob = await (await fetch(url)).blob();
      const dt = new DataTransfer();
      dt.items.add(new File([blob], 'dot.png', { type: 'image/png' }));
      const target = document.querySelector('.upper-canvas');
      for (const type of ['dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX: x, clientY: y, bubbles: true, cancelable: true }));
      }
    }, [png, at.x, at.y]);
    await ed.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects().length === 1);
    const [img] = await ed.objects();
    assert.ok(Math.abs(img.bounds.left + 20 - 300) < 2 && Math.abs(img.bounds.top + 20 - 200) < 2, JSON.stringify(img.bounds));
  });
});
