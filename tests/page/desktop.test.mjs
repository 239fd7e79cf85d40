// The desktop's settings on the page: what the app says (high contrast,
// reduced motion, text size) and the browser's own media queries.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { browser, openEditor, pageSession, server } from './harness.mjs';

pageSession();

const looks = (ed) => ed.page.evaluate(() => {
  const root = document.documentElement;
  const line = getComputedStyle(root).getPropertyValue('--line').trim();
  const transition = getComputedStyle(document.querySelector('.page-tools')).transitionDuration;
  const inspector = document.querySelector('.inspector');
  return {
    contrast: root.dataset.contrast,
    motion: root.dataset.motion,
    fontSize: getComputedStyle(root).fontSize,
    line,
    transition,
    inspectorWidth: Math.round(inspector.getBoundingClientRect().width),
  };
});

describe('desktop settings', () => {
  it('the app\'s settings at the start and each change after it reach the interface', async () => {
    const ed = await openEditor(browser, server, {
      desktop: { languages: [], appearance: { highContrast: true, reducedMotion: true, textScale: 1.5 } },
    });
    let now = await looks(ed);
    assert.equal(now.contrast, 'more');
    assert.equal(now.motion, 'reduce');
    assert.equal(now.fontSize, '19.5px');
    assert.equal(now.line, '#000000');
    assert.equal(now.transition, '0s');

    await ed.page.evaluate(() => window.handleNativeAppearance('{"highContrast":false,"reducedMotion":false,"textScale":1}'));
    const normal = await looks(ed);
    assert.equal(normal.contrast, 'normal');
    assert.equal(normal.motion, 'normal');
    assert.equal(normal.fontSize, '13px');
    assert.notEqual(normal.line, '#000000');
    assert.notEqual(normal.transition, '0s');
    assert.ok(now.inspectorWidth > normal.inspectorWidth * 1.4, 'the panels grow with the text');

    // What the page cannot read, or a value of the wrong kind, changes nothing
    // or keeps the default.
    await ed.page.evaluate(() => window.handleNativeAppearance('{"textScale":'));
    assert.deepEqual(await looks(ed), normal);
    await ed.page.evaluate(() => window.handleNativeAppearance('{"highContrast":"yes","textScale":"huge"}'));
    assert.deepEqual(await looks(ed), normal);
    await ed.page.evaluate(() => window.handleNativeAppearance('{"textScale":100}'));
    assert.equal((await looks(ed)).fontSize, '39px');
  });

  it('outside the app, the browser\'s prefers-contrast and prefers-reduced-motion count', async () => {
    const ed = await openEditor(browser, server, { contrast: 'more', reducedMotion: 'reduce' });
    const now = await looks(ed);
    assert.equal(now.contrast, 'more');
    assert.equal(now.motion, 'reduce');
    await ed.page.emulateMedia({ contrast: 'no-preference', reducedMotion: 'no-preference' });
    await ed.page.waitForFunction(() => document.documentElement.dataset.contrast === 'normal');
    const after = await looks(ed);
    assert.equal(after.contrast, 'normal');
    assert.equal(after.motion, 'normal');
  });
});
