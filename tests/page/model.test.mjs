// Seeded random sequences of the editor's own commands and gestures, each
// step checked: idleness changes nothing and records nothing; at checkpoints
// undoing to the start and redoing to the end gives the same documents, and
// a saved document, opened and saved again, is the same text. The seed is in
// the failure's message; TARNWICK_MODEL_SEEDS (a list, or "random:N") and
// TARNWICK_MODEL_STEPS run others by hand (README.md, "The model-based test").
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, openEditor, pageSession, server, solidPng } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

pageSession();
let pictureUrl;
before(async () => {
  pictureUrl = `data:image/png;base64,${(await solidPng(80, 60, [200, 120, 40])).toString('base64')}`;
});

function seedsToRun() {
  const asked = process.env.TARNWICK_MODEL_SEEDS;
  if (!asked) return [1, 2, 3, 7, 10];
  const random = /^random:(\d+)$/.exec(asked);
  if (random) return Array.from({ length: Number(random[1]) }, () => Math.floor(Math.random() * 2 ** 31));
  return asked.split(',').map((s) => Number(s.trim()));
}
const STEPS = Number(process.env.TARNWICK_MODEL_STEPS || 200);
// Checkpoints: undo to the start and back, save-open-save, a real second of idleness.
const CHECK_EVERY = 50;

// mulberry32: small, fast and the same on every machine.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const start = () => project([page('Start', [
  rect(100, 100, 200, 120, { stroke: '#1e293b', strokeWidth: 2 }),
  rect(600, 400, 200, 120, { stroke: '#1e293b', strokeWidth: 2 }),
])], 'model');

const load = async (ed, text) => assert.equal(await ed.openProject(text), true);

// What a step leaves: the history's length and the whole document.
const state = (ed) => ed.page.evaluate(() => {
  const e = window.tarnwickEditor;
  return { steps: e.history.length, redo: e.core.undoManager.redoStack.length, text: e.projectText() };
});

// A short idleness, honestly: the frames and the timers a step sets off
// (the keeping of the document after a change) have run.
const settle = (ed) => ed.page.evaluate(async () => {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  await frame();
  await frame();
  const t0 = performance.now();
  while (document.getElementById('status-saved').textContent === 'Keeping…' && performance.now() - t0 < 3000) {
    await new Promise((r) => setTimeout(r, 20));
  }
  await frame();
});

// Whether the shown page is what the model holds: the same objects in the
// same order.
const viewMatchesModel = (ed) => ed.page.evaluate(() => {
  const e = window.tarnwickEditor;
  const keys = e.page.keys();
  const shown = e.canvas.getObjects().map((o) => o.__key);
  const types = e.page.texts().map((t) => JSON.parse(t).type);
  return { same: keys.length === shown.length && keys.every((k, i) => k === shown[i]),
    types: types.join() === e.canvas.getObjects().map((o) => o.constructor.type).join() };
});

// Every page's objects each have their text and a place of their own in the
// stack.
const modelProblems = (ed) => ed.page.evaluate(() => window.tarnwickEditor.doc.pages.flatMap((p, i) => {
  const entries = [...p.objects.values()];
  const problems = [];
  if (entries.some((v) => typeof v?.text !== 'string' || !Number.isFinite(v?.z))) problems.push(`page ${i + 1}: an object without its text or place`);
  if (new Set(entries.map((v) => v?.z)).size !== entries.length) problems.push(`page ${i + 1}: two objects in one place`);
  return problems;
}));

