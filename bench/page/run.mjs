// Editor page benchmark in Chromium: the script the real app's benchmark runs
// beside the page (bench/page/webkitgtk/bench.js: open a 2,000-object
// document, full redraws, frames drawn while panning and zooming), here in
// headless Chromium. Uses the built bundle in TARNWICK_WEBCONTENT_DIR (default
// build/share/tarnwick/WebContent).
//   node bench/page/run.mjs [--objects 2000] [--runs 9] [--json]
import { readFile } from 'node:fs/promises';
import { launch, openEditor, startServer } from '../../tests/page/harness.mjs';
import { bigProject } from '../../tests/page/fixtures.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const objects = arg('objects', 2000);
const runs = arg('runs', 9);
const asJson = process.argv.includes('--json');

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const q = (p) => {
    const i = (s.length - 1) * p;
    const lo = Math.floor(i);
    return s[lo] + (s[Math.ceil(i)] - s[lo]) * (i - lo);
  };
  return { median: q(0.5), q1: q(0.25), q3: q(0.75), min: s[0], max: s.at(-1), n: s.length };
}

const fmt = (label, st, unit) => {
  const f = (v) => v.toFixed(1);
  return `${label.padEnd(12)} median ${f(st.median)} ${unit}  (IQR ${f(st.q1)}–${f(st.q3)}, range ${f(st.min)}–${f(st.max)}, n=${st.n})`;
};

const script = await readFile(new URL('./webkitgtk/bench.js', import.meta.url), 'utf8');
const text = JSON.stringify(bigProject(objects));
const server = await startServer();
const browser = await launch();
const results = [];
try {
  for (let r = 0; r < runs; r++) {
    const ed = await openEditor(browser, server);
    // The script's own load listener has nothing to wait for here (the page
    // has loaded); its measure function is called directly.
    await ed.page.evaluate(script);
    const result = await ed.page.evaluate((t) => window.tarnwickBenchMeasure(t), text);
    if (!result.ok || result.objects !== objects) throw new Error(`expected ${objects} objects, found ${result.objects}`);
    results.push(result);
    await ed.context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

if (asJson) {
  console.log(JSON.stringify({ runs: results }));
} else {
  console.log(`Editor page, ${objects} objects, Chromium headless, viewport 1400×860`);
  console.log(fmt('open', stats(results.map((r) => r.open)), 'ms'));
  console.log(fmt('redraw', stats(results.flatMap((r) => r.redraws)), 'ms'));
  console.log(fmt('+raster', stats(results.flatMap((r) => r.flushed)), 'ms'));
  console.log(fmt('pan', stats(results.map((r) => r.pan.fps)), 'fps'));
  console.log(fmt('zoom', stats(results.map((r) => r.zoom.fps)), 'fps'));
}
