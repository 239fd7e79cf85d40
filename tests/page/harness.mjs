// Shared set-up for the page tests and the benchmark: serves the built
// WebContent folder on 127.0.0.1 with the app's Content-Security-Policy,
// drives Debian's Chromium through playwright-core, and records what the
// page posts to the native message handlers.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const CSP = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob:",
  "font-src 'self' data:",
  "connect-src 'self' data: blob:",
  "worker-src 'self' blob:",
  "frame-src 'none'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

export const webContentDir = path.resolve(
  process.env.TARNWICK_WEBCONTENT_DIR || 'build/share/tarnwick/WebContent',
);

// Screenshots land beside the bundle's build folder: <build>/page-artifacts.
export const artifactDir = path.resolve(
  process.env.TARNWICK_PAGE_ARTIFACTS || path.join(webContentDir, '..', '..', '..', 'page-artifacts'),
);

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
};

export async function startServer(root = webContentDir) {
  if (!existsSync(path.join(root, 'index.html'))) {
    throw new Error(`No built page in ${root}; build the "webcontent" target or set TARNWICK_WEBCONTENT_DIR`);
  }
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.resolve(root, rel);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Security-Policy': CSP,
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Security-Policy': CSP }).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/index.html`, close: () => new Promise((r) => server.close(r)) };
}

// Chromium's headless shell first: the same engine without the browser around
// it, it does about half the work per test of a headless full browser.
export function findChromium() {
  for (const name of ['chromium-headless-shell', 'chromium', 'chromium-browser', 'google-chrome']) {
    try {
      const p = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (p) return p;
    } catch {
      // not on PATH
    }
  }
  throw new Error('Chromium is not on PATH (apt-get install -y chromium-headless-shell)');
}

export async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--font-render-hinting=none'],
  });
}

// The browser and the server of a test file: pageSession() starts them
// before the file's first test and closes them after its last. node --test
// runs each file in a process of its own, so they are that file's; its tests
// open editors in them with openEditor(browser, server, options).
export let browser;
export let server;

