// Drawing tools, selection and arrangement, properties, undo/redo, view
// and pages, driven through the mouse and keyboard as a person would.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, openEditor, pageSession, server, solidPng } from './harness.mjs';
import { project, page, rect } from './fixtures.mjs';

// Keys reach the text being edited through fabric's hidden textarea, a little
// later on a loaded machine: wait for them before leaving the edit.
const typedInto = (ed, text) => ed.page.waitForFunction(
  (t) => window.tarnwickEditor.canvas.getActiveObject()?.text === t, text, { timeout: 5000 });

pageSession();

const near = (a, b, tol = 3) => Math.abs(a - b) <= tol;

// Opens a document through the native entry point and waits for it.
async function load(ed, proj) {
  const ok = await ed.page.evaluate((t) => { window.handleNativeFileContent(t); return window.tarnwickEditor.nativeWork; }, JSON.stringify(proj));
  assert.equal(ok, true);
}

const controlPoint = (ed, name) => ed.page.evaluate((n) => {
  const c = window.tarnwickEditor.canvas;
  const o = c.getActiveObject();
  const r = c.upperCanvasEl.getBoundingClientRect();
  const p = o.oCoords[n];
  return { x: r.left + p.x, y: r.top + p.y };
}, name);

describe('drawing tools', () => {
  it('draws each shape by dragging, and selects it afterwards', async () => {
    const ed = await openEditor(browser, server);
    const cases = [
      { key: 'r', type: 'rect', from: [200, 200], to: [600, 450], box: [200, 200, 400, 250] },
      { key: 'e', type: 'ellipse', from: [800, 200], to: [1100, 400], box: [800, 200, 300, 200] },
      { key: 'l', type: 'line', from: [200, 700], to: [700, 800], box: [200, 700, 500, 100] },
      { key: 'a', type: 'arrow', from: [900, 700], to: [1500, 700], box: [900, 700, 600, 0] },
    ];
    for (const c of cases) {
      await ed.page.keyboard.press(c.key);
      await ed.drag(c.from, c.to);
      const objs = await ed.objects();
      const o = objs.at(-1);
      assert.equal(o.type, c.type);
      // Bounds include half the stroke on each side.
      const [x, y, w, h] = c.box;
      const b = o.bounds;
      assert.ok(near(b.left, x, 4) && near(b.top, y, 4), `${c.type} position ${JSON.stringify(b)}`);
      assert.ok(near(b.width, w, 8) && near(b.height, h, 8), `${c.type} size ${JSON.stringify(b)}`);
      const state = await ed.page.evaluate(() => ({
        tool: window.tarnwickEditor.tool,
        active: window.tarnwickEditor.canvas.getActiveObject()?.type,
      }));
      assert.deepEqual(state, { tool: 'select', active: c.type });
    }
    assert.equal((await ed.objects()).length, 4);
    await ed.assertClean(assert);
  });

  it('constrains with Shift and places a default shape on a plain click', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('r');
    await ed.drag([100, 100], [400, 200], { shift: true });
    let o = (await ed.objects()).at(-1);
    assert.ok(near(o.width, o.height, 1), 'square');
    await ed.page.keyboard.press('l');
    await ed.drag([100, 600], [500, 630], { shift: true });
    o = (await ed.objects()).at(-1);
    assert.ok(o.height < 1, 'horizontal line');
    await ed.page.keyboard.press('e');
    await ed.click(900, 500);
    o = (await ed.objects()).at(-1);
    assert.equal(o.type, 'ellipse');
    assert.ok(o.width > 50 && o.height > 50);
  });

  it('creates text, edits it in place and drops text left empty', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('t');
    await ed.click(300, 300);
    // A pause longer than the autosave's delay: keeping the document must not
    // end the edit under the person's fingers.
    await ed.page.keyboard.type('Hel');
    await ed.page.waitForTimeout(1000);
    await ed.page.keyboard.type('lo');
    await typedInto(ed, 'Hello');
    await ed.page.keyboard.press('Escape');
    let objs = await ed.objects();
    assert.equal(objs.length, 1);
    assert.equal(objs[0].type, 'i-text');
    assert.equal(objs[0].text, 'Hello');

    // Double-click enters editing; typed text lands in the object.
    const b = objs[0].bounds;
    await ed.page.mouse.click(0, 0);
    const p = await ed.toScreen(b.left + b.width / 2, b.top + b.height / 2);
    await ed.page.mouse.dblclick(p.x, p.y);
    await ed.page.keyboard.press('End');
    await ed.page.keyboard.type(' world');
    await typedInto(ed, 'Hello world');
    await ed.page.keyboard.press('Escape');
    objs = await ed.objects();
    assert.equal(objs[0].text, 'Hello world');

    await ed.page.keyboard.press('t');
    await ed.click(300, 700);
    await ed.page.keyboard.press('Escape');
    assert.equal((await ed.objects()).length, 1, 'empty text is removed');

    await ed.page.keyboard.press('Control+z');
    assert.equal((await ed.objects())[0].text, 'Hello');
    await ed.assertClean(assert);
  });

  it('draws freehand paths with the pen and keeps the pen active', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('p');
    await ed.drag([300, 300], [700, 500], { steps: 20 });
    await ed.drag([300, 600], [700, 650], { steps: 20 });
    const objs = await ed.objects();
    assert.deepEqual(objs.map((o) => o.type), ['path', 'path']);
    assert.ok(objs[0].bounds.width > 300);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.tool), 'pen');
  });

  it('adds an image through the picker, centred and scaled to fit the page', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.click('[data-action=image]');
    assert.deepEqual(await ed.waitPosted('nativeImagePicker'), {});
    const png = await solidPng(3840, 1080, [200, 40, 40]);
    await ed.page.evaluate((u) => { window.handleNativeImageContent(u); return window.tarnwickEditor.nativeWork; }, png);
    const [img] = await ed.objects();
    assert.equal(img.type, 'image');
    // 1920 x 1080 page: the wide picture is halved to the page width.
    assert.ok(near(img.bounds.width, 1920, 2) && near(img.bounds.height, 540, 2), JSON.stringify(img.bounds));
    assert.ok(near(img.bounds.left + img.bounds.width / 2, 960, 2));
    assert.ok(near(img.bounds.top + img.bounds.height / 2, 540, 2));
    await ed.assertClean(assert);
  });
});

