// Diagrams of other editors opened as documents: Excalidraw scenes, draw.io
// files (plain and compressed) and Mermaid flowcharts, from small files
// written by hand after the formats' public descriptions; hostile files open
// safely or are refused with a toast, and nothing they name is fetched.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';
import { browser, openEditor, pageSession, server } from './harness.mjs';

pageSession();

// (import.meta.dirname needs Node.js 20.11; Debian 12 has 18.)
const here = path.dirname(fileURLToPath(import.meta.url));
const fixture = (name) => readFileSync(path.join(here, 'imports', name), 'utf8');

// Opens text as the native side hands over a diagram file: its name alone,
// then its text. Resolves to whether it opened.
const openFile = (ed, name, text) => ed.openProject(text, { name });

// The document as a save would write it.
const saved = (ed) => ed.page.evaluate(() => JSON.parse(window.tarnwickEditor.projectText()));

// What the canvas shows of the current page: each object with its place on
// screen and, for lines, its ends.
const shown = (ed) => ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => {
  o.setCoords();
  const r = o.getBoundingRect();
  const out = {
    type: o.type, id: o.id ?? null, labelFor: o.labelFor ?? null, text: o.text ?? null,
    start: o.startBinding?.id ?? null, end: o.endBinding?.id ?? null,
    box: { l: r.left, t: r.top, r: r.left + r.width, b: r.top + r.height },
  };
  if (o.type === 'line' || o.type === 'arrow') {
    const p = o.calcLinePoints();
    const m = o.calcTransformMatrix();
    const at = (x, y) => ({ x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5] });
    out.a = at(p.x1, p.y1);
    out.b = at(p.x2, p.y2);
  }
  return out;
}));

// Whether every group on the page is as large as what it holds (a group
// smaller than its members cuts them off where it is drawn from its cache),
// and each label in a group sits on the centre of its shape.
const groupsHold = (ed) => ed.page.evaluate(() => {
  const faults = [];
  const walk = (g) => {
    const outer = g.getBoundingRect();
    const members = g.getObjects();
    for (const m of members) {
      const r = m.getBoundingRect();
      if (r.left < outer.left - 1 || r.top < outer.top - 1 || r.left + r.width > outer.left + outer.width + 1 ||
          r.top + r.height > outer.top + outer.height + 1) faults.push(`${m.type} ${m.text ?? ''} outside its group`);
      if (m.labelFor) {
        const owner = members.find((o) => o.id === m.labelFor);
        const [a, b] = [m.getCenterPoint(), owner.getCenterPoint()];
        if (Math.hypot(a.x - b.x, a.y - b.y) > 1) faults.push(`label ${m.text} off its shape`);
      }
      if (m.type === 'group') walk(m);
    }
  };
  window.tarnwickEditor.canvas.getObjects().filter((o) => o.type === 'group').forEach(walk);
  return faults;
});

const labelOf = (objects, id) => objects.find((o) => o.labelFor === id)?.text ?? null;

// How far a point is from an upright shape's centre, its outline being 1.
function outlineDistance(p, o) {
  const hw = (o.box.r - o.box.l) / 2;
  const hh = (o.box.b - o.box.t) / 2;
  const dx = Math.abs(p.x - (o.box.l + hw)) / hw;
  const dy = Math.abs(p.y - (o.box.t + hh)) / hh;
  if (o.type === 'ellipse') return Math.hypot(dx, dy);
  if (o.type === 'polygon') return dx + dy;
  return Math.max(dx, dy);
}

// Each bound line ends on the outline of its shapes, neither inside them
// nor away from them.
function assertBoundEnds(objects) {
  const byId = new Map(objects.filter((o) => o.id).map((o) => [o.id, o]));
  for (const l of objects.filter((o) => o.a)) {
    for (const [end, id] of [[l.a, l.start], [l.b, l.end]]) {
      if (!id) continue;
      const target = byId.get(id);
      assert.ok(target, `bound to a shape on the page: ${id}`);
      const d = outlineDistance(end, target);
      assert.ok(d > 0.9 && d < 1.25, `end ${JSON.stringify(end)} on the outline of the ${target.type} ${JSON.stringify(target.box)} (${d})`);
    }
  }
}

async function opened(name, text = fixture(name)) {
  const ed = await openEditor(browser, server);
  assert.equal(await openFile(ed, name, text), true, `${name} opened`);
  return { ed, doc: await saved(ed), toasts: (await ed.toasts()).join(' ') };
}

