// Keeping the document when the native side asks, before the app quits or
// its window hides: window.handleNativeKeepRequest(reason, keyPresses) ends
// the edit in progress, keeps the document at once and answers "kept" once it
// is kept (or why not).
const QUIET = 80;
const AT_MOST = 1500;

export function installKeepRequests(keepNow) {
  // Keys typed just before the quit may still be on their way from the app:
  // it hands the page one key at a time, and its own shortcuts (Ctrl+Q) and
  // signals overtake them. The app says how many key presses it has handed
  // over since the page started; the page waits until it has seen as many,
  // so the last letters are in the document it keeps and none arrives after
  // the edit has ended, to be taken as a shortcut. Without a count it waits
  // until input has been quiet a moment.
  let lastInput = performance.now();
  let keyPresses = 0;
  window.addEventListener('keydown', () => { keyPresses++; }, true);
  for (const type of ['keydown', 'keyup', 'input', 'pointerdown', 'pointermove', 'pointerup']) {
    window.addEventListener(type, () => { lastInput = performance.now(); }, true);
  }
  const tick = () => new Promise((resolve) => setTimeout(resolve, QUIET / 4));
  async function settle(expected) {
    const start = performance.now();
    const waiting = Number.isInteger(expected) && expected >= 0
      ? () => keyPresses < expected
      : () => performance.now() - lastInput < QUIET;
    do await tick();
    while (waiting() && performance.now() - start < AT_MOST);
  }

  window.handleNativeKeepRequest = async (reason, expectedKeyPresses) => {
    await settle(expectedKeyPresses);
    const error = await keepNow();
    return error === null ? 'kept' : `the document was not kept: ${error}`;
  };
}
