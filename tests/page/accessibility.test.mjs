// The editor by keyboard alone and as a screen reader reads it: a flowchart
// made without a pointer, the keyboard order and its focus ring, the dialogs'
// focus, the accessible names and states of the canvas's objects and what
// the live region says.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, openEditor, pageSession, server } from './harness.mjs';
import { page, project, rect } from './fixtures.mjs';

pageSession();

async function load(ed, proj) {
  assert.equal(await ed.openProject(proj), true);
}

// Counts what a pointer would have done on the page.
const countPointer = (ed) => ed.page.evaluate(() => {
  window.__pointer = 0;
  for (const type of ['pointerdown', 'mousedown', 'pointermove', 'mousemove', 'wheel', 'contextmenu']) {
    window.addEventListener(type, () => window.__pointer++, true);
  }
});

// Everything the live region says from now on.
const listen = (ed) => ed.page.evaluate(() => {
  window.__said = [];
  const region = document.getElementById('announcer');
  new MutationObserver(() => {
    const text = region.textContent.trim();
    if (text) window.__said.push(text);
  }).observe(region, { childList: true, characterData: true, subtree: true });
});
const said = (ed) => ed.page.evaluate(() => window.__said);
const waitSaid = (ed, pattern) => ed.page.waitForFunction(
  (p) => window.__said.some((t) => new RegExp(p).test(t)), pattern.source, { timeout: 5000 });

const optionNames = (ed) => ed.page.$$eval('#canvas-objects > [role=option]', (els) => els.map((e) => e.textContent));
const waitNames = (ed, names) => ed.page.waitForFunction(
  (want) => JSON.stringify([...document.querySelectorAll('#canvas-objects > [role=option]')].map((e) => e.textContent)) === want,
  JSON.stringify(names), { timeout: 5000 }).catch(async () => assert.deepEqual(await optionNames(ed), names));

// The text of the label of the selected shape (or of the selected text).
const selectedText = (ed) => ed.page.evaluate(() => {
  const c = window.tarnwickEditor.canvas;
  const o = c.getActiveObject();
  if (!o) return null;
  if (typeof o.text === 'string') return o.text;
  return c.getObjects().find((l) => l.labelFor && l.labelFor === o.id)?.text ?? '';
});

async function typeLabel(ed, text) {
  await ed.page.keyboard.press('Enter');
  await ed.page.waitForFunction(() => window.tarnwickEditor.isEditingText());
  await ed.page.keyboard.type(text);
  await ed.page.waitForFunction((t) => window.tarnwickEditor.canvas.getActiveObject()?.text === t, text, { timeout: 5000 });
  await ed.page.keyboard.press('Escape');
  await ed.page.waitForFunction(() => !window.tarnwickEditor.isEditingText());
}

// The diagram's shapes and lines as the model holds them.
const diagram = (ed) => ed.page.evaluate(() => {
  const objs = JSON.parse(window.tarnwickEditor.projectText()).pages[0].objects;
  const label = (id) => objs.find((o) => o.labelFor === id)?.text;
  const shapes = objs.filter((o) => o.type === 'Rect').map((o) => ({ id: o.id, label: label(o.id), left: o.left, top: o.top }));
  const name = (id) => shapes.find((s) => s.id === id)?.label;
  const arrows = objs.filter((o) => o.type === 'Arrow').map((o) => [name(o.startBinding?.id), name(o.endBinding?.id)]);
  return { shapes, arrows };
});