describe('Excalidraw scenes', () => {
  it('bring their shapes, colours, strokes and free text; a deleted element stays out', async () => {
    const { ed, doc, toasts } = await opened('shapes.excalidraw');
    const [p] = doc.pages;
    assert.equal(p.background, '#fffce8');
    assert.deepEqual(p.objects.map((o) => o.type), ['Rect', 'Ellipse', 'Polygon', 'Textbox']);
    const [box, round, choice, note] = p.objects;
    assert.deepEqual([box.fill, box.stroke, box.width, box.height], ['#a5d8ff', '#1971c2', 200, 100]);
    assert.ok(box.rx > 0, 'a rounded rectangle keeps round corners');
    assert.deepEqual([round.fill, round.opacity, round.strokeWidth], [null, 0.5, 4]);
    assert.ok(Array.isArray(round.strokeDashArray), 'a dashed stroke stays dashed');
    assert.ok(Math.abs(choice.angle - 30) < 0.01, 'turned by its angle');
    assert.equal(note.text, 'A note on its own');
    // The diagram keeps its layout: the ellipse 300 to the right of the box.
    assert.equal(round.left - box.left, 280);
    // A hatched fill is drawn solid, and said so.
    assert.match(toasts, /Opened “shapes” from Excalidraw\. 1 object was drawn in a simpler form\./);
    await ed.assertClean(assert);
  });

  it('keep labels in their shapes and on their arrow, and the arrow bound to both shapes', async () => {
    const { ed, doc } = await opened('arrow.excalidraw');
    const objects = doc.pages[0].objects;
    const arrow = objects.find((o) => o.type === 'Arrow');
    const [a, b] = objects.filter((o) => o.type === 'Rect' || o.type === 'Ellipse');
    assert.deepEqual([arrow.startBinding.id, arrow.endBinding.id], [a.id, b.id]);
    assert.deepEqual([arrow.startHead, arrow.endHead], ['none', 'arrow']);
    // A label comes as typed (originalText), not as the scene wrapped it.
    assert.deepEqual([labelOf(objects, a.id), labelOf(objects, b.id), labelOf(objects, arrow.id)], ['Start here', 'End', 'then']);
    assertBoundEnds(await shown(ed));

    // The document is not the scene's file: a save asks for a new one.
    await ed.clearPosted();
    await ed.page.keyboard.press('Control+s');
    const body = await ed.waitPosted('nativeDownload');
    assert.equal(body.filename, 'arrow.json');
    assert.equal(body.file, undefined, 'no file token: nothing is written over the scene');
    await ed.assertClean(assert);
  });

  it('keep nested groups as groups, and embedded pictures at their size', async () => {
    let { ed, doc } = await opened('group.excalidraw');
    const [outer, alone] = doc.pages[0].objects;
    assert.equal(outer.type, 'Group');
    assert.deepEqual(outer.objects.map((o) => o.type), ['Group', 'Textbox']);
    assert.deepEqual(outer.objects[0].objects.map((o) => o.type), ['Rect', 'Ellipse']);
    assert.equal(alone.type, 'Rect');
    assert.deepEqual(await groupsHold(ed), []);
    await ed.assertClean(assert);

    ({ ed, doc } = await opened('picture.excalidraw'));
    const [pic] = doc.pages[0].objects;
    assert.equal(pic.type, 'Image');
    assert.match(pic.src, /^data:image\/png;base64,iVBOR/);
    assert.deepEqual([pic.width * pic.scaleX, pic.height * pic.scaleY], [160, 80]);
    await ed.assertClean(assert);
  });

  it('open a hostile scene safely: nothing fetched or run, numbers within bounds, groups not too deep', async () => {
    const { ed, doc, toasts } = await opened('hostile.excalidraw');
    const objects = doc.pages[0].objects;
    assert.match(toasts, /1 picture from the web was left out/);
    assert.ok(!JSON.stringify(doc).includes('example.invalid'), 'no remote address kept');
    assert.ok(!objects.some((o) => o.type === 'Image'), 'neither the remote nor the SVG picture came in');
    const text = objects.find((o) => o.type === 'Textbox');
    assert.equal(text.text, '<img src=x onerror=alert(1)><script>alert(2)</script>', 'markup stays text');
    const depth = (o) => (o.type === 'Group' ? 1 + Math.max(...o.objects.map(depth)) : 0);
    assert.ok(Math.max(...objects.map(depth)) <= 16, 'groups nested within the project limit');
    const numbers = JSON.stringify(doc).match(/-?\d+(\.\d+)?(e[+-]?\d+)?/gi).map(Number);
    assert.ok(numbers.every((n) => Number.isFinite(n) && Math.abs(n) <= 1e6), 'every number finite and clamped');

    // A freehand stroke of more points than a call takes arguments.
    const points = Array.from({ length: 150000 }, (_, i) => [i % 500, Math.floor(i / 500)]);
    const stroke = JSON.stringify({ type: 'excalidraw', version: 2, elements: [{ id: 's', type: 'freedraw', x: 0, y: 0, width: 500, height: 300, points }] });
    assert.equal(await openFile(ed, 'stroke.excalidraw', stroke), true);
    const [line] = (await saved(ed)).pages[0].objects;
    assert.equal(line.type, 'Polyline');
    assert.ok(line.points.length > 1000 && line.points.length <= 100000, `${line.points.length} points`);
    await ed.assertClean(assert);
  });
});

