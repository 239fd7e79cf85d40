// Open Recent: the projects the desktop's recent files list for Tarnwick,
// by name and the small preview each carries, never by path. The native side
// sends the list (handleNativeRecentFiles) and opens a project by the token
// it gave it, through the same road as Open; outside the app there is none.
import { hasNative, post } from '../native/native.js';
import { toggleOverlay } from './overlays.js';
import { t } from '../i18n.js';

const $ = (id) => document.getElementById(id);

function entry(file) {
  const item = document.createElement('li');
  item.className = file.exists ? 'recent-item' : 'recent-item gone';
  const open = document.createElement('button');
  open.className = 'recent-open';
  open.disabled = !file.exists;
  const preview = document.createElement(file.preview ? 'img' : 'span');
  preview.className = 'recent-preview';
  if (file.preview) {
    preview.src = file.preview;
    preview.alt = '';
  }
  const name = document.createElement('span');
  name.className = 'recent-name';
  name.textContent = file.name;
  open.append(preview, name);
  if (!file.exists) {
    const gone = document.createElement('span');
    gone.className = 'recent-gone';
    gone.textContent = t('No longer there');
    open.append(gone);
  }
  open.addEventListener('click', () => {
    toggleOverlay($('recent'), false);
    post('nativeRecent', { open: file.token });
  });
  const remove = document.createElement('button');
  remove.className = 'icon-btn small recent-remove';
  remove.setAttribute('aria-label', t('Remove “{name}” from the list', { name: file.name }));
  remove.textContent = '×';
  remove.addEventListener('click', () => post('nativeRecent', { remove: file.token }));
  item.append(open, remove);
  return item;
}

export function installRecentPanel() {
  const box = $('recent');
  const list = $('recent-list');
  window.handleNativeRecentFiles = (json) => {
    const { files } = JSON.parse(json);
    list.replaceChildren(...files.map(entry));
    $('recent-empty').hidden = files.length > 0;
  };
  function openRecent() {
    if (!hasNative('nativeRecent')) return;
    toggleOverlay(box, true);
    post('nativeRecent', {});
  }
  return { openRecent, available: () => hasNative('nativeRecent') };
}
