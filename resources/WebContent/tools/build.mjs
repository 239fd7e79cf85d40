// Builds the editor page into a folder: app.js (the editor's start), chunks/
// (the code app.js shares with what is loaded on demand, and that: the
// catalogue of the page's language, the exports, jspdf and svg2pdf.js when a
// PDF is made, the importers of other editors' diagrams), index.html,
// styles.css and icon.svg; with --metafile, esbuild's account of which input
// files went into which output (what the package's copyright file is made
// from).
//   node build.mjs <output-folder> [--metafile FILE]
import { build } from 'esbuild';
import { copyFile, mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const repo = path.resolve(root, '..', '..');
const [outArgument, ...options] = process.argv.slice(2);
const out = outArgument && path.resolve(outArgument);
const metafileAt = options[0] === '--metafile' ? options[1] : undefined;
if (!out || options.length !== (metafileAt ? 2 : 0)) {
  console.error('usage: node build.mjs <output-folder> [--metafile FILE]');
  process.exit(2);
}

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });
const result = await build({
  // The metafile names its files relative to this folder: node_modules/…
  // for the npm packages, as package-lock.json does.
  absWorkingDir: repo,
  entryPoints: { app: path.join(root, 'src', 'main.js') },
  outdir: out,
  // What is imported on demand goes into chunks of its own, fetched the
  // first time it is used; code both app.js and those use, into chunks
  // app.js imports.
  splitting: true,
  chunkNames: 'chunks/[name]-[hash]',
  bundle: true,
  format: 'esm',
  target: ['es2022'],
  platform: 'browser',
  minify: true,
  sourcemap: 'linked',
  legalComments: 'linked',
  // fabric's build of one module a file rather than its one pre-bundled
  // file, so that what the editor never uses (image filters, patterns, the
  // spray and pattern brushes) is left out of the page.
  alias: { fabric: path.join(repo, 'node_modules', 'fabric', 'dist', 'fabric.min.mjs') },
  // jspdf loads these only for its HTML and SVG features, which the
  // editor does not use.
  external: ['html2canvas', 'dompurify', 'canvg'],
  logLevel: 'warning',
  metafile: Boolean(metafileAt),
});
if (metafileAt) await writeFile(metafileAt, JSON.stringify(result.metafile));
for (const f of ['index.html', 'styles.css', 'icon.svg']) {
  await copyFile(path.join(root, f), path.join(out, f));
}