// A small flowchart: Start → Collect requests → Review with the team, a
// locked note of text beside it.
const flow = () => project([page('Flow', [
  rect(100, 100, 200, 120, { id: 'a' }),
  { type: 'Textbox', labelFor: 'a', originX: 'center', originY: 'center', left: 200, top: 160, width: 180, text: 'Start' },
  rect(500, 100, 200, 120, { id: 'b' }),
  { type: 'Textbox', labelFor: 'b', originX: 'center', originY: 'center', left: 600, top: 160, width: 180, text: 'Collect requests' },
  { type: 'Ellipse', id: 'c', originX: 'left', originY: 'top', left: 500, top: 400, rx: 100, ry: 60, fill: '#7aa2f7' },
  { type: 'Textbox', labelFor: 'c', originX: 'center', originY: 'center', left: 600, top: 460, width: 120, text: 'Review with the team' },
  { type: 'Arrow', x1: 300, y1: 160, x2: 500, y2: 160, stroke: '#1e293b', strokeWidth: 4, startBinding: { id: 'a' }, endBinding: { id: 'b' } },
  { type: 'Arrow', x1: 600, y1: 220, x2: 600, y2: 400, stroke: '#1e293b', strokeWidth: 4, startBinding: { id: 'b' }, endBinding: { id: 'c' } },
  { type: 'IText', originX: 'left', originY: 'top', left: 100, top: 600, text: 'Draft only', fontSize: 30, locked: true },
])]);

const FLOW_NAMES = [
  'Rectangle, “Start”, 1 connection: to “Collect requests”',
  'Rectangle, “Collect requests”, 2 connections: from “Start”, to “Review with the team”',
  'Arrow from “Start” to “Collect requests”',
  'Arrow from “Collect requests” to “Review with the team”',
  'Ellipse, “Review with the team”, 1 connection: from “Collect requests”',
  'Text, “Draft only”, locked',
];

