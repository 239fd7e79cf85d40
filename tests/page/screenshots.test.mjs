// Screenshots of the editor with a sample document, kept under the build
// folder for people to look at, plus layout checks that catch panels
// spilling over or a page that did not draw.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { browser, ensureArtifactDir, openEditor, pageSession, server, solidPng } from './harness.mjs';
import { sampleProject } from './fixtures.mjs';

pageSession();
let dir;
before(() => {
  dir = ensureArtifactDir();
});

async function overflowing(page) {
  return page.$$eval('.topbar, .toolbar, .pages-panel, .inspector, .section, .statusbar', (els) =>
    els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.className));
}

describe('screenshots', () => {
  for (const scheme of ['light', 'dark']) {
    it(`shows the sample document in the ${scheme} appearance`, async () => {
      const ed = await openEditor(browser, server, { colorScheme: scheme });
      const img = await solidPng(64, 64, [255, 140, 0]);
      assert.equal(await ed.page.evaluate((t) => { window.handleNativeFileContent(t); return window.tarnwickEditor.nativeWork; }, JSON.stringify(sampleProject(img))), true);
      await ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
      // Let the page thumbnails render.
      await ed.page.waitForFunction(() => [...document.querySelectorAll('.thumb img')].every((i) => i.src));

      const colours = await ed.page.evaluate(() => {
        const c = window.tarnwickEditor.canvas;
        const v = c.viewportTransform;
        const ctx = c.lowerCanvasEl.getContext('2d');
        const px = (x, y) => [...ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data].slice(0, 3);
        return {
          pasteboard: px(5, 5),
          // Inside the page, below the dark header band, left of the shapes.
          page: px(v[4] + 40 * v[0], v[5] + 300 * v[3]),
          bg: getComputedStyle(document.body).backgroundColor,
        };
      });
      assert.notDeepEqual(colours.page, colours.pasteboard, 'page is drawn over the pasteboard');
      assert.deepEqual(colours.page, [255, 255, 255]);
      const dark = scheme === 'dark';
      assert.equal(colours.pasteboard[0] < 100, dark, `pasteboard follows the ${scheme} scheme`);
      assert.deepEqual(await overflowing(ed.page), []);
      await ed.page.screenshot({ path: path.join(dir, `editor-${scheme}.png`) });

      await ed.click(240, 440);
      assert.equal(await ed.page.isVisible('#sec-arrange'), true);
      assert.deepEqual(await overflowing(ed.page), []);
      await ed.page.screenshot({ path: path.join(dir, `editor-${scheme}-selection.png`) });

      await ed.page.keyboard.press('Control+e');
      await ed.page.screenshot({ path: path.join(dir, `editor-${scheme}-export.png`) });
      await ed.page.keyboard.press('Escape');
      await ed.page.keyboard.press('?');
      await ed.page.screenshot({ path: path.join(dir, `editor-${scheme}-shortcuts.png`) });
      await ed.assertClean(assert);
    });
  }

  // The picture of a connected diagram in the README (docs/diagram.png is
  // this screenshot, scaled down): drawn with the tools as a person would.
  it('draws a labelled flowchart whose arrows stay on their boxes', async () => {
    const ed = await openEditor(browser, server);
    const type = async (text) => {
      await ed.page.keyboard.type(text);
      await ed.page.waitForFunction((t) => window.tarnwickEditor.canvas.getActiveObject()?.text === t, text);
      await ed.page.keyboard.press('Escape');
      await ed.page.keyboard.press('Escape');
    };
    const boxes = [[160, 420, 'Collect requests'], [760, 420, 'Review with the team'], [1360, 420, 'Publish result']];
    for (const [x, y, label] of boxes) {
      await ed.page.keyboard.press('r');
      await ed.drag([x, y], [x + 400, y + 200]);
      await ed.click(x + 200, y + 100, { clickCount: 2 });
      await type(label);
    }
    for (const [from, to] of [[0, 1], [1, 2]]) {
      await ed.page.keyboard.press('a');
      await ed.drag([boxes[from][0] + 200, 520], [boxes[to][0] + 200, 520]);
      await ed.page.keyboard.press('Escape');
    }
    await ed.page.keyboard.press('t');
    await ed.click(160, 160);
    await type('Release flow');
    // Move the middle box down: both arrows and its label follow.
    await ed.drag([960, 450], [960, 750]);
    await ed.page.keyboard.press('Escape');
    const bound = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects()
      .filter((o) => o.type === 'arrow').map((o) => Boolean(o.startBinding && o.endBinding)));
    assert.deepEqual(bound, [true, true]);
    await ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
    await ed.page.waitForFunction(() => [...document.querySelectorAll('.thumb img')].every((i) => i.src));
    assert.deepEqual(await overflowing(ed.page), []);
    await ed.page.screenshot({ path: path.join(dir, 'diagram.png') });
    await ed.assertClean(assert);
  });

  it('fits a small window', async () => {
    const ed = await openEditor(browser, server, { viewport: { width: 1024, height: 640 } });
    await ed.page.evaluate((t) => { window.handleNativeFileContent(t); return window.tarnwickEditor.nativeWork; }, JSON.stringify(sampleProject()));
    assert.deepEqual(await overflowing(ed.page), []);
    await ed.page.screenshot({ path: path.join(dir, 'editor-small.png') });
  });
});