// The editor's commands and gestures, each given the random source.
function actions(ed, rnd) {
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const at = () => [80 + Math.floor(rnd() * 1000), 80 + Math.floor(rnd() * 600)];
  const objectCentre = (which) => ed.page.evaluate((w) => {
    const list = window.tarnwickEditor.canvas.getObjects().filter((o) => !o.locked);
    if (!list.length) return null;
    const o = list[Math.floor(w * list.length)];
    const p = o.getCenterPoint();
    return [p.x, p.y];
  }, which);
  const selectSome = () => ed.page.evaluate((w) => {
    const e = window.tarnwickEditor;
    const list = e.canvas.getObjects().filter((o) => !o.locked && o.selectable !== false);
    const n = Math.min(list.length, 1 + Math.floor(w[0] * 3));
    const from = Math.floor(w[1] * Math.max(1, list.length - n + 1));
    e.select(list.slice(from, from + n));
  }, [rnd(), rnd()]);
  const draw = async (key) => {
    await ed.page.keyboard.press(key);
    const [x, y] = at();
    await ed.drag([x, y], [x + 60 + Math.floor(rnd() * 150), y + 40 + Math.floor(rnd() * 100)]);
    await ed.page.keyboard.press('Escape');
  };
  const control = (corner) => ed.page.evaluate((k) => {
    const e = window.tarnwickEditor;
    const o = e.canvas.getActiveObject();
    if (!o || !o.oCoords || !o.oCoords[k]) return null;
    const r = e.canvas.upperCanvasEl.getBoundingClientRect();
    return { x: r.left + o.oCoords[k].x, y: r.top + o.oCoords[k].y };
  }, corner);
  const dragScreen = async (from, dx, dy) => {
    await ed.page.mouse.move(from.x, from.y);
    await ed.page.mouse.down();
    await ed.page.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
    await ed.page.mouse.up();
  };
  return {
    rect: () => draw('r'),
    ellipse: () => draw('e'),
    diamond: () => draw('d'),
    triangle: () => draw('Shift+T'),
    note: async () => {
      await draw('n');
      await ed.page.keyboard.type('note');
      await ed.page.keyboard.press('Escape');
    },
    text: async () => {
      await ed.page.keyboard.press('t');
      await ed.click(...at());
      await ed.page.keyboard.type('words');
      await ed.page.keyboard.press('Escape');
    },
    // An arrow from one object to another: its ends bind where they land.
    connect: async () => {
      const a = await objectCentre(rnd());
      const b = await objectCentre(rnd());
      if (!a || !b) return;
      await ed.page.keyboard.press(pick(['a', 'l']));
      await ed.drag(a, b[0] === a[0] && b[1] === a[1] ? [b[0] + 200, b[1] + 90] : b);
      await ed.page.keyboard.press('Escape');
    },
    label: async () => {
      const p = await objectCentre(rnd());
      if (!p) return;
      await ed.page.keyboard.press('Escape');
      await ed.click(...p, { clickCount: 2 });
      await ed.page.keyboard.type(pick(['Start', 'Check the result', 'Done']));
      await ed.page.keyboard.press('Escape');
      await ed.page.keyboard.press('Escape');
    },
    move: async () => {
      const p = await objectCentre(rnd());
      if (!p) return;
      await ed.drag(p, [p[0] + Math.floor(rnd() * 200) - 100, p[1] + Math.floor(rnd() * 160) - 80], { steps: 5 });
    },
    // An end of the selected line dragged elsewhere: it comes loose or binds anew.
    moveEnd: async () => {
      const done = await ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        const l = e.canvas.getObjects().find((o) => (o.type === 'arrow' || o.type === 'line') && !o.locked);
        if (l) e.select([l]);
        return Boolean(l);
      });
      if (!done) return;
      const end = await control(pick(['start', 'end']));
      if (end) await dragScreen(end, Math.floor(rnd() * 300) - 150, Math.floor(rnd() * 200) - 100);
    },
    resize: async () => {
      await selectSome();
      const c = await control(pick(['br', 'mr', 'mb', 'tl']));
      if (c) await dragScreen(c, Math.floor(rnd() * 80) - 30, Math.floor(rnd() * 80) - 30);
    },
    rotate: async () => {
      await selectSome();
      const c = await control('mtr');
      if (c) await dragScreen(c, 40 + Math.floor(rnd() * 60), 20);
    },
    nudge: async () => {
      await selectSome();
      for (let i = 0; i < 3; i++) await ed.page.keyboard.press(pick(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']));
      await ed.page.waitForTimeout(600);
    },
    group: async () => {
      await selectSome();
      await ed.page.keyboard.press('Control+g');
    },
    ungroup: async () => {
      await ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        const g = e.canvas.getObjects().find((o) => o.type === 'group');
        if (g) e.select([g]);
      });
      await ed.page.keyboard.press('Control+Shift+g');
    },
    lock: async () => {
      await selectSome();
      await ed.page.keyboard.press('Control+Shift+l');
    },
    unlockAll: () => ed.page.evaluate(() => window.tarnwickEditor.unlockAll()),
    restack: async () => {
      await selectSome();
      await ed.page.keyboard.press(pick(['Control+]', 'Control+[', 'Control+Shift+]', 'Control+Shift+[']));
    },
    style: async () => {
      await selectSome();
      await ed.page.evaluate(([k, v]) => window.tarnwickEditor.setProperty(k, v), pick([['fill', '#ef4444'], ['stroke', '#065f46'], ['strokeWidth', 5], ['opacity', 0.5], ['dash', 'dashed']]));
    },
    picture: () => ed.page.evaluate(([url, x, y]) => window.tarnwickEditor.addImage(url, { x, y }), [pictureUrl, ...at()]),
    crop: async () => {
      const found = await ed.page.evaluate(() => {
        const e = window.tarnwickEditor;
        const img = e.canvas.getObjects().find((o) => o.type === 'image' && !o.locked);
        if (img) e.select([img]);
        return Boolean(img);
      });
      if (!found) return;
      await ed.page.keyboard.press('c');
      const c = await control(pick(['mr', 'mb', 'tl']));
      if (c) await dragScreen(c, -10 - Math.floor(rnd() * 15), -10);
      await ed.page.keyboard.press('Escape');
      await ed.page.evaluate(() => window.tarnwickEditor.endCrop());
    },
    remove: async () => {
      await selectSome();
      await ed.page.keyboard.press('Delete');
    },
    copyPaste: async () => {
      await selectSome();
      await ed.page.evaluate(async () => {
        const e = window.tarnwickEditor;
        const text = e.clipboardText();
        if (text) await e.pasteText(text);
      });
    },
    duplicate: async () => {
      await selectSome();
      await ed.page.evaluate(() => window.tarnwickEditor.duplicateSelection());
    },
    addPage: () => ed.page.evaluate(() => window.tarnwickEditor.addPage()),
    switchPage: () => ed.page.evaluate((w) => {
      const e = window.tarnwickEditor;
      return e.goToPage(Math.floor(w * e.doc.pages.length));
    }, rnd()),
    undo: () => ed.page.evaluate(() => window.tarnwickEditor.undo()),
    redo: () => ed.page.evaluate(() => window.tarnwickEditor.redo()),
  };
}

