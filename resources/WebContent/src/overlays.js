// The overlays (export, keyboard shortcuts): shown and hidden, closed by a
// click outside them or on a close button.
export function toggleOverlay(el, show = el.hidden) {
  el.hidden = !show;
  if (show) {
    const focusable = el.querySelector('.primary') || el.querySelector('[data-close]');
    focusable && focusable.focus();
  } else {
    document.getElementById('canvas').focus?.();
  }
}

export const openOverlay = () => document.querySelector('.overlay:not([hidden])');

export function installOverlays() {
  for (const overlay of document.querySelectorAll('.overlay')) {
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay || e.target.closest('[data-close]')) toggleOverlay(overlay, false);
    });
  }
}
