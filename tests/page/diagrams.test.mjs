// Diagrams that hold together: connectors bound to their shapes, labels in
// shapes, snapping and guides, locked objects, and the exports a diagram is
// shared in.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { browser, decodeDataUrl, openEditor, pageSession, pdfPages, pngSize, server, solidPng } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

pageSession();

const near = (a, b, tol = 1.5) => Math.abs(a - b) <= tol;

// Replaces the document, unsaved changes and all.
const load = async (ed, proj) => assert.equal(await ed.openProject(proj), true);

// The ends of every line on the page, in page coordinates, with their bindings.
const lines = (ed) => ed.page.evaluate(() => {
  const c = window.tarnwickEditor.canvas;
  return c.getObjects().filter((o) => o.type === 'line' || o.type === 'arrow').map((o) => {
    const p = o.calcLinePoints();
    const m = o.calcTransformMatrix();
    const at = (x, y) => ({ x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5] });
    return { a: at(p.x1, p.y1), b: at(p.x2, p.y2), start: o.startBinding?.id ?? null, end: o.endBinding?.id ?? null };
  });
});
const ids = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => o.id ?? null));

// Two boxes side by side: A at x 100–300, B at x 700–900, both y 300–420.
const twoBoxes = () => project([page('Flow', [
  rect(100, 300, 200, 120, { stroke: '#1e293b', strokeWidth: 2 }),
  rect(700, 300, 200, 120, { stroke: '#1e293b', strokeWidth: 2 }),
])]);

describe('connectors', () => {
  it('binds an arrow drawn between two shapes, and its ends follow when a shape moves', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    await ed.page.keyboard.press('a');
    await ed.drag([200, 360], [800, 360]);
    let [l] = await lines(ed);
    const [idA, idB] = await ids(ed);
    assert.ok(idA && idB, 'both shapes got ids');
    assert.deepEqual([l.start, l.end], [idA, idB], 'both ends bound');
    // Bound to the outlines, aimed at the centres: the ends sit just outside
    // the boxes' facing sides.
    assert.ok(l.a.x > 300 && l.a.x < 306 && near(l.a.y, 360), `start ${JSON.stringify(l.a)}`);
    assert.ok(l.b.x < 700 && l.b.x > 694 && near(l.b.y, 360), `end ${JSON.stringify(l.b)}`);

    // Move B down by 300 with the mouse: the arrow's end follows, its start
    // turns to face B's new place.
    await ed.page.keyboard.press('Escape');
    await ed.drag([850, 320], [850, 620]);
    [l] = await lines(ed);
    assert.equal(l.end, idB);
    const bCentre = { x: 800, y: 660 };
    const dir = Math.atan2(bCentre.y - 360, bCentre.x - 200);
    assert.ok(Math.abs(Math.atan2(l.b.y - l.a.y, l.b.x - l.a.x) - dir) < 0.02, 'the arrow aims from A’s centre to B’s');
    assert.ok(l.b.y > 590 && l.b.y < 610, `end reached B's top side: ${JSON.stringify(l.b)}`);
    await ed.assertClean(assert);
  });

  it('keeps its bindings through save and open, undo and redo, and copy and paste', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    await ed.page.keyboard.press('a');
    await ed.drag([200, 360], [800, 360]);
    const bound = await lines(ed);

    // Save, then open what was saved in a fresh editor: still bound, and
    // moving B there moves the arrow.
    const text = await ed.page.evaluate(() => window.tarnwickEditor.projectText());
    const ed2 = await openEditor(browser, server);
    assert.equal(await ed2.page.evaluate((t) => { window.handleNativeFileContent(t); return window.tarnwickEditor.nativeWork; }, text), true);
    assert.deepEqual((await lines(ed2)).map((l) => [l.start, l.end]), bound.map((l) => [l.start, l.end]));
    await ed2.drag([850, 320], [850, 520]);
    assert.ok((await lines(ed2))[0].b.y > 400, 'the opened arrow follows its shape');

    // Undo the move: shape and arrow go back together; redo brings both.
    await ed2.page.keyboard.press('Control+z');
    await ed2.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects()[1].top === 300);
    let [l] = await lines(ed2);
    assert.ok(near(l.b.y, 360) && near(l.b.x, bound[0].b.x), `undone: ${JSON.stringify(l.b)}`);
    await ed2.page.keyboard.press('Control+Shift+z');
    await ed2.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects()[1].top > 300);
    [l] = await lines(ed2);
    assert.ok(l.b.y > 400 && l.end === bound[0].end, 'redone, still bound');

    // Copy everything and paste: the copy is bound to the copied shapes,
    // with new ids; the arrow copied alone is bound to nothing.
    await ed2.page.keyboard.press('Control+a');
    await ed2.page.evaluate(() => window.handleNativePasteContent(window.tarnwickEditor.clipboardText()));
    await ed2.page.evaluate(() => window.tarnwickEditor.nativeWork);
    const all = await ids(ed2);
    const ls = await lines(ed2);
    assert.equal(ls.length, 2);
    const copy = ls[1];
    assert.ok(all.slice(3).includes(copy.start) && all.slice(3).includes(copy.end), 'the copy binds to the copied shapes');
    assert.ok(!all.slice(0, 3).includes(copy.start), 'not to the originals');
    await ed2.page.evaluate(() => {
      const e = window.tarnwickEditor;
      e.select([e.canvas.getObjects()[2]]);
      window.handleNativePasteContent(e.clipboardText());
    });
    await ed2.page.evaluate(() => window.tarnwickEditor.nativeWork);
    const alone = (await lines(ed2)).at(-1);
    assert.deepEqual([alone.start, alone.end], [null, null]);
    await ed.assertClean(assert);
    await ed2.assertClean(assert);
  });

  it('unbinds an end dragged away from its shape, and binds it to a connection point', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    await ed.page.keyboard.press('a');
    await ed.drag([200, 360], [800, 360]);
    const [idA, idB] = await ids(ed);
    // The arrow is selected after drawing: drag its end handle into empty page.
    let [l] = await lines(ed);
    await ed.drag([l.b.x, l.b.y], [600, 650]);
    [l] = await lines(ed);
    assert.deepEqual([l.start, l.end], [idA, null]);
    assert.ok(near(l.b.x, 600) && near(l.b.y, 650));
    // Drop it on B's bottom connection point.
    await ed.drag([600, 650], [801, 419]);
    [l] = await lines(ed);
    assert.equal(l.end, idB);
    assert.ok(near(l.b.x, 800) && near(l.b.y, 420), `on the point: ${JSON.stringify(l.b)}`);
    // The point is kept in B's frame: rotating B takes the end along.
    await ed.page.evaluate(() => {
      const e = window.tarnwickEditor;
      const b = e.canvas.getObjects()[1];
      b.rotate(90);
      b.setCoords();
      e.commit('Rotate');
    });
    [l] = await lines(ed);
    assert.ok(near(l.b.x, 740) && near(l.b.y, 360), `follows the rotation: ${JSON.stringify(l.b)}`);
    await ed.assertClean(assert);
  });
});