// The compressed form of a page: raw deflate of the URI-encoded model, in
// base64, as the format describes it; made here with Node's zlib.
function compressDrawio(xml) {
  return xml.replace(/<diagram([^>]*)>\s*(<mxGraphModel[\s\S]*?<\/mxGraphModel>)\s*<\/diagram>/g,
    (_, attrs, model) => `<diagram${attrs}>${deflateRawSync(Buffer.from(encodeURIComponent(model))).toString('base64')}</diagram>`);
}

describe('draw.io files', () => {
  it('bring shapes by their style, HTML labels as text, and a shape they lack as a box', async () => {
    const { ed, doc, toasts } = await opened('shapes.drawio');
    const [p] = doc.pages;
    assert.equal(p.name, 'Shapes');
    assert.equal(p.background, '#f5f5f5');
    assert.deepEqual(p.objects.map((o) => o.type), ['Rect', 'Ellipse', 'Polygon', 'Triangle', 'Textbox', 'Rect']);
    const [box, oval, , tri, words, store] = p.objects;
    assert.deepEqual([box.fill, box.stroke], ['#dae8fc', '#6c8ebf']);
    assert.ok(box.rx > 0);
    assert.ok(Array.isArray(oval.strokeDashArray));
    // Its triangle points east: Tarnwick's, turned a quarter.
    assert.equal(tri.angle, 90);
    assert.equal(words.text, 'Plain words\non two lines');
    assert.deepEqual([store.width, store.height], [60, 80]);
    assert.match(toasts, /1 object was drawn in a simpler form/);
    await ed.assertClean(assert);
  });

  it('keep an edge bound to its shapes at the points it leaves and enters, with its label', async () => {
    const { ed, doc } = await opened('arrow.drawio');
    const objects = doc.pages[0].objects;
    const [edge, loose] = objects.filter((o) => o.type === 'Arrow');
    const [from, to] = objects.filter((o) => o.type === 'Rect' || o.type === 'Ellipse');
    assert.deepEqual(edge.startBinding, { id: from.id, x: 0.5, y: 0 }, 'leaves the middle of the right side');
    assert.deepEqual(edge.endBinding, { id: to.id });
    assert.deepEqual([edge.routing, edge.endHead], ['elbow', 'triangle']);
    assert.deepEqual([labelOf(objects, from.id), labelOf(objects, to.id), labelOf(objects, edge.id)], ['Request', 'Reply', 'sends']);
    assert.deepEqual([loose.startBinding, loose.endBinding, loose.startHead, loose.endHead], [undefined, undefined, 'dot', 'arrow']);
    assert.ok(Array.isArray(loose.strokeDashArray));
    assertBoundEnds(await shown(ed));
    await ed.assertClean(assert);
  });

  it('keep a group, a picture, and each diagram as a page of its own, compressed or not', async () => {
    let { ed, doc } = await opened('group.drawio');
    const [g, out] = doc.pages[0].objects.filter((o) => !o.labelFor);
    assert.equal(g.type, 'Group');
    assert.deepEqual(g.objects.map((o) => o.text ?? o.type), ['Rect', 'One', 'Rect', 'Two']);
    assert.equal(out.type, 'Rect');
    assert.deepEqual(await groupsHold(ed), []);
    await ed.assertClean(assert);

    let toasts;
    ({ ed, doc, toasts } = await opened('picture.drawio'));
    const [pic, icon] = doc.pages[0].objects;
    assert.equal(pic.type, 'Image');
    assert.deepEqual([pic.width * pic.scaleX, pic.height * pic.scaleY], [160, 80]);
    // An SVG picture comes in as a PNG of its drawing, at its size.
    assert.match(icon.src, /^data:image\/png;base64,/);
    assert.deepEqual([icon.width * icon.scaleX, icon.height * icon.scaleY], [80, 40]);
    const [blue] = await ed.pixels(icon.src, [[icon.width / 2, icon.height / 2]]);
    assert.deepEqual(blue, [0x25, 0x63, 0xeb, 255]);
    assert.match(toasts, /1 object was drawn in a simpler form/);
    await ed.assertClean(assert);

    const plain = fixture('pages.drawio');
    const compressed = compressDrawio(plain);
    assert.ok(!compressed.includes('mxGraphModel'), 'the fixture is compressed');
    // Early files deflated the model's UTF-8 text itself.
    const early = plain.replace(/<diagram([^>]*)>\s*(<mxGraphModel[\s\S]*?<\/mxGraphModel>)\s*<\/diagram>/g,
      (_, attrs, model) => `<diagram${attrs}>${deflateRawSync(Buffer.from(model)).toString('base64')}</diagram>`);
    for (const [name, text] of [['pages.drawio', plain], ['pages-compressed.drawio', compressed], ['pages-early.drawio', early]]) {
      ({ ed, doc } = await opened(name, text));
      assert.deepEqual(doc.pages.map((p) => [p.name, p.background, p.objects.filter((o) => o.labelFor).map((o) => o.text)]), [
        ['Overview', '#ffffff', ['First page']],
        ['Details', '#fff2cc', ['Second page', 'Also second, café ✓']],
      ], name);
      assert.ok(doc.pages[0].width >= 1000 && doc.pages[0].height >= 700, 'a page at least its diagram’s page size');
      await ed.assertClean(assert);
    }
  });

  it('open a hostile file safely, and refuse entities and a compressed bomb with a toast', async () => {
    const { ed, doc, toasts } = await opened('hostile.drawio');
    const objects = doc.pages[0].objects;
    assert.match(toasts, /1 picture from the web was left out/);
    assert.ok(!JSON.stringify(doc).includes('example.invalid'));
    assert.equal(labelOf(objects, objects[0].id), 'Hello', 'a label’s markup is dropped, its text kept');
    // An SVG picture with a script and a remote picture inside is drawn
    // without either (the page's log and requests show neither).
    assert.equal(objects.filter((o) => o.type === 'Image').length, 1);
    await ed.assertClean(assert);

    // Groups nested 40 deep come in 12 deep; what lies deeper is counted.
    const cells = Array.from({ length: 40 }, (_, i) => `<mxCell id="g${i}" style="group" vertex="1" parent="${i ? `g${i - 1}` : '1'}"><mxGeometry x="1" y="1" width="10" height="10" as="geometry"/></mxCell>`);
    const deep = `<mxfile><diagram name="Deep"><mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>${cells.join('')}<mxCell id="leaf" value="leaf" vertex="1" parent="g39"><mxGeometry width="50" height="20" as="geometry"/></mxCell><mxCell id="leaf2" value="leaf" vertex="1" parent="g30"><mxGeometry width="50" height="20" as="geometry"/></mxCell></root></mxGraphModel></diagram></mxfile>`;
    assert.equal(await openFile(ed, 'deep.drawio', deep), true);
    assert.match((await ed.toasts()).join(' '), /2 objects could not be brought in/);

    const before = await saved(ed);
    const bomb = `<mxfile><diagram name="Bomb">${deflateRawSync(Buffer.alloc(200 * 1024 * 1024, 0x41)).toString('base64')}</diagram></mxfile>`;
    const refusals = [
      ['entities.drawio', fixture('entities.drawio'), /This draw\.io file cannot be opened: it declares a document type/],
      ['bomb.drawio', bomb, /This draw\.io file cannot be opened: its pages inflate to more than 64 MB/],
      ['broken.drawio', '<mxfile><diagram name="A">not base64 at all!</diagram></mxfile>', /This draw\.io file cannot be opened: a compressed page is not base64/],
      ['other.xml', '<?xml version="1.0"?><project/>', /neither a Tarnwick project nor a diagram/],
    ];
    for (const [name, text, message] of refusals) {
      await ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
      assert.equal(await openFile(ed, name, text), false, name);
      assert.match((await ed.toasts()).join(' '), message, name);
      assert.deepEqual(await saved(ed), before, `${name} left the document as it was`);
    }
    await ed.assertClean(assert);
  });
});