describe('selection and arrangement', () => {
  const three = project([page('P', [
    rect(100, 100, 200, 100, { fill: '#ff0000' }),
    rect(400, 300, 100, 100, { fill: '#00ff00' }),
    rect(700, 150, 150, 50, { fill: '#0000ff' }),
  ])]);

  it('moves, resizes and rotates with the handles', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, three);
    await ed.drag([200, 150], [260, 190]);
    let o = (await ed.objects())[0];
    assert.ok(near(o.bounds.left, 160) && near(o.bounds.top, 140), `moved ${JSON.stringify(o.bounds)}`);

    const br = await controlPoint(ed, 'br');
    await ed.page.mouse.move(br.x, br.y);
    await ed.page.mouse.down();
    await ed.page.mouse.move(br.x + 100, br.y + 50, { steps: 6 });
    await ed.page.mouse.up();
    o = (await ed.objects())[0];
    assert.ok(o.bounds.width > 250, `resized ${JSON.stringify(o.bounds)}`);

    const mtr = await controlPoint(ed, 'mtr');
    const center = await ed.toScreen(o.bounds.left + o.bounds.width / 2, o.bounds.top + o.bounds.height / 2);
    await ed.page.mouse.move(mtr.x, mtr.y);
    await ed.page.mouse.down();
    await ed.page.mouse.move(center.x + 150, center.y - 100, { steps: 4 });
    // Held longer than the autosave's delay: the gesture stays one step.
    await ed.page.waitForTimeout(1000);
    await ed.page.mouse.move(center.x + 200, center.y, { steps: 4 });
    await ed.page.mouse.up();
    o = (await ed.objects())[0];
    assert.ok(near(o.angle, 90, 2), `rotated to ${o.angle}`);

    // Each gesture is one undo step.
    for (const expected of [0, undefined]) {
      await ed.page.keyboard.press('Control+z');
      o = (await ed.objects())[0];
      if (expected === 0) assert.equal(o.angle, 0);
    }
    o = (await ed.objects())[0];
    assert.ok(near(o.bounds.width, 201, 2), 'resize undone');
  });

  it('selects several by drag, Shift+click and Ctrl+A, and groups and ungroups them', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, three);
    const count = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObjects().length);
    await ed.drag([50, 50], [550, 450]);
    assert.equal(await count(), 2);
    const p = await ed.toScreen(775, 175);
    await ed.page.keyboard.down('Shift');
    await ed.page.mouse.click(p.x, p.y);
    await ed.page.keyboard.up('Shift');
    assert.equal(await count(), 3);
    await ed.page.keyboard.press('Escape');
    await ed.page.keyboard.press('Control+a');
    assert.equal(await count(), 3);

    await ed.page.keyboard.press('Control+g');
    let objs = await ed.objects();
    assert.deepEqual(objs.map((o) => [o.type, o.children]), [['group', 3]]);
    assert.ok(near(objs[0].bounds.left, 100) && near(objs[0].bounds.width, 751, 2));
    await ed.page.keyboard.press('Control+Shift+g');
    objs = await ed.objects();
    assert.deepEqual(objs.map((o) => o.fill), ['#ff0000', '#00ff00', '#0000ff'], 'order kept');
    assert.ok(near(objs[1].bounds.left, 400) && near(objs[1].bounds.top, 300), 'positions kept');
  });

  // Objects join and leave a multi-selection in place: let go unchanged,
  // each has its place to the bit and nothing is recorded; moved, scaled or
  // turned, each stays where the selection showed it, and a click finds it
  // there.
  it('lets a selection go with its objects where it shows them', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, three);
    const state = () => ed.page.evaluate(() => {
      const c = window.tarnwickEditor.canvas;
      return c.getObjects().map((o) => {
        const b = o.getBoundingRect();
        return { fill: o.fill, left: o.left, top: o.top, angle: o.angle, box: [b.left, b.top, b.width, b.height] };
      });
    });
    const steps = () => ed.page.evaluate(() => window.tarnwickEditor.history.length);
    const sameBoxes = (a, b, what) => a.forEach((o, i) => assert.ok(o.box.every((v, k) => near(v, b[i].box[k], 0.01)),
      `${what}: ${o.fill} ${JSON.stringify(o.box)} against ${JSON.stringify(b[i].box)}`));
    const cases = [
      ['unchanged', async () => {}],
      ['moved', (sel) => ed.drag([sel.left + 10, sel.top + 10], [sel.left + 50, sel.top + 40])],
      ['scaled', () => ed.page.evaluate(() => {
        const a = window.tarnwickEditor.canvas.getActiveObject();
        a.set({ scaleX: 1.5, scaleY: 0.5 });
        a.setCoords();
        window.tarnwickEditor.canvas.fire('object:modified', { target: a });
      })],
      ['turned', () => ed.page.evaluate(() => {
        const a = window.tarnwickEditor.canvas.getActiveObject();
        a.rotate(30);
        a.setCoords();
        window.tarnwickEditor.canvas.fire('object:modified', { target: a });
      })],
    ];
    for (const [what, change] of cases) {
      const before = await state();
      const stepsBefore = await steps();
      await ed.page.keyboard.press('Control+a');
      const sel = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject().getBoundingRect());
      sameBoxes(await state(), before, `${what}: selected`);
      await change(sel);
      const shown = await state();
      await ed.page.keyboard.press('Escape');
      const after = await state();
      sameBoxes(after, shown, `${what}: let go`);
      if (what === 'unchanged') {
        assert.deepEqual(after.map(({ left, top, angle }) => [left, top, angle]), before.map(({ left, top, angle }) => [left, top, angle]), 'to the bit');
        assert.equal(await steps(), stepsBefore, 'nothing recorded');
      } else {
        assert.equal(await steps(), stepsBefore + 1, `${what}: one step`);
      }
      // Each object is found where it is drawn.
      for (const o of after) {
        const [x, y, w, h] = o.box;
        await ed.click(x + w / 2, y + h / 2);
        assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject()?.fill), o.fill, `${what}: ${o.fill} found`);
      }
      await ed.page.keyboard.press('Escape');
    }
    // Undo brings each change back, with its selection.
    await ed.page.keyboard.press('Control+z');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObjects().length), 3);
  });

  it('changes stacking order', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, three);
    const order = async () => (await ed.objects()).map((o) => o.fill[1] === 'f' ? 'r' : o.fill[3] === 'f' ? 'g' : 'b');
    await ed.click(200, 150);
    const cases = [
      ['Control+]', ['g', 'r', 'b']],
      ['Control+Shift+]', ['g', 'b', 'r']],
      ['Control+[', ['g', 'r', 'b']],
      ['Control+Shift+[', ['r', 'g', 'b']],
    ];
    for (const [keys, expected] of cases) {
      await ed.page.keyboard.press(keys);
      assert.deepEqual(await order(), expected, keys);
    }
  });

  it('aligns a selection to itself and one object to the page', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, three);
    await ed.page.keyboard.press('Control+a');
    await ed.page.click('[data-action=alignLeft]');
    let objs = await ed.objects();
    assert.deepEqual(objs.map((o) => Math.round(o.bounds.left)), [100, 100, 100]);
    await ed.page.click('[data-action=alignBottom]');
    objs = await ed.objects();
    const bottoms = objs.map((o) => Math.round(o.bounds.top + o.bounds.height));
    assert.deepEqual(bottoms, [401, 401, 401]);

    await ed.page.keyboard.press('Escape');
    await ed.click(150, 320);
    await ed.page.click('[data-action=alignHCenter]');
    await ed.page.click('[data-action=alignVCenter]');
    const o = (await ed.objects()).find((x) => x.fill === '#00ff00');
    assert.ok(near(o.bounds.left + o.bounds.width / 2, 600, 1) && near(o.bounds.top + o.bounds.height / 2, 400, 1));
  });

  it('deletes, duplicates and nudges with the keyboard', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, three);
    await ed.click(200, 150);
    await ed.page.keyboard.press('Control+d');
    let objs = await ed.objects();
    assert.equal(objs.length, 4);
    assert.ok(near(objs[3].bounds.left, 120) && near(objs[3].bounds.top, 120), 'duplicate is offset');
    for (const [key, dx, dy] of [['ArrowRight', 1, 0], ['Shift+ArrowDown', 0, 10], ['ArrowLeft', -1, 0], ['ArrowUp', 0, -1]]) {
      const before = (await ed.objects())[3].bounds;
      // Nudges 300 ms apart are still one burst, and the autosave falls due
      // in the middle of it.
      await ed.page.waitForTimeout(300);
      await ed.page.keyboard.press(key);
      const b = (await ed.objects())[3].bounds;
      assert.ok(near(b.left - before.left, dx, 0.01) && near(b.top - before.top, dy, 0.01), key);
    }
    // A burst of nudges is one undo step.
    await ed.page.keyboard.press('Control+z');
    objs = await ed.objects();
    assert.ok(near(objs[3].bounds.left, 120) && near(objs[3].bounds.top, 120));
    await ed.page.keyboard.press('Delete');
    assert.equal((await ed.objects()).length, 3);
  });
});

