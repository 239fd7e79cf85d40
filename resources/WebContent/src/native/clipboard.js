// Copy, cut and paste: through the native side in the app (the objects as
// text, with a picture of them beside), through the browser's clipboard
// events elsewhere.
import { isTyping } from '../tools/commands.js';
import { copyText, hasNative, readFileAsDataUrl, requestPaste } from './native.js';
import { withLabels } from '../view/labels.js';
import { selectionPng } from '../files/selectionimage.js';
import { boundsOf } from '../view/view.js';
import { t } from '../i18n.js';

// The selection (with its labels) as an SVG document of its own size, for
// pasting into drawing programs and documents: the host offers it as an SVG
// picture and as text.
export async function selectionSvg(editor) {
  const objs = withLabels(editor.canvas, editor.selected());
  const box = boundsOf(editor.canvas.getActiveObjects().length ? [editor.canvas.getActiveObject()] : []);
  if (!objs.length || !box) return null;
  const moved = editor.serializeObjects(objs).map((o) => ({ ...o, left: o.left - box.left, top: o.top - box.top }));
  const width = Math.max(1, Math.ceil(box.width));
  const height = Math.max(1, Math.ceil(box.height));
  const { pageSvgText } = await import('../files/svgexport.js');
  return pageSvgText({ width, height, background: '', json: JSON.stringify(moved) }, { transparent: true });
}

export function installClipboard(editor, { toast }) {
  const isNativeClipboard = () => hasNative('nativeCopy');

  async function copy(cut) {
    const text = editor.clipboardText();
    if (!text) return;
    const ok = await copyText(text, isNativeClipboard() ? selectionPng(editor.canvas) : null);
    if (!ok) {
      toast(t('The clipboard is not available here.'), 'error');
      return;
    }
    editor.noteCopied(text);
    if (cut) editor.deleteSelection();
  }

  async function copySvg() {
    const svg = await selectionSvg(editor);
    if (!svg) return;
    if (!(await copyText(svg, null, 'svg'))) toast(t('The clipboard is not available here.'), 'error');
  }

  async function paste() {
    if (!(await requestPaste())) toast(t('The clipboard could not be read. Use Ctrl+V to paste.'), 'warning');
  }

  // Browser clipboard events (outside the app).
  document.addEventListener('copy', (e) => {
    if (isTyping(e.target) || isNativeClipboard()) return;
    const text = editor.clipboardText();
    if (!text) return;
    e.clipboardData.setData('text/plain', text);
    e.preventDefault();
    editor.noteCopied(text);
  });
  document.addEventListener('cut', (e) => {
    if (isTyping(e.target) || isNativeClipboard()) return;
    const text = editor.clipboardText();
    if (!text) return;
    e.clipboardData.setData('text/plain', text);
    e.preventDefault();
    editor.noteCopied(text);
    editor.deleteSelection();
  });
  document.addEventListener('paste', async (e) => {
    if (isTyping(e.target) || isNativeClipboard()) return;
    e.preventDefault();
    const data = e.clipboardData;
    const file = [...(data.files || [])].find((f) => f.type.startsWith('image/'));
    if (file) {
      window.handleNativeImageContent(await readFileAsDataUrl(file));
      return;
    }
    const text = data.getData('text/plain');
    if (text) window.handleNativePasteContent(text);
  });

  return { copy, copySvg, paste, isNativeClipboard };
}
