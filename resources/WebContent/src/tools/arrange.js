// Grouping, stacking order, alignment and nudging of the selection.
import { ActiveSelection, Group } from 'fabric';
import { insertObjects, removeObjects } from '../view/view.js';

// Methods of the editor.
export const arrangeMethods = {
  group() {
    const objs = this.selected();
    if (objs.length < 2) return;
    const c = this.canvas;
    const index = c.getObjects().indexOf(objs[objs.length - 1]) - (objs.length - 1);
    c.discardActiveObject();
    removeObjects(c, objs);
    const g = new Group(objs);
    c.insertAt(index, g);
    this.select([g]);
    this.commit('Group');
  },

  ungroup() {
    const groups = this.selected().filter((o) => o instanceof Group && !(o instanceof ActiveSelection));
    if (!groups.length) return;
    const c = this.canvas;
    c.discardActiveObject();
    const released = [];
    for (const g of groups) {
      const index = c.getObjects().indexOf(g);
      const items = g.removeAll();
      c.remove(g);
      insertObjects(c, index, items);
      for (const o of items) released.push(o);
    }
    this.select(released);
    this.commit('Ungroup');
  },

  // mode: 'forward' | 'backward' | 'front' | 'back'
  arrange(mode) {
    const objs = this.selected();
    if (!objs.length) return;
    const c = this.canvas;
    const sel = new Set(objs);
    const order = c.getObjects().slice();
    if (mode === 'front') order.sort((a, b) => sel.has(a) - sel.has(b));
    else if (mode === 'back') order.sort((a, b) => sel.has(b) - sel.has(a));
    else if (mode === 'forward') {
      for (let i = order.length - 2; i >= 0; i--) {
        if (sel.has(order[i]) && !sel.has(order[i + 1])) [order[i], order[i + 1]] = [order[i + 1], order[i]];
      }
    } else {
      for (let i = 1; i < order.length; i++) {
        if (sel.has(order[i]) && !sel.has(order[i - 1])) [order[i], order[i - 1]] = [order[i - 1], order[i]];
      }
    }
    order.forEach((o, i) => c.moveObjectTo(o, i));
    c.requestRenderAll();
    this.commit('Arrange');
  },

  // Aligns the selection's objects to each other, or a single object to
  // the page. mode: left|hcenter|right|top|vcenter|bottom
  align(mode) {
    const objs = this.selected();
    if (!objs.length) return;
    const c = this.canvas;
    c.discardActiveObject();
    const boxes = objs.map((o) => o.getBoundingRect());
    const target = objs.length > 1
      ? boxes.reduce((t, b) => ({
          left: Math.min(t.left, b.left),
          top: Math.min(t.top, b.top),
          right: Math.max(t.right, b.left + b.width),
          bottom: Math.max(t.bottom, b.top + b.height),
        }), { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity })
      : { left: 0, top: 0, right: this.page.width, bottom: this.page.height };
    objs.forEach((o, i) => {
      const b = boxes[i];
      let dx = 0;
      let dy = 0;
      if (mode === 'left') dx = target.left - b.left;
      if (mode === 'right') dx = target.right - (b.left + b.width);
      if (mode === 'hcenter') dx = (target.left + target.right) / 2 - (b.left + b.width / 2);
      if (mode === 'top') dy = target.top - b.top;
      if (mode === 'bottom') dy = target.bottom - (b.top + b.height);
      if (mode === 'vcenter') dy = (target.top + target.bottom) / 2 - (b.top + b.height / 2);
      o.set({ left: o.left + dx, top: o.top + dy });
      o.setCoords();
    });
    this.select(objs);
    this.commit('Align');
  },

  // Spreads three or more objects so the gaps between them are equal, the
  // outermost two staying where they are. axis: 'h' | 'v'
  distribute(axis) {
    const objs = this.selected();
    if (objs.length < 3) return;
    this.canvas.discardActiveObject();
    const [start, size, key] = axis === 'v' ? ['top', 'height', 'top'] : ['left', 'width', 'left'];
    const items = objs.map((o) => ({ o, box: o.getBoundingRect() })).sort((a, b) => a.box[start] - b.box[start]);
    const first = items[0].box;
    const last = items[items.length - 1].box;
    const used = items.reduce((sum, { box }) => sum + box[size], 0);
    const gap = (last[start] + last[size] - first[start] - used) / (items.length - 1);
    let at = first[start];
    for (const { o, box } of items) {
      o.set(key, o[key] + (at - box[start]));
      o.setCoords();
      at += box[size] + gap;
    }
    this.select(objs);
    this.commit('Distribute');
  },

  nudge(dx, dy) {
    const a = this.canvas.getActiveObject();
    // (A locked object, selected from the keyboard, stays put.)
    if (!a || a.isEditing || a.locked === true) return;
    a.set({ left: a.left + dx, top: a.top + dy });
    a.setCoords();
    this.canvas.requestRenderAll();
    this.emit('transform');
    this.commitSoon('Nudge');
  },
};
