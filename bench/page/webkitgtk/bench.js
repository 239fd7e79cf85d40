// Runs in the real app beside the editor: opens the document in doc.json the
// way the native side hands a project over, then times full redraws, and
// reports both as one console line the harness reads.
async function waitForEditor() {
    while (!window.tarnwickEditor)
        await new Promise((resolve) => setTimeout(resolve, 20));
}

window.addEventListener("load", async () => {
    await waitForEditor();
    const text = await (await fetch("doc.json")).text();
    const start = performance.now();
    window.handleNativeFileContent(text);
    const ok = await window.tarnwickEditor.nativeWork;
    const canvas = window.tarnwickEditor.canvas;
    const context = canvas.lowerCanvasEl.getContext("2d");
    context.getImageData(0, 0, 1, 1);
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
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
    console.log("PAGE bench " + JSON.stringify({ok, objects: canvas.getObjects().length, open,
                                                redraws: redraws.slice(5), flushed: flushed.slice(5)}));
});
