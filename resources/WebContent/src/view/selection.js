// The multi-selection, made and let go in place. fabric puts each object
// into a new multi-selection by moving it into the selection's plane and out
// again the same way (a matrix product and its decomposition, its setters,
// its corners set anew, listeners added and removed), although a new
// selection stands in the canvas's own plane, unturned and unscaled, and no
// object moves on the page. At tens of thousands of objects that is most of
// the time a select all or an undo takes. Here an object of the canvas joins
// a new selection by having its place shifted by the selection's centre, as
// fabric's layout shifts it, and nothing else; it leaves by getting back the
// place it had when neither it nor the selection moved, or shifted back by
// the selection's centre when the selection was only moved. Its corners (in
// its parent's plane) are shifted with it, and its bounds on the page kept
// while they hold. A selection turned,
// scaled or flipped lets its objects go fabric's own way.
import { ActiveSelection, FabricObject, Group, Point } from 'fabric';

// What an object had when it joined a selection in place: its place in the
// selection, its place on the page, its bounds on the page as the view
// keeps them (view.js), and those bounds in the selection's form.
const JOINED = Symbol('joined');

// The selection's own place and shape, which its objects' places follow.
const frameOf = (s) => `${s.left},${s.top},${s.width},${s.height},${s.angle},${s.scaleX},${s.scaleY},` +
  `${s.skewX},${s.skewY},${s.flipX},${s.flipY},${s.originX},${s.originY}`;

{
  const groupInit = Group.prototype.groupInit;
  ActiveSelection.prototype.groupInit = function groupInitInPlace(objects, options) {
    const canvas = this.canvas;
    const inPlace = canvas && options.layoutManager && options.left === undefined && options.top === undefined &&
      objects.length > 0 && objects.every((o) => !o.group && !o.parent && o.canvas === canvas);
    // (The frame its objects' corners were last set in: see setCoords.)
    this.placedFrame = null;
    this.joinedFrame = null;
    if (!inPlace) return groupInit.call(this, objects, options);
    this._objects = [...objects];
    this.__objectSelectionTracker = this.__objectSelectionMonitor.bind(this, true);
    this.__objectSelectionDisposer = this.__objectSelectionMonitor.bind(this, false);
    const active = canvas.getActiveObject();
    const joined = new Array(objects.length);
    for (let i = 0; i < objects.length; i++) {
      const o = objects[i];
      const b = o.viewBounds;
      joined[i] = { selection: this, pageLeft: o.left, pageTop: o.top, aCoords: o.aCoords, bounds: b && !b.selection ? b : undefined };
      // (A multi-selection watches no selection of its objects: the
      // listeners fabric adds for that do nothing, and are left out.)
      o.group = this;
      if (o === active) this._activeObjects.push(o);
    }
    // The layout finds the box around the objects and shifts each by the
    // same offset, as fabric's does, without going through each object's
    // setters: nothing else about it changes.
    const manager = options.layoutManager;
    this.layoutManager = manager;
    manager.layoutObjects = (context, { offset }) => {
      const { x, y } = offset;
      for (const o of this._objects) {
        o.left += x;
        o.top += y;
        // Its corners, kept in its parent's plane, shifted the same way.
        const a = o.aCoords;
        if (a) {
          o.aCoords = { tl: new Point(a.tl.x + x, a.tl.y + y), tr: new Point(a.tr.x + x, a.tr.y + y),
            bl: new Point(a.bl.x + x, a.bl.y + y), br: new Point(a.br.x + x, a.br.y + y) };
        }
      }
    };
    try {
      manager.performLayout({ type: 'initialization', target: this, targets: [...objects] });
    } finally {
      delete manager.layoutObjects;
    }
    const m = this.calcTransformMatrix();
    const frame = `${m[0]},${m[1]},${m[2]},${m[3]}`;
    for (let i = 0; i < objects.length; i++) {
      const o = objects[i];
      const j = joined[i];
      j.left = o.left;
      j.top = o.top;
      // The same box, in the form the view keeps for objects of a
      // selection: where the selection stood when it was found.
      j.tagged = j.bounds ? { ...j.bounds, selection: this, frame, x: m[4], y: m[5] } : undefined;
      o.viewBounds = j.tagged;
      o[JOINED] = j;
    }
    this.placedFrame = frameOf(this);
    this.joinedFrame = this.placedFrame;
  };
}

{
  // fabric sets the corners of every object of a selection whenever it sets
  // the selection's own (each pan and zoom, each activation). They are kept
  // in the selection's plane and follow from each object's own properties,
  // whose setters set them: they are set again here only when the
  // selection's frame changed since they were last set (a layout may have
  // shifted its objects then).
  const setCoords = ActiveSelection.prototype.setCoords;
  ActiveSelection.prototype.setCoords = function setCoordsWhenMoved() {
    if (this.placedFrame === undefined) return setCoords.call(this);
    FabricObject.prototype.setCoords.call(this);
    const frame = frameOf(this);
    if (frame === this.placedFrame) return undefined;
    for (const o of this._objects) o.setCoords();
    this.placedFrame = frame;
    return undefined;
  };

  const exitGroup = ActiveSelection.prototype.exitGroup;
  ActiveSelection.prototype.exitGroup = function exitGroupInPlace(object, removeParentTransform) {
    const j = object[JOINED];
    object[JOINED] = undefined;
    if (removeParentTransform || !j || j.selection !== this || object.group !== this || object.parent) {
      return exitGroup.call(this, object, removeParentTransform);
    }
    const m = this.calcOwnMatrix();
    if (m[0] !== 1 || m[1] !== 0 || m[2] !== 0 || m[3] !== 1) return exitGroup.call(this, object, removeParentTransform);
    object.group = undefined;
    if (this._activeObjects.length) {
      const i = this._activeObjects.indexOf(object);
      if (i !== -1) this._activeObjects.splice(i, 1);
    }
    if (frameOf(this) === this.joinedFrame && object.left === j.left && object.top === j.top) {
      // Neither moved: the place it had, to the bit.
      object.left = j.pageLeft;
      object.top = j.pageTop;
      if (j.tagged && object.viewBounds === j.tagged && j.aCoords) {
        object.aCoords = j.aCoords;
        object.viewBounds = j.bounds;
        return undefined;
      }
      // (Something of its own changed meanwhile: its corners and its
      // place in the view's grid are found again.)
      object.setCoords();
      return undefined;
    }
    // Only moved: shifted by where the selection's centre now is.
    object.set({ left: object.left + m[4], top: object.top + m[5] });
    object.setCoords();
    return undefined;
  };
}
