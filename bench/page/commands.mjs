// The command benchmark's Chromium side (bench/harness/commands.py runs the
// real app): the same document, the same commands in the same order, given as
// input through Playwright in headless Chromium at the app's canvas size, with
// bench/page/probe.js beside the page. A command is timed from its input to
// the first frame the compositor produced (the DevTools screencast's frame
// time) after the canvas's last draw for it; a command has ended once the
// canvas has not drawn for `quiet` ms and the page answers. Frames per second
// while dragging are screencast frames. The native side is stood in for as the
// page tests do: a paste hands over the clipboard's text, a save's post is
// its end.
//   node bench/page/commands.mjs PLAN_JSON   (one JSON line of results)
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { launch, startServer } from '../../tests/page/harness.mjs';

const plan = JSON.parse(process.argv[2]);
const probe = fileURLToPath(new URL('./probe.js', import.meta.url));
const text = readFileSync(plan.file, 'utf8');
const clipboard = readFileSync(plan.clipboard, 'utf8');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const now = () => performance.timeOrigin + performance.now();

// Every wait has a deadline: a page that stops answering (busy past the
// command's time limit, or its renderer gone) ends the run, saying what was
// waited for, instead of holding the bench.
function within(what, promise, seconds = plan.timeout) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

function stubs(clip) {
  window.__posted = [];
  const handlers = {};
  for (const name of ['nativeDownload', 'nativeBatchDownload', 'nativeFilePicker', 'nativeImagePicker', 'nativeCopy', 'nativePaste']) {
    handlers[name] = {
      postMessage(body) {
        window.__posted.push({ name, t: performance.timeOrigin + performance.now(), size: JSON.stringify(body).length });
        // The app reads the clipboard and hands its text to the page.
        if (name === 'nativePaste') setTimeout(() => window.handleNativePasteContent(clip), 0);
      },
    };
  }
  window.webkit = { messageHandlers: handlers };
}

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push([Number(entry), cmd]);
    } catch { /* gone */ }
  }
  const found = [];
  const todo = [pid];
  while (todo.length) {
    for (const [child, cmd] of children.get(todo.pop()) || []) {
      found.push([child, cmd]);
      todo.push(child);
    }
  }
  return found;
}

function ticks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(f[11]) + Number(f[12]);
}

// CPU ms of the renderer processes over seconds (ticks of 10 ms).
async function idleCpu(seconds) {
  const renderers = descendants(process.pid).filter(([, c]) => c.includes('--type=renderer')).map(([p]) => p);
  const before = renderers.map(ticks);
  await sleep(seconds * 1000);
  return renderers.reduce((sum, p, i) => { try { return sum + (ticks(p) - before[i]) * 10; } catch { return sum; } }, 0);
}

