// Added beside the editor page by the command benchmark (in the real app and
// in headless Chromium). It changes nothing: it keeps when the editor's
// canvas last drew (its `after:render` and `after:view` events) and where the
// pointer last was, and answers with one small read-only state:
//   window.tarnwickBenchState()  (Chromium: called directly)
//   F9 pressed                   (the app: a console line "PAGE state <JSON>",
//                                 once the page has handled what came before)
// Times are epoch milliseconds, as the drivers' clocks.
(function () {
    const now = () => performance.timeOrigin + performance.now();
    const draws = [];
    let pointer = null;
    let hooked = null;

    function hook() {
        const canvas = window.tarnwickEditor && window.tarnwickEditor.canvas;
        if (!canvas || canvas === hooked)
            return canvas;
        hooked = canvas;
        const mark = () => {
            draws.push(now());
            if (draws.length > 4096)
                draws.splice(0, 2048);
        };
        canvas.on("after:render", mark);
        canvas.on("after:view", mark);
        return canvas;
    }

    function state() {
        const canvas = hook();
        const element = canvas ? canvas.upperCanvasEl || canvas.lowerCanvasEl : document.querySelector("canvas");
        const box = element ? element.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
        return {
            t: now(),
            ready: document.documentElement.dataset.ready === "true",
            objects: canvas ? canvas.getObjects().length : 0,
            selected: canvas ? canvas.getActiveObjects().length : 0,
            transform: canvas ? Array.from(canvas.viewportTransform) : null,
            canvas: { left: box.left, top: box.top, width: box.width, height: box.height },
            inner: { width: window.innerWidth, height: window.innerHeight },
            pointer,
            lastDraw: draws.length ? draws[draws.length - 1] : null,
            draws: draws.length,
            title: document.title,
        };
    }

    window.tarnwickBenchState = state;
    window.addEventListener("pointermove", (e) => { pointer = { x: e.clientX, y: e.clientY }; },
                            { capture: true, passive: true });
    window.addEventListener("keydown", (e) => {
        if (e.key !== "F9")
            return;
        // After the frame that follows the work queued before this key.
        requestAnimationFrame(() => setTimeout(() => console.log("PAGE state " + JSON.stringify(state())), 0));
    }, { capture: true });
    const wait = setInterval(() => {
        if (hook())
            clearInterval(wait);
    }, 50);
})();
