// Editor page benchmark: a 2,000-object document in Chromium.
//   open:   handleNativeFileContent(text) until the page is drawn
//   redraw: one full canvas redraw (fabric's renderAll), then with the
//           drawn pixels flushed, which is where software raster shows
// Prints median, quartiles and range. Uses the built bundle in
// TARNWICK_WEBCONTENT_DIR (default build/share/tarnwick/WebContent).
//   node bench/page/run.mjs [--objects 2000] [--runs 9]
import { launch, openEditor, startServer } from '../../tests/page/harness.mjs';
import { bigProject } from '../../tests/page/fixtures.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const objects = arg('objects', 2000);
const runs = arg('runs', 9);
const redraws = arg('redraws', 40);

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const q = (p) => {
    const i = (s.length - 1) * p;
    const lo = Math.floor(i);
    return s[lo] + (s[Math.ceil(i)] - s[lo]) * (i - lo);
  };
  return { median: q(0.5), q1: q(0.25), q3: q(0.75), min: s[0], max: s.at(-1), n: s.length };
}

const fmt = (label, st, target) => {
  const f = (v) => v.toFixed(1);
  const verdict = st.median < target ? 'within' : 'OVER';
  return `${label.padEnd(8)} median ${f(st.median)} ms  (IQR ${f(st.q1)}–${f(st.q3)}, range ${f(st.min)}–${f(st.max)}, n=${st.n})  target < ${target} ms: ${verdict}`;
};

const text = JSON.stringify(bigProject(objects));
const server = await startServer();
const browser = await launch();
const openTimes = [];
const redrawTimes = [];
const flushTimes = [];
try {
  for (let r = 0; r < runs; r++) {
    const ed = await openEditor(browser, server);
    const t = await ed.page.evaluate(async (t) => {
      const start = performance.now();
      window.handleNativeFileContent(t);
      const ok = await window.tarnwickEditor.nativeWork;
      if (!ok) throw new Error('benchmark document was refused');
      // Forces the drawn pixels out, then waits for the frame.
      window.tarnwickEditor.canvas.lowerCanvasEl.getContext('2d').getImageData(0, 0, 1, 1);
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      return performance.now() - start;
    }, text);
    openTimes.push(t);
    const count = await ed.page.evaluate(() => window.tarnwickEditor.canvas.getObjects().length);
    if (count !== objects) throw new Error(`expected ${objects} objects, found ${count}`);
    const times = await ed.page.evaluate((n) => {
      const c = window.tarnwickEditor.canvas;
      const ctx = c.lowerCanvasEl.getContext('2d');
      c.discardActiveObject();
      const js = [];
      const flushed = [];
      for (let i = 0; i < n; i++) {
        const start = performance.now();
        c.renderAll();
        js.push(performance.now() - start);
        ctx.getImageData(0, 0, 1, 1);
        flushed.push(performance.now() - start);
      }
      return { js, flushed };
    }, redraws);
    // The first redraws warm caches; the steady state is what panning feels like.
    redrawTimes.push(...times.js.slice(5));
    flushTimes.push(...times.flushed.slice(5));
    await ed.context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

console.log(`Editor page, ${objects} objects, Chromium headless (software raster), viewport 1400×860`);
console.log(fmt('open', stats(openTimes), 1000));
console.log(fmt('redraw', stats(redrawTimes), 16));
console.log(fmt('+raster', stats(flushTimes), 16));
