// The page in the user's language: the language chosen from the desktop's
// (or the browser's) languages, plural forms, the right-to-left layout, and
// the pseudo-language, in which every text of the catalogue comes out marked
// ⟦…⟧, so that a text on screen without the marks escaped the catalogue.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { artifactDir, browser, ensureArtifactDir, openEditor, pageSession, server } from './harness.mjs';

pageSession();

const inLanguage = (languages, opts = {}) => openEditor(browser, server, {
  desktop: { languages, appearance: { highContrast: false, reducedMotion: false, textScale: 1 } }, ...opts,
});

// Its names are the user's, not texts of the app: marked as the scan expects.
const rects = (n) => ({
  name: '⟦Shapes⟧',
  pages: [{ name: '⟦One⟧', width: 800, height: 600, background: '#ffffff',
    objects: Array.from({ length: n }, (_, i) => ({ type: 'Rect', left: 20 + 30 * (i % 20), top: 20 + 30 * Math.floor(i / 20), width: 20, height: 20, fill: '#3d7eff' })) }],
});

async function selectionStatus(ed, n) {
  await ed.page.evaluate(async (project) => {
    await window.tarnwickEditor.setDocument(project, 'Open project');
    window.tarnwickEditor.selectAll();
  }, rects(n));
  return ed.page.textContent('#status-selection');
}

// Every text a user can see or hear on the page as it is now: text nodes
// (svg and canvas aside) and the attributes tooltips and assistive tools read.
const pageTexts = (ed) => ed.page.evaluate(() => {
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let node = walker.currentNode; node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue.trim();
      const parent = node.parentElement;
      if (text && !parent.closest('svg, script, style')) {
        found.push({ text, where: parent.closest('[id]')?.id || parent.localName, kbd: parent.localName === 'kbd',
          font: Boolean(parent.closest('#p-font')) });
      }
    } else {
      for (const name of ['title', 'aria-label', 'aria-description', 'placeholder', 'alt']) {
        const value = node.getAttribute(name);
        if (value) found.push({ text: value, where: `${node.closest('[id]')?.id || node.localName}[${name}]` });
      }
    }
  }
  for (const input of document.querySelectorAll('input[type=text]')) {
    if (input.value) found.push({ text: input.value, where: `${input.id}.value` });
  }
  return found;
});

// Texts that are no texts of the app: the names of fonts, a key's own letter,
// and the names of file formats.
const exempt = (entry) => !/\p{L}/u.test(entry.text) || /^#[0-9a-f]{6}$/.test(entry.text) || entry.font || (entry.kbd && /^([A-Z0-9]|F\d+)$/.test(entry.text));

