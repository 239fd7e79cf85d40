// A picture of the selected objects for the clipboard, so that pasting into
// an image editor, an office suite or a chat gives the picture: PNG, at 1×
// page units whatever the zoom, on a transparent background, the shapes'
// labels drawn with them.
import { withLabels } from '../view/labels.js';
import { boundsOf } from '../view/view.js';

// Largest bitmap side asked for; a bigger canvas fails silently.
const MAX_SIDE = 16384;

export function selectionPng(canvas) {
  const selected = canvas.getActiveObjects();
  if (!selected.length) return null;
  const at = new Map(canvas.getObjects().map((o, i) => [o, i]));
  const objects = withLabels(canvas, selected.slice().sort((a, b) => (at.get(a) ?? -1) - (at.get(b) ?? -1)));
  const box = boundsOf(objects);
  if (!box) return null;
  const left = Math.floor(box.left);
  const top = Math.floor(box.top);
  const width = Math.ceil(box.left + box.width) - left;
  const height = Math.ceil(box.top + box.height) - top;
  // A selection too large for a bitmap: the objects go alone.
  if (!(width > 0 && height > 0) || width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_SIDE * MAX_SIDE / 4) return null;
  const el = document.createElement('canvas');
  el.width = width;
  el.height = height;
  const ctx = el.getContext('2d');
  ctx.translate(-left, -top);
  // Objects out of view are drawn too.
  const skip = canvas.skipOffscreen;
  canvas.skipOffscreen = false;
  try {
    for (const o of objects) o.render(ctx);
    const url = el.toDataURL('image/png');
    return typeof url === 'string' && url.startsWith('data:image/png;base64,') && url.length > 30 ? url : null;
  } catch {
    return null;
  } finally {
    canvas.skipOffscreen = skip;
  }
}