describe('keyboard alone', () => {
  it('makes, labels, moves, undoes and exports a flowchart with no pointer', async () => {
    const ed = await openEditor(browser, server);
    await countPointer(ed);
    // R chooses the rectangle, Enter adds one at the centre of the view.
    await ed.page.keyboard.press('r');
    await ed.page.keyboard.press('Enter');
    const first = await ed.page.evaluate(() => {
      const c = window.tarnwickEditor.canvas;
      const o = c.getActiveObject();
      const p = o.getCenterPoint();
      const v = c.viewportTransform;
      return { type: o.type, x: v[0] * p.x + v[4], y: v[3] * p.y + v[5], w: c.getWidth(), h: c.getHeight(), focus: document.activeElement.id };
    });
    assert.equal(first.type, 'rect');
    assert.ok(Math.abs(first.x - first.w / 2) < 2 && Math.abs(first.y - first.h / 2) < 2, JSON.stringify(first));
    assert.equal(first.focus, 'canvas-objects');
    await typeLabel(ed, 'Start');
    // Alt+arrow adds a shape that way, joined by an arrow.
    await ed.page.keyboard.press('Alt+ArrowRight');
    await typeLabel(ed, 'Review');
    await ed.page.keyboard.press('Alt+ArrowDown');
    await typeLabel(ed, 'Done');
    let d = await diagram(ed);
    assert.deepEqual(d.shapes.map((s) => s.label), ['Start', 'Review', 'Done']);
    assert.deepEqual(d.arrows, [['Start', 'Review'], ['Review', 'Done']]);
    const [start, review, done] = d.shapes;
    assert.ok(review.left > start.left + 200 && Math.abs(review.top - start.top) < 1, 'the second is to the right of the first');
    assert.ok(done.top > review.top + 120 && Math.abs(done.left - review.left) < 1, 'the third is below the second');

    // Ctrl+arrow goes along the arrows.
    await ed.page.keyboard.press('Control+ArrowUp');
    assert.equal(await selectedText(ed), 'Review');
    await ed.page.keyboard.press('Control+ArrowLeft');
    assert.equal(await selectedText(ed), 'Start');
    await ed.page.keyboard.press('Control+ArrowLeft');
    assert.equal(await selectedText(ed), 'Start', 'nothing joined that way: the selection stays');

    // Shift+arrows move the shape 10 at a time, its arrow following; the
    // nudges are one step, which Ctrl+Z takes back.
    for (let i = 0; i < 3; i++) await ed.page.keyboard.press('Shift+ArrowDown');
    await ed.page.waitForFunction((top) => JSON.parse(window.tarnwickEditor.projectText()).pages[0].objects
      .some((o) => o.type === 'Rect' && Math.abs(o.top - top - 30) < 0.01), start.top);
    const arrowStart = () => ed.page.evaluate(() => {
      const a = window.tarnwickEditor.canvas.getObjects().find((o) => o.type === 'arrow');
      return Math.round(a.getCenterPoint().y);
    });
    const moved = await arrowStart(ed);
    await ed.page.keyboard.press('Control+z');
    d = await diagram(ed);
    assert.equal(d.shapes[0].top, start.top);
    assert.ok((await arrowStart(ed)) < moved, 'the arrow went back with its shape');
    assert.deepEqual(d.arrows, [['Start', 'Review'], ['Review', 'Done']]);

    // Ctrl+E and Enter export the page.
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+e');
    assert.equal(await ed.page.evaluate(() => document.activeElement.id), 'export-go');
    await ed.page.keyboard.press('Enter');
    const body = await ed.waitPosted('nativeDownload');
    assert.match(body.filename, /\.png$/);
    assert.equal((await ed.posted()).filter((m) => /Download/.test(m.name)).length, 1, 'one export for one Enter');
    assert.equal(await ed.page.evaluate(() => window.__pointer), 0, 'no pointer event');
    await ed.assertClean(assert);
  });

  it('goes through the objects in reading order with Tab, past the locked one and out', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, flow());
    await ed.page.focus('#canvas-objects');
    const visited = [];
    for (let i = 0; i < 5; i++) {
      await ed.page.keyboard.press('Tab');
      visited.push(await ed.page.evaluate(() => {
        const o = window.tarnwickEditor.canvas.getActiveObject();
        return o ? o.type : document.activeElement.closest('[aria-label]')?.getAttribute('aria-label');
      }));
    }
    // Shapes and lines by their top, then their left; the locked text is
    // read in the list but not selected; then the focus goes on.
    assert.deepEqual(visited, ['rect', 'rect', 'arrow', 'arrow', 'ellipse']);
    await ed.page.keyboard.press('Tab');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject() ?? null), null);
    assert.equal(await ed.page.evaluate(() => document.activeElement.closest('.inspector') !== null), true, 'the focus went on to the properties');
    // Back in, Shift+Tab from nothing selected goes back out.
    await ed.page.keyboard.press('Shift+Tab');
    assert.equal(await ed.page.evaluate(() => document.activeElement.id), 'canvas-objects');
    await ed.page.keyboard.press('Tab');
    await ed.page.keyboard.press('Tab');
    await ed.page.keyboard.press('Shift+Tab');
    assert.equal(await selectedText(ed), 'Start');
    await ed.page.keyboard.press('Shift+Tab');
    assert.equal(await ed.page.evaluate(() => window.tarnwickEditor.canvas.getActiveObject() ?? null), null);
    await ed.page.keyboard.press('Shift+Tab');
    assert.equal(await ed.page.evaluate(() => document.activeElement.closest('.pages-panel') !== null), true, 'the focus went back to the pages');
    // Ctrl+Shift+arrows add the next objects to the selection, which Ctrl+G
    // then groups.
    await ed.page.keyboard.press('Tab');
    await ed.page.keyboard.press('Tab');
    await ed.page.keyboard.press('Control+Shift+ArrowRight');
    await ed.page.keyboard.press('Control+Shift+ArrowDown');
    assert.deepEqual(await ed.page.evaluate(() => window.tarnwickEditor.selected().map((o) => o.type)), ['rect', 'rect', 'arrow']);
    await ed.page.keyboard.press('Control+g');
    assert.deepEqual(await ed.page.evaluate(() => window.tarnwickEditor.selected().map((o) => o.type)), ['group']);
  });

  it('joins existing shapes, and takes an added shape back in one undo', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('Two', [rect(100, 300, 200, 120, { id: 'a' }), rect(700, 320, 200, 120, { id: 'b' })])]));
    await listen(ed);
    await ed.page.focus('#canvas-objects');
    await ed.page.keyboard.press('Tab');
    await ed.page.keyboard.press('Shift+Alt+ArrowRight');
    await ed.page.keyboard.press('Shift+Alt+ArrowRight');
    const arrows = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().filter((o) => o.type === 'arrow')
      .map((o) => [o.startBinding?.id, o.endBinding?.id]));
    assert.deepEqual(await arrows(), [['a', 'b']], 'joined once');
    await ed.page.keyboard.press('Shift+Alt+ArrowUp');
    await waitSaid(ed, /^No shape above to connect to$/);
    await ed.page.keyboard.press('Control+ArrowDown');
    await waitSaid(ed, /^No connected shape below$/);
    await ed.page.keyboard.press('Control+ArrowRight');
    const count = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().length);
    assert.equal(await count(), 3);
    await ed.page.keyboard.press('Alt+ArrowDown');
    assert.equal(await count(), 5);
    await ed.page.keyboard.press('Control+z');
    assert.equal(await count(), 3);
    assert.deepEqual(await arrows(), [['a', 'b']]);
    await ed.assertClean(assert);
  });

  it('leaves Enter, Space and the arrows to the control that has the focus', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('One', [rect(100, 100, 200, 120)])]));
    await ed.page.focus('#canvas-objects');
    await ed.page.keyboard.press('Tab');
    const left = () => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()[0].left);
    await ed.page.focus('#snap-objects');
    await ed.page.keyboard.press('Space');
    assert.equal(await ed.page.isChecked('#snap-objects'), false, 'Space ticks a box');
    await ed.page.focus('input[name=fmt][value=png]').catch(() => {});
    await ed.page.focus('[data-action=shortcuts]');
    await ed.page.keyboard.press('Enter');
    assert.equal(await ed.page.isVisible('#shortcuts'), true, 'Enter presses a button');
    await ed.page.keyboard.press('Escape');
    // In the tool bar the arrows go from tool to tool; a shape's tool
    // pressed from the keyboard adds one at the centre.
    await ed.page.focus('[data-tool=rect]');
    await ed.page.keyboard.press('ArrowDown');
    await ed.page.keyboard.press('Enter');
    assert.deepEqual(await ed.page.evaluate(() => [window.tarnwickEditor.canvas.getActiveObject()?.type, document.activeElement.id]),
      ['ellipse', 'canvas-objects']);
    await ed.page.evaluate(() => window.tarnwickEditor.select(window.tarnwickEditor.canvas.getObjects().slice(0, 1)));
    await ed.page.focus('#p-opacity');
    await ed.page.keyboard.press('ArrowLeft');
    assert.equal(await left(), 100, 'the arrows move the slider, not the shape');
    await ed.assertClean(assert);
  });
});