async function measure(browser, server) {
  const samples = {};
  const notes = [];
  const put = (key, value) => { (samples[key] ||= []).push(value); };
  const context = await within('a new browser context', browser.newContext({ viewport: plan.viewport, deviceScaleFactor: 1 }));
  await context.addInitScript(stubs, clipboard);
  await context.addInitScript({ path: probe });
  const page = await within('a new page', context.newPage());
  await page.goto(server.url, { timeout: plan.timeout * 1000 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: plan.timeout * 1000 });
  const cdp = await within('the DevTools session', context.newCDPSession(page));
  const frames = [];
  cdp.on('Page.screencastFrame', (f) => {
    frames.push(f.metadata.timestamp * 1000);
    cdp.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => {});
  });
  await within('the screencast to start', cdp.send('Page.startScreencast', { format: 'jpeg', quality: 5, everyNthFrame: 1 }));
  // A page busy past the command's time limit does not answer at all.
  const state = () => within("the page's state", page.evaluate(() => window.tarnwickBenchState()));
  // Input is handed to the page and acknowledged by it: each waits too.
  const keyboard = { press: (combo) => within(`the key ${combo}`, page.keyboard.press(combo)) };
  const mouse = {
    move: (x, y) => within('a pointer move', page.mouse.move(x, y)),
    down: () => within('the button press', page.mouse.down()),
    up: () => within('the button release', page.mouse.up()),
  };
  const evaluate = (what, fn, arg) => within(what, page.evaluate(fn, arg));
  let view = await state();

  async function settle(t0) {
    const deadline = t0 + plan.timeout * 1000;
    let quietOnce = false;
    for (;;) {
      const st = await state();
      const last = st.lastDraw && st.lastDraw > t0 ? st.lastDraw : null;
      if (now() - (last ?? t0) >= plan.quiet) {
        if (last) {
          await sleep(50);
          const frame = frames.find((t) => t >= last - 1);
          return { ms: (frame ?? last) - t0, state: st, framed: frame !== undefined };
        }
        // Handled without a draw: the page answered, and a draw it queued
        // would have come within one more quiet time.
        if (quietOnce) return { ms: null, state: st };
        quietOnce = true;
        await sleep(plan.quiet);
        continue;
      }
      if (now() > deadline) throw new Error(`draws kept coming for ${plan.timeout} s`);
      await sleep(10);
    }
  }
  async function timed(key, t0, expect) {
    let got = await settle(t0);
    // What a command does may reach the page after a first quiet moment
    // (in the app, a paste's text comes through the native side): the wait
    // goes on until the page shows it or the command's time is up.
    while (expect && !expect(got.state) && now() < t0 + plan.timeout * 1000) {
      await sleep(50);
      got = await settle(t0);
    }
    if (got.ms === null) {
      notes.push(`${key}: no draw`);
      return got.state;
    }
    if (!got.framed) notes.push(`${key}: timed to the canvas's last draw (no screencast frame after it)`);
    if (expect && !expect(got.state)) notes.push(`${key}: the page then held ${got.state.objects} objects, ${got.state.selected} selected`);
    put(key, got.ms);
    await sleep(300);
    return got.state;
  }
  const point = ([x, y]) => {
    const [a, , , d, e, f] = view.transform;
    return [view.canvas.left + a * x + e, view.canvas.top + d * y + f];
  };
  const key = async (combo) => { const t0 = now(); await keyboard.press(combo); return t0; };
  const move = async (x, y) => { const t0 = now(); await mouse.move(x, y); return t0; };
  async function down() { const t0 = now(); await mouse.down(); await settle(t0); }
  async function dragFps(name, at) {
    await mouse.move(...at);
    await down();
    const start = now();
    const hz = 125;
    for (let i = 1; i <= 2 * hz; i++) {
      const angle = (2 * Math.PI * i) / hz;
      await mouse.move(at[0] + 30 * Math.sin(angle) + 30, at[1] + 30 * (1 - Math.cos(angle)));
      const pause = start + (i * 1000) / hz - now();
      if (pause > 0) await sleep(pause);
    }
    const end = now();
    const seen = frames.filter((t) => t >= start && t <= end);
    put(`${name}: frames on screen while dragging`, seen.length > 2 ? ((seen.length - 1) / (seen.at(-1) - seen[0])) * 1000 : 0);
    const t0 = now();
    await mouse.up();
    await settle(t0);
    await sleep(300);
  }

  try {
    await evaluate('the document handed to the page', (t) => { window.__doc = t; }, text);
    const t0 = now();
    await evaluate('the open', () => {
      window.handleNativeDocumentFile(JSON.stringify({ name: 'bench.json', file: 'bench-token' }));
      window.handleNativeFileContent(window.__doc);
    });
    view = await timed('open', t0);
    if (!view.objects) throw new Error('opened nothing');
    // The view may show a document's objects as fewer of its own (a label
    // drawn with its shape): later counts are checked against what it showed.
    const opened = view.objects;
    if (opened !== plan.objects) notes.push(`the view holds ${opened} objects for the document's ${plan.objects}`);
    await evaluate('the open', () => { delete window.__doc; });
    await sleep(1000);
    put('CPU while idle after open (web process)', await idleCpu(plan.idle));

    if (plan.drags) {
      await dragFps('one box', point(plan.one));
      await timed('undo of a move (one box)', await key('Control+z'));
      await timed('redo of a move (one box)', await key('Control+Shift+z'));
      await keyboard.press('Escape');
      await sleep(300);
      const band = plan.band.map(point);
      await mouse.move(...band[0]);
      await mouse.down();
      for (let i = 1; i <= 10; i++) {
        await mouse.move(band[0][0] + ((band[1][0] - band[0][0]) * i) / 10, band[0][1] + ((band[1][1] - band[0][1]) * i) / 10);
        await sleep(20);
      }
      await mouse.up();
      await sleep(300);
      put('selection dragged (objects)', (await state()).selected);
      await dragFps('selection', point(plan.band_at));
      await timed('undo of a move (selection)', await key('Control+z'));
      await keyboard.press('Escape');
      await sleep(300);
    }

    const all = await timed('select all', await key('Control+a'), (st) => st.selected >= opened / 3);
    put('selected by select all (objects)', all.selected);
    const at = point(plan.all_at);
    await mouse.move(...at);
    await down();
    await timed('everything: one mouse move while dragging', await move(at[0] + 12, at[1] + 8));
    let t0up = now();
    await mouse.up();
    await timed('everything: mouse-up', t0up);
    await timed('undo of the move of everything', await key('Control+z'));
    await settle(await key('Control+a'));
    await sleep(300);
    await timed('delete everything', await key('Delete'), (st) => st.objects === 0);
    await timed('undo of the delete', await key('Control+z'), (st) => st.objects === opened);
    await keyboard.press('Escape');
    await sleep(300);
    await timed(`paste of ${plan.pasted.toLocaleString('en')} objects`, await key('Control+v'),
      (st) => st.objects === opened + plan.pasted);
    const posted = await evaluate('the posts so far', () => window.__posted.length);
    const tSave = await key('Control+s');
    await page.waitForFunction((n) => window.__posted.slice(n).some((p) => p.name === 'nativeDownload'), posted,
      { timeout: plan.timeout * 1000, polling: 5 });
    const sent = await evaluate('the time of the save', (n) => window.__posted.slice(n).find((p) => p.name === 'nativeDownload').t, posted);
    put('save (Ctrl+S → file written)', sent - tSave);
    await sleep(1000);
    put('CPU while idle after the edits (web process)', await idleCpu(plan.idle));
  } catch (error) {
    notes.push(`did not finish: ${String(error.message || error).split('\n')[0]}`);
  } finally {
    await within('the browser context to close', context.close()).catch((error) => notes.push(String(error.message)));
  }
  return { samples, notes };
}

const server = await startServer();
const browser = await within('Chromium to start', launch());
const runs = [];
try {
  for (let r = 0; r < plan.runs; r++) {
    runs.push(await measure(browser, server).catch((error) => ({ samples: {}, notes: [`did not finish: ${String(error.message || error).split('\n')[0]}`] })));
  }
} finally {
  await within('Chromium to close', browser.close()).catch(() => {});
  await server.close();
}
console.log(JSON.stringify({ runs }));
// A browser that would not close leaves nothing to wait for.
process.exit(0);
