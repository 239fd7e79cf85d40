// SVG export: one SVG per page, at the page's size, with its shapes as vector
// elements and its pictures embedded as they are.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { browser, decodeDataUrl, openEditor, pageSession, pngSize, server, solidPng } from './harness.mjs';

// Renders the SVG with librsvg (what GNOME's viewers and thumbnailers use) and
// reads back the size and one pixel of the picture.
function renderWithRsvg(svg, x, y) {
  const dir = mkdtempSync(path.join(tmpdir(), 'tarnwick-svg-'));
  try {
    writeFileSync(path.join(dir, 'page.svg'), svg);
    execFileSync('rsvg-convert', ['--output', path.join(dir, 'page.png'), path.join(dir, 'page.svg')]);
    const size = pngSize(readFileSync(path.join(dir, 'page.png')));
    const pixel = execFileSync('convert', [path.join(dir, 'page.png'), '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'],
      { encoding: 'utf8' });
    return { size, pixel };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
import { page, project, sampleProject } from './fixtures.mjs';

pageSession();

async function exportSvg(ed, scope) {
  await ed.clearPosted();
  await ed.page.keyboard.press('Control+e');
  for (const f of ['png', 'jpeg', 'pdf', 'svg']) await ed.page.setChecked(`#export input[value=${f}]`, f === 'svg');
  await ed.page.check(`#export input[name=scope][value=${scope}]`);
  await ed.page.click('#export-go');
}

describe('SVG export', () => {
  it('is well-formed XML whatever characters its texts hold', async () => {
    const ed = await openEditor(browser, server);
    let every = '';
    for (let c = 0; c < 0x20; c++) every += String.fromCharCode(c);
    const text = `A${every}B\uFFFE\uFFFF C\uD800 D\uDC00 E\uD83D\uDE00 <&>"' end`;
    const doc = project([page('P', [{ type: 'Textbox', originX: 'left', originY: 'top', left: 20, top: 20, width: 800,
      text, fontSize: 20, fill: '#000000' }], 900, 300)], 'Controls');
    await ed.page.evaluate((t) => window.handleNativeFileContent(t), JSON.stringify(doc));
    await ed.page.evaluate(() => window.tarnwickEditor.nativeWork);
    await exportSvg(ed, 'current');
    const svg = decodeDataUrl((await ed.waitPosted('nativeDownload')).data).bytes.toString('utf8');
    // libxml2 (through librsvg) refuses any character XML forbids.
    const { size } = renderWithRsvg(svg, 1, 1);
    assert.deepEqual(size, { width: 900, height: 300 });
    assert.ok(!/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/.test(svg));
    assert.ok(svg.includes('\uD83D\uDE00'), 'a paired surrogate stays');
    assert.ok(svg.includes('C\uFFFD'), 'an unpaired one is replaced');
    assert.ok(svg.includes('&lt;&amp;&gt;'), 'markup characters are still escaped');
  });

  it('writes the page as SVG with its picture embedded and its arrow drawn', async () => {
    const ed = await openEditor(browser, server);
    const png = await solidPng(8, 8, [0, 128, 255]);
    await ed.page.evaluate((t) => window.handleNativeFileContent(t), JSON.stringify(sampleProject(png)));
    await ed.page.evaluate(() => window.tarnwickEditor.nativeWork);
    await exportSvg(ed, 'current');
    const body = await ed.waitPosted('nativeDownload');
    assert.equal(body.filename, 'Sample.svg');
    const { mime, bytes } = decodeDataUrl(body.data);
    assert.equal(mime, 'image/svg+xml');
    const svg = bytes.toString('utf8');
    assert.match(svg, /<svg[^>]*width="1200"[^>]*height="800"/);
    assert.match(svg, /viewBox="0 0 1200 800"/);
    assert.ok(svg.includes(png), 'the picture is embedded as its own data URL');
    assert.match(svg, /<polygon points="[^"]+" fill="[^"]+" stroke="none"/, 'the arrowhead is drawn');
    assert.ok(!/<script|href="(?!data:)[a-z]+:/i.test(svg), 'nothing refers outside the file');
    // A real parser accepts it.
    const parsed = await ed.page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      return doc.querySelector('parsererror') ? null : doc.documentElement.children.length;
    }, svg);
    assert.ok(parsed > 0);
    // The 8 × 8 picture lies at 1040, 60 (its box is larger than the picture).
    const { size, pixel } = renderWithRsvg(svg, 1044, 64);
    assert.deepEqual(size, { width: 1200, height: 800 });
    assert.match(pixel, /#0080FF/i, 'the embedded picture is drawn where it lies');
    await ed.assertClean(assert);
  });

  it('writes one SVG per chosen page into the folder', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.evaluate((t) => window.handleNativeFileContent(t), JSON.stringify(sampleProject(null)));
    await ed.page.evaluate(() => window.tarnwickEditor.nativeWork);
    await exportSvg(ed, 'all');
    const body = await ed.waitPosted('nativeBatchDownload');
    assert.deepEqual(body.files.map((f) => f.filename), ['Sample - Cover.svg', 'Sample - Details.svg']);
    const second = decodeDataUrl(body.files[1].data).bytes.toString('utf8');
    assert.match(second, /<svg[^>]*width="800"[^>]*height="600"/);
    await ed.assertClean(assert);
  });
});