// Each label on the page: its shape's id, centre, width, lines and text.
const labels = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().filter((o) => o.labelFor).map((o) => {
  const c = o.getCenterPoint();
  return { owner: o.labelFor, x: c.x, y: c.y, width: o.width, height: o.height, lines: o._textLines.length, text: o.text };
}));
const typedLabel = (ed, text) => ed.page.waitForFunction(
  (t) => window.tarnwickEditor.canvas.getActiveObject()?.text === t, text, { timeout: 5000 });

describe('shapes connectors end on', () => {
  // Each shape drawn with its tool over 500–700 × 340–460 (stroke 2); an
  // arrow drawn from the left to the shape's centre ends on its outline,
  // 3 units short of it.
  const cases = [
    { key: 'r', type: 'rect', x: 496 },
    { key: 'e', type: 'ellipse', x: 496 },
    { key: 'd', type: 'polygon', x: 496 },
    { key: 'Shift+T', type: 'triangle', x: 546 },
  ];
  it('ends an arrow on the outline of a rectangle, an ellipse, a diamond and a triangle', async () => {
    const ed = await openEditor(browser, server);
    for (const c of cases) {
      await load(ed, project([page('S', [])]));
      await ed.page.keyboard.press(c.key);
      await ed.drag([500, 340], [700, 460]);
      await ed.page.keyboard.press('a');
      await ed.drag([200, 400], [600, 400]);
      const types = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => o.type));
      assert.deepEqual(types, [c.type, 'arrow']);
      const [l] = await lines(ed);
      assert.ok(l.end, `${c.type}: bound`);
      assert.ok(near(l.b.x, c.x, 2) && near(l.b.y, 400, 1), `${c.type}: end ${JSON.stringify(l.b)}`);
    }
    await ed.assertClean(assert);
  });
});

describe('styles', () => {
  it('sets stroke styles, emphasis (reaching a shape’s label) and swatch colours from the inspector', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('S', [
      rect(100, 100, 200, 120, { id: 'a', stroke: '#1e293b', strokeWidth: 2 }),
      { type: 'Textbox', labelFor: 'a', originX: 'center', originY: 'center', left: 200, top: 160, width: 184, text: 'Step', textAlign: 'center', fontSize: 24 },
    ])]));
    await ed.click(150, 120);
    const state = () => ed.page.evaluate(() => {
      const [r, l] = window.tarnwickEditor.canvas.getObjects();
      return { dash: r.strokeDashArray, fill: r.fill, stroke: r.stroke, weight: l.fontWeight, style: l.fontStyle };
    });
    const cases = [
      { click: '#p-dash [data-dash=dashed]', want: { dash: [8, 5] } },
      { click: '#p-dash [data-dash=dotted]', want: { dash: [2, 4] } },
      { click: '#p-dash [data-dash=solid]', want: { dash: null } },
      { click: '#p-bold', want: { weight: 'bold' } },
      { click: '#p-italic', want: { style: 'italic' } },
      { click: '#fill-swatches [title="#10b981"]', want: { fill: '#10b981' } },
      { click: '#stroke-swatches [title="#ef4444"]', want: { stroke: '#ef4444' } },
    ];
    for (const c of cases) {
      await ed.page.click(c.click);
      const got = await state();
      for (const [k, v] of Object.entries(c.want)) assert.deepEqual(got[k], v, `${c.click}: ${k}`);
    }
    // All of it is kept in the file.
    const saved = JSON.parse(await ed.page.evaluate(() => window.tarnwickEditor.projectText())).pages[0].objects;
    assert.deepEqual([saved[0].fill, saved[0].stroke, saved[1].fontWeight, saved[1].fontStyle], ['#10b981', '#ef4444', 'bold', 'italic']);
    await ed.assertClean(assert);
  });
});

