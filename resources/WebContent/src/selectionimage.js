// A picture of the selected objects for the clipboard, so that pasting into
// an image editor, an office suite or a chat gives the picture: PNG, at 1×
// page units whatever the zoom, on a transparent background.
export function selectionPng(canvas) {
  const active = canvas.getActiveObject();
  if (!active) return null;
  try {
    const url = active.toDataURL({ format: 'png', multiplier: 1, enableRetinaScaling: false });
    // A selection too large for a bitmap gives an empty URL: the objects go alone.
    return typeof url === 'string' && url.startsWith('data:image/png;base64,') && url.length > 30 ? url : null;
  } catch {
    return null;
  }
}