describe('properties', () => {
  it('applies fill, stroke, width, opacity and corner radius from the panel', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('P', [rect(100, 100, 200, 100)])]));
    await ed.click(200, 150);
    const setValue = (sel, v) => ed.page.$eval(sel, (el, v) => {
      el.value = v;
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    }, v);
    await setValue('#p-fill', '#123456');
    await setValue('#p-stroke', '#abcdef');
    await ed.page.fill('#p-stroke-width', '7');
    await ed.page.press('#p-stroke-width', 'Enter');
    await setValue('#p-opacity', '40');
    await ed.page.fill('#p-radius', '16');
    await ed.page.press('#p-radius', 'Tab');
    const o = await ed.page.evaluate(() => {
      const r = window.tarnwickEditor.canvas.getObjects()[0];
      return { fill: r.fill, stroke: r.stroke, strokeWidth: r.strokeWidth, opacity: r.opacity, rx: r.rx, ry: r.ry };
    });
    assert.deepEqual(o, { fill: '#123456', stroke: '#abcdef', strokeWidth: 7, opacity: 0.4, rx: 16, ry: 16 });
    await ed.page.check('#p-fill-none');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].fill), null);
    // Five panel edits, five undo steps.
    for (let i = 0; i < 6; i++) await ed.page.keyboard.press('Control+z');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].fill), '#7aa2f7');
    await ed.assertClean(assert);
  });

  it('sets font family, size and alignment of text', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('P', [{ type: 'IText', originX: 'left', originY: 'top', left: 100, top: 100, text: 'Title\nline two', fontSize: 40 }])]));
    await ed.click(150, 120);
    await ed.page.selectOption('#p-font', 'serif');
    await ed.page.fill('#p-font-size', '72');
    await ed.page.press('#p-font-size', 'Enter');
    await ed.page.click('#p-text-align [data-align=center]');
    const t = await ed.page.evaluate(() => {
      const o = window.tarnwickEditor.canvas.getObjects()[0];
      return { fontFamily: o.fontFamily, fontSize: o.fontSize, textAlign: o.textAlign, height: o.height };
    });
    assert.equal(t.fontFamily, 'serif');
    assert.equal(t.fontSize, 72);
    assert.equal(t.textAlign, 'center');
    assert.ok(t.height > 150, 'dimensions follow the new size');
  });
});