describe('Mermaid flowcharts', () => {
  it('become labelled shapes joined by bound connectors, edge labels kept, no two shapes overlapping', async () => {
    const { ed, doc, toasts } = await opened('flow.mmd');
    assert.match(toasts, /Opened “flow” from Mermaid\./);
    const objects = await shown(ed);
    const shapes = objects.filter((o) => o.id && !o.a);
    const lines = objects.filter((o) => o.a);
    const labels = new Map(shapes.map((s) => [s.id, labelOf(objects, s.id)]));
    assert.deepEqual([...labels.values()].sort(), [
      'Backlog', 'Build the change', 'Code review', 'Is it urgent?', 'Plan the sprint', 'Release', 'Request comes in',
      'Tell the requester', 'Write a hotfix', 'Write the docs',
    ]);
    const edges = lines.map((l) => `${labels.get(l.start)} → ${labels.get(l.end)}${labelOf(objects, l.id) ? ` (${labelOf(objects, l.id)})` : ''}`);
    assert.deepEqual(edges.sort(), [
      'Backlog → Plan the sprint', 'Build the change → Code review (ready)', 'Code review → Release (approved)',
      'Is it urgent? → Backlog (no)', 'Is it urgent? → Write a hotfix (yes)', 'Plan the sprint → Build the change',
      'Plan the sprint → Write the docs', 'Release → Tell the requester', 'Request comes in → Is it urgent?',
      'Write a hotfix → Code review (review)', 'Write the docs → Code review (later)',
    ]);
    for (let i = 0; i < shapes.length; i++) {
      for (let j = i + 1; j < shapes.length; j++) {
        const [a, b] = [shapes[i].box, shapes[j].box];
        const apart = a.r <= b.l || b.r <= a.l || a.b <= b.t || b.b <= a.t;
        assert.ok(apart, `“${labels.get(shapes[i].id)}” and “${labels.get(shapes[j].id)}” do not overlap`);
      }
    }
    assertBoundEnds(objects);
    // Shapes and styles as written: a decision is a diamond, a circle an
    // ellipse with its own fill; left to right, as the header says.
    const typeOf = (label) => doc.pages[0].objects.find((o) => o.id === [...labels].find(([, l]) => l === label)[0]);
    assert.equal(typeOf('Is it urgent?').type, 'Polygon');
    assert.deepEqual([typeOf('Release').type, typeOf('Release').fill], ['Ellipse', '#dcfce7']);
    assert.ok(typeOf('Tell the requester').left > typeOf('Request comes in').left);
    await ed.assertClean(assert);
  });

  it('pasted as text, adds its diagram to the page with its connectors bound', async () => {
    const ed = await openEditor(browser, server);
    await ed.page.evaluate((t) => {
      window.handleNativePasteContent(t);
      return window.tarnwickEditor.nativeWork;
    }, 'graph TD\n  A[Ask] -->|why| B{Decide}\n  B --> C(Act)');
    const objects = await shown(ed);
    const ids = new Set(objects.filter((o) => o.id && !o.a).map((o) => o.id));
    const lines = objects.filter((o) => o.a);
    assert.equal(ids.size, 3);
    assert.equal(lines.length, 2);
    assert.ok(lines.every((l) => ids.has(l.start) && ids.has(l.end)), 'bound to the pasted shapes');
    assert.equal(labelOf(objects, lines.find((l) => labelOf(objects, l.id)).id), 'why');
    await ed.assertClean(assert);
  });

  it('run and fetch nothing, and refuse text beyond the limits with a toast', async () => {
    const { ed, doc } = await opened('hostile.mmd');
    const texts = doc.pages[0].objects.filter((o) => o.labelFor).map((o) => o.text);
    assert.ok(texts.includes('Hello') && texts.includes('alert(3)'), `labels are text without markup: ${texts}`);
    assert.ok(!JSON.stringify(doc).includes('example.invalid') && !JSON.stringify(doc).includes('javascript:'));
    await ed.assertClean(assert);

    const deep = `flowchart TD\n${'subgraph s\n'.repeat(20)}A --> B\n${'end\n'.repeat(20)}`;
    const many = `flowchart TD\n${Array.from({ length: 1001 }, (_, i) => `n${i} --> n${i + 1}`).join('\n')}`;
    const sequence = 'sequenceDiagram\n  Alice->>Bob: Hi';
    for (const [text, message] of [[deep, /nested more than 12 deep/], [many, /more than 1000 nodes/], [sequence, /only flowcharts/]]) {
      await ed.page.evaluate(() => document.getElementById('toasts').replaceChildren());
      assert.equal(await openFile(ed, 'big.mmd', text), false);
      assert.match((await ed.toasts()).join(' '), message);
    }
    await ed.assertClean(assert);
  });
});
