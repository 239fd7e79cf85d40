// Drawing at scale: the static layer under the objects never shows an object
// as it was, and a large document opens and takes the commands that work on
// the whole selection.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { browser, findChromium, openEditor, pageSession, server } from './harness.mjs';
import { bigProject, page, project, rect } from './fixtures.mjs';

pageSession();

async function load(ed, proj) {
  const ok = await ed.page.evaluate((t) => { window.handleNativeFileContent(t); return window.tarnwickEditor.nativeWork; }, JSON.stringify(proj));
  assert.equal(ok, true);
}

// The canvas as shown (drawn over the static layer), then drawn again whole
// with the layer off; how many pixels differ, and how much of the stack the
// layer held when the screen was read.
const compareWithFullRedraw = (ed) => ed.page.evaluate(() => {
  const c = window.tarnwickEditor.canvas;
  c.renderAll();
  const ctx = c.lowerCanvasEl.getContext('2d');
  const { width, height } = c.lowerCanvasEl;
  const shown = ctx.getImageData(0, 0, width, height).data;
  const layered = c.staticLayer ? c.staticLayer.count : 0;
  c.staticLayerEnabled = false;
  c.renderAll();
  const full = ctx.getImageData(0, 0, width, height).data;
  c.staticLayerEnabled = true;
  c.renderAll();
  let differing = 0;
  for (let i = 0; i < full.length; i += 4) {
    if (Math.abs(full[i] - shown[i]) > 2 || Math.abs(full[i + 1] - shown[i + 1]) > 2 ||
        Math.abs(full[i + 2] - shown[i + 2]) > 2 || Math.abs(full[i + 3] - shown[i + 3]) > 2) differing++;
  }
  return { differing, layered, objects: c.getObjects().length };
});