describe('history', () => {
  it('undoes and redoes more than a hundred steps', async () => {
    const ed = await openEditor(browser, server);
    for (let i = 0; i < 110; i++) {
      await ed.page.keyboard.press('r');
      await ed.click(40 + (i % 30) * 60, 40 + Math.floor(i / 30) * 200);
    }
    assert.equal((await ed.objects()).length, 110);
    for (let i = 0; i < 105; i++) await ed.page.keyboard.press('Control+z');
    assert.equal((await ed.objects()).length, 5);
    for (let i = 0; i < 105; i++) await ed.page.keyboard.press('Control+Shift+z');
    assert.equal((await ed.objects()).length, 110);
    // A new change after undo drops the redo branch.
    await ed.page.keyboard.press('Control+z');
    await ed.page.keyboard.press('r');
    await ed.click(1800, 1000);
    await ed.page.keyboard.press('Control+y');
    assert.equal((await ed.objects()).length, 110);
    assert.equal(await ed.page.isDisabled('[data-action=redo]'), true);
  });
});

// The objects of the shown page as they stand on it: kind and bounds.
const placed = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => {
  const r = o.getBoundingRect();
  return { type: o.type, bounds: [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 100) / 100) };
}));
const textOf = (ed) => ed.page.evaluate(() => window.tarnwickEditor.projectText());
const selectedIds = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObjects().map((o) => o.id ?? o.type));