export function pageSession() {
  before(async () => {
    server = await startServer();
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
}

// Runs in the page before its own scripts: a stand-in for the native
// message handlers that keeps every posted body, and a CSP violation log.
function initScript({ native }) {
  window.__posted = [];
  window.__csp = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__csp.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
  if (native) {
    const handlers = {};
    for (const name of ['nativeDownload', 'nativeBatchDownload', 'nativeFilePicker', 'nativeImagePicker', 'nativeCopy', 'nativePaste']) {
      handlers[name] = {
        postMessage(body) {
          // Posting goes through structured cloning, as in WebKit.
          window.__posted.push({ name, body: structuredClone(body) });
        },
      };
    }
    window.webkit = { messageHandlers: handlers };
  }
}

// Opens the editor in a fresh context. Options: native (stub handlers,
// default true), colorScheme, viewport, storage (localStorage to seed),
// desktop (what the app tells the page of the desktop: window.tarnwickDesktop),
// locale and reducedMotion / contrast (the browser's own settings), fail (a
// URL pattern whose requests fail).
export async function openEditor(browser, server, opts = {}) {
  const { native = true, colorScheme = 'light', viewport = { width: 1400, height: 860 } } = opts;
  const context = await browser.newContext({ viewport, colorScheme, deviceScaleFactor: 1, locale: opts.locale,
    reducedMotion: opts.reducedMotion, contrast: opts.contrast });
  await context.addInitScript(initScript, { native });
  if (opts.desktop) await context.addInitScript((desktop) => { window.tarnwickDesktop = desktop; }, opts.desktop);
  // Requests that fail, as from a broken install.
  if (opts.fail) await context.route(opts.fail, (route) => route.abort());
  if (opts.storage) {
    await context.addInitScript((items) => {
      if (!sessionStorage.getItem('__seeded')) {
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
        sessionStorage.setItem('__seeded', '1');
      }
    }, opts.storage);
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('request', (r) => {
    if (!r.url().startsWith(new URL(server.url).origin) && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) {
      errors.push(`request to ${r.url()}`);
    }
  });
  await page.goto(server.url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  const ed = {
    page,
    context,
    errors,
    posted: () => page.evaluate(() => window.__posted),
    clearPosted: () => page.evaluate(() => { window.__posted = []; }),
    cspViolations: () => page.evaluate(() => window.__csp),
    // Summary of the objects on the current page.
    objects: () => page.evaluate(() => window.tarnwickEditor.canvas.getObjects().map((o) => ({
      type: o.type, left: o.left, top: o.top, width: o.width, height: o.height,
      scaleX: o.scaleX, scaleY: o.scaleY, fill: o.fill, stroke: o.stroke, text: o.text,
      angle: o.angle, opacity: o.opacity, children: o.getObjects ? o.getObjects().length : undefined,
      bounds: o.getBoundingRect(),
    }))),
    // Screen position (page coordinates of the viewport) of a point on the page.
    toScreen: (x, y) => page.evaluate(([x, y]) => {
      const c = window.tarnwickEditor.canvas;
      const v = c.viewportTransform;
      const r = c.upperCanvasEl.getBoundingClientRect();
      return { x: r.left + v[0] * x + v[4], y: r.top + v[3] * y + v[5] };
    }, [x, y]),
    async drag(from, to, { steps = 8, shift = false } = {}) {
      const a = await ed.toScreen(...from);
      const b = await ed.toScreen(...to);
      if (shift) await page.keyboard.down('Shift');
      await page.mouse.move(a.x, a.y);
      await page.mouse.down();
      await page.mouse.move(b.x, b.y, { steps });
      await page.mouse.up();
      if (shift) await page.keyboard.up('Shift');
    },
    async click(x, y, opts) {
      const a = await ed.toScreen(x, y);
      await page.mouse.click(a.x, a.y, opts);
    },
    // Waits until the page has posted a message with this name and returns the last one.
    async waitPosted(name) {
      await page.waitForFunction((n) => window.__posted.some((m) => m.name === n), name);
      const all = await ed.posted();
      return all.filter((m) => m.name === name).at(-1).body;
    },
    // Hands a project (an object or its text) in as the native side does
    // when a file is opened; unsaved changes are let go when the page asks.
    // name: the file's name, told first as the native side tells that of a
    // file that is not to become the document's own (another editor's
    // diagram). Resolves to the page's answer: true once the project is open.
    openProject: (proj, { name } = {}) => page.evaluate(async ([t, n]) => {
      if (n) window.handleNativeDocumentFile(JSON.stringify({ name: n }));
      window.handleNativeFileContent(t);
      const discard = setInterval(() => document.querySelector('#question:not([hidden]) [data-answer=discard]')?.click(), 10);
      try {
        return await window.tarnwickEditor.nativeWork;
      } finally {
        clearInterval(discard);
      }
    }, [typeof proj === 'string' ? proj : JSON.stringify(proj), name ?? null]),
    // RGBA of a picture's pixels, decoded by the browser: url is its data
    // URL, points are [x, y] in the picture's own pixels.
    pixels: (url, points) => page.evaluate(async ([u, pts]) => {
      const img = new Image();
      img.src = u;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return pts.map(([x, y]) => [...g.getImageData(Math.round(x), Math.round(y), 1, 1).data]);
    }, [url, points]),
    toasts: () => page.$$eval('.toast > span', (els) => els.map((e) => e.textContent)),
    // Checks that leave no trace: no CSP violations, no script errors.
    async assertClean(assert) {
      assert.deepEqual(await ed.cspViolations(), [], 'CSP violations');
      assert.deepEqual(errors, [], 'page errors');
    },
  };
  return ed;
}

// ---- data URL decoding ----------------------------------------------------------

export function decodeDataUrl(url) {
  const m = /^data:([^;,]+);base64,([A-Za-z0-9+/=]*)$/.exec(url);
  if (!m) throw new Error(`not a base64 data URL: ${String(url).slice(0, 60)}`);
  return { mime: m[1], bytes: Buffer.from(m[2], 'base64') };
}

export function pngSize(buf) {
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!buf.subarray(0, 8).equals(sig) || buf.toString('ascii', 12, 16) !== 'IHDR') throw new Error('not a PNG');
  if (buf.toString('ascii', buf.length - 8, buf.length - 4) !== 'IEND') throw new Error('PNG is truncated');
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

export function jpegSize(buf) {
  if (buf[0] !== 0xff || buf[1] !== 0xd8) throw new Error('not a JPEG');
  if (buf[buf.length - 2] !== 0xff || buf[buf.length - 1] !== 0xd9) throw new Error('JPEG is truncated');
  let i = 2;
  while (i < buf.length) {
    if (buf[i] !== 0xff) throw new Error('bad JPEG marker');
    const marker = buf[i + 1];
    const len = buf.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { height: buf.readUInt16BE(i + 5), width: buf.readUInt16BE(i + 7) };
    }
    i += 2 + len;
  }
  throw new Error('JPEG has no frame header');
}

// Page sizes (MediaBox, in points) of a PDF, in page order of appearance.
export function pdfPages(buf) {
  const text = buf.toString('latin1');
  if (!text.startsWith('%PDF-')) throw new Error('not a PDF');
  if (!/%%EOF\s*$/.test(text)) throw new Error('PDF is truncated');
  const boxes = [];
  const re = /\/Type\s*\/Page\b[^]*?\/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\]/g;
  for (const m of text.matchAll(re)) {
    boxes.push({ width: Number(m[3]) - Number(m[1]), height: Number(m[4]) - Number(m[2]) });
  }
  return boxes;
}

export function ensureArtifactDir() {
  mkdirSync(artifactDir, { recursive: true });
  return artifactDir;
}

// A tiny valid PNG (w x h, one colour) as a data URL, made without a canvas.
export async function solidPng(w, h, [r, g, b]) {
  const { deflateSync } = await import('node:zlib');
  const row = Buffer.alloc(1 + w * 3);
  for (let x = 0; x < w; x++) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const c = Buffer.alloc(4);
    c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString('base64')}`;
}
