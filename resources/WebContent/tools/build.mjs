// Builds the editor page into a folder: app.js (the sources bundled with
// fabric), chunks/ (jspdf, loaded when a PDF is made), index.html,
// styles.css and icon.svg.
//   node build.mjs <output-folder>
import { build } from 'esbuild';
import { copyFile, mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs <output-folder>');
  process.exit(2);
}

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });
await build({
  entryPoints: { app: path.join(root, 'src', 'main.js') },
  outdir: out,
  // What is imported on demand (the PDF library) goes into chunks of its
  // own, fetched the first time it is used.
  splitting: true,
  chunkNames: 'chunks/[name]-[hash]',
  bundle: true,
  format: 'esm',
  target: ['es2022'],
  platform: 'browser',
  minify: true,
  sourcemap: 'linked',
  legalComments: 'linked',
  // jspdf loads these only for its HTML and SVG features, which the
  // editor does not use.
  external: ['html2canvas', 'dompurify', 'canvg'],
  logLevel: 'warning',
});
for (const f of ['index.html', 'styles.css', 'icon.svg']) {
  await copyFile(path.join(root, f), path.join(out, f));
}
