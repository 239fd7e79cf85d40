// Short messages at the corner of the window. Each toast is also a console
// line, for the web inspector and the desktop tests (TARNWICK_PAGE_CONSOLE=1).
import { t } from '../i18n.js';
export function toast(message, kind = 'info') {
  console.info(`Toast (${kind}): ${message}`);
  const box = document.getElementById('toasts');
  const el = document.createElement('div');
  el.className = `toast ${kind}`;
  // Errors and warnings interrupt a screen reader; the rest wait their turn.
  el.setAttribute('role', kind === 'error' || kind === 'warning' ? 'alert' : 'status');
  const text = document.createElement('span');
  text.textContent = message;
  const close = document.createElement('button');
  close.className = 'toast-close';
  close.textContent = '×';
  close.setAttribute('aria-label', t('Dismiss'));
  close.addEventListener('click', () => el.remove());
  el.append(text, close);
  box.append(el);
  while (box.children.length > 4) box.firstElementChild.remove();
  setTimeout(() => el.remove(), kind === 'error' || kind === 'warning' ? 9000 : 4000);
}
