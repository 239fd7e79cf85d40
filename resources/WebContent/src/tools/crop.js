// Cropping a picture: "Crop picture" (C, a double-click on the picture, or the
// context menu) turns the selected picture's handles into crop handles. A side
// or corner dragged in or out moves that edge of the part shown, within the
// picture, at the picture's scale; the whole picture shows faintly around it.
// Leaving the picture (a click elsewhere, Escape) ends the crop as one step.
import { FabricImage, util } from 'fabric';

const isPicture = (o) => o instanceof FabricImage;

function naturalSize(img) {
  const el = img.getElement();
  return { w: el.naturalWidth || el.width || img.width, h: el.naturalHeight || el.height || img.height };
}

// The scaling handler, turned into a crop: fabric has scaled the picture
// (its anchor edge fixed); the same size on screen is kept as a part of the
// picture at the scale it had, within the picture's bounds.
function cropFromScaling(editor, { target, transform }) {
  const crop = editor.cropping;
  if (!crop || target !== crop.img || !transform || !transform.corner) return;
  const img = crop.img;
  const corner = transform.corner;
  const { w: nw, h: nh } = naturalSize(img);
  const anchor = img.translateToOriginPoint(img.getCenterPoint(), transform.originX, transform.originY);
  const next = { cropX: img.cropX || 0, cropY: img.cropY || 0, width: img.width, height: img.height };
  if (corner.includes('l') || corner.includes('r')) {
    const width = Math.max(1, (img.width * Math.abs(img.scaleX)) / crop.scaleX);
    if (corner.includes('l')) {
      const right = next.cropX + img.width;
      next.cropX = Math.max(0, right - width);
      next.width = right - next.cropX;
    } else next.width = Math.min(width, nw - next.cropX);
  }
  if (corner.includes('t') || corner.includes('b')) {
    const height = Math.max(1, (img.height * Math.abs(img.scaleY)) / crop.scaleY);
    if (corner.includes('t')) {
      const bottom = next.cropY + img.height;
      next.cropY = Math.max(0, bottom - height);
      next.height = bottom - next.cropY;
    } else next.height = Math.min(height, nh - next.cropY);
  }
  img.set({ ...next, scaleX: crop.scaleX, scaleY: crop.scaleY });
  img.setPositionByOrigin(anchor, transform.originX, transform.originY);
  img.setCoords();
}

// The whole picture, faint, around the part shown.
function drawUncropped(editor) {
  const crop = editor.cropping;
  if (!crop) return;
  const img = crop.img;
  const c = editor.canvas;
  const ctx = c.getContext();
  const m = util.multiplyTransformMatrices(c.viewportTransform, img.calcTransformMatrix());
  const { w: nw, h: nh } = naturalSize(img);
  const x = -img.width / 2 - (img.cropX || 0);
  const y = -img.height / 2 - (img.cropY || 0);
  ctx.save();
  ctx.transform(...m);
  ctx.globalAlpha = 0.3;
  ctx.drawImage(img.getElement(), x, y, nw, nh);
  ctx.globalAlpha = 1;
  ctx.setLineDash([6 / Math.abs(m[0] || 1), 4 / Math.abs(m[0] || 1)]);
  ctx.lineWidth = 1 / Math.abs(m[0] || 1);
  ctx.strokeStyle = '#3d7eff';
  ctx.strokeRect(x, y, nw, nh);
  ctx.restore();
}

// Methods of the editor.
export const cropMethods = {
  startCrop() {
    const img = this.canvas.getActiveObject();
    if (!isPicture(img) || img.locked || this.cropping) return false;
    this.cropping = { img, scaleX: Math.abs(img.scaleX), scaleY: Math.abs(img.scaleY), uniform: this.canvas.uniformScaling };
    // Edges move on their own, and the picture does not turn or flip meanwhile.
    this.canvas.uniformScaling = false;
    img.set({ lockRotation: true, lockScalingFlip: true });
    this.canvas.requestRenderAll();
    this.emit('crop');
    return true;
  },

  endCrop() {
    const crop = this.cropping;
    if (!crop) return;
    this.cropping = null;
    this.canvas.uniformScaling = crop.uniform;
    crop.img.set({ lockRotation: false, lockScalingFlip: false });
    this.canvas.requestRenderAll();
    this.commit('Crop');
    this.emit('crop');
  },
};

export function wireCrop(editor) {
  editor.cropping = null;
  const c = editor.canvas;
  c.on('object:scaling', (opt) => cropFromScaling(editor, opt));
  c.on('after:render', () => drawUncropped(editor));
  c.on('mouse:dblclick', ({ target }) => {
    if (editor.tool === 'select' && isPicture(target) && c.getActiveObject() === target) editor.startCrop();
  });
  for (const e of ['selection:cleared', 'selection:updated']) c.on(e, () => editor.endCrop());
}