describe('arrowheads', () => {
  it('draws the head chosen for each end, on the page and in the SVG', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('H', [
      { type: 'Arrow', x1: 100, y1: 200, x2: 700, y2: 200, stroke: '#1e293b', strokeWidth: 4 },
    ])]));
    await ed.page.evaluate(() => {
      const e = window.tarnwickEditor;
      e.select([e.canvas.getObjects()[0]]);
    });
    // Each case: the heads chosen, and what the SVG draws for them.
    const cases = [
      { start: 'none', end: 'triangle', svg: { polygon: 1, circle: 0, polyline: 0 } },
      { start: 'dot', end: 'arrow', svg: { polygon: 0, circle: 1, polyline: 1 } },
      { start: 'triangle', end: 'triangle', svg: { polygon: 2, circle: 0, polyline: 0 } },
      { start: 'none', end: 'none', svg: { polygon: 0, circle: 0, polyline: 0 } },
    ];
    for (const c of cases) {
      await ed.page.selectOption('#p-start-head', c.start);
      await ed.page.selectOption('#p-end-head', c.end);
      const got = await ed.page.evaluate(() => {
        const a = window.tarnwickEditor.canvas.getObjects()[0];
        return { start: a.startHead, end: a.endHead, svg: a.toSVG() };
      });
      assert.deepEqual([got.start, got.end], [c.start, c.end]);
      const count = (tag) => (got.svg.match(new RegExp(`<${tag} `, 'g')) || []).length;
      assert.deepEqual({ polygon: count('polygon'), circle: count('circle'), polyline: count('polyline') }, c.svg, `${c.start}/${c.end}`);
    }
    const saved = JSON.parse(await ed.page.evaluate(() => window.tarnwickEditor.projectText())).pages[0].objects[0];
    assert.deepEqual([saved.startHead, saved.endHead], ['none', 'none']);
    await ed.assertClean(assert);
  });
});

describe('elbow connectors', () => {
  it('routes a connector with right-angled bends, kept in the file and drawn in the SVG', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    await ed.page.keyboard.press('a');
    await ed.drag([200, 360], [800, 360]);
    await ed.page.keyboard.press('Escape');
    await ed.drag([850, 320], [850, 620]);
    await ed.page.evaluate(() => {
      const e = window.tarnwickEditor;
      e.select([e.canvas.getObjects().find((o) => o.type === 'arrow')]);
    });
    await ed.page.click('#p-routing [data-routing=elbow]');
    const text = await ed.page.evaluate(() => window.tarnwickEditor.projectText());
    const arrow = JSON.parse(text).pages[0].objects.find((o) => o.type === 'Arrow');
    assert.equal(arrow.routing, 'elbow');
    const ed2 = await openEditor(browser, server);
    await load(ed2, JSON.parse(text));
    assert.match(await ed2.page.evaluate(() => window.tarnwickEditor.serializeCanvas()), /"routing":"elbow"/);
    // The drawn route: four points, each leg level or upright.
    await ed2.clearPosted();
    await ed2.page.keyboard.press('Control+e');
    for (const f of ['png', 'jpeg', 'pdf', 'svg']) await ed2.page.setChecked(`#export input[value=${f}]`, f === 'svg');
    await ed2.page.click('#export-go');
    const file = await ed2.waitPosted('nativeDownload');
    const out = decodeDataUrl(file.data).bytes.toString('utf8');
    const m = /<polyline points="([^"]+)"/.exec(out);
    assert.ok(m, 'the shaft is a polyline');
    const pts = m[1].trim().split(/\s+/).map((p) => p.split(',').map(Number));
    assert.equal(pts.length, 4);
    for (let i = 1; i < pts.length; i++) {
      const [a, b] = [pts[i - 1], pts[i]];
      assert.ok(Math.abs(a[0] - b[0]) < 0.01 || Math.abs(a[1] - b[1]) < 0.01, `leg ${i} is level or upright: ${m[1]}`);
    }
    await ed.assertClean(assert);
    await ed2.assertClean(assert);
  });
});

describe('labels', () => {
  it('puts a label inside a shape and on an arrow, and both move with what they belong to', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    await ed.page.keyboard.press('a');
    await ed.drag([200, 360], [800, 360]);
    await ed.page.keyboard.press('Escape');
    const [idA, idB] = await ids(ed);

    // Double-click A and type more than fits on one line: the text wraps to
    // A's width and A grows taller, keeping its top edge.
    const long = 'Publish the result to every reader who asked for it last week';
    await ed.click(200, 360, { clickCount: 2 });
    await ed.page.keyboard.type(long);
    await typedLabel(ed, long);
    await ed.page.keyboard.press('Escape');
    let [la] = await labels(ed);
    assert.equal(la.owner, idA);
    assert.ok(la.lines >= 2 && la.width <= 200, `wrapped: ${JSON.stringify(la)}`);
    let a = (await ed.objects())[0];
    assert.equal(a.top, 300, 'A keeps its top edge');
    assert.ok(a.height > 120 && la.height + 16 <= a.height + 0.5, `A grew to fit: ${a.height} for ${la.height}`);
    assert.ok(near(la.x, 200) && near(la.y, 300 + a.height / 2), 'centred in A');

    // Enter on the selected arrow labels it at its middle.
    await ed.page.evaluate(() => {
      const e = window.tarnwickEditor;
      e.select([e.canvas.getObjects().find((o) => o.type === 'arrow')]);
    });
    await ed.page.keyboard.press('Enter');
    await ed.page.keyboard.type('yes');
    await typedLabel(ed, 'yes');
    await ed.page.keyboard.press('Escape');
    const onArrow = () => labels(ed).then((all) => all.find((l) => l.text === 'yes'));
    const mid = async () => {
      const [l] = await lines(ed);
      return { x: (l.a.x + l.b.x) / 2, y: (l.a.y + l.b.y) / 2 };
    };
    let m = await mid();
    let ly = await onArrow();
    assert.ok(near(ly.x, m.x) && near(ly.y, m.y), 'at the arrow’s middle');
    // Its background is the page's, and follows it.
    await ed.page.evaluate(() => window.tarnwickEditor.setPageProps({ background: '#fdf6e3' }));
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().find((o) => o.text === 'yes').backgroundColor), '#fdf6e3');

    // Move A by (+100, +250): its label and the arrow's start follow, and
    // the arrow's label stays at the arrow's middle.
    await ed.page.keyboard.press('Escape');
    await ed.drag([130, 310], [230, 560]);
    a = (await ed.objects())[0];
    assert.ok(near(a.left, 200) && near(a.top, 550), `A moved: ${a.left},${a.top}`);
    [la] = (await labels(ed)).filter((l) => l.owner === idA);
    assert.ok(near(la.x, 300) && near(la.y, 550 + a.height / 2), `A's label moved with A: ${JSON.stringify(la)}`);
    m = await mid();
    ly = await onArrow();
    assert.ok(near(ly.x, m.x) && near(ly.y, m.y), 'the arrow’s label followed the arrow');
    assert.equal((await lines(ed))[0].start, idA);

    // Deleting A deletes its label; undo brings both back.
    await ed.click(230, 560);
    await ed.page.keyboard.press('Delete');
    assert.deepEqual((await labels(ed)).map((l) => l.text), ['yes'], 'only the arrow’s label is left');
    assert.deepEqual(await lines(ed).then((ls) => ls.map((l) => [l.start, l.end])), [[null, idB]]);
    await ed.page.keyboard.press('Control+z');
    await ed.page.waitForFunction(() => window.tarnwickEditor.canvas.getObjects().filter((o) => o.labelFor).length === 2);
    await ed.assertClean(assert);
  });
});

