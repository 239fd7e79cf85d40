// Copy, cut and paste: through the native side in the app (the objects as
// text, with a picture of them beside), through the browser's clipboard
// events elsewhere.
import { isTyping } from './commands.js';
import { copyText, hasNative, readFileAsDataUrl, requestPaste } from './native.js';
import { selectionPng } from './selectionimage.js';

export function installClipboard(editor, { toast }) {
  const isNativeClipboard = () => hasNative('nativeCopy');

  async function copy(cut) {
    const text = editor.clipboardText();
    if (!text) return;
    const ok = await copyText(text, isNativeClipboard() ? selectionPng(editor.canvas) : null);
    if (!ok) {
      toast('The clipboard is not available here.', 'error');
      return;
    }
    editor.noteCopied(text);
    if (cut) editor.deleteSelection();
  }

  async function paste() {
    if (!(await requestPaste())) toast('The clipboard could not be read. Use Ctrl+V to paste.', 'warning');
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

  return { copy, paste, isNativeClipboard };
}