describe('languages', () => {
  it('in the pseudo-language no text on the page escapes the catalogue', async () => {
    const ed = await inLanguage(['en-XA']);
    const seen = [];
    const look = async (what) => seen.push(...(await pageTexts(ed)).map((e) => ({ ...e, what })));
    await look('at the start');
    // A selection, its panel and the status line.
    await selectionStatus(ed, 3);
    await look('with a selection');
    await ed.page.evaluate(() => window.tarnwickEditor.canvas.discardActiveObject());
    // The context menu, the sheets, a question and a toast.
    const box = await ed.page.locator('#canvas').boundingBox();
    await ed.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    await ed.page.waitForSelector('#context-menu:not([hidden])');
    await look('the context menu');
    await ed.page.keyboard.press('Escape');
    for (const action of ['shortcuts', 'export', 'settings']) {
      await ed.page.click(`[data-action="${action}"]`);
      await ed.page.waitForSelector(`#${action}:not([hidden])`);
      await look(`the ${action} sheet`);
      if (action === 'export') {
        ensureArtifactDir();
        await ed.page.screenshot({ path: path.join(artifactDir, 'pseudo-language-export.png') });
      }
      await ed.page.keyboard.press('Escape');
    }
    await ed.page.evaluate(() => window.handleNativeSaveResult(JSON.stringify({ kind: 'batch', status: 'saved', saved: 2, total: 3, folder: 'out' })));
    await ed.page.click('[data-action="new"]');
    await ed.page.waitForSelector('#question:not([hidden])');
    await look('the question');
    ensureArtifactDir();
    await ed.page.screenshot({ path: path.join(artifactDir, 'pseudo-language.png') });

    const escaped = seen.filter((e) => !exempt(e) && !e.text.includes('⟦'));
    assert.deepEqual([...new Map(escaped.map((e) => [`${e.text} (${e.where})`, e.what])).entries()], []);
    assert.ok(seen.length > 200, `the scan saw the page's texts (${seen.length})`);
    await ed.assertClean(assert);
  });

  it('the language is the first of the desktop\'s with a catalogue, then the browser\'s; English otherwise', async () => {
    const cases = [
      [{ desktop: ['de-AT', 'fr'] }, 'de', 'Rechteck (R)'],
      [{ desktop: ['pt-BR', 'fr-CA'] }, 'fr', 'Rectangle (R)'],
      [{ desktop: ['sv', 'en-GB', 'de'] }, 'en', 'Rectangle (R)'],
      [{ desktop: [], locale: 'de-DE' }, 'de', 'Rechteck (R)'],
    ];
    for (const [{ desktop, locale }, lang, title] of cases) {
      const ed = await inLanguage(desktop, { locale });
      const got = await ed.page.evaluate(() => ({
        lang: document.documentElement.lang,
        title: document.querySelector('[data-action="toolRect"]').title,
      }));
      assert.deepEqual(got, { lang, title }, JSON.stringify(desktop));
      await ed.context.close();
    }
  });

  it('a catalogue that does not load leaves the page in English, started and saying why', async () => {
    const ed = await inLanguage(['de-DE'], { fail: '**/chunks/de-*.js' });
    assert.equal(await ed.page.getAttribute('[data-action="toolRect"]', 'title'), 'Rectangle (R)');
    assert.ok(ed.errors.some((e) => /The de texts could not be loaded/.test(e)), ed.errors.join('\n'));
    await ed.context.close();
  });

  it('no panel spills over in any language, with a line selected and its fields shown', async () => {
    for (const lang of ['de', 'fr', 'ar']) {
      const ed = await inLanguage([lang]);
      await ed.page.keyboard.press('l');
      await ed.drag([300, 300], [500, 400]);
      const over = await ed.page.$$eval('.topbar, .toolbar, .pages-panel, .inspector, .section, .field, .statusbar',
        (els) => els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.id || e.className));
      assert.deepEqual(over, [], lang);
      await ed.context.close();
    }
  });

  it('counts take the language\'s plural forms', async () => {
    const cases = [
      ['ar', 2, '2 محددان'.replace('2 ', 'اثنان ')],
      ['ar', 3, '3 محددة'],
      ['ar', 11, '11 محددًا'],
      ['ar', 100, '100 محدد'],
      ['fr', 2, '2 sélectionnés'],
      ['de', 2, '2 ausgewählt'],
    ];
    const eds = {};
    for (const [lang, n, text] of cases) {
      eds[lang] ??= await inLanguage([lang]);
      assert.equal(await selectionStatus(eds[lang], n), text, `${lang} ${n}`);
    }
    // The key names of the shortcut sheet are the language's own.
    const sheet = await eds.de.page.$$eval('#shortcut-list kbd', (els) => els.map((e) => e.textContent));
    assert.ok(sheet.includes('Strg+Umschalt+S') && sheet.includes('Entf'), sheet.join(' '));
  });

  it('Arabic mirrors the layout but not the drawing', async () => {
    const ed = await inLanguage(['ar']);
    await selectionStatus(ed, 3);
    const layout = await ed.page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      return {
        dir: document.documentElement.dir,
        lang: document.documentElement.lang,
        toolsRight: box('.toolbar').left > box('.workspace').left,
        inspectorLeft: box('.inspector').right <= box('.workspace').left + 1,
        exportBeforeUndo: box('[data-action="export"]').left > box('[data-action="undo"]').left,
        canvas: getComputedStyle(document.getElementById('canvas')).direction,
        label: document.querySelector('[data-action="toolRect"]').getAttribute('aria-label'),
      };
    });
    assert.deepEqual(layout, { dir: 'rtl', lang: 'ar', toolsRight: true, inspectorLeft: true, exportBeforeUndo: true,
      canvas: 'ltr', label: 'مستطيل' });
    ensureArtifactDir();
    await ed.page.screenshot({ path: path.join(artifactDir, 'right-to-left.png') });
    await ed.assertClean(assert);
  });
});
