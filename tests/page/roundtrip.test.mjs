// Exports that open again: a PNG or SVG carries the document it shows, which
// the app's own reader finds (the picture_document tool, built from the same
// code) and the page opens as it opens a project file; without it the picture
// is a picture, and a dropped one that carries a document asks which is meant.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { browser, decodeDataUrl, openEditor, pageSession, pngSize, server, solidPng } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

pageSession();

const reader = process.env.TARNWICK_PICTURE_DOCUMENT || path.resolve('build/tests/page/picture_document');

// What the app's reader finds in the picture's bytes: { status, text }.
function readPicture(bytes, name) {
  const dir = mkdtempSync(path.join(tmpdir(), 'tarnwick-roundtrip-'));
  try {
    const file = path.join(dir, name);
    writeFileSync(file, bytes);
    const run = spawnSync(reader, [file], { encoding: 'utf8', maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    return { status: ['found', 'refused', 'none'][run.status] ?? `exit ${run.status}`, text: run.stdout };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const callNative = (ed, name, arg) => ed.page.evaluate(([n, a]) => {
  window[n](a);
  return window.tarnwickEditor.nativeWork;
}, [name, arg]);
const documentNow = (ed) => ed.page.evaluate(() => JSON.parse(window.tarnwickEditor.projectText()));
const kinds = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => o.constructor.type));

// Two pages: labelled boxes bound by an arrow (straight and elbow), a group,
// a picture, and two objects shown as placeholders (a picture that does not
// decode, a kind this editor does not know), which are kept as they were read.
async function diagram() {
  const picture = await solidPng(6, 4, [200, 30, 90]);
  return project([
    page('Flow', [
      rect(100, 300, 200, 120, { id: 'a', stroke: '#1e293b', strokeWidth: 2 }),
      { type: 'Textbox', labelFor: 'a', originX: 'center', originY: 'center', left: 200, top: 360, width: 184, text: 'Collect requests', textAlign: 'center', fontSize: 24, fill: '#1e293b' },
      { type: 'Ellipse', id: 'b', originX: 'center', originY: 'center', left: 800, top: 360, rx: 100, ry: 60, fill: '#a7f3d0' },
      { type: 'Textbox', labelFor: 'b', originX: 'center', originY: 'center', left: 800, top: 360, width: 120, text: 'Publish', textAlign: 'center', fontSize: 24, fill: '#1e293b' },
      { type: 'Arrow', id: 'c', x1: 305, y1: 361, x2: 695, y2: 361, stroke: '#1e293b', strokeWidth: 4, startBinding: { id: 'a' }, endBinding: { id: 'b', x: -0.5, y: 0 } },
      { type: 'Line', x1: 200, y1: 425, x2: 800, y2: 425, stroke: '#64748b', routing: 'elbow', startBinding: { id: 'a' }, endBinding: { id: 'b' } },
      { type: 'Image', originX: 'left', originY: 'top', left: 20, top: 20, width: 6, height: 4, src: picture, locked: true },
      { type: 'Image', originX: 'left', originY: 'top', left: 300, top: 200, width: 120, height: 90, src: 'data:image/png;base64,' },
      { type: 'Sticker', left: 40, top: 500, width: 30, height: 30, emoji: '🦆' },
    ], 1000, 600, '#fdf6e3'),
    page('Notes', [
      { type: 'Group', originX: 'left', originY: 'top', left: 80, top: 80, width: 240, height: 80, objects: [
        rect(-120, -40, 240, 80, { fill: '#e0e7ff' }),
        { type: 'Text', originX: 'center', originY: 'center', left: 0, top: 0, text: 'Café ✓ “quoted” \\ </svg>', fontSize: 20, fill: '#3730a3' },
      ] },
    ], 500, 400),
  ], 'Release flow');
}

async function exportAs(ed, formats, { document = true, scope = 'current' } = {}) {
  await ed.clearPosted();
  await ed.page.keyboard.press('Control+e');
  for (const f of ['png', 'jpeg', 'pdf', 'svg']) await ed.page.setChecked(`#export input[value=${f}]`, formats.includes(f));
  await ed.page.check(`#export input[name=scope][value=${scope}]`);
  await ed.page.setChecked('#export-document', document);
  await ed.page.click('#export-go');
  const name = formats.length === 1 && scope === 'current' ? 'nativeDownload' : 'nativeBatchDownload';
  const body = await ed.waitPosted(name);
  return (name === 'nativeDownload' ? [body] : body.files).map((f) => ({ filename: f.filename, ...decodeDataUrl(f.data) }));
}

describe('exports that carry the document', () => {
  it('open again from PNG and SVG as the same document: pages, bindings, labels and placeholders', async () => {
    const ed = await openEditor(browser, server);
    assert.equal(await ed.openProject(JSON.stringify(await diagram())), true);
    // A change of the user's own since the file was read is carried too.
    await ed.page.evaluate(() => window.tarnwickEditor.setName('Release flow, edited'));
    const original = await documentNow(ed);
    assert.equal(await ed.page.isChecked('#export-document'), true, 'on by default');
    const files = await exportAs(ed, ['png', 'svg']);
    assert.deepEqual(files.map((f) => [f.filename, f.mime]), [['Release flow, edited.png', 'image/png'], ['Release flow, edited.svg', 'image/svg+xml']]);

    const [png, svg] = files;
    // Still pictures that other programs read: the PNG's structure holds, and
    // librsvg renders the SVG at the page's size.
    assert.deepEqual(pngSize(png.bytes), { width: 1000, height: 600 });
    assert.equal(execFileSync('identify', ['-format', '%w %h', 'png:-'], { input: png.bytes, encoding: 'utf8' }), '1000 600');
    const rendered = execFileSync('rsvg-convert', ['--format', 'png'], { input: svg.bytes });
    assert.deepEqual(pngSize(rendered), { width: 1000, height: 600 });
    assert.match(svg.bytes.toString('utf8'), /<svg[^>]*>\s*<metadata><tarnwick:project xmlns:tarnwick="https:\/\/tarnwick.com\/ns\/project"/);

    for (const file of files) {
      const found = readPicture(file.bytes, file.filename);
      assert.equal(found.status, 'found', file.filename);
      const fresh = await openEditor(browser, server);
      assert.equal(await fresh.openProject(found.text), true, file.filename);
      assert.deepEqual(await documentNow(fresh), original, `${file.filename} opens as the document it shows`);
      assert.deepEqual(await kinds(fresh), ['Rect', 'Textbox', 'Ellipse', 'Textbox', 'Arrow', 'Line', 'Image', 'Unloadable', 'Unloadable']);
      const arrow = await fresh.page.evaluate(() => {
        const a = window.tarnwickEditor.canvas.getObjects().find((o) => o.id === 'c');
        return { start: a.startBinding, end: a.endBinding };
      });
      assert.deepEqual(arrow, { start: { id: 'a' }, end: { id: 'b', x: -0.5, y: 0 } });
      await fresh.assertClean(assert);
    }
    await ed.assertClean(assert);
  });

  it('carries the whole document in each file of an export of all pages', async () => {
    const ed = await openEditor(browser, server);
    await ed.openProject(JSON.stringify(await diagram()));
    const original = await documentNow(ed);
    const files = await exportAs(ed, ['png'], { scope: 'all' });
    assert.equal(files.length, 2);
    for (const file of files) assert.deepEqual(JSON.parse(readPicture(file.bytes, file.filename).text), original);
  });

  it('leaves the document out when asked: the pictures carry none and open as pictures', async () => {
    const ed = await openEditor(browser, server);
    await ed.openProject(JSON.stringify(project([page('P', [rect(10, 10, 80, 40, { fill: '#ef4444' })], 200, 100)])));
    const [png, svg] = await exportAs(ed, ['png', 'svg'], { document: false });
    assert.equal(readPicture(png.bytes, 'p.png').status, 'none');
    assert.equal(readPicture(svg.bytes, 'p.svg').status, 'none');
    assert.doesNotMatch(svg.bytes.toString('utf8'), /<metadata/);
    // The choice stays as the user left it, like the panel's others.
    await ed.page.keyboard.press('Control+e');
    assert.equal(await ed.page.isChecked('#export-document'), false);
    await ed.page.keyboard.press('Escape');

    // A picture without a document, handed in as the app does, is a picture:
    // a PNG is placed as one, an SVG becomes its shapes.
    const fresh = await openEditor(browser, server);
    await callNative(fresh, 'handleNativeImageContent', `data:image/png;base64,${png.bytes.toString('base64')}`);
    assert.deepEqual(await kinds(fresh), ['Image']);
    await callNative(fresh, 'handleNativeImageContent', `data:image/svg+xml;base64,${svg.bytes.toString('base64')}`);
    const after = await kinds(fresh);
    assert.equal(after[0], 'Image');
    assert.ok(after.slice(1).includes('Rect'), `the SVG's rectangle is a shape: ${after}`);
    assert.equal((await documentNow(fresh)).pages.length, 1, 'the document stays the one that was open');
    await fresh.assertClean(assert);
  });

  it('refuses what the picture carries as it refuses a project file, leaving the document as it was', async () => {
    const ed = await openEditor(browser, server);
    await ed.openProject(JSON.stringify(project([page('Kept', [rect(10, 10, 50, 50)], 300, 200)], 'Kept')));
    const before = await documentNow(ed);
    // What a hostile picture can carry once the reader has found it: text that
    // is no JSON, and JSON that is no project.
    for (const [text, toast] of [
      ['{"format":"tarnwick-project","version":2,"pages":[', 'This file is not a Tarnwick project:'],
      ['{"format":"something else","pages":[]}', 'This file is not a Tarnwick project: its format marker is missing.'],
    ]) {
      assert.equal(await ed.openProject(text), false);
      assert.ok((await ed.toasts()).some((t) => t.startsWith(toast)), toast);
    }
    // A document that names things off the page: a remote picture and a
    // script are not loaded, only shown as placeholders.
    const hostile = project([page('H', [
      { type: 'Image', left: 10, top: 10, width: 10, height: 10, src: 'https://example.com/x.png' },
      { type: 'Image', left: 10, top: 10, width: 10, height: 10, src: 'data:image/svg+xml,<svg onload="alert(1)"/>' },
    ], 300, 200)]);
    assert.equal(await ed.openProject(JSON.stringify(hostile)), true);
    assert.deepEqual(await kinds(ed), ['Unloadable', 'Unloadable']);
    assert.notDeepEqual(await documentNow(ed), before);
    await ed.assertClean(assert);
  });
});

describe('a dropped picture that carries a document', () => {
  it('asks whether it opens as the document or goes onto the page as a picture', async () => {
    const source = await openEditor(browser, server);
    await source.openProject(JSON.stringify(await diagram()));
    const original = await documentNow(source);
    const [png] = await exportAs(source, ['png']);
    const dropped = JSON.stringify({
      name: 'Release flow.png',
      picture: `data:image/png;base64,${png.bytes.toString('base64')}`,
      document: readPicture(png.bytes, 'Release flow.png').text,
    });

    const ed = await openEditor(browser, server);
    const answer = async (label) => {
      const done = ed.page.evaluate((j) => {
        window.handleNativeDroppedPicture(j);
        return window.tarnwickEditor.nativeWork;
      }, dropped);
      await ed.page.waitForSelector('#question:not([hidden])');
      assert.equal(await ed.page.textContent('#question-title'), 'Open “Release flow.png” as a document?');
      assert.deepEqual(await ed.page.$$eval('#question-actions button', (b) => b.map((e) => e.textContent)),
        ['Cancel', 'Add Picture', 'Open Document']);
      await ed.page.click(`#question-actions button:text-is("${label}")`);
      return done;
    };
    await answer('Cancel');
    assert.deepEqual(await kinds(ed), []);
    await answer('Add Picture');
    assert.deepEqual(await kinds(ed), ['Image']);
    const picture = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].getSrc());
    assert.equal(picture, `data:image/png;base64,${png.bytes.toString('base64')}`, 'the picture as it was dropped');
    // The picture just added is an unsaved change: opening the document asks first.
    const opening = answer('Open Document');
    await ed.page.waitForFunction(() => document.querySelector('#question-title').textContent.startsWith('Save changes'));
    await ed.page.click('#question-actions button:text-is("Discard")');
    await opening;
    assert.deepEqual(await documentNow(ed), original);
    await ed.assertClean(assert);
  });
});
