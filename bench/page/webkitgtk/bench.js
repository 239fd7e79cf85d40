// Runs beside the editor (in the real app, and in Chromium through
// bench/page/run.mjs): opens the document in doc.json the way the native side
// hands a project over, times full redraws, then pans and zooms through the
// editor's own view calls once a frame for two seconds each and counts the
// frames the canvas drew; full redraws after the view moved by a pixel are
// timed too, with nothing and with everything selected. Reports one console line "PAGE bench <JSON>".
async function waitForEditor() {
    while (document.documentElement.dataset.ready !== "true")
        await new Promise((resolve) => setTimeout(resolve, 20));
}

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

// Calls step once a frame for ms; the canvas's draws in that time and how long
// each took (its own render time, from before:render to after:render).
async function drive(canvas, step, ms) {
    const draws = [];
    const work = [];
    let began = 0;
    const before = () => { began = performance.now(); };
    const after = () => { const t = performance.now(); draws.push(t); work.push(t - began); };
    // A frame is a full render or, while the view moves, the editor's move
    // of the scene's bitmap.
    const events = { "before:render": before, "after:render": after, "before:view": before, "after:view": after };
    for (const [name, handler] of Object.entries(events))
        canvas.on(name, handler);
    const start = performance.now();
    for (let i = 0; performance.now() - start < ms; i++) {
        step(i);
        await frame();
    }
    await frame();
    await frame();
    for (const [name, handler] of Object.entries(events))
        canvas.off(name, handler);
    const span = draws.length > 1 ? draws.at(-1) - draws[0] : Infinity;
    return { fps: (draws.length - 1) / span * 1000, draws: draws.length, work };
}

async function measure(text) {
    const editor = window.tarnwickEditor;
    const start = performance.now();
    window.handleNativeFileContent(text);
    const ok = await editor.nativeWork;
    const canvas = editor.canvas;
    const context = canvas.lowerCanvasEl.getContext("2d");
    context.getImageData(0, 0, 1, 1);
    await frame();
    const open = performance.now() - start;
    canvas.discardActiveObject();
    const redraws = [];
    const flushed = [];
    for (let i = 0; i < 40; i++) {
        const begin = performance.now();
        canvas.renderAll();
        redraws.push(performance.now() - begin);
        context.getImageData(0, 0, 1, 1);
        flushed.push(performance.now() - begin);
    }
    // Redraws after the view has moved by a pixel: everything in view is
    // drawn again (a static layer, where there is one, is drawn anew).
    const moved = [];
    for (let i = 0; i < 20; i++) {
        const begin = performance.now();
        canvas.relativePan({ x: i % 2 ? 1 : -1, y: 0 });
        canvas.renderAll();
        context.getImageData(0, 0, 1, 1);
        moved.push(performance.now() - begin);
    }
    // The same with everything selected: selected objects are drawn above
    // any static layer, every one of them in view.
    editor.selectAll();
    await frame();
    const movedSelected = [];
    for (let i = 0; i < 20; i++) {
        const begin = performance.now();
        canvas.relativePan({ x: i % 2 ? 1 : -1, y: 0 });
        canvas.renderAll();
        context.getImageData(0, 0, 1, 1);
        movedSelected.push(performance.now() - begin);
    }
    canvas.discardActiveObject();
    canvas.renderAll();
    await frame();
    const pan = await drive(canvas, (i) => editor.panBy(i % 60 < 30 ? 12 : -12, i % 40 < 20 ? 5 : -5), 2000);
    const zoomStart = canvas.getZoom();
    const at = { x: canvas.width / 2, y: canvas.height / 2 };
    const zoom = await drive(canvas, (i) => editor.setZoom(zoomStart * (1 + 0.5 * Math.sin(i / 15)), at), 2000);
    return { ok, objects: canvas.getObjects().length, open, redraws: redraws.slice(5), flushed: flushed.slice(5),
             moved: moved.slice(2), movedSelected: movedSelected.slice(2), pan, zoom };
}

window.tarnwickBenchMeasure = measure;
window.addEventListener("load", async () => {
    await waitForEditor();
    const text = await (await fetch("doc.json")).text();
    const result = await measure(text);
    console.log("PAGE bench " + JSON.stringify(result));
});
