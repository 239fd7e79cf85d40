// Small documents for the page tests, the screenshots and the benchmark.

export const rect = (left, top, width, height, extra = {}) => ({
  type: 'Rect', originX: 'left', originY: 'top', left, top, width, height, fill: '#7aa2f7', ...extra,
});

export function project(pages, name = 'Sample') {
  return { format: 'tarnwick-project', version: 1, name, pages };
}

export function page(name, objects, width = 1200, height = 800, background = '#ffffff') {
  return { name, width, height, background, objects };
}

// A poster-like two-page document using every kind of object.
export function sampleProject(imageDataUrl) {
  const first = [
    rect(0, 0, 1200, 260, { fill: '#1e293b' }),
    { type: 'IText', originX: 'left', originY: 'top', left: 80, top: 70, text: 'Spring Workshop', fontSize: 84, fontFamily: 'DejaVu Sans', fontWeight: 'bold', fill: '#ffffff' },
    { type: 'IText', originX: 'left', originY: 'top', left: 84, top: 175, text: 'Shapes, type and colour — a hands-on afternoon', fontSize: 30, fontFamily: 'DejaVu Sans', fill: '#a5b4fc' },
    rect(80, 330, 320, 220, { fill: '#f59e0b', rx: 24, ry: 24 }),
    { type: 'Ellipse', originX: 'center', originY: 'center', left: 640, top: 440, rx: 130, ry: 110, fill: '#10b981', stroke: '#065f46', strokeWidth: 6 },
    { type: 'Triangle', originX: 'center', originY: 'center', left: 980, top: 440, width: 240, height: 220, fill: '#ef4444', angle: 8 },
    { type: 'Arrow', x1: 420, y1: 640, x2: 780, y2: 640, stroke: '#334155', strokeWidth: 6, strokeLineCap: 'round' },
    { type: 'Line', x1: 80, y1: 720, x2: 1120, y2: 720, stroke: '#cbd5e1', strokeWidth: 2 },
    { type: 'Path', path: [['M', 840, 600], ['C', 900, 540, 960, 700, 1020, 620], ['C', 1060, 570, 1100, 660, 1120, 610]], fill: null, stroke: '#8b5cf6', strokeWidth: 5, strokeLineCap: 'round' },
    {
      type: 'Group', originX: 'left', originY: 'top', left: 80, top: 600, width: 240, height: 80,
      objects: [
        rect(-120, -40, 240, 80, { fill: '#e0e7ff', rx: 40, ry: 40 }),
        { type: 'Text', originX: 'center', originY: 'center', left: 0, top: 0, text: 'Sign up', fontSize: 30, fontFamily: 'DejaVu Sans', fill: '#3730a3' },
      ],
    },
  ];
  if (imageDataUrl) {
    first.push({ type: 'Image', originX: 'left', originY: 'top', left: 1040, top: 60, width: 80, height: 80, src: imageDataUrl });
  }
  const second = [
    rect(100, 100, 600, 400, { fill: '#fde68a' }),
    { type: 'Textbox', originX: 'left', originY: 'top', left: 140, top: 140, width: 520, text: 'Page two has a text box that wraps its words across lines.', fontSize: 36, fill: '#78350f', fontFamily: 'DejaVu Serif' },
  ];
  return project([page('Cover', first), page('Details', second, 800, 600, '#fffbeb')]);
}

// n mixed objects spread over a large page, for the benchmark.
export function bigProject(n = 2000) {
  const objects = [];
  for (let i = 0; i < n; i++) {
    const x = (i * 37) % 1800 + 20;
    const y = Math.floor(i / 48) * 26 + 20;
    const hue = (i * 47) % 360;
    switch (i % 5) {
      case 0: objects.push(rect(x, y, 60, 20, { fill: `hsl(${hue},70%,60%)`, stroke: '#222222', strokeWidth: 1 })); break;
      case 1: objects.push({ type: 'Ellipse', left: x + 30, top: y + 10, rx: 30, ry: 10, fill: `hsl(${hue},60%,50%)` }); break;
      case 2: objects.push({ type: 'Line', x1: x, y1: y, x2: x + 60, y2: y + 20, stroke: '#333333', strokeWidth: 2 }); break;
      case 3: objects.push({ type: 'IText', originX: 'left', originY: 'top', left: x, top: y, text: `Item ${i}`, fontSize: 14, fill: '#111111' }); break;
      default: objects.push({ type: 'Path', path: [['M', x, y], ['L', x + 30, y + 20], ['L', x + 60, y]], fill: null, stroke: `hsl(${hue},80%,40%)`, strokeWidth: 2 });
    }
  }
  return project([page('Big', objects, 1920, 1080)], 'Benchmark');
}