describe('history of a multi-selection moved as a whole', () => {
  // Shapes in a file's own forms: a line and a path placed by their points
  // alone (no left or top), a group, a labelled box with an arrow bound to a
  // box left behind, and text.
  const doc = {
    ...project([page('Moves', [
      rect(100, 100, 160, 80, { id: 'a', stroke: '#1e293b', strokeWidth: 2 }),
      rect(700, 500, 160, 80, { id: 'b', stroke: '#1e293b', strokeWidth: 2 }),
      { type: 'Textbox', labelFor: 'a', text: 'Start', originX: 'left', originY: 'top', left: 108, top: 130, width: 144, fontSize: 16 },
      { type: 'Arrow', id: 'ab', x1: 260, y1: 140, x2: 700, y2: 540, stroke: '#333333', strokeWidth: 2, startBinding: { id: 'a' }, endBinding: { id: 'b' } },
      { type: 'Line', id: 'l', x1: 100, y1: 400, x2: 300, y2: 460, stroke: '#333333', strokeWidth: 3 },
      { type: 'Path', id: 'p', path: [['M', 400, 100], ['L', 460, 160], ['L', 520, 100]], fill: null, stroke: '#8b5cf6', strokeWidth: 4 },
      { type: 'Group', id: 'g', originX: 'left', originY: 'top', left: 400, top: 300, width: 120, height: 60,
        objects: [rect(-60, -30, 120, 60, { fill: '#e0e7ff' }), rect(-20, -10, 40, 20, { fill: '#3730a3' })] },
      { type: 'IText', id: 't', originX: 'left', originY: 'top', left: 100, top: 600, text: 'Note', fontSize: 20, fill: '#111111' },
    ], 1200, 800)], 'moves'),
    version: 2,
  };

  it('writes the move as one step, and its undo and redo put everything back where the file and the move had it', async () => {
    const ed = await openEditor(browser, server);
    const other = await openEditor(browser, server);
    await load(ed, doc);
    const text0 = await textOf(ed);
    const placed0 = await placed(ed);
    const steps0 = await ed.page.evaluate(() => window.tarnwickEditor.history.length);
    await ed.page.evaluate(() => {
      const e = window.tarnwickEditor;
      e.select(e.canvas.getObjects().filter((o) => ['a', 'l', 'p', 'g', 't'].includes(o.id)));
    });
    const chosen = await selectedIds(ed);
    await ed.drag([180, 140], [330, 230]);
    await ed.page.waitForTimeout(300);
    const text1 = await textOf(ed);
    const placed1 = await placed(ed);
    assert.notEqual(text1, text0);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.history.length), steps0 + 1, 'one step for the move');
    assert.deepEqual(await selectedIds(ed), chosen);
    // The model holds the objects where the canvas shows them: opened
    // elsewhere they stand in the same places, and save, open, save gives
    // the same text.
    assert.equal(await other.openProject(text1), true);
    assert.deepEqual(await placed(other), placed1);
    assert.equal(await textOf(other), text1);
    assert.notDeepEqual(placed1, placed0);

    await ed.page.keyboard.press('Control+z');
    await ed.page.waitForTimeout(200);
    assert.equal(await textOf(ed), text0, 'undo gives back the document as opened');
    assert.deepEqual(await placed(ed), placed0);
    assert.deepEqual(await selectedIds(ed), chosen, 'the selection is the one moved');

    await ed.page.keyboard.press('Control+Shift+z');
    await ed.page.waitForTimeout(200);
    assert.equal(await textOf(ed), text1, 'redo gives back the moved document');
    assert.deepEqual(await placed(ed), placed1);
    assert.deepEqual(await selectedIds(ed), chosen);

    // Idleness records nothing; undo back to the start once more, with the
    // selection let go first.
    await ed.page.waitForTimeout(1000);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.history.length), steps0 + 1);
    await ed.page.keyboard.press('Escape');
    await ed.page.keyboard.press('Control+z');
    await ed.page.waitForTimeout(200);
    assert.equal(await textOf(ed), text0);
    assert.deepEqual(await placed(ed), placed0);
    await ed.assertClean(assert);
    await other.assertClean(assert);
    await ed.context.close();
    await other.context.close();
  });
});