describe('labels from elsewhere', () => {
  it('keeps a label whose shape is missing as plain text', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('O', [
      rect(100, 100, 200, 120),
      { type: 'Textbox', labelFor: 'nowhere', originX: 'left', originY: 'top', left: 400, top: 400, width: 200, text: 'Orphan' },
    ])]));
    await ed.page.evaluate(() => window.tarnwickEditor.commit('Edit'));
    const text = await ed.page.evaluate(() => {
      const t = window.tarnwickEditor.canvas.getObjects()[1];
      return { text: t.text, labelFor: t.labelFor ?? null, selectable: t.selectable };
    });
    assert.deepEqual(text, { text: 'Orphan', labelFor: null, selectable: true });
    await ed.click(450, 410);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject()?.text), 'Orphan', 'picked by a click');
    await ed.assertClean(assert);
  });

  it('undoes and redoes a move where a file lists the labels apart from their shapes, the rest of the page left as it is shown', async () => {
    const ed = await openEditor(browser, server);
    // Shapes first, then their labels, then an arrow between them: the
    // canvas shows each label just above its shape.
    const label = (id, left) => ({ type: 'Textbox', labelFor: id, originX: 'left', originY: 'top', left, top: 350, width: 180, text: id, textAlign: 'center' });
    await load(ed, project([page('Flow', [
      rect(100, 300, 200, 120, { id: 'A' }), rect(700, 300, 200, 120, { id: 'B' }),
      label('A', 110), label('B', 710),
      { type: 'Arrow', id: 'L', x1: -200, y1: 0, x2: 200, y2: 0, originX: 'center', originY: 'center', left: 500, top: 360,
        stroke: '#333333', strokeWidth: 2, startBinding: { id: 'A' }, endBinding: { id: 'B' } },
    ])]));
    const shown = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => {
      o.__mark ??= `${o.id ?? o.labelFor}${o.labelFor ? ' label' : ''}`;
      const r = o.getBoundingRect();
      return { mark: o.__mark, madeAnew: o.__seen === undefined, left: Math.round(r.left), top: Math.round(r.top) };
    }));
    const seen = () => ed.page.evaluate(() => { for (const o of window.tarnwickEditor.canvas.getObjects()) o.__seen = true; });
    const opened = await shown();
    assert.deepEqual(opened.map((o) => o.mark), ['A', 'A label', 'B', 'B label', 'L']);
    await ed.drag([200, 320], [200, 520]);
    const moved = await shown();
    await seen();
    for (const [key, want] of [['Control+z', opened], ['Control+Shift+z', moved]]) {
      await ed.page.keyboard.press(key);
      await ed.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const now = await shown();
      assert.deepEqual(now.map(({ madeAnew, ...o }) => o), want.map(({ madeAnew, ...o }) => o), `${key}: places`);
      // Only what the step changed (A, its label and the arrow) may be made
      // again: B and its label stay the objects shown, the page is not
      // shown anew.
      assert.deepEqual(now.filter((o) => o.madeAnew && o.mark.startsWith('B')).map((o) => o.mark), [], `${key}: made anew`);
      await seen();
    }
    await ed.assertClean(assert);
  });
});

describe('text width', () => {
  it('wraps text at the width dragged out with the text tool; a click gives text that grows', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('T', [])]));
    const cases = [
      { from: [100, 100], to: [400, 100], type: 'textbox', width: 300, wraps: true },
      { from: [100, 500], to: [100, 500], type: 'i-text', wraps: false },
    ];
    const text = 'A sentence long enough to need more than one line';
    for (const c of cases) {
      await ed.page.keyboard.press('t');
      await ed.drag(c.from, c.to);
      await ed.page.keyboard.type(text);
      await typedLabel(ed, text);
      await ed.page.keyboard.press('Escape');
      const o = await ed.page.evaluate(() => {
        const t = window.tarnwickEditor.canvas.getObjects().at(-1);
        return { type: t.type, width: t.width, lines: t._textLines.length };
      });
      assert.equal(o.type, c.type);
      assert.equal(o.lines > 1, c.wraps, JSON.stringify(o));
      if (c.width) assert.ok(near(o.width, c.width, 2), `width ${o.width}`);
    }
    await ed.assertClean(assert);
  });
});

