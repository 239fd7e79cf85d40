// The overlays (export, keyboard shortcuts, questions): shown and hidden,
// closed by a click outside them or on a close button. Each is a modal
// dialog: it takes the keyboard focus when shown, Tab and Shift+Tab go round
// its own controls, and the focus goes back where it was when it closes.
const openers = new WeakMap();

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

// Where the focus can go inside an element, in order.
// (A group of radio buttons is one stop, at its chosen button, as Tab
// takes it.)
function focusables(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && el.getClientRects().length > 0 &&
    !(el.type === 'radio' && !el.checked && root.querySelector(`input[type=radio][name="${el.name}"]:checked`)));
}

// The canvas's place in the keyboard order: where the focus goes when it has
// nowhere else to go.
const focusCanvas = () => document.getElementById('canvas-objects')?.focus({ preventScroll: true });

export function toggleOverlay(el, show = el.hidden) {
  const wasHidden = el.hidden;
  el.hidden = !show;
  if (show) {
    if (wasHidden) openers.set(el, document.activeElement);
    const focusable = el.querySelector('.primary') || el.querySelector('[data-close]') || focusables(el)[0];
    focusable && focusable.focus();
  } else if (!wasHidden) {
    const back = openers.get(el);
    openers.delete(el);
    if (back instanceof HTMLElement && back.isConnected && back !== document.body && !el.contains(back) &&
        back.getClientRects().length > 0) back.focus({ preventScroll: true });
    else focusCanvas();
  }
}

export const openOverlay = () => document.querySelector('.overlay:not([hidden])');

export function installOverlays() {
  for (const overlay of document.querySelectorAll('.overlay')) {
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay || e.target.closest('[data-close]')) toggleOverlay(overlay, false);
    });
  }
  // Tab stays inside the open dialog.
  document.addEventListener('keydown', (e) => {
    const overlay = openOverlay();
    if (!overlay || e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey) return;
    const stops = focusables(overlay);
    if (!stops.length) return;
    const at = stops.indexOf(document.activeElement);
    const next = at === -1 ? 0 : (at + (e.shiftKey ? stops.length - 1 : 1)) % stops.length;
    e.preventDefault();
    stops[next].focus();
  }, true);
}