describe('drawing at scale', () => {
  it('never shows a stale object from the static layer: move, recolour, delete and undo', async () => {
    const ed = await openEditor(browser, server);
    // Overlapping shapes, so a stale one would show through or over another,
    // over enough small ones that the objects in view are found by the grid.
    const shapes = [];
    for (let i = 0; i < 12; i++) {
      shapes.push(rect(60 + i * 70, 80 + (i % 3) * 60, 160, 120, { fill: `hsl(${i * 30},70%,55%)`, stroke: '#222222', strokeWidth: 3 }));
    }
    for (let i = 0; i < 600; i++) shapes.push(rect(20 + (i % 30) * 39, 400 + Math.floor(i / 30) * 19, 8, 8, { fill: '#555555' }));
    await load(ed, project([page('Layers', shapes)]));
    const settled = await compareWithFullRedraw(ed);
    assert.equal(settled.differing, 0);
    assert.equal(settled.layered, 612, 'with nothing selected the whole stack is in the layer');

    const steps = [
      // Objects inside the layer changed without being selected, as bound
      // lines are moved when their shapes move.
      ['moved under the layer', () => { const o = window.tarnwickEditor.canvas.getObjects()[2]; o.set({ left: o.left + 140, top: o.top + 90 }); o.setCoords(); }],
      ['recoloured under the layer', () => { window.tarnwickEditor.canvas.getObjects()[4].set('fill', '#000000'); }],
      ['stroke widened under the layer', () => { window.tarnwickEditor.canvas.getObjects()[1].set('strokeWidth', 14); }],
      ['restacked under the layer', () => { const c = window.tarnwickEditor.canvas; c.bringObjectToFront(c.getObjects()[0]); }],
      ['removed under the layer', () => { const c = window.tarnwickEditor.canvas; c.remove(c.getObjects()[6]); }],
      ['grid shown on the page under the layer', () => { window.tarnwickEditor.setSnap({ showGrid: true }); }],
      // Zoomed in on the top left: an object from outside the view moved into it.
      ['zoomed in', () => { const e = window.tarnwickEditor; e.setZoom(e.canvas.getZoom() * 3, { x: 0, y: 0 }); }],
      ['moved into the view from outside it', () => { const o = window.tarnwickEditor.canvas.getObjects().at(-2); o.set({ left: 300, top: 5, width: 60, height: 60 }); o.setCoords(); }],
      ['moved out of the view', () => { const o = window.tarnwickEditor.canvas.getObjects()[3]; o.set({ left: 1000, top: 700 }); o.setCoords(); }],
      ['zoomed back to fit', () => { window.tarnwickEditor.zoomToFit(); }],
      // Put on top of the layer (a paste), enough of them that the grid
      // finds those in view; then one of them moved.
      ['many put on top at once', async () => {
        const e = window.tarnwickEditor;
        const small = Array.from({ length: 600 }, (_, i) => ({ type: 'Rect', left: 30 + (i % 30) * 39, top: 90 + Math.floor(i / 30) * 19, width: 8, height: 8, fill: '#aa3355' }));
        await e.addObjects(small, 0, 'Paste');
        e.canvas.discardActiveObject();
      }],
      ['one put on top moved', () => { const o = window.tarnwickEditor.canvas.getObjects().at(-1); o.set({ left: 200, top: 40 }); o.setCoords(); }],
    ];
    for (const [what, change] of steps) {
      await ed.page.evaluate(change);
      const r = await compareWithFullRedraw(ed);
      assert.equal(r.differing, 0, `${what}: pixels differ from a full redraw`);
    }

    // Through the editor: select an object low in the stack, drag it, recolour
    // it, delete it, then undo each step.
    const lowOne = await ed.page.evaluate(() => {
      const o = window.tarnwickEditor.canvas.getObjects()[1];
      const r = o.getBoundingRect();
      return { x: r.left + r.width / 2, y: r.top + 10 };
    });
    await ed.click(lowOne.x, lowOne.y);
    await ed.drag([lowOne.x, lowOne.y], [lowOne.x + 120, lowOne.y + 160]);
    let r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'dragged: pixels differ from a full redraw');
    await ed.page.evaluate(() => window.tarnwickEditor.setProperty('fill', '#ff00ff'));
    r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'recoloured: pixels differ from a full redraw');
    await ed.page.keyboard.press('Delete');
    r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'deleted: pixels differ from a full redraw');
    for (let i = 0; i < 4; i++) {
      await ed.page.keyboard.press('Control+z');
      await ed.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      r = await compareWithFullRedraw(ed);
      assert.equal(r.differing, 0, `undo ${i + 1}: pixels differ from a full redraw`);
    }
    // Left alone, the objects drawn over the layer are folded back into it.
    await ed.page.evaluate(() => window.tarnwickEditor.canvas.discardActiveObject());
    await ed.page.waitForFunction(() => {
      const c = window.tarnwickEditor.canvas;
      c.renderAll();
      return c.staticLayer && c.staticLayer.count === c.getObjects().length;
    }, null, { timeout: 5000 });
    r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'folded in: pixels differ from a full redraw');
    await ed.assertClean(assert);
    await ed.context.close();
  });

  it('never shows a stale object while objects are dragged under others: a box with its label and arrows, a selection, a long slanted arrow', async () => {
    const ed = await openEditor(browser, server);
    // Labelled boxes in rows, each bound by an arrow to the next; an arrow
    // from the last box back to the first crosses the page on the slant;
    // translucent shapes lie on top of it all, so that anything drawn out
    // of order, or left where it was, shows.
    const boxes = [];
    const labels = [];
    const arrows = [];
    const at = (i) => ({ left: 40 + (i % 16) * 70, top: 40 + Math.floor(i / 16) * 60 });
    const n = 160;
    for (let i = 0; i < n; i++) {
      const { left, top } = at(i);
      boxes.push(rect(left, top, 44, 26, { id: `b${i}`, fill: `hsl(${(i * 37) % 360},60%,75%)`, stroke: '#333333', strokeWidth: 1 }));
      labels.push({ type: 'Textbox', labelFor: `b${i}`, text: `S${i}`, textAlign: 'center', originX: 'left', originY: 'top', left: left + 4, top: top + 6, width: 36, fontSize: 12, fill: '#111111' });
      const to = at((i + 1) % n);
      const x1 = left + 44;
      const y1 = top + 13;
      const x2 = to.left;
      const y2 = to.top + 13;
      const cx = (x1 + x2) / 2;
      const cy = (y1 + y2) / 2;
      arrows.push({ type: 'Arrow', id: `a${i}`, x1: x1 - cx, y1: y1 - cy, x2: x2 - cx, y2: y2 - cy, originX: 'center', originY: 'center', left: cx, top: cy,
        stroke: '#333333', strokeWidth: 2, startBinding: { id: `b${i}` }, endBinding: { id: `b${(i + 1) % n}` } });
    }
    const over = [0, 1, 2, 3].map((i) => rect(60 + i * 260, 60 + (i % 2) * 200, 200, 180, { fill: 'rgba(255,0,0,0.25)', stroke: '#0000aa', strokeWidth: 4 }));
    await load(ed, { ...project([page('Flow', [...boxes, ...labels, ...arrows, ...over], 1200, 700)]), version: 2 });
    let r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'opened: pixels differ from a full redraw');

    // Each gesture compared with a full redraw after each move while the
    // button is held, and once let go.
    const centre = (i) => ({ x: at(i).left + 22, y: at(i).top + 20 });
    const gesture = async (what, from, moves) => {
      const a = await ed.toScreen(from.x, from.y);
      await ed.page.mouse.move(a.x, a.y);
      await ed.page.mouse.down();
      for (const [k, [dx, dy]] of moves.entries()) {
        const b = await ed.toScreen(from.x + dx, from.y + dy);
        await ed.page.mouse.move(b.x, b.y, { steps: 2 });
        r = await compareWithFullRedraw(ed);
        assert.equal(r.differing, 0, `${what}, move ${k + 1}: pixels differ from a full redraw`);
      }
      await ed.page.mouse.up();
      r = await compareWithFullRedraw(ed);
      assert.equal(r.differing, 0, `${what}, let go: pixels differ from a full redraw`);
    };
    // One box, low in the stack, under a translucent shape: its label and
    // both its arrows follow it.
    await gesture('one box', centre(37), [[30, 25], [180, 90], [-60, 140]]);
    assert.deepEqual(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject()?.id), 'b37', 'the box under the pointer is dragged');
    // A rubber band over the first two rows, then the selection dragged (the
    // arrow back from the last box comes with its first).
    const band = [await ed.toScreen(10, 10), await ed.toScreen(1180, 110)];
    await ed.page.mouse.move(band[0].x, band[0].y);
    await ed.page.mouse.down();
    await ed.page.mouse.move(band[1].x, band[1].y, { steps: 6 });
    await ed.page.mouse.up();
    assert.ok((await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObjects().length)) > 30, 'the band selects the first rows');
    await gesture('selection', centre(5), [[20, 30], [140, 260], [40, 10]]);
    await ed.page.keyboard.press('Escape');
    // The long slanted arrow, pressed where it crosses the page, away from
    // any box.
    const slant = await ed.page.evaluate(() => {
      const o = window.tarnwickEditor.canvas.getObjects().find((x) => x.id === 'a159');
      const p = o.getCenterPoint();
      return { x: p.x, y: p.y };
    });
    await gesture('long arrow', slant, [[25, -40], [90, 60]]);
    // Recoloured, deleted and brought back, with the stack above it shown.
    await ed.click(centre(90).x, centre(90).y);
    await ed.page.evaluate(() => window.tarnwickEditor.setProperty('fill', '#00ff00'));
    r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'recoloured: pixels differ from a full redraw');
    await ed.page.keyboard.press('Delete');
    r = await compareWithFullRedraw(ed);
    assert.equal(r.differing, 0, 'deleted: pixels differ from a full redraw');
    for (let i = 0; i < 6; i++) {
      await ed.page.keyboard.press('Control+z');
      await ed.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      r = await compareWithFullRedraw(ed);
      assert.equal(r.differing, 0, `undo ${i + 1}: pixels differ from a full redraw`);
    }
    await ed.assertClean(assert);
    await ed.context.close();
  });

  it('records an opened document as one step, before and after it is re-encoded', async () => {
    const ed = await openEditor(browser, server);
    const doc = (fill) => JSON.stringify(project([page('P', [rect(10, 10, 50, 50, { fill })])]));
    // Opened and undone at once, or left idle first (when the page is
    // re-encoded) and then given a step with nothing changed: either way one
    // undo brings the document before back.
    for (const wait of [0, 2500]) {
      const got = await ed.page.evaluate(async ([a, b, ms]) => {
        const e = window.tarnwickEditor;
        // After the undo below the document differs from the one opened: the
        // question before it is replaced is answered Discard.
        const discard = setInterval(() => document.querySelector('#question:not([hidden]) [data-answer=discard]')?.click(), 10);
        window.handleNativeFileContent(a);
        await e.nativeWork;
        window.handleNativeFileContent(b);
        await e.nativeWork;
        await new Promise((resolve) => setTimeout(resolve, ms));
        const steps = e.history.length;
        e.commit('Edit');
        const added = e.history.length - steps;
        await e.undo();
        clearInterval(discard);
        return { added, fill: e.canvas.getObjects()[0].fill };
      }, [doc('#ff0000'), doc('#00ff00'), wait]);
      assert.deepEqual(got, { added: 0, fill: '#ff0000' }, `after ${wait} ms`);
    }
    await ed.assertClean(assert);
    await ed.context.close();
  });

  it('runs the whole-selection commands on a document large enough to overflow a spread call', async () => {
    // The commands that take the whole selection, run on all of it: none may
    // pass the objects to one call as separate arguments, which overflows the
    // engine's stack. This browser's script stack is small, so that a
    // document of 20,000 objects shows it (with Chromium's default stack it
    // shows only past 50,000); how long the commands take at 50,000 objects
    // is measured in bench/.
    const N = 20000;
    const small = await chromium.launch({
      executablePath: findChromium(), headless: true,
      args: ['--disable-gpu', '--font-render-hinting=none', '--js-flags=--stack-size=200'],
    });
    try {
      const ed = await openEditor(small, server);
      const overflows = await ed.page.evaluate((n) => {
      // All of them handed to one of fabric's calls on a canvas of its own.
      const c = window.tarnwickEditor.canvas;
      try {
        new c.constructor(document.createElement('canvas')).remove(...new Array(n).fill({}));
        return false;
      } catch (error) {
        return error instanceof RangeError;
      }
    }, N);
    assert.equal(overflows, true, `a fabric call with ${N} objects as arguments overflows this browser's stack`);
      await load(ed, bigProject(N));
      const shown = await ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        e.canvas.renderAll();
        return { objects: e.canvas.getObjects().length, stored: JSON.parse(e.page.json).length, undo: e.canUndo };
      });
      assert.deepEqual(shown, { objects: N, stored: N, undo: true });

      const steps = [
        ['select all', () => window.tarnwickEditor.selectAll(), { objects: N, selected: N }],
        ['zoom to fit content', () => window.tarnwickEditor.zoomToContent(), { objects: N, selected: N, contentInView: true }],
        ['align left', () => window.tarnwickEditor.align('left'), { objects: N, selected: N, lefts: 1 }],
        ['undo', () => window.tarnwickEditor.undo(), { objects: N, selected: N }],
        ['distribute', () => window.tarnwickEditor.distribute('v'), { objects: N, selected: N }],
        ['group', () => window.tarnwickEditor.group(), { objects: 1, selected: 1 }],
        ['ungroup', () => window.tarnwickEditor.ungroup(), { objects: N, selected: N }],
        ['duplicate', () => window.tarnwickEditor.duplicateSelection(), { objects: 2 * N, selected: N }],
        // Undo brings back the selection the step started with.
        ['undo', () => window.tarnwickEditor.undo(), { objects: N, selected: N }],
        ['delete', () => { const e = window.tarnwickEditor; e.selectAll(); e.deleteSelection(); }, { objects: 0, selected: 0 }],
        ['undo', () => window.tarnwickEditor.undo(), { objects: N, selected: N }],
      ];
      for (const [what, command, expected] of steps) {
        await ed.page.evaluate(command);
        const got = await ed.page.evaluate((keys) => {
          const c = window.tarnwickEditor.canvas;
          c.renderAll();
          const out = { objects: c.getObjects().length, selected: c.getActiveObjects().length };
          // How many different left edges the selection has.
          if (keys.includes('lefts')) out.lefts = new Set(c.getActiveObjects().map((o) => Math.round(o.getBoundingRect().left))).size;
          if (keys.includes('contentInView')) {
            const v = c.vptCoords;
            out.contentInView = c.getObjects().every((o) => {
              const r = o.getBoundingRect();
              return r.left >= v.tl.x && r.top >= v.tl.y && r.left + r.width <= v.br.x && r.top + r.height <= v.br.y;
            });
          }
          return out;
        }, Object.keys(expected));
        assert.deepEqual(got, expected, what);
        assert.deepEqual(ed.errors, [], `${what}: page errors`);
      }
      await ed.assertClean(assert);
      await ed.context.close();
    } finally {
      await small.close();
    }
  });
});