describe('snapping and guides', () => {
  // Drags with the pointer, reading the guides and the box while the button
  // is still down.
  async function dragAndLook(ed, from, to, { alt = false, handle = null } = {}) {
    const a = handle ?? await ed.toScreen(...from);
    const b = await ed.toScreen(...to);
    if (alt) await ed.page.keyboard.down('Alt');
    await ed.page.mouse.move(a.x, a.y);
    await ed.page.mouse.down();
    await ed.page.mouse.move(b.x, b.y, { steps: 10 });
    const during = await ed.page.evaluate(() => window.tarnwickEditor.guides.map((g) => (g.gap ? { gap: g.gap } : g.x !== undefined ? { x: g.x } : { y: g.y })));
    await ed.page.mouse.up();
    if (alt) await ed.page.keyboard.up('Alt');
    const after = await ed.page.evaluate(() => window.tarnwickEditor.guides.length);
    return { during, after };
  }
  const box = (ed, i) => ed.page.evaluate((n) => {
    const r = window.tarnwickEditor.canvas.getObjects()[n].getBoundingRect();
    return { left: r.left, top: r.top, right: r.left + r.width, bottom: r.top + r.height };
  }, i);
  const handle = (ed, name) => ed.page.evaluate((n) => {
    const c = window.tarnwickEditor.canvas;
    const p = c.getActiveObject().oCoords[n];
    const r = c.upperCanvasEl.getBoundingClientRect();
    return { x: r.left + p.x, y: r.top + p.y };
  }, name);

  // A (bounds 100–302 × 300–422, stroke included) stays; B is moved or
  // resized to come a few pixels short of A's edges.
  const cases = [
    { name: 'a move snaps B’s left and top edges to A’s right and top edges', b: [500, 100, 200, 120],
      from: [600, 160], to: [600 - 194, 160 + 202.6], want: { left: 302, top: 300 }, guides: [{ x: 302 }, { y: 300 }] },
    { name: 'with Alt held the same move is free', b: [500, 100, 200, 120], alt: true,
      from: [600, 160], to: [600 - 194, 160 + 202.6], free: { left: 302, top: 300 } },
    { name: 'resizing by the right handle snaps the right edge to A’s', b: [100, 100, 150, 120], handle: 'mr',
      to: [298, 160], want: { left: 100, right: 302 }, guides: [{ x: 302 }] },
    { name: 'a move between two neighbours snaps to equal gaps and marks them', b: [500, 100, 200, 120],
      extra: [[700, 300, 200, 120]], from: [600, 160], to: [600 - 99, 160 + 202.6], want: { left: 400, top: 300 },
      guides: [{ y: 300 }], gaps: 2 },
    { name: 'with the grid on and object snapping off, a move lands on the grid', b: [500, 100, 200, 120],
      toggles: ['#snap-objects', '#grid-snap'], from: [600, 160], to: [600 + 33, 160 + 47], onGrid: 20 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const ed = await openEditor(browser, server);
      await load(ed, project([page('Snap', [
        rect(100, 300, 200, 120, { stroke: '#1e293b', strokeWidth: 2 }),
        rect(...c.b, { fill: '#f59e0b', stroke: '#1e293b', strokeWidth: 2 }),
        ...(c.extra ?? []).map((r) => rect(...r, { stroke: '#1e293b', strokeWidth: 2 })),
      ])]));
      for (const t of c.toggles ?? []) await ed.page.click(t);
      let h = null;
      if (c.handle) {
        await ed.click(c.b[0] + 20, c.b[1] + 20);
        h = await handle(ed, c.handle);
      }
      const { during, after } = await dragAndLook(ed, c.from, c.to, { alt: c.alt, handle: h });
      const b = await box(ed, 1);
      for (const [k, v] of Object.entries(c.want ?? {})) assert.ok(Math.abs(b[k] - v) <= 1, `${k} ${b[k]} not on ${v}`);
      for (const [k, v] of Object.entries(c.free ?? {})) assert.ok(Math.abs(b[k] - v) > 2, `${k} ${b[k]} snapped to ${v}`);
      if (c.onGrid) {
        // An edge or the centre on a grid line, across and down.
        const on = (vs) => vs.some((v) => Math.abs(v / c.onGrid - Math.round(v / c.onGrid)) * c.onGrid < 0.5);
        assert.ok(on([b.left, (b.left + b.right) / 2, b.right]) && on([b.top, (b.top + b.bottom) / 2, b.bottom]), `off the grid: ${JSON.stringify(b)}`);
        assert.ok(Math.abs(b.left - 533) <= 10 && Math.abs(b.top - 147) <= 10, 'near where it was dropped');
      }
      for (const g of c.guides ?? []) {
        assert.ok(during.some((d) => (g.x !== undefined ? Math.abs(d.x - g.x) <= 1 : Math.abs(d.y - g.y) <= 1)), `guide ${JSON.stringify(g)} in ${JSON.stringify(during)}`);
      }
      if (c.gaps) assert.equal(during.filter((d) => d.gap === 'x').length, c.gaps, `gap marks in ${JSON.stringify(during)}`);
      if (c.free) assert.deepEqual(during, [], 'no guides without snapping');
      assert.equal(after, 0, 'the guides go when the button is let go');
      await ed.assertClean(assert);
    });
  }

  it('distributes three objects with equal gaps, the outer two staying', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('Spread', [rect(100, 100, 100, 80), rect(260, 300, 60, 80), rect(800, 100, 100, 80)])]));
    await ed.page.keyboard.press('Control+a');
    await ed.page.click('[data-action=distributeH]');
    const bs = await Promise.all([0, 1, 2].map((i) => box(ed, i)));
    assert.ok(near(bs[0].left, 100) && near(bs[2].left, 800));
    assert.ok(near(bs[1].left - bs[0].right, bs[2].left - bs[1].right, 0.5), `gaps ${JSON.stringify(bs)}`);
  });
});

