// Faults once seen in the editor, one row each: what the user does, and what
// they must see on the page, in the saved file or on the clipboard. Every row
// runs in a fresh editor.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, decodeDataUrl, openEditor, pageSession, server, solidPng } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

pageSession();

const TOKEN = (c) => c.repeat(32);
const near = (a, b, tol = 1.5) => Math.abs(a - b) <= tol;

const callNative = (ed, name, arg) => ed.page.evaluate(([n, a]) => {
  window[n](a);
  return window.tarnwickEditor.nativeWork;
}, [name, arg]);
const open = (ed, proj) => callNative(ed, 'handleNativeFileContent', JSON.stringify(proj));
// A project handed in from a file, as the native side does: the file first,
// then its text; unsaved changes are let go when the page asks.
async function openFile(ed, fileName, token, proj) {
  await ed.page.evaluate((f) => window.handleNativeDocumentFile(f), JSON.stringify({ name: fileName, file: token }));
  return ed.openProject(proj);
}
const answerSave = (ed, result) => ed.page.evaluate((r) => window.handleNativeSaveResult(JSON.stringify(r)), result);
const pasteText = (ed, text) => callNative(ed, 'handleNativePasteContent', text);
const header = (ed) => ed.page.evaluate(() => {
  const state = document.getElementById('doc-state');
  return { title: document.title, state: state.hidden ? '' : state.textContent };
});
const waitUnsaved = (ed) => ed.page.waitForFunction(() => !document.getElementById('doc-state').hidden);

// The project as Ctrl+S hands it to the native side (the save is then
// reported cancelled, so nothing stays pending).
async function savedProject(ed) {
  await ed.clearPosted();
  await ed.page.keyboard.press('Control+s');
  const body = await ed.waitPosted('nativeDownload');
  await answerSave(ed, { kind: 'file', status: 'cancelled' });
  return JSON.parse(decodeDataUrl(body.data).bytes.toString('utf8'));
}

// Types a label into the shape under the page point (x, y).
async function typeLabel(ed, [x, y], text) {
  await ed.page.keyboard.press('Escape');
  await ed.click(x, y);
  await ed.page.keyboard.press('Enter');
  await ed.page.keyboard.type(text);
  await ed.page.keyboard.press('Escape');
}

const pixels = (ed, url, points) => ed.pixels(url, points);