// How often each is drawn: drawing and moving most, pages seldom.
const WEIGHTS = {
  rect: 4, ellipse: 2, diamond: 2, triangle: 1, note: 1, text: 1, connect: 4, label: 3, move: 5, moveEnd: 2,
  resize: 2, rotate: 2, nudge: 1, group: 2, ungroup: 2, lock: 1, unlockAll: 1, restack: 2, style: 2, picture: 1,
  crop: 1, remove: 2, copyPaste: 2, duplicate: 1, addPage: 1, switchPage: 1, undo: 4, redo: 3,
};

async function checkpoint(ed, ed2, where) {
  // A real second of idleness records nothing and changes nothing.
  const before = await state(ed);
  await ed.page.waitForTimeout(1000);
  assert.deepEqual(await state(ed), before, `${where}: a second of idleness changed the document`);
  // Undo to the start, then redo to the end: the same documents.
  const end = before;
  const undone = await ed.page.evaluate(async () => {
    const e = window.tarnwickEditor;
    let n = 0;
    while (e.canUndo && n < 1000) {
      await e.undo();
      n++;
    }
    return n;
  });
  assert.deepEqual(await modelProblems(ed), [], `${where}: the model holds together at the start`);
  const first = await state(ed);
  assert.deepEqual(await viewMatchesModel(ed), { same: true, types: true }, `${where}: the start shown as the model holds it`);
  // (Past the history's 200 steps the start is out of reach.)
  if (undone < 200) assert.deepEqual(JSON.parse(first.text), JSON.parse(ed.startText), `${where}: undoing ${undone} steps gives the start`);
  for (let i = 0; i < undone; i++) {
    await ed.page.evaluate(() => window.tarnwickEditor.redo());
    assert.deepEqual(await modelProblems(ed), [], `${where}: the model holds together after redo ${i + 1} of ${undone}`);
  }
  const last = await state(ed);
  assert.deepEqual(ed.strayed, [], `${where}: the canvas strayed from the model while undoing or redoing`);
  assert.deepEqual(JSON.parse(last.text), JSON.parse(end.text), `${where}: redoing every step gives the end`);
  // (A step undone before the checkpoint is still there to redo.)
  assert.equal(last.redo, end.redo, `${where}: as much left to redo as before`);
  assert.equal(last.steps, end.steps, `${where}: as many steps to undo as before`);
  assert.deepEqual(await viewMatchesModel(ed), { same: true, types: true }, `${where}: the end shown as the model holds it`);
  // Save, open, save: the same text.
  await load(ed2, last.text);
  assert.equal((await state(ed2)).text, last.text, `${where}: saved, opened and saved again`);
}

