// The validator for untrusted editor JSON, exercised directly in node.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  Report, parseClipboard, parseProject, safeFileName, sanitizeObject, unwrapKept, unwrapKeptJson,
} from '../../resources/WebContent/src/model/sanitize.js';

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

describe('objects kept as read', () => {
  const odd = [
    { type: 'script', text: 'window.__pwned = 1', left: 5 },
    { type: 'Image', left: 1, top: 2, src: 'https://203.0.113.9/a.png' },
    { type: 'text', left: 3 },
    { type: '__proto__', polluted: true },
    // A file may hold the wrapper's own shape: it is kept like any unknown kind,
    // not trusted as a wrapper.
    { type: 'Unloadable', original: { type: 'rect', left: 1 } },
  ];
  const file = (objects) => JSON.stringify({ format: 'tarnwick-project', version: 2, name: 'n', pages: [{ width: 100, height: 100, objects }] });

  it('keeps a project’s unusable objects whole and inert, and gives them back unchanged', () => {
    const group = { type: 'group', objects: [{ type: 'rect', left: 1 }, odd[0]] };
    const res = parseProject(file([{ type: 'rect', left: 1 }, ...odd, group]));
    assert.equal(res.ok, true);
    const objects = res.project.pages[0].objects;
    assert.deepEqual(objects.map((o) => o.type), ['Rect', 'Unloadable', 'Unloadable', 'Unloadable', 'Unloadable', 'Unloadable', 'Group']);
    // Each wrapper holds the object as read and its text in the file.
    const kept = [...objects.slice(1, 6), objects[6].objects[1]];
    for (const [i, o] of [...odd, odd[0]].entries()) {
      const { source, ...wrapper } = kept[i];
      assert.deepEqual(wrapper, { type: 'Unloadable', original: o });
      assert.equal(source, JSON.stringify(o));
    }
    assert.equal(res.report.kept, 6);
    assert.equal(res.report.refused, 0);
    const back = JSON.parse(unwrapKeptJson(JSON.stringify(objects)));
    assert.deepEqual(back.slice(1, 6), odd);
    assert.deepEqual(back[6].objects[1], odd[0]);
    assert.equal(({}).polluted, undefined);
  });

  it('keeps them from our own copies only, and still leaves out unusable clip paths', () => {
    const ours = parseClipboard(JSON.stringify({ format: 'tarnwick-clipboard', version: 1, objects: odd.slice(0, 2) }));
    assert.deepEqual(unwrapKept(ours.objects), odd.slice(0, 2));
    const foreign = parseClipboard(JSON.stringify(odd.slice(0, 2)));
    assert.equal(foreign.ok, false);
    assert.match(foreign.error, /unknown object type “script”.*not embedded/);
    const clipped = parseProject(file([{ type: 'rect', clipPath: { type: 'script' } }]));
    assert.deepEqual(clipped.project.pages[0].objects, [{ type: 'Rect' }]);
    assert.match(clipped.report.summary(), /unknown object type “script”/);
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