describe('locking', () => {
  it('keeps a locked object from being selected by a click or moved by a drag', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    await ed.click(200, 360);
    await ed.page.keyboard.press('Control+Shift+L');
    const locked = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].locked === true);
    assert.equal(await locked(), true);
    await ed.drag([200, 360], [500, 600]);
    let a = (await ed.objects())[0];
    assert.deepEqual([a.left, a.top], [100, 300], 'not moved');
    await ed.click(200, 360);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject() ?? null), null, 'not selected');
    // The inspector says so; locking survives saving and opening.
    await ed.page.keyboard.press('Escape');
    assert.match(await ed.page.textContent('#locked-count'), /1 locked/);
    assert.equal(await ed.page.isVisible('#f-locked'), true);
    const text = await ed.page.evaluate(() => window.tarnwickEditor.projectText());
    await load(ed, JSON.parse(text));
    assert.equal(await locked(), true);
    await ed.drag([200, 360], [500, 600]);
    a = (await ed.objects())[0];
    assert.deepEqual([a.left, a.top], [100, 300], 'not moved after opening');
    // Unlock all frees it.
    await ed.page.click('[data-action=unlockAll]');
    assert.equal(await locked(), false);
    await ed.page.keyboard.press('Escape');
    await ed.drag([200, 360], [300, 360]);
    a = (await ed.objects())[0];
    assert.ok(a.left > 150, 'moves once unlocked');
    await ed.assertClean(assert);
  });
});

describe('exports of a diagram', () => {
  // A labelled flowchart: two boxes with labels and an arrow between them.
  const flowchart = () => project([page('Flow', [
    rect(100, 300, 200, 120, { id: 'a', stroke: '#1e293b', strokeWidth: 2 }),
    { type: 'Textbox', labelFor: 'a', originX: 'center', originY: 'center', left: 200, top: 360, width: 184, text: 'Collect requests', textAlign: 'center', fontSize: 24, fontFamily: 'DejaVu Sans', fill: '#1e293b' },
    rect(700, 300, 200, 120, { id: 'b', stroke: '#1e293b', strokeWidth: 2 }),
    { type: 'Textbox', labelFor: 'b', originX: 'center', originY: 'center', left: 800, top: 360, width: 184, text: 'Publish result', textAlign: 'center', fontSize: 24, fontFamily: 'DejaVu Serif', fill: '#1e293b' },
    { type: 'Arrow', x1: 305, y1: 361, x2: 695, y2: 361, stroke: '#1e293b', strokeWidth: 4, startBinding: { id: 'a' }, endBinding: { id: 'b' } },
  ], 1000, 600, '#fdf6e3')]);

  async function exportOnce(ed, formats, { transparent = false } = {}) {
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+e');
    for (const f of ['png', 'jpeg', 'pdf', 'svg']) await ed.page.setChecked(`#export input[value=${f}]`, formats.includes(f));
    await ed.page.setChecked('#export-transparent', transparent);
    await ed.page.click('#export-go');
    const name = formats.length === 1 ? 'nativeDownload' : 'nativeBatchDownload';
    const body = await ed.waitPosted(name);
    return name === 'nativeDownload' ? [body] : body.files;
  }

  it('writes the PDF as vectors, its text read back by pdftotext', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, flowchart());
    const [file] = await exportOnce(ed, ['pdf']);
    const { bytes } = decodeDataUrl(file.data);
    assert.deepEqual(pdfPages(bytes), [{ width: 750, height: 450 }]);
    assert.doesNotMatch(bytes.toString('latin1'), /\/Subtype\s*\/Image/, 'no picture of the page inside');
    const dir = mkdtempSync(path.join(tmpdir(), 'tarnwick-pdf-'));
    try {
      const pdf = path.join(dir, 'flow.pdf');
      writeFileSync(pdf, bytes);
      const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
      // "Collect requests" wraps inside its box: its words are on two lines.
      for (const word of ['Collect', 'requests', 'Publish result']) assert.match(text, new RegExp(word));
      // The page's background fills the whole PDF page: a corner far from
      // the origin has its colour.
      execFileSync('pdftoppm', ['-r', '12', '-singlefile', pdf, path.join(dir, 'flow')]);
      const ppm = readFileSync(path.join(dir, 'flow.ppm'));
      const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 40)).map(Number);
      const offset = ppm.length - w * h * 3 + ((h - 2) * w + (w - 2)) * 3;
      const px = [...ppm.subarray(offset, offset + 3)];
      assert.ok(px.every((v, i) => Math.abs(v - [253, 246, 227][i]) <= 2), `corner ${px}`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    await ed.assertClean(assert);
  });

  it('exports the content’s bounds instead of the page when asked, objects off the page included', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('Wide', [rect(100, 100, 200, 100), rect(1500, 150, 300, 100, { fill: '#ef4444' })], 1000, 600)]));
    await ed.page.keyboard.press('Control+e');
    await ed.page.check('#export input[name=area][value=content]');
    await ed.page.keyboard.press('Escape');
    const [png] = await exportOnce(ed, ['png']);
    // From x 100 to 1801 and y 100 to 251 (the default stroke included).
    assert.deepEqual(pngSize(decodeDataUrl(png.data).bytes), { width: 1701, height: 151 });
    const [pdf] = await exportOnce(ed, ['pdf']);
    assert.deepEqual(pdfPages(decodeDataUrl(pdf.data).bytes), [{ width: 1701 * 0.75, height: 151 * 0.75 }]);
    await ed.assertClean(assert);
  });

  it('leaves the background out of PNG and SVG when asked, and keeps it by default', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, flowchart());
    const corner = async (url) => (await ed.pixels(url, [[2, 2]]))[0];
    const cases = [
      { transparent: true, png: [0, 0, 0, 0], svgBackground: false },
      { transparent: false, png: [253, 246, 227, 255], svgBackground: true },
    ];
    for (const c of cases) {
      const files = await exportOnce(ed, ['png', 'svg'], { transparent: c.transparent });
      const png = files.find((f) => f.filename.endsWith('.png'));
      const svg = decodeDataUrl(files.find((f) => f.filename.endsWith('.svg')).data).bytes.toString('utf8');
      assert.deepEqual(await corner(png.data), c.png, `PNG corner, transparent: ${c.transparent}`);
      assert.equal(/fill="#fdf6e3"|fill:\s*#fdf6e3|rgb\(253,\s*246,\s*227\)/i.test(svg), c.svgBackground, `SVG background, transparent: ${c.transparent}`);
    }
    await ed.assertClean(assert);
  });
});