// Waits until the current page's thumbnail shows what check(pixels) wants
// at the page points given; fails with what it last showed.
async function waitThumbnail(ed, pagePoints, check) {
  let last = null;
  for (let i = 0; i < 40; i++) {
    const src = await ed.page.evaluate(() => document.querySelector('.page-item.current img')?.src || '');
    if (src.startsWith('data:image/png')) {
      const { w, pw } = await ed.page.evaluate(async (u) => {
        const img = new Image();
        img.src = u;
        await img.decode();
        return { w: img.naturalWidth, pw: window.tarnwickEditor.page.width };
      }, src);
      const k = w / pw;
      last = await pixels(ed, src, pagePoints.map(([x, y]) => [x * k, y * k]));
      if (check(last)) return;
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  assert.fail(`the thumbnail shows ${JSON.stringify(last)}`);
}
const isWhite = ([r, g, b]) => r > 245 && g > 245 && b > 245;

// A picture on a page of its own, selected; returns its box on the page.
async function pictureOnPage(ed) {
  await open(ed, project([page('P', [])]));
  await callNative(ed, 'handleNativeImageContent', await solidPng(200, 100, [0, 0, 255]));
  const [img] = await ed.objects();
  return img.bounds;
}

// Inside tests for a label's box corners against its shape.
const INSIDE = {
  ellipse: (s, x, y) => ((x - s.cx) / (s.w / 2)) ** 2 + ((y - s.cy) / (s.h / 2)) ** 2 <= 1.02,
  polygon: (s, x, y) => Math.abs(x - s.cx) / (s.w / 2) + Math.abs(y - s.cy) / (s.h / 2) <= 1.02,
  triangle: (s, x, y) => y >= s.top - 1 && y <= s.top + s.h + 1 && Math.abs(x - s.cx) <= (s.w / 2) * ((y - s.top) / s.h) + 1,
  rect: (s, x, y) => x >= s.left - 1 && x <= s.left + s.w + 1 && y >= s.top - 1 && y <= s.top + s.h + 1,
};

// The document model and its history.
const load = async (ed, proj) => assert.equal(await ed.openProject(proj), true);

const steps = (ed) => ed.page.evaluate(() => window.tarnwickEditor.history.length);
const tops = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().filter((o) => o.type === 'rect').map((o) => o.top));
const idle = (ed, ms) => ed.page.waitForTimeout(ms);

// Three boxes in a row, 200 × 120, at x 100, 500 and 900, y 300.
const threeBoxes = () => project([page('Flow', [100, 500, 900].map((x) => rect(x, 300, 200, 120, { stroke: '#1e293b', strokeWidth: 2 })))]);

const FAULTS = [
  {
    name: 'after Save As the header and the file take the new name',
    async run(ed) {
      await openFile(ed, 'flow.json', TOKEN('a'), project([page('P', [rect(100, 100, 200, 100)])], 'flow'));
      await ed.page.keyboard.press('r');
      await ed.click(600, 400);
      await waitUnsaved(ed);
      await ed.clearPosted();
      await ed.page.keyboard.press('Control+Shift+s');
      assert.equal((await ed.waitPosted('nativeDownload')).document, 'saveAs');
      await ed.clearPosted();
      await answerSave(ed, { kind: 'file', status: 'saved', name: 'flow3.json', file: TOKEN('b') });
      assert.deepEqual(await header(ed), { title: 'flow3 — Tarnwick', state: '' });
      // The file is written again, without a dialog, with the name it gave.
      const again = await ed.waitPosted('nativeDownload');
      assert.deepEqual([again.document, again.file, again.filename], ['save', TOKEN('b'), 'flow3.json']);
      const saved = JSON.parse(decodeDataUrl(again.data).bytes.toString('utf8'));
      assert.equal(saved.name, 'flow3');
      assert.equal(saved.pages[0].objects.length, 2);
      await answerSave(ed, { kind: 'file', status: 'saved', name: 'flow3.json', file: TOKEN('b') });
      assert.deepEqual((await ed.toasts()).filter((t) => t.startsWith('Saved')), ['Saved “flow3.json”.'],
        'one toast for the one save asked for');
      assert.deepEqual(await header(ed), { title: 'flow3 — Tarnwick', state: '' });
    },
  },
  {
    name: 'a shape brought to the front with others keeps its label just above it, and undo shows what was there',
    async run(ed) {
      await open(ed, project([page('P', [rect(300, 300, 400, 200, { id: 'a', fill: '#ffffff' }),
        rect(800, 300, 200, 120, { id: 'b', fill: '#ffffff' }), rect(800, 600, 200, 120, { id: 'c', fill: '#ffffff' })])]));
      await typeLabel(ed, [500, 400], 'Start');
      const stack = () => ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        const name = (o) => (o.labelFor ? `label of ${o.labelFor}` : o.id);
        return { model: e.page.texts().map((t) => name(JSON.parse(t))), shown: e.canvas.getObjects().map(name) };
      });
      const start = await stack();
      assert.deepEqual(start.model, ['a', 'label of a', 'b', 'c']);
      await ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        e.select(e.canvas.getObjects().filter((o) => o.id === 'a' || o.id === 'b'));
      });
      await ed.page.keyboard.press('Control+Shift+]');
      const front = await stack();
      assert.deepEqual(front, { model: ['c', 'a', 'label of a', 'b'], shown: ['c', 'a', 'label of a', 'b'] });
      await ed.page.evaluate(() => window.tarnwickEditor.undo());
      assert.deepEqual(await stack(), start);
    },
  },
  {
    name: 'the picture Ctrl+C offers other applications shows the shapes’ labels',
    async run(ed) {
      await open(ed, project([page('P', [rect(300, 300, 400, 200, { id: 'a', fill: '#ffffff' })])]));
      await typeLabel(ed, [500, 400], 'WWWW');
      await ed.click(310, 310);
      await ed.clearPosted();
      await ed.page.keyboard.press('Control+c');
      const body = await ed.waitPosted('nativeCopy');
      // The label's letters are dark on the white box: some pixel of the
      // middle row, away from the outline, is dark.
      const row = Array.from({ length: 60 }, (_, i) => [100 + i * 3.3, 100]);
      const dark = (await pixels(ed, body.image, row)).filter(([r, g, b, a]) => a > 200 && r + g + b < 300);
      assert.ok(dark.length > 0, 'the label is in the picture');
    },
  },
  {
    name: 'Enter on a new sticky note does not start its label with an empty line',
    async run(ed) {
      await open(ed, project([page('P', [])]));
      await ed.page.keyboard.press('n');
      await ed.click(300, 300);
      await ed.page.keyboard.press('Enter');
      await ed.page.keyboard.type('Hi');
      await ed.page.keyboard.press('Escape');
      const labels = (await savedProject(ed)).pages[0].objects.filter((o) => o.labelFor);
      assert.deepEqual(labels.map((l) => l.text), ['Hi']);
    },
  },
  {
    name: 'labels stay inside ellipses, diamonds, triangles and boxes, long words broken',
    async run(ed) {
      const at = { originX: 'left', originY: 'top' };
      const diamond = { type: 'Polygon', ...at, left: 650, top: 100, points: [{ x: 120, y: 0 }, { x: 240, y: 80 }, { x: 120, y: 160 }, { x: 0, y: 80 }], fill: '#7aa2f7' };
      await open(ed, project([page('P', [
        { type: 'Ellipse', ...at, left: 100, top: 100, rx: 120, ry: 80, fill: '#7aa2f7' },
        { type: 'Triangle', ...at, left: 100, top: 450, width: 240, height: 160, fill: '#7aa2f7' },
        diamond,
        rect(650, 450, 240, 160),
      ])]));
      const words = 'Check the order against the stock list';
      await typeLabel(ed, [220, 180], words);
      await typeLabel(ed, [220, 580], words);
      await typeLabel(ed, [770, 180], words);
      // Typed on after the break: each letter lands where the cursor shows.
      const long = 'Pneumonoultramicroscopicsilicovolcanoconiosis is long';
      await typeLabel(ed, [770, 530], long);
      const saved = (await savedProject(ed)).pages[0].objects.filter((o) => o.labelFor);
      assert.deepEqual(saved.map((l) => l.text), [words, words, words, long]);
      const objs = await ed.objects();
      const shapes = objs.filter((o) => o.type !== 'textbox');
      const labels = objs.filter((o) => o.type === 'textbox');
      assert.equal(labels.length, 4);
      for (const [i, kind] of ['ellipse', 'triangle', 'polygon', 'rect'].entries()) {
        const b = shapes[i].bounds;
        const s = { left: b.left, top: b.top, w: b.width, h: b.height, cx: b.left + b.width / 2, cy: b.top + b.height / 2 };
        const l = labels.find((o) => Math.abs(o.bounds.left + o.bounds.width / 2 - s.cx) < 2 && o.bounds.top > s.top && o.bounds.top < s.top + s.h).bounds;
        for (const [x, y] of [[l.left, l.top], [l.left + l.width, l.top], [l.left, l.top + l.height], [l.left + l.width, l.top + l.height]]) {
          assert.ok(INSIDE[kind](s, x, y), `${kind} ${JSON.stringify(s)}: label ${JSON.stringify(l)}`);
        }
      }
    },
  },
  {
    name: 'with grid snapping on, a shape is drawn from grid point to grid point',
    async run(ed) {
      await open(ed, project([page('P', [])]));
      await ed.page.check('#grid-snap');
      await ed.page.fill('#grid-size', '50');
      await ed.page.dispatchEvent('#grid-size', 'change');
      await ed.page.evaluate(() => document.activeElement.blur());
      await ed.page.keyboard.press('r');
      await ed.drag([113, 207], [318, 389]);
      const [r] = (await savedProject(ed)).pages[0].objects;
      assert.deepEqual([r.width, r.height], [200, 200]);
      // From (100, 200) to (300, 400).
      const [{ bounds: b }] = await ed.objects();
      assert.ok(near(b.left + b.width / 2, 200, 0.01) && near(b.top + b.height / 2, 300, 0.01), JSON.stringify(b));
    },
  },
  {
    name: 'a thumbnail follows an object moved while the page is zoomed in',
    async run(ed) {
      await open(ed, project([page('P', [rect(100, 100, 200, 100, { fill: '#ff0000' })])]));
      await waitThumbnail(ed, [[200, 150]], ([p]) => p[0] > 200 && p[1] < 60);
      for (let i = 0; i < 4; i++) await ed.page.keyboard.press('Control+=');
      await ed.page.keyboard.press('Control+a');
      for (let i = 0; i < 40; i++) await ed.page.keyboard.press('Shift+ArrowRight');
      await waitThumbnail(ed, [[200, 150], [550, 150]], ([old, now]) => isWhite(old) && now[0] > 200 && now[1] < 60);
    },
  },
  {
    name: 'a thumbnail shows a cropped picture without the crop’s handles',
    async run(ed) {
      const box = await pictureOnPage(ed);
      await ed.page.keyboard.press('c');
      const h = await ed.page.evaluate(() => {
        const c = window.tarnwickEditor.canvas;
        const p = c.getActiveObject().oCoords.mr;
        const r = c.upperCanvasEl.getBoundingClientRect();
        return { x: r.left + p.x, y: r.top + p.y, z: c.getZoom() };
      });
      await ed.page.mouse.move(h.x, h.y);
      await ed.page.mouse.down();
      await ed.page.mouse.move(h.x - (box.width / 2) * h.z, h.y, { steps: 6 });
      await ed.page.mouse.up();
      await new Promise((r) => setTimeout(r, 1200));
      await ed.page.keyboard.press('Escape');
      const shown = [box.left + box.width * 0.25, box.top + box.height / 2];
      const croppedAway = [box.left + box.width * 0.8, box.top + box.height / 2];
      await waitThumbnail(ed, [shown, croppedAway], ([a, b]) => a[2] > 200 && a[0] < 60 && isWhite(b));
    },
  },
  {
    name: 'Enter ends cropping',
    async run(ed) {
      await pictureOnPage(ed);
      await ed.page.keyboard.press('c');
      assert.equal(await ed.page.evaluate(() => Boolean(window.tarnwickEditor.cropping)), true);
      await ed.page.keyboard.press('Enter');
      assert.equal(await ed.page.evaluate(() => Boolean(window.tarnwickEditor.cropping)), false);
    },
  },
  {
    name: 'Ctrl+N starts a new document',
    async run(ed) {
      await openFile(ed, 'flow.json', TOKEN('a'), project([page('P', [rect(100, 100, 200, 100)])], 'flow'));
      assert.equal((await header(ed)).title, 'flow — Tarnwick');
      await ed.page.keyboard.press('Control+n');
      await ed.page.waitForFunction(() => document.title === 'Untitled — Tarnwick');
      assert.deepEqual(await ed.objects(), []);
      // The key is named where the command is.
      assert.match(await ed.page.getAttribute('[data-action=new]', 'title'), /Ctrl\+N/);
    },
  },
  {
    name: 'the header says the changes are unsaved when the document has a file, and that it has none when not',
    async run(ed) {
      await ed.page.keyboard.press('r');
      await ed.click(300, 300);
      await waitUnsaved(ed);
      assert.deepEqual(await header(ed), { title: '• Untitled — Tarnwick', state: 'Not saved to a file' });
      const without = await ed.page.evaluate(() => document.getElementById('doc-state').getBoundingClientRect().width);
      assert.equal(await openFile(ed, 'plan.json', TOKEN('c'), project([page('P', [])], 'plan')), true);
      await ed.page.keyboard.press('r');
      await ed.click(300, 300);
      await waitUnsaved(ed);
      assert.deepEqual(await header(ed), { title: '• plan — Tarnwick', state: 'Unsaved changes' });
      const withFile = await ed.page.evaluate(() => document.getElementById('doc-state').getBoundingClientRect().width);
      assert.equal(withFile, without, 'the buttons beside it keep their place');
    },
  },
  {
    name: 'SVG whose <use> nesting expands past the object limit is refused before anything is built',
    async run(ed) {
      await open(ed, project([page('P', [])]));
      const levels = [];
      for (let k = 1; k <= 6; k++) levels.push(`<g id="l${k}">${`<use href="#l${k - 1}"/>`.repeat(10)}</g>`);
      const svg = `<svg xmlns="http://www.w3.org/2000/svg"><defs><g id="l0"><rect width="1" height="1"/></g>${levels.join('')}</defs><use href="#l6"/></svg>`;
      const pasted = pasteText(ed, svg);
      const settled = await Promise.race([pasted.then(() => true), new Promise((r) => setTimeout(() => r(false), 20000))]);
      assert.ok(settled, 'the paste ends at once');
      assert.ok((await ed.toasts()).includes('The clipboard SVG would make more than 100,000 objects; nothing was pasted.'));
      assert.deepEqual(await ed.objects(), []);
    },
  },
  {
    name: 'Copy as SVG then paste keeps a text exactly: lines, runs of spaces, leading spaces, tabs',
    async run(ed) {
      const text = 'line one\nline two\n  two  spaces\n\ttab\tin\n\nafter an empty line';
      await open(ed, project([page('P', [{ type: 'IText', originX: 'left', originY: 'top', left: 100, top: 100, text, fontSize: 30, fill: '#000000' }])]));
      await ed.page.keyboard.press('Control+a');
      await ed.clearPosted();
      await ed.page.keyboard.press('Control+Shift+C');
      const { data } = await ed.waitPosted('nativeCopy');
      await pasteText(ed, data);
      const texts = (await ed.objects()).map((o) => o.text);
      assert.deepEqual(texts, [text, text]);
    },
  },
  {
    name: 'SVG pictures whose other href is remote or local are taken out before they load',
    async run(ed) {
      await open(ed, project([page('P', [])]));
      const png = await solidPng(2, 2, [0, 0, 255]);
      const svg = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:l="http://www.w3.org/1999/xlink" width="100" height="100">
  <image width="10" height="10" href="${png}" xlink:href="http://203.0.113.9/x.png"/>
  <image width="10" height="10" href="${png}" xlink:href="tarnwick://page/secret.png"/>
  <image width="10" height="10" href="${png}" l:href="http://203.0.113.9/y.png"/>
  <g xmlns:xlink="urn:other"><image width="10" height="10" href="${png}" xlink:href="http://203.0.113.9/z.png"/></g>
  <circle cx="50" cy="50" r="40" fill="#10b981"/>
</svg>`;
      await pasteText(ed, svg);
      assert.deepEqual((await ed.objects()).map((o) => o.type), ['circle']);
    },
  },
  // ---- the document model and its history ----
  {
    name: 'a bound arrow on the page: each undo goes back one move, and redo brings them all again',
    async run(ed) {
      await load(ed, threeBoxes());
      await ed.page.keyboard.press('a');
      await ed.drag([200, 360], [600, 360]);
      await ed.page.keyboard.press('Escape');
      const bound = await ed.page.evaluate(() => {
        const a = window.tarnwickEditor.canvas.getObjects().find((o) => o.type === 'arrow');
        return Boolean(a.startBinding && a.endBinding);
      });
      assert.equal(bound, true, 'the arrow is bound at both ends');
      const start = await steps(ed);
      const seen = [(await tops(ed))[2]];
      for (const y of [380, 420, 460]) {
        await ed.drag([1000, y - 20], [1000, y]);
        seen.push((await tops(ed))[2]);
      }
      assert.ok(seen[1] > seen[0] && seen[2] > seen[1] && seen[3] > seen[2], `moved down three times: ${seen}`);
      assert.equal(await steps(ed), start + 3);
      await idle(ed, 1200);
      assert.equal(await steps(ed), start + 3, 'idleness adds no step');
      for (const top of [seen[2], seen[1], seen[0]]) {
        await ed.page.keyboard.press('Control+z');
        await ed.page.waitForFunction((t) => Math.abs(window.tarnwickEditor.canvas.getObjects()[2].top - t) < 0.01, top);
        await idle(ed, 300);
      }
      assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canUndo), true, 'the arrow is still there to undo');
      for (const top of seen.slice(1)) {
        await ed.page.keyboard.press('Control+Shift+z');
        await ed.page.waitForFunction((t) => Math.abs(window.tarnwickEditor.canvas.getObjects()[2].top - t) < 0.01, top);
      }
      assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canRedo), false);
    },
  },
  {
    name: 'two labelled shapes grouped: nothing changes while the user does nothing, and the group’s move undoes',
    async run(ed) {
      const labelled = project([page('Flow', [
        rect(100, 300, 200, 120, { id: 'a' }),
        { type: 'Textbox', labelFor: 'a', text: 'One', textAlign: 'center', width: 184, originX: 'center', originY: 'center', left: 200, top: 360 },
        rect(500, 300, 200, 120, { id: 'b' }),
        { type: 'Textbox', labelFor: 'b', text: 'Two', textAlign: 'center', width: 184, originX: 'center', originY: 'center', left: 600, top: 360 },
      ])], 'flow');
      await load(ed, labelled);
      await idle(ed, 1200);
      const title = await ed.page.title();
      assert.ok(!title.startsWith('•'), `an untouched document is unchanged: ${title}`);
      await ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        e.select(e.canvas.getObjects().filter((o) => o.type === 'rect'));
        e.group();
      });
      const grouped = await steps(ed);
      const text = await ed.page.evaluate(() => window.tarnwickEditor.projectText());
      await idle(ed, 2500);
      assert.equal(await steps(ed), grouped, 'no step while idle');
      assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.projectText()), text, 'the document stays as it was');
      await ed.drag([400, 360], [400, 460]);
      assert.equal(await steps(ed), grouped + 1);
      const moved = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().find((o) => o.type === 'group').top);
      await ed.page.keyboard.press('Control+z');
      await ed.page.waitForFunction((t) => window.tarnwickEditor.canvas.getObjects().find((o) => o.type === 'group')?.top !== t, moved);
      assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.projectText()), text, 'undo gives the grouped document back');
    },
  },
  {
    name: 'an object that cannot be shown is saved back as its own text, numbers and key order included',
    async run(ed) {
      const odd = '{"type":"Gizmo","2":12345678901234567890,"1":1e400,"z":-0,"nested":{"b":1.50,"a":[1E2]}}';
      const file = `{"format":"tarnwick-project","version":2,"name":"odd","pages":[{"name":"P","width":400,"height":300,"background":"#ffffff","objects":[{"type":"Rect","left":1,"top":2,"width":3,"height":4},\n  ${odd}]}]}`;
      await load(ed, file);
      const saved = await ed.page.evaluate(() => window.tarnwickEditor.projectText());
      assert.ok(saved.includes(odd), saved);
      await load(ed, saved);
      assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.projectText()), saved, 'open and save again: the same text');
    },
  },
];

describe('faults seen once', () => {
  for (const { name, run } of FAULTS) {
    // A page that hangs fails its row rather than the whole run.
    it(name, { timeout: 120_000 }, async () => {
      const ed = await openEditor(browser, server);
      try {
        await run(ed);
        await ed.assertClean(assert);
      } finally {
        await ed.context.close();
      }
    });
  }
});