// The seeds run side by side, each in an editor of its own: a step mostly
// waits for the keeping of the document that a change sets off, so together
// they take little longer than the longest one.
describe('the document model under random commands', { concurrency: true }, () => {
  for (const seed of seedsToRun()) {
    it(`holds through ${STEPS} random steps, seed ${seed}`, async () => {
      const ed = await openEditor(browser, server);
      const ed2 = await openEditor(browser, server);
      const rnd = random(seed);
      const todo = actions(ed, rnd);
      const bag = Object.entries(WEIGHTS).flatMap(([name, w]) => Array(w).fill(name));
      const done = [];
      // The editor shows a page anew, with a warning, when the canvas has
      // strayed from the model: that is a fault of the view's updates.
      const strayed = [];
      ed.page.on('console', (m) => {
        if (m.type() === 'warning' && m.text().includes('canvas no longer matched')) strayed.push(done.length);
      });
      try {
        await load(ed, JSON.stringify(start()));
        await ed.page.evaluate(() => window.tarnwickEditor.resetHistory());
        await settle(ed);
        ed.startText = (await state(ed)).text;
        ed.strayed = strayed;
        for (let step = 1; step <= STEPS; step++) {
          const name = bag[Math.floor(rnd() * bag.length)];
          done.push(name);
          const where = `seed ${seed}, step ${step} (${name})`;
          await todo[name]();
          await settle(ed);
          assert.deepEqual(await modelProblems(ed), [], `${where}: the model holds together`);
          assert.deepEqual(strayed, [], `${where}: the canvas strayed from the model`);
          const a = await state(ed);
          await settle(ed);
          assert.deepEqual(await state(ed), a, `${where}: idleness after the step changed the document`);
          if (step % CHECK_EVERY === 0 || step === STEPS) await checkpoint(ed, ed2, where);
        }
        assert.deepEqual(ed.errors, [], `seed ${seed}: page errors`);
      } catch (err) {
        err.message = `seed ${seed} (steps: ${done.join(' ')}): ${err.message}`;
        throw err;
      } finally {
        await ed.context.close();
        await ed2.context.close();
      }
    });
  }
});
