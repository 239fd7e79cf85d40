// Faults found by people trying the editor, one row each: what they did, and
// what must hold afterwards.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openEditor, startServer } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function load(ed, proj) {
  const text = typeof proj === 'string' ? proj : JSON.stringify(proj);
  const ok = await ed.page.evaluate(async (t) => {
    window.handleNativeFileContent(t);
    const discard = setInterval(() => document.querySelector('#question:not([hidden]) [data-answer=discard]')?.click(), 10);
    try {
      return await window.tarnwickEditor.nativeWork;
    } finally {
      clearInterval(discard);
    }
  }, text);
  assert.equal(ok, true);
}

const steps = (ed) => ed.page.evaluate(() => window.tarnwickEditor.history.length);
const tops = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().filter((o) => o.type === 'rect').map((o) => o.top));
const idle = (ed, ms) => ed.page.waitForTimeout(ms);

// Three boxes in a row, 200 × 120, at x 100, 500 and 900, y 300.
const threeBoxes = () => project([page('Flow', [100, 500, 900].map((x) => rect(x, 300, 200, 120, { stroke: '#1e293b', strokeWidth: 2 })))]);

const faults = [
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

describe('faults', () => {
  for (const fault of faults) {
    it(fault.name, async () => {
      const ed = await openEditor(browser, server);
      try {
        await fault.run(ed);
        await ed.assertClean(assert);
      } finally {
        await ed.context.close();
      }
    });
  }
});
