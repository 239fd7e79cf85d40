// The settings overlay. Its one setting, starting Tarnwick hidden at login,
// belongs to the desktop: the native side registers it and tells the page
// how it stands (handleNativeAutostart); outside the app it is not offered.
import { hasNative, post } from '../native/native.js';
import { t } from '../i18n.js';

const $ = (id) => document.getElementById(id);

export function installSettingsPanel({ toast }) {
  const autostart = $('setting-autostart');
  const hint = $('setting-autostart-hint');
  if (!hasNative('nativeAutostart')) {
    autostart.disabled = true;
    hint.textContent = t('Starting at login is set in the Tarnwick app.');
    return;
  }
  autostart.disabled = true;
  window.handleNativeAutostart = (json) => {
    const state = JSON.parse(json);
    autostart.checked = state.enabled === true;
    autostart.disabled = false;
    if (state.error) toast(t('The start at login could not be changed: {error}', { error: state.error }), 'error');
  };
  autostart.addEventListener('change', () => {
    autostart.disabled = true;
    post('nativeAutostart', { enabled: autostart.checked });
  });
  post('nativeAutostart', {});
}