describe('the project format', () => {
  // Saved by the release that wrote version 1 of the format, before
  // connectors and labels.
  const v1 = readFileSync(new URL('./project-v1.json', import.meta.url), 'utf8');

  it('opens a version-1 project as it was saved, and saves it as the current version', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, JSON.parse(v1));
    const shown = await ed.page.evaluate(() => ({
      name: window.tarnwickEditor.doc.name,
      pages: window.tarnwickEditor.doc.pages.map((p) => [p.name, p.width, p.height, p.background]),
      objects: window.tarnwickEditor.canvas.getObjects().map((o) => [o.type, Math.round(o.left), Math.round(o.top), o.text ?? null]),
    }));
    assert.deepEqual(shown, {
      name: 'Version one',
      pages: [['Plan', 1200, 800, '#ffffff'], ['Notes', 800, 600, '#fffbeb']],
      objects: [['rect', 100, 300, null], ['i-text', 120, 340, 'Collect requests'], ['ellipse', 800, 360, null],
        ['arrow', 495, 360, null], ['group', 80, 600, null]],
    });
    assert.deepEqual((await lines(ed)).map((l) => [l.start, l.end]), [[null, null]], 'a version-1 arrow is bound to nothing');
    const saved = JSON.parse(await ed.page.evaluate(() => window.tarnwickEditor.projectText()));
    assert.equal(saved.version, 2);
    const old = JSON.parse(v1);
    assert.deepEqual(saved.pages.map((p) => p.objects.length), old.pages.map((p) => p.objects.length));
    await ed.assertClean(assert);
  });

  it('opens its own version and older ones, and refuses a newer one', async () => {
    const ed = await openEditor(browser, server);
    const doc = (version) => JSON.stringify({ ...JSON.parse(v1), version, name: `v${version}` });
    for (const [version, opens] of [[1, true], [2, true], [3, false]]) {
      const ok = await ed.page.evaluate((t) => { window.handleNativeFileContent(t); return window.tarnwickEditor.nativeWork; }, doc(version));
      assert.equal(ok, opens, `version ${version}`);
    }
    assert.ok((await ed.toasts()).some((t) => /saved by a newer version of Tarnwick/.test(t)));
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.doc.name), 'v2', 'the refused file left the document alone');
    await ed.assertClean(assert);
  });
});

describe('handling', () => {
  const menuItems = (ed) => ed.page.$$eval('#context-menu:not([hidden]) .menu-item', (els) => els.map((e) => e.dataset.action));

  it('offers the commands for what is right-clicked, and unlocks a locked object from there', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, twoBoxes());
    const at = await ed.toScreen(200, 360);
    await ed.page.mouse.click(at.x, at.y, { button: 'right' });
    const items = await menuItems(ed);
    for (const name of ['cut', 'copy', 'paste', 'duplicate', 'delete', 'lock', 'front', 'back']) assert.ok(items.includes(name), `${name} in ${items}`);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObjects().length), 1, 'the object was selected');
    await ed.page.click('#context-menu [data-action=lock]');
    assert.equal(await ed.page.isHidden('#context-menu'), true);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].locked), true);
    // On the locked object the menu offers to unlock it.
    await ed.page.mouse.click(at.x, at.y, { button: 'right' });
    assert.equal((await menuItems(ed))[0], 'unlock');
    await ed.page.click('#context-menu [data-action=unlock]');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].locked ?? false), false);
    // Escape closes it; on the empty page it offers the page's commands.
    const empty = await ed.toScreen(500, 700);
    await ed.page.mouse.click(empty.x, empty.y, { button: 'right' });
    assert.ok((await menuItems(ed)).includes('fitContent'));
    await ed.page.keyboard.press('Escape');
    assert.equal(await ed.page.isHidden('#context-menu'), true);
    await ed.assertClean(assert);
  });

  it('zooms to fit the content, objects off the page included, and to the selection', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('Wide', [rect(100, 100, 200, 100), rect(3000, 2000, 200, 100)])]));
    // Where a page point is on the canvas, and whether it is in view.
    const inView = (x, y) => ed.page.evaluate(([px, py]) => {
      const c = window.tarnwickEditor.canvas;
      const v = c.viewportTransform;
      const sx = v[0] * px + v[4];
      const sy = v[3] * py + v[5];
      return sx >= 0 && sy >= 0 && sx <= c.width && sy <= c.height;
    }, [x, y]);
    assert.equal(await inView(3100, 2050), false, 'off the page and out of view at first');
    await ed.page.click('[data-action=fitContent]');
    assert.deepEqual([await inView(100, 100), await inView(3200, 2100)], [true, true]);
    await ed.page.evaluate(() => {
      const e = window.tarnwickEditor;
      e.select([e.canvas.getObjects()[1]]);
    });
    await ed.page.keyboard.press('Shift+3');
    assert.deepEqual([await inView(3000, 2000), await inView(3200, 2100), await inView(300, 200)], [true, true, false]);
    await ed.assertClean(assert);
  });
});