describe('the keyboard order and its focus ring', () => {
  // Tabs from the top until the focus comes round again; each stop with its
  // region and whether it shows a ring.
  async function tour(ed, key) {
    const stops = [];
    for (let i = 0; i < 200; i++) {
      await ed.page.keyboard.press(key);
      const stop = await ed.page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return null;
        const region = el.closest('header, .toolbar, .pages-panel, .workspace, .inspector');
        const style = getComputedStyle(el);
        return {
          id: el.id || el.dataset.action || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 20),
          region: region ? (region.getAttribute('aria-label') || region.tagName.toLowerCase()) : 'other',
          ring: el.matches(':focus-visible') && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
        };
      });
      if (stop && stops.length && stop.id === stops[0].id && stop.region === stops[0].region) break;
      if (stop) stops.push(stop);
    }
    return stops;
  }

  it('reaches every control in order, each with a visible ring, and Shift+Tab goes back the same way', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, project([page('One', [rect(100, 100, 200, 120)]), page('Two', [])]));
    // An object selected, so the selection's controls are shown too.
    await ed.page.evaluate(() => {
      window.tarnwickEditor.select(window.tarnwickEditor.canvas.getObjects());
      document.getElementById('toasts').replaceChildren();
      document.activeElement?.blur();
    });
    const forward = await tour(ed, 'Tab');
    const regions = forward.map((s) => s.region).filter((r, i, all) => r !== all[i - 1]);
    assert.deepEqual(regions, ['header', 'Tools', 'Pages', 'Canvas', 'Properties']);
    assert.deepEqual(forward.filter((s) => !s.ring), [], 'every stop shows its ring');
    // Every control that is shown and enabled is a stop.
    const controls = await ed.page.evaluate(() => [...document.querySelectorAll('button, input, select, [tabindex="0"]')]
      .filter((el) => !el.disabled && el.getClientRects().length && !el.closest('.overlay, [hidden], .menu') &&
        !(el.type === 'radio' && !el.checked))
      .map((el) => el.id || el.dataset.action || el.getAttribute('aria-label') || el.textContent.trim().slice(0, 20)));
    const reached = new Set(forward.map((s) => s.id));
    assert.deepEqual(controls.filter((id) => !reached.has(id)), [], 'controls Tab does not reach');
    await ed.page.evaluate(() => document.activeElement?.blur());
    const back = await tour(ed, 'Shift+Tab');
    assert.deepEqual(back.map((s) => s.id), [...forward].reverse().map((s) => s.id));
    // F6 goes from part to part, and round.
    const parts = [];
    for (let i = 0; i < 6; i++) {
      await ed.page.keyboard.press('F6');
      parts.push(await ed.page.evaluate(() => {
        const part = document.activeElement.closest('header, .toolbar, .pages-panel, .workspace, .inspector');
        return part?.getAttribute('aria-label') ?? part?.tagName.toLowerCase();
      }));
    }
    assert.deepEqual(parts.slice(1), ['Tools', 'Pages', 'Canvas', 'Properties', 'header']);
  });

  it('moves the focus into a dialog, keeps it there and gives it back', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.focus('[data-action=shortcuts]');
    await ed.page.keyboard.press('Enter');
    const dialog = ed.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await ed.page.evaluate(() => document.activeElement.closest('.overlay [role=dialog]') && document.activeElement.closest('.overlay').id), 'shortcuts');
    for (let i = 0; i < 3; i++) await ed.page.keyboard.press('Tab');
    assert.equal(await ed.page.evaluate(() => document.activeElement.closest('.overlay')?.id), 'shortcuts', 'Tab stays in the dialog');
    // The sheet lists the keyboard's ways with a diagram.
    const sheet = await dialog.textContent();
    for (const keys of ['Tab / Shift+Tab', 'Alt + arrow key', 'Alt + Shift + arrow key', 'Ctrl + arrow key', 'then Enter']) {
      assert.ok(sheet.includes(keys), keys);
    }
    await ed.page.keyboard.press('Escape');
    assert.equal(await ed.page.evaluate(() => document.activeElement.dataset.action), 'shortcuts', 'the focus is back on the button');

    // A question is an alert dialog with the focus on its first answer.
    await ed.page.focus('#canvas-objects');
    await ed.page.keyboard.press('r');
    await ed.page.keyboard.press('Enter');
    await ed.page.keyboard.press('Control+n');
    const question = ed.page.getByRole('alertdialog');
    await question.waitFor();
    assert.match(await question.getAttribute('aria-labelledby'), /question-title/);
    assert.equal(await ed.page.evaluate(() => document.activeElement.closest('.overlay')?.id), 'question');
    await ed.page.keyboard.press('Escape');
    assert.equal(await ed.page.evaluate(() => document.activeElement.id), 'canvas-objects');

    // The context menu opens on the selection with the focus on its first
    // item, and gives it back.
    await ed.page.keyboard.press('Shift+F10');
    assert.equal(await ed.page.evaluate(() => document.activeElement.getAttribute('role')), 'menuitem');
    await ed.page.keyboard.press('ArrowDown');
    assert.equal(await ed.page.evaluate(() => document.activeElement.matches('#context-menu :focus-visible')), true);
    await ed.page.keyboard.press('Escape');
    assert.equal(await ed.page.evaluate(() => document.activeElement.id), 'canvas-objects');
    await ed.assertClean(assert);
  });
});

