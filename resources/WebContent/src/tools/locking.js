// Locking: a locked object stays where it is. A click does not select it and
// a drag does not move it (the drag starts a selection box instead); the
// inspector counts the page's locked objects and unlocks them.
import { FabricObject } from 'fabric';

FabricObject.customProperties.push('locked');

export function applyLock(o) {
  const locked = o.locked === true;
  o.set({
    selectable: !locked,
    lockMovementX: locked,
    lockMovementY: locked,
    lockRotation: locked,
    lockScalingX: locked,
    lockScalingY: locked,
    hasControls: !locked,
  });
}

export const lockedObjects = (canvas) => canvas.getObjects().filter((o) => o.locked === true);

// Methods of the editor.
export const lockMethods = {
  lockSelection() {
    const objs = this.selected();
    if (!objs.length) return;
    this.canvas.discardActiveObject();
    for (const o of objs) {
      o.locked = true;
      applyLock(o);
    }
    this.canvas.requestRenderAll();
    this.commit(objs.length > 1 ? 'Lock objects' : 'Lock');
    this.emit('selection');
  },

  unlockAll() {
    this.unlock(lockedObjects(this.canvas));
  },

  unlock(objs) {
    objs = objs.filter((o) => o.locked === true);
    if (!objs.length) return;
    for (const o of objs) {
      o.locked = undefined;
      applyLock(o);
    }
    this.select(objs);
    this.commit('Unlock');
  },
};

export function wireLocking(editor) {
  editor.canvas.on('object:added', ({ target }) => {
    if (target && target.locked === true) applyLock(target);
  });
}