describe('copy as SVG', () => {
  it('puts the selection with its label on the clipboard as an SVG of its own size', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('C', [
      rect(400, 300, 200, 120, { id: 'a', stroke: '#1e293b', strokeWidth: 2 }),
      { type: 'Textbox', labelFor: 'a', originX: 'center', originY: 'center', left: 501, top: 361, width: 184, text: 'Ship it', textAlign: 'center', fontSize: 24 },
      rect(900, 600, 50, 50),
    ])]));
    await ed.click(450, 320);
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+Shift+C');
    const body = await ed.waitPosted('nativeCopy');
    assert.deepEqual(Object.keys(body).sort(), ['as', 'data'], 'no picture');
    assert.equal(body.as, 'svg', 'the host is told it is SVG, to offer it as such');
    const svg = body.data;
    assert.match(svg, /^<\?xml[^]*<svg /);
    assert.match(svg, /viewBox="0 0 202 122"/, 'the size of the selection, stroke included');
    assert.match(svg, /Ship it/, 'the label comes along');
    assert.equal((svg.match(/<rect /g) || []).length, 1, 'only the selected shape');

    // Pasted back, the SVG becomes a shape and a text again, in the middle
    // of the page.
    const before = (await ed.objects()).length;
    await ed.page.evaluate((t) => { window.handleNativePasteContent(t); return window.tarnwickEditor.nativeWork; }, svg);
    const added = (await ed.objects()).slice(before);
    assert.deepEqual(added.map((o) => o.type).sort(), ['rect', 'text']);
    assert.equal(added.find((o) => o.type === 'text').text, 'Ship it');
    const r = added.find((o) => o.type === 'rect').bounds;
    assert.ok(near(r.left + r.width / 2, 600, 2) && near(r.top + r.height / 2, 400, 2), `centred: ${JSON.stringify(r)}`);
    await ed.assertClean(assert);
  });

  it('pastes SVG from elsewhere without reaching outside the page', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('E', [])]));
    const svg = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100">
  <script>window.__ran = true</script>
  <image x="0" y="0" width="10" height="10" xlink:href="http://example.com/x.png"/>
  <use href="http://example.com/s.svg#a"/>
  <circle cx="50" cy="50" r="40" fill="#10b981"/>
</svg>`;
    await ed.page.evaluate((t) => { window.handleNativePasteContent(t); return window.tarnwickEditor.nativeWork; }, svg);
    assert.deepEqual((await ed.objects()).map((o) => o.type), ['circle']);
    assert.equal(await ed.page.evaluate(() => window.__ran ?? false), false);
    await ed.assertClean(assert);
  });
});

describe('cropping', () => {
  it('crops a picture by its handles, within the picture and at its scale', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('P', [])]));
    await ed.page.evaluate((u) => { window.handleNativeImageContent(u); return window.tarnwickEditor.nativeWork; }, await solidPng(200, 100, [0, 128, 255]));
    const img = () => ed.page.evaluate(() => {
      const o = window.tarnwickEditor.canvas.getObjects()[0];
      const r = o.getBoundingRect();
      return { cropX: o.cropX, width: o.width, scaleX: o.scaleX, left: r.left, right: r.left + r.width, cropping: Boolean(window.tarnwickEditor.cropping) };
    });
    const handle = (name) => ed.page.evaluate((n) => {
      const c = window.tarnwickEditor.canvas;
      const p = c.getActiveObject().oCoords[n];
      const r = c.upperCanvasEl.getBoundingClientRect();
      return { x: r.left + p.x, y: r.top + p.y };
    }, name);
    const dragBy = async (name, dx) => {
      const h = await handle(name);
      const z = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getZoom());
      await ed.page.mouse.move(h.x, h.y);
      await ed.page.mouse.down();
      await ed.page.mouse.move(h.x + dx * z, h.y, { steps: 6 });
      await ed.page.mouse.up();
    };
    const before = await img();
    await ed.page.keyboard.press('c');
    assert.equal((await img()).cropping, true);
    // The right edge in by 80: 120 of the picture's 200 columns show.
    await dragBy('mr', -80);
    let now = await img();
    assert.ok(near(now.width, 120, 2) && now.cropX === 0 && now.scaleX === before.scaleX, JSON.stringify(now));
    assert.ok(near(now.left, before.left, 1), 'the left edge stays');
    // The left edge in by 50: columns 50 to 120; dragging it out past the
    // picture stops at its first column.
    await dragBy('ml', 50);
    now = await img();
    assert.ok(near(now.cropX, 50, 2) && near(now.width, 70, 2), JSON.stringify(now));
    assert.ok(near(now.right, before.left + 120, 1.5), 'the right edge stays');
    await dragBy('ml', -300);
    now = await img();
    assert.ok(now.cropX === 0 && near(now.width, 120, 2), `stops at the picture's edge: ${JSON.stringify(now)}`);
    await ed.page.keyboard.press('Escape');
    assert.equal((await img()).cropping, false);
    const saved = JSON.parse(await ed.page.evaluate(() => window.tarnwickEditor.projectText())).pages[0].objects[0];
    assert.ok(saved.cropX === 0 && near(saved.width, 120, 2), `saved ${saved.cropX} ${saved.width}`);
    await ed.assertClean(assert);
  });
});
