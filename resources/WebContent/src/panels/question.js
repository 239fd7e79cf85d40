// A question the page asks in a sheet of its own (save before closing, and
// the like): the answer is the id of the button chosen, or 'cancel' when the
// sheet is closed any other way (Escape, a click outside it).
import { toggleOverlay } from './overlays.js';

const $ = (id) => document.getElementById(id);

let answering = null;

// buttons: [{ id, label, primary }], in the order shown.
export function ask(title, detail, buttons) {
  const sheet = $('question');
  if (answering) answering('cancel');
  // A console line, as for toasts, for the web inspector and the desktop tests.
  console.info(`Question: ${title}`);
  $('question-title').textContent = title;
  $('question-detail').textContent = detail;
  const row = $('question-actions');
  row.replaceChildren();
  return new Promise((resolve) => {
    const done = (id) => {
      if (answering !== done) return;
      answering = null;
      observer.disconnect();
      if (!sheet.hidden) toggleOverlay(sheet, false);
      resolve(id);
    };
    answering = done;
    for (const b of buttons) {
      const el = document.createElement('button');
      el.className = `text-btn${b.primary ? ' primary' : ''}`;
      el.textContent = b.label;
      el.dataset.answer = b.id;
      el.addEventListener('click', (e) => {
        e.stopPropagation();
        done(b.id);
      });
      row.append(el);
    }
    // The overlays' own handlers hide the sheet on Escape or a click
    // outside it: that is a cancel.
    const observer = new MutationObserver(() => {
      if (sheet.hidden) done('cancel');
    });
    observer.observe(sheet, { attributes: true, attributeFilter: ['hidden'] });
    toggleOverlay(sheet, true);
  });
}
