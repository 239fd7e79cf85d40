// The pages panel: a thumbnail, name and size per page, with buttons to move,
// duplicate and delete pages, renaming by double-click and reordering by drag;
// and the status line's page and size.
import { t } from '../i18n.js';

const $ = (id) => document.getElementById(id);

// Objects drawn into a thumbnail at a time.
const THUMB_SLICE = 4000;

// Returns the function that draws the list again.
export function installPagesPanel(editor) {
  const thumbs = new Map(); // page id -> { json, url }
  let thumbTimer = null;

  function scheduleThumbs() {
    clearTimeout(thumbTimer);
    thumbTimer = setTimeout(updateThumbs, 700);
  }

  // The current page's thumbnail is drawn from the objects shown, as they
  // are now (cheaper than reading its JSON again), and only them: not the
  // handles, guides or a crop's faint picture drawn over the canvas, and
  // whatever part of the page is in view. A large page is drawn a slice at a
  // time, the editor free between slices; null when the page changed
  // meanwhile (the change draws it again). Other pages are rendered from
  // their JSON when it changes.
  async function thumbFromCanvas(page, size) {
    const c = editor.canvas;
    const json = page.json;
    const objects = c.getObjects().slice();
    const k = size / Math.max(page.width, page.height);
    const out = document.createElement('canvas');
    out.width = Math.max(1, Math.round(page.width * k));
    out.height = Math.max(1, Math.round(page.height * k));
    const g = out.getContext('2d');
    g.imageSmoothingQuality = 'high';
    g.fillStyle = page.background || '#ffffff';
    g.fillRect(0, 0, out.width, out.height);
    g.scale(out.width / page.width, out.height / page.height);
    for (let i = 0; i < objects.length; i += THUMB_SLICE) {
      if (i) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (page.json !== json || page !== editor.page || editor.loading) return null;
      }
      // Objects out of view are drawn too.
      const skip = c.skipOffscreen;
      c.skipOffscreen = false;
      try {
        for (const o of objects.slice(i, i + THUMB_SLICE)) o.render(g);
      } finally {
        c.skipOffscreen = skip;
      }
    }
    return out;
  }

  async function updateThumbs() {
    const size = 160;
    for (const page of editor.doc.pages) {
      const known = thumbs.get(page.id);
      const key = `${page.width}x${page.height}:${page.background}`;
      if (known && known.json === page.json && known.key === key) continue;
      let canvas = null;
      if (page === editor.page && !editor.loading) {
        canvas = await thumbFromCanvas(page, size);
        if (!canvas) continue;
      } else {
        try {
          const { renderPage } = await import('../files/export.js');
          canvas = await renderPage(page, size / Math.max(page.width, page.height));
        } catch {
          continue;
        }
      }
      thumbs.set(page.id, { json: page.json, key, url: canvas.toDataURL('image/png') });
      const img = document.querySelector(`.page-item[data-id="${page.id}"] img`);
      if (img) img.src = thumbs.get(page.id).url;
    }
  }

  function renderPageList() {
    const list = $('page-list');
    // The keyboard's focus stays in the list, on the current page.
    const hadFocus = list.contains(document.activeElement);
    list.replaceChildren();
    editor.doc.pages.forEach((page, i) => {
      const li = document.createElement('li');
      li.className = 'page-item';
      li.dataset.id = page.id;
      li.draggable = true;
      li.classList.toggle('current', i === editor.doc.current);
      li.setAttribute('aria-current', i === editor.doc.current ? 'page' : 'false');
      li.setAttribute('aria-label', `${i + 1}. ${page.name}, ${page.width} × ${page.height}`);

      const thumb = document.createElement('div');
      thumb.className = 'thumb';
      thumb.style.aspectRatio = `${page.width} / ${page.height}`;
      const img = document.createElement('img');
      img.alt = '';
      const shown = thumbs.get(page.id);
      if (shown) img.src = shown.url;
      thumb.append(img);

      const meta = document.createElement('div');
      meta.className = 'page-meta';
      // A button, so the keyboard reaches the page: Enter shows it, F2
      // renames it.
      const name = document.createElement('button');
      name.type = 'button';
      name.className = 'page-name';
      name.textContent = `${i + 1}. ${page.name}`;
      name.title = t('Double-click or F2 to rename');
      const size = document.createElement('span');
      size.className = 'page-size';
      size.textContent = `${page.width} × ${page.height}`;
      meta.append(name, size);

      const tools = document.createElement('div');
      tools.className = 'page-tools';
      const mk = (icon, label, fn, disabled) => {
        const b = document.createElement('button');
        b.className = 'icon-btn tiny';
        b.title = label;
        b.setAttribute('aria-label', label);
        b.disabled = disabled;
        const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
        svg.setAttribute('aria-hidden', 'true');
        const use = document.createElementNS('http://www.w3.org/2000/svg', 'use');
        use.setAttribute('href', `#${icon}`);
        svg.append(use);
        b.append(svg);
        b.addEventListener('click', (e) => {
          e.stopPropagation();
          fn();
        });
        return b;
      };
      tools.append(
        mk('i-up', t('Move page up'), () => editor.movePage(i, i - 1), i === 0),
        mk('i-down', t('Move page down'), () => editor.movePage(i, i + 1), i === editor.doc.pages.length - 1),
        mk('i-copy', t('Duplicate page'), () => editor.duplicatePage(i), false),
        mk('i-trash', t('Delete page'), () => editor.deletePage(i), editor.doc.pages.length <= 1),
      );
      li.append(thumb, meta, tools);

      li.addEventListener('click', () => editor.goToPage(i));
      const rename = () => {
        const input = document.createElement('input');
        input.type = 'text';
        input.className = 'rename';
        input.value = page.name;
        input.setAttribute('aria-label', t('Page name'));
        let done = false;
        const finish = (keep) => {
          if (done) return;
          done = true;
          if (keep) editor.renamePage(i, input.value);
          renderPageList();
        };
        input.addEventListener('keydown', (ev) => {
          if (ev.key === 'Enter') finish(true);
          if (ev.key === 'Escape') finish(false);
        });
        input.addEventListener('blur', () => finish(true));
        input.addEventListener('click', (ev) => ev.stopPropagation());
        name.replaceWith(input);
        input.focus();
        input.select();
      };
      name.addEventListener('dblclick', (e) => {
        e.stopPropagation();
        rename();
      });
      name.addEventListener('keydown', (e) => {
        if (e.key !== 'F2') return;
        e.preventDefault();
        rename();
      });
      li.addEventListener('dragstart', (e) => {
        e.dataTransfer.setData('application/x-tarnwick-page', String(i));
        e.dataTransfer.effectAllowed = 'move';
      });
      li.addEventListener('dragover', (e) => {
        if ([...e.dataTransfer.types].includes('application/x-tarnwick-page')) {
          e.preventDefault();
          li.classList.add('drag-over');
        }
      });
      li.addEventListener('dragleave', () => li.classList.remove('drag-over'));
      li.addEventListener('drop', (e) => {
        li.classList.remove('drag-over');
        const from = Number(e.dataTransfer.getData('application/x-tarnwick-page'));
        if (Number.isInteger(from)) {
          e.preventDefault();
          editor.movePage(from, i);
        }
      });
      list.append(li);
    });
    if (hadFocus) list.querySelector('.page-item.current .page-name')?.focus();
    const p = editor.page;
    $('status-page').textContent = t('Page {number} of {count} · {width} × {height}', { number: editor.doc.current + 1, count: editor.doc.pages.length, width: p.width, height: p.height });
    scheduleThumbs();
  }

  editor.addEventListener('change', renderPageList);
  return renderPageList;
}
