// Keeping the document when the native side asks, before the app quits or
// its window hides: window.handleNativeKeepRequest(reason) ends the edit in
// progress, keeps the document at once and answers "kept" (or why not).
const QUIET = 80;
const AT_MOST = 600;

export function installKeepRequests(keepNow) {
  // Keys typed just before the quit may still be on their way from the app
  // (it hands the page one key at a time); the page waits until input has
  // been quiet a moment, so the last letters are in the document it keeps.
  let lastInput = performance.now();
  for (const type of ['keydown', 'keyup', 'input', 'pointerdown', 'pointermove', 'pointerup']) {
    window.addEventListener(type, () => { lastInput = performance.now(); }, true);
  }
  async function settle() {
    const start = performance.now();
    do {
      await new Promise((resolve) => setTimeout(resolve, QUIET / 2));
    } while (performance.now() - lastInput < QUIET && performance.now() - start < AT_MOST);
  }

  window.handleNativeKeepRequest = async (reason) => {
    if (String(reason) === 'quit') await settle();
    return keepNow() ? 'kept' : 'the document is too large to keep automatically';
  };
}