describe('screen readers', () => {
  it('names the controls, the panels and the canvas and its objects, with their states', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, flow());
    const p = ed.page;
    const tools = p.getByRole('toolbar', { name: 'Tools' });
    const toolNames = await tools.getByRole('button').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
    assert.deepEqual(toolNames.slice(0, 4), ['Select and move', 'Rectangle', 'Ellipse', 'Diamond']);
    assert.equal(await tools.getByRole('button', { name: 'Select and move', pressed: true }).count(), 1);
    for (const name of ['Pages', 'Properties']) assert.equal(await p.getByRole('complementary', { name }).count(), 1, name);
    const canvas = p.getByRole('region', { name: 'Canvas' });
    const list = canvas.getByRole('listbox', { name: 'Objects on “Flow”' });
    await waitNames(ed, FLOW_NAMES);
    assert.match(await list.getAttribute('aria-describedby').then((id) => p.textContent(`#${id}`)), /Tab and Shift\+Tab go from object to object/);
    assert.equal(await list.getByRole('option').count(), FLOW_NAMES.length);
    assert.equal(await list.getByRole('option', { selected: true }).count(), 0);
    // A selection is the options' state.
    await p.focus('#canvas-objects');
    await p.keyboard.press('Tab');
    await p.keyboard.press('Tab');
    await p.waitForFunction((want) => document.querySelector('#canvas-objects [aria-selected=true]')?.textContent === want, FLOW_NAMES[1]);
    assert.deepEqual(await list.getByRole('option', { selected: true }).allTextContents(), [FLOW_NAMES[1]]);
    assert.equal(await p.$eval('#canvas-objects', (el) => document.getElementById(el.getAttribute('aria-activedescendant'))?.textContent), FLOW_NAMES[1]);
    assert.match(await canvas.ariaSnapshot(), /option "Text, “Draft only”, locked"/);
    await ed.assertClean(assert);
  });

  it('keeps the names in step with each change and says what happened', async () => {
    const ed = await openEditor(browser, server);
    await load(ed, flow());
    assert.equal(await ed.page.getByRole('status').filter({ hasText: 'Opened “Sample”.' }).count(), 1, 'a toast is a status');
    await waitNames(ed, FLOW_NAMES);
    await listen(ed);
    const p = ed.page;
    await p.focus('#canvas-objects');
    await p.keyboard.press('Tab');
    await waitSaid(ed, /^Selected: Rectangle, “Start”, 1 connection: to “Collect requests”$/);
    // A label typed renames its shape and the shapes joined to it.
    await p.keyboard.press('Tab');
    await typeLabel(ed, 'Gather');
    await waitNames(ed, [
      'Rectangle, “Start”, 1 connection: to “Gather”',
      'Rectangle, “Gather”, 2 connections: from “Start”, to “Review with the team”',
      'Arrow from “Start” to “Gather”',
      'Arrow from “Gather” to “Review with the team”',
      FLOW_NAMES[4].replace('Collect requests', 'Gather'),
      FLOW_NAMES[5],
    ]);
    // Deleting it takes its arrows' ends away; undo brings it all back.
    await p.keyboard.press('Delete');
    await waitSaid(ed, /^Deleted$/);
    await waitNames(ed, ['Rectangle, “Start”', 'Arrow from “Start”', 'Arrow to “Review with the team”', 'Ellipse, “Review with the team”', FLOW_NAMES[5]]);
    await p.keyboard.press('Control+z');
    await waitSaid(ed, /^Undone\. Selected: Rectangle, “Gather”/);
    // A shape moved below the ellipse is read after it.
    for (let i = 0; i < 40; i++) await p.keyboard.press('Shift+ArrowDown');
    await waitSaid(ed, /^Moved$/);
    const names = await optionNames(ed);
    assert.ok(names.findIndex((n) => n.startsWith('Rectangle, “Gather”')) > names.findIndex((n) => n.startsWith('Ellipse')), names.join('\n'));
    // Added shapes are named; errors come as alerts, other toasts as status.
    await p.keyboard.press('e');
    await p.keyboard.press('Enter');
    await waitSaid(ed, /^Added: Ellipse$/);
    await p.evaluate(() => window.handleNativeFileContent('{"format": "tarnwick-project", "pages": 7}'));
    await p.getByRole('alert').first().waitFor();
    await p.keyboard.press('Escape');
    await waitSaid(ed, /^Nothing selected$/);
  });

  it('changes only the options of what changed on a page of 2,000 objects, and keeps them in reading order', async () => {
    const ed = await openEditor(browser, server);
    const objects = Array.from({ length: 2000 }, (_, i) => rect((i % 50) * 30, Math.floor(i / 50) * 30, 20, 20));
    await load(ed, project([page('Many', objects, 1600, 1300)]));
    // The object to move is selected first: the list's window goes to it.
    await ed.page.evaluate(() => window.tarnwickEditor.select([window.tarnwickEditor.canvas.getObjects()[1234]]));
    await ed.page.waitForFunction(() => document.querySelector('#canvas-objects [aria-selected=true]')?.getAttribute('aria-posinset') === '1235');
    const touched = await ed.page.evaluate(async () => {
      const list = document.getElementById('canvas-objects');
      const nodes = new Set();
      new MutationObserver((records) => {
        for (const r of records) {
          nodes.add(r.target.closest?.('li') ?? r.target.parentElement?.closest('li') ?? r.target);
          for (const n of r.addedNodes) nodes.add(n);
        }
      }).observe(list, { childList: true, subtree: true, characterData: true, attributes: true });
      const ed = window.tarnwickEditor;
      const o = ed.canvas.getObjects()[1234];
      o.set({ left: o.left + 5 });
      o.setCoords();
      ed.commit('Edit');
      await new Promise((r) => setTimeout(r, 100));
      return [...nodes].map((n) => (n === list ? 'list' : n.textContent));
    });
    assert.ok(touched.length <= 3, touched.join('\n'));
    // A hundred copies go into their places among the rest: each option's
    // place is the one its object has, top to bottom, then left to right,
    // among all the page's objects.
    await ed.page.evaluate(() => {
      const ed = window.tarnwickEditor;
      ed.select(ed.canvas.getObjects().filter((_, i) => i % 20 === 7));
      ed.duplicateSelection();
    });
    await ed.page.waitForFunction(() => document.querySelector('#canvas-objects > li')?.getAttribute('aria-setsize') === '2100');
    const misplaced = await ed.page.evaluate(() => {
      const objs = window.tarnwickEditor.canvas.getObjects().map((o) => ({ id: `object-${o.__key}`, b: o.getBoundingRect() }));
      const byId = new Map(objs.map((o) => [o.id, o.b]));
      const sorted = objs.map((o) => o.b).sort((a, b) => a.top - b.top || a.left - b.left);
      const options = [...document.querySelectorAll('#canvas-objects > li')];
      return options.filter((li) => {
        const at = sorted[Number(li.getAttribute('aria-posinset')) - 1];
        const b = byId.get(li.id);
        return li.getAttribute('aria-setsize') !== '2100' || !at || at.top !== b.top || at.left !== b.left;
      }).map((li) => li.id);
    });
    assert.deepEqual(misplaced, []);
    await ed.assertClean(assert);
  });

  it('holds a window of a large page, each option with its place, and Tab walks across its edges', async () => {
    const ed = await openEditor(browser, server);
    const objects = [];
    for (let i = 0; i < 5000; i++) {
      const [x, y] = [(i % 100) * 120, Math.floor(i / 100) * 60];
      objects.push(rect(x, y, 100, 40, { id: `b${i}` }), { type: 'Textbox', labelFor: `b${i}`, originX: 'center', originY: 'center',
        left: x + 50, top: y + 20, width: 90, fontSize: 14, text: `Box ${i}` });
    }
    await load(ed, project([page('Grid', objects, 12000, 3000)]));
    const p = ed.page;
    // The options in the list: their names and places, and the active one.
    const shown = () => p.evaluate(() => {
      const list = document.getElementById('canvas-objects');
      const options = [...list.querySelectorAll(':scope > [role=option]')];
      const active = document.getElementById(list.getAttribute('aria-activedescendant'));
      return {
        count: options.length,
        first: Number(options[0]?.getAttribute('aria-posinset')),
        sizes: [...new Set(options.map((o) => o.getAttribute('aria-setsize')))],
        // Box i is the (i+1)th object in reading order.
        wrong: options.filter((o) => o.textContent !== `Rectangle, “Box ${o.getAttribute('aria-posinset') - 1}”`).length,
        gaps: options.filter((o, i) => Number(o.getAttribute('aria-posinset')) !== Number(options[0].getAttribute('aria-posinset')) + i).length,
        selected: options.filter((o) => o.getAttribute('aria-selected') === 'true').length,
        active: active && [active.textContent, active.getAttribute('aria-posinset'), active.getAttribute('aria-selected')],
      };
    });
    await p.waitForFunction(() => document.querySelector('#canvas-objects > li')?.getAttribute('aria-setsize') === '5000');
    let now = await shown();
    assert.ok(now.count >= 100 && now.count <= 500, `${now.count} options`);
    assert.deepEqual([now.first, now.sizes, now.wrong, now.gaps, now.active], [1, ['5000'], 0, 0, null]);
    await listen(ed);
    await p.focus('#canvas-objects');
    const walk = async (key, from, steps) => {
      for (let k = 1; k <= steps; k++) {
        await p.keyboard.press(key);
        const i = key === 'Tab' ? from + k : from - k;
        await p.waitForFunction((want) => {
          const list = document.getElementById('canvas-objects');
          const el = document.getElementById(list.getAttribute('aria-activedescendant'));
          return el && JSON.stringify([el.textContent, el.getAttribute('aria-posinset'), el.getAttribute('aria-selected')]) === want;
        }, JSON.stringify([`Rectangle, “Box ${i}”`, String(i + 1), 'true']), { timeout: 5000 })
          .catch(async () => assert.deepEqual((await shown()).active, [`Rectangle, “Box ${i}”`, String(i + 1), 'true']));
      }
    };
    // From nothing selected, Tab goes to the first object.
    await walk('Tab', -1, 1);
    // From the middle, Tab goes on past the window's end and Shift+Tab back
    // past its start, one object at a time (the window moves when the
    // active object comes within 30 of its edge).
    await p.evaluate(() => window.tarnwickEditor.select([window.tarnwickEditor.canvas.getObjects()[2 * 2500]]));
    await waitSaid(ed, /^Selected: Rectangle, “Box 2500”$/);
    const middle = (await shown()).first;
    await walk('Tab', 2500, 75);
    now = await shown();
    assert.ok(now.first > middle, 'the window moved on');
    assert.deepEqual([now.wrong, now.gaps, now.selected], [0, 0, 1]);
    await walk('Shift+Tab', 2575, 80);
    now = await shown();
    assert.ok(now.first < middle, 'the window moved back');
    assert.deepEqual([now.wrong, now.gaps, now.selected, now.sizes], [0, 0, 1, ['5000']]);
    await waitSaid(ed, /^Selected: Rectangle, “Box 2495”$/);
    // Everything deleted empties the list; undone, it comes back whole,
    // selected.
    await p.keyboard.press('Control+a');
    await p.keyboard.press('Delete');
    await waitSaid(ed, /^Deleted$/);
    await p.waitForFunction(() => document.querySelectorAll('#canvas-objects > li').length === 0);
    await p.keyboard.press('Control+z');
    await waitSaid(ed, /^Undone\. 5,?000 objects selected$/).catch(async () => assert.fail(JSON.stringify((await said(ed)).slice(-3))));
    now = await shown();
    assert.deepEqual([now.first, now.sizes, now.wrong, now.gaps, now.selected === now.count], [1, ['5000'], 0, 0, true]);
    await ed.assertClean(assert);
  });
});
