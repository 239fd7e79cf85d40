// The validator for untrusted editor JSON, exercised directly in node.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  Report, parseClipboard, parseProject, safeFileName, sanitizeObject,
} from '../../resources/WebContent/src/sanitize.js';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

function clean(obj) {
  const report = new Report();
  return { out: sanitizeObject(obj, report), report };
}

describe('sanitizeObject', () => {
  it('refuses objects it does not know or that would load something', () => {
    const cases = [
      [{ type: 'script' }, /unknown object type “script”/],
      [{ type: '__proto__' }, /unknown object type/],
      [{ type: 'constructor' }, /unknown object type/],
      [{ left: 1 }, /unknown object type/],
      ['rect', /not an object/],
      [{ type: 'image', src: 'https://203.0.113.9/a.png' }, /not embedded/],
      [{ type: 'image', src: 'data:image/svg+xml;base64,PHN2Zz4=' }, /not embedded/],
      [{ type: 'image', src: 'data:image/png;base64,AA"onerror' }, /not embedded/],
      [{ type: 'image' }, /not embedded/],
      [{ type: 'text' }, /text without text/],
      [{ type: 'path', path: [['M', 0, 0], ['X', 1]] }, /invalid path/],
      [{ type: 'path', path: 'M 0 0 L url(x)' }, /invalid path/],
      [{ type: 'polygon', points: [{ x: 0 }] }, /invalid points/],
    ];
    for (const [input, reason] of cases) {
      const { out, report } = clean(input);
      assert.equal(out, null, JSON.stringify(input));
      assert.match(report.summary(), reason, JSON.stringify(input));
    }
  });

  it('keeps known properties with checked values and drops the rest', () => {
    const { out } = clean({
      type: 'rect', left: 10, top: '20', width: 1e12, opacity: 3, fill: 'url(http://x)', stroke: 'rgba(1,2,3,0.5)',
      rx: 4, src: PNG, onload: 'alert(1)', crossOrigin: 'anonymous', filters: [{ type: 'Blur' }],
      shadow: { color: 'red', blur: 5, type: 'pattern', source: 'http://x' }, globalCompositeOperation: 'copy',
    });
    assert.deepEqual(out, {
      type: 'Rect', left: 10, width: 1e6, opacity: 1, stroke: 'rgba(1,2,3,0.5)', rx: 4,
      shadow: { type: 'shadow', color: 'red', blur: 5 },
    });
  });

  it('cleans nested content: groups, clip paths, gradients, text styles', () => {
    const { out, report } = clean({
      type: 'group',
      objects: [
        { type: 'i-text', text: 'a', styles: [{ start: 0, end: 1, style: { fill: 'blue', fontFamily: 'x;}', onclick: 1 } }] },
        { type: 'image', src: 'http://203.0.113.9/x.png' },
        {
          type: 'rect',
          fill: { type: 'linear', coords: { x1: 0, y1: 0, x2: 10, y2: 0 }, colorStops: [{ offset: 0, color: 'red' }, { offset: 2, color: 'javascript:x' }] },
          stroke: { type: 'pattern', source: 'http://203.0.113.9/p.png' },
          clipPath: { type: 'circle', radius: 5, clipPath: { type: 'script' } },
        },
      ],
      layoutManager: { type: 'Image', strategy: 'fit-content' },
    });
    assert.equal(out.type, 'Group');
    assert.equal(out.layoutManager, undefined);
    assert.deepEqual(out.objects.map((o) => o.type), ['IText', 'Rect']);
    assert.deepEqual(out.objects[0].styles, [{ start: 0, end: 1, style: { fill: 'blue' } }]);
    assert.deepEqual(out.objects[1].fill.colorStops, [{ offset: 0, color: 'red' }]);
    assert.equal(out.objects[1].stroke, null);
    assert.deepEqual(out.objects[1].clipPath, { type: 'Circle', radius: 5 });
    assert.equal(report.refused, 3);
  });

  it('stops at a nesting limit instead of recursing without end', () => {
    let deep = { type: 'rect' };
    for (let i = 0; i < 40; i++) deep = { type: 'group', objects: [deep] };
    const { report } = clean(deep);
    assert.match(report.summary(), /nested too deeply/);
  });
});

describe('parseProject and parseClipboard', () => {
  it('reads a project and cleans names and sizes', () => {
    const res = parseProject(`\uFEFF${JSON.stringify({
      format: 'tarnwick-project', version: 1, name: ' \u0007Poster ',
      pages: [{ name: '', width: 100.4, height: 50, background: 'expression(x)', objects: [{ type: 'ellipse', rx: 5, ry: 5 }] }],
    })}`);
    assert.equal(res.ok, true);
    assert.deepEqual(res.project, {
      name: 'Poster',
      pages: [{ name: 'Page 1', width: 100, height: 50, background: '#ffffff', objects: [{ type: 'Ellipse', rx: 5, ry: 5 }] }],
    });
  });

  it('takes our copy format, canvas JSON, arrays and single objects from the clipboard', () => {
    const r = { type: 'rect', left: 1 };
    for (const data of [
      { format: 'tarnwick-clipboard', version: 1, objects: [r, r] },
      { version: '5.3.0', objects: [r, r] },
      [r, r],
    ]) {
      const res = parseClipboard(JSON.stringify(data));
      assert.equal(res.ok, true);
      assert.equal(res.objects.length, 2);
    }
    assert.equal(parseClipboard(JSON.stringify(r)).objects.length, 1);
    assert.equal(parseClipboard('"just a string"').ok, false);
    assert.equal(parseClipboard('null').ok, false);
  });
});

describe('safeFileName', () => {
  it('gives plain file names', () => {
    const cases = [
      ['Poster', 'Poster'],
      ['a/b\\c', 'a-b-c'],
      ['..', 'Untitled'],
      ['.', 'Untitled'],
      ['', 'Untitled'],
      ['  ', 'Untitled'],
      ['.hidden', 'hidden'],
    ];
    for (const [input, expected] of cases) assert.equal(safeFileName(input), expected, input);
    const odd = safeFileName('x:y*?"<>|\n');
    assert.ok(!/[/\\:*?"<>|\n]/.test(odd), odd);
  });
});