describe('view', () => {
  it('zooms with Ctrl+wheel, Ctrl+plus/minus and fit, and pans with space-drag and the middle button', async () => {
    const ed = await openEditor(browser, server);
    const vpt = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.viewportTransform.slice());
    const fit = await vpt();
    await ed.page.keyboard.press('Control+=');
    assert.ok(near((await vpt())[0], fit[0] * 1.25, 0.001));
    await ed.page.keyboard.press('Control+-');
    await ed.page.keyboard.press('Control+-');
    assert.ok((await vpt())[0] < fit[0]);
    await ed.page.keyboard.press('Control+0');
    assert.deepEqual(await vpt(), fit);

    // Ctrl+wheel zooms around the pointer: the page point under it stays put.
    const at = await ed.toScreen(400, 300);
    await ed.page.mouse.move(at.x, at.y);
    await ed.page.keyboard.down('Control');
    await ed.page.mouse.wheel(0, -300);
    await ed.page.keyboard.up('Control');
    await ed.page.waitForTimeout(50);
    const zoomed = await vpt();
    assert.ok(zoomed[0] > fit[0] * 1.3);
    const still = await ed.toScreen(400, 300);
    assert.ok(near(still.x, at.x, 1) && near(still.y, at.y, 1));

    const s = await ed.toScreen(500, 500);
    await ed.page.mouse.move(s.x, s.y);
    await ed.page.keyboard.down('Space');
    await ed.page.mouse.down();
    await ed.page.mouse.move(s.x + 120, s.y + 80, { steps: 4 });
    await ed.page.mouse.up();
    await ed.page.keyboard.up('Space');
    let v = await vpt();
    assert.ok(near(v[4] - zoomed[4], 120, 1) && near(v[5] - zoomed[5], 80, 1), 'space-drag pans');

    await ed.page.mouse.move(s.x, s.y);
    await ed.page.mouse.down({ button: 'middle' });
    await ed.page.mouse.move(s.x - 50, s.y - 30, { steps: 4 });
    await ed.page.mouse.up({ button: 'middle' });
    v = await vpt();
    assert.ok(near(v[4] - zoomed[4], 70, 1) && near(v[5] - zoomed[5], 50, 1), 'middle-drag pans');
    assert.equal((await ed.objects()).length, 0, 'panning drew nothing');
    assert.equal(await ed.page.evaluate(() => Boolean(window.tarnwickEditor.canvas.getActiveObject())), false);
  });

  it('shows shortcuts in tooltips and in the overlay', async () => {
    const ed = await openEditor(browser, server);
    const titles = await ed.page.$$eval('[data-action]', (els) => Object.fromEntries(els.map((e) => [e.dataset.action, e.title])));
    for (const [action, key] of [['save', 'Ctrl+S'], ['open', 'Ctrl+O'], ['export', 'Ctrl+E'], ['undo', 'Ctrl+Z'], ['redo', 'Ctrl+Shift+Z'], ['toolRect', 'R']]) {
      assert.match(titles[action], new RegExp(`\\(${key.replace(/[+]/g, '\\+')}[,)]`), action);
    }
    await ed.page.keyboard.press('?');
    assert.equal(await ed.page.isVisible('#shortcuts'), true);
    const text = await ed.page.textContent('#shortcut-list');
    for (const k of ['Ctrl+C', 'Ctrl+X', 'Ctrl+V', 'Ctrl+Z', 'Ctrl+Shift+Z', 'Ctrl+A', 'Ctrl+D', 'Delete', 'Ctrl+O', 'Ctrl+S', 'Ctrl+E']) {
      assert.ok(text.includes(k), k);
    }
    await ed.page.keyboard.press('Escape');
    assert.equal(await ed.page.isVisible('#shortcuts'), false);
  });
});

