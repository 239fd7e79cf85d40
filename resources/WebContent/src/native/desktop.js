// The desktop's appearance settings on the page's interface: high contrast,
// reduced motion and the text size. The app says what the desktop has set
// (window.tarnwickDesktop before the page starts, then
// window.handleNativeAppearance on each change); the browser's own media
// queries count too, so the page follows them outside the app as well. The
// result is on <html> (data-contrast, data-motion and --text-scale), which
// styles.css reads.

const root = document.documentElement;
const contrastQuery = matchMedia('(prefers-contrast: more)');
const motionQuery = matchMedia('(prefers-reduced-motion: reduce)');
let native = { highContrast: false, reducedMotion: false, textScale: 1 };

// What the app sends is checked like any outside input: a value of the
// wrong kind keeps its default.
function readAppearance(value) {
  const a = value && typeof value === 'object' ? value : {};
  const scale = Number(a.textScale);
  return {
    highContrast: a.highContrast === true,
    reducedMotion: a.reducedMotion === true,
    textScale: Number.isFinite(scale) ? Math.min(3, Math.max(0.5, scale)) : 1,
  };
}

function apply() {
  root.dataset.contrast = native.highContrast || contrastQuery.matches ? 'more' : 'normal';
  root.dataset.motion = native.reducedMotion || motionQuery.matches ? 'reduce' : 'normal';
  root.style.setProperty('--text-scale', String(native.textScale));
}

export function installDesktopSettings() {
  native = readAppearance(window.tarnwickDesktop && window.tarnwickDesktop.appearance);
  contrastQuery.addEventListener('change', apply);
  motionQuery.addEventListener('change', apply);
  window.handleNativeAppearance = (json) => {
    try {
      native = readAppearance(JSON.parse(json));
    } catch {
      console.warn('The desktop appearance could not be read:', json);
      return;
    }
    apply();
  };
  apply();
}