describe('pages', () => {
  it('adds, renames, reorders and deletes pages, each undoable', async () => {
    const ed = await openEditor(browser, server);
    const names = () => ed.page.evaluate(() => window.tarnwickEditor.doc.pages.map((p) => p.name));
    const current = () => ed.page.evaluate(() => window.tarnwickEditor.doc.current);
    await ed.page.keyboard.press('r');
    await ed.click(100, 100);
    await ed.page.click('[data-action=addPage]');
    await ed.page.click('[data-action=addPage]');
    assert.deepEqual(await names(), ['Page 1', 'Page 2', 'Page 3']);
    assert.equal(await current(), 2);
    assert.equal((await ed.objects()).length, 0, 'new page is empty');

    await ed.page.dblclick('.page-item:nth-child(2) .page-name');
    await ed.page.fill('.page-item:nth-child(2) input.rename', 'Intro <b>');
    await ed.page.keyboard.press('Enter');
    assert.deepEqual(await names(), ['Page 1', 'Intro <b>', 'Page 3']);
    assert.equal(await ed.page.textContent('.page-item:nth-child(2) .page-name'), '2. Intro <b>');

    await ed.page.click('.page-item:nth-child(1) [aria-label="Move page down"]');
    assert.deepEqual(await names(), ['Intro <b>', 'Page 1', 'Page 3']);
    await ed.page.click('.page-item:nth-child(2)');
    assert.equal((await ed.objects()).length, 1, 'page keeps its objects');

    await ed.page.click('.page-item:nth-child(3) [aria-label="Delete page"]');
    assert.deepEqual(await names(), ['Intro <b>', 'Page 1']);
    await ed.page.keyboard.press('Control+z');
    assert.deepEqual(await names(), ['Intro <b>', 'Page 1', 'Page 3']);
    await ed.page.keyboard.press('Control+z');
    assert.deepEqual(await names(), ['Page 1', 'Intro <b>', 'Page 3']);
    await ed.page.keyboard.press('Control+z');
    assert.deepEqual(await names(), ['Page 1', 'Page 2', 'Page 3']);

    // The last page cannot be deleted.
    await ed.page.click('.page-item:nth-child(3) [aria-label="Delete page"]');
    await ed.page.click('.page-item:nth-child(2) [aria-label="Delete page"]');
    assert.equal(await ed.page.isDisabled('.page-item:nth-child(1) [aria-label="Delete page"]'), true);
    await ed.assertClean(assert);
  });

  it('changes the page size and background', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.selectOption('#page-preset', '794x1123');
    await ed.page.fill('#page-w', '800');
    await ed.page.press('#page-w', 'Enter');
    const p = await ed.page.evaluate(() => {
      const { width, height } = window.tarnwickEditor.page;
      return { width, height };
    });
    assert.deepEqual(p, { width: 800, height: 1123 });
    await ed.page.fill('#page-w', '0');
    await ed.page.press('#page-w', 'Enter');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.page.width), 800);
    assert.match((await ed.toasts()).join(' '), /between 1 and 20000/);
  });
});

describe('autosave', () => {
  it('brings the document back after a reload', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.keyboard.press('r');
    await ed.click(300, 300);
    await ed.page.click('[data-action=addPage]');
    await ed.page.keyboard.press('e');
    await ed.click(500, 500);
    await ed.page.waitForFunction(() => document.getElementById('status-saved').textContent === 'All changes kept');
    await ed.page.reload();
    await ed.page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    const doc = await ed.page.evaluate(() => ({
      pages: window.tarnwickEditor.doc.pages.length,
      types: window.tarnwickEditor.canvas.getObjects().map((o) => o.type),
      canUndo: window.tarnwickEditor.canUndo,
    }));
    assert.deepEqual(doc, { pages: 2, types: ['rect'], canUndo: false });
  });

  it('starts empty when the saved state is damaged', async () => {
    const ed = await openEditor(browser, server, { storage: { 'tarnwick.autosave.v1': '{"format":"tarnwick-project",' } });
    assert.equal((await ed.objects()).length, 0);
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.doc.pages.length), 1);
    await ed.assertClean(assert);
  });
});
