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
// while they hold. A selection turned, scaled or flipped lets its objects go
// fabric's own way.
import { ActiveSelection, Canvas, FabricObject, Group, Point, StaticCanvas } from 'fabric';

// What an object had when it joined a selection in place: its place in the
// selection, its place and corners on the page, its bounds on the page as
// the view keeps them (view.js), and those bounds in the selection's form.
const JOINED = Symbol('joined');

// The selection's own place and shape, which its objects' places follow:
// kept as its values, and compared value by value (cheaper than text, and
// asked for each of tens of thousands of objects).
const FRAME = ['left', 'top', 'width', 'height', 'angle', 'scaleX', 'scaleY', 'skewX', 'skewY', 'flipX', 'flipY',
  'originX', 'originY'];
const frameOf = (s) => FRAME.map((k) => s[k]);
function sameFrame(s, frame) {
  if (!frame) return false;
  for (let i = 0; i < FRAME.length; i++) if (s[FRAME[i]] !== frame[i]) return false;
  return true;
}

// The box around objects of the canvas, from their corners as kept: the box
// fabric's layout finds from each one's size and transform, without working
// them out again. Null when one has no corners kept.
function keptBox(objects) {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const o of objects) {
    const a = o.aCoords;
    if (!a) return null;
    for (const p of [a.tl, a.tr, a.bl, a.br]) {
      if (p.x < left) left = p.x;
      if (p.x > right) right = p.x;
      if (p.y < top) top = p.y;
      if (p.y > bottom) bottom = p.y;
    }
  }
  return { left, top, width: right - left, height: bottom - top };
}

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
      joined[i] = { selection: this, pageLeft: o.left, pageTop: o.top, aCoords: o.aCoords, bounds: b && !b.selection ? b : undefined,
        shift: null };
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
    const { strategy } = manager;
    // (The box around them from their corners as kept.)
    const box = keptBox(objects);
    if (box) {
      strategy.calcBoundingBox = (list, context) => {
        const size = new Point(box.width, box.height);
        const center = new Point(box.left + box.width / 2, box.top + box.height / 2);
        return { center, relativeCorrection: new Point(0, 0), size: strategy.getInitialSize(context, { size, center }) };
      };
    }
    manager.layoutObjects = (context, { offset }) => {
      const { x, y } = offset;
      for (const o of this._objects) {
        o.left += x;
        o.top += y;
        // Its corners, kept in its parent's plane, shifted the same way
        // (and back when it leaves).
        const a = o.aCoords;
        if (a) shiftCorners(a, x, y);
      }
    };
    try {
      manager.performLayout({ type: 'initialization', target: this, targets: [...objects] });
    } finally {
      delete manager.layoutObjects;
      delete strategy.calcBoundingBox;
    }
    const m = this.calcTransformMatrix();
    const frame = `${m[0]},${m[1]},${m[2]},${m[3]}`;
    const [x, y] = [m[4], m[5]];
    const shift = [x, y];
    for (let i = 0; i < objects.length; i++) {
      const o = objects[i];
      const j = joined[i];
      j.left = o.left;
      j.top = o.top;
      j.shift = shift;
      // The same box, in the form the view keeps for objects of a
      // selection: where the selection stood when it was found.
      const b = j.bounds;
      j.tagged = b ? { left: b.left, top: b.top, right: b.right, bottom: b.bottom, selection: this, frame, x, y } : undefined;
      o.viewBounds = j.tagged;
      o[JOINED] = j;
    }
    this.placedFrame = frameOf(this);
    this.joinedFrame = this.placedFrame;
    this.framePlace = null;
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
    if (sameFrame(this, this.placedFrame)) return undefined;
    for (const o of this._objects) o.setCoords();
    this.placedFrame = frameOf(this);
    return undefined;
  };

  const exitGroup = ActiveSelection.prototype.exitGroup;
  ActiveSelection.prototype.exitGroup = function exitGroupInPlace(object, removeParentTransform) {
    const place = removeParentTransform || object.parent || object.group !== this ? null : pagePlace(object);
    const j = object[JOINED];
    object[JOINED] = undefined;
    if (!place) return exitGroup.call(this, object, removeParentTransform);
    object.group = undefined;
    if (this._activeObjects.length) {
      const i = this._activeObjects.indexOf(object);
      if (i !== -1) this._activeObjects.splice(i, 1);
    }
    if (place.unmoved) {
      // Neither moved: the place it had, to the bit.
      object.left = place.left;
      object.top = place.top;
      if (j.tagged && object.viewBounds === j.tagged && j.aCoords && object.aCoords === j.aCoords) {
        shiftCorners(j.aCoords, j.shift[0], j.shift[1]);
        object.viewBounds = j.bounds;
        return undefined;
      }
      // (Something of its own changed meanwhile: its corners and its
      // place in the view's grid are found again.)
      object.setCoords();
      return undefined;
    }
    object.set({ left: place.left, top: place.top });
    object.setCoords();
    return undefined;
  };

  // An object of a selection is written in the page's plane: fabric puts the
  // selection's transform on it for the while (its setters, a matrix product
  // and its decomposition). One that joined in place is written at the
  // place it goes back to when it leaves.
  const toObject = Canvas.prototype._toObject;
  const toObjectAsIs = StaticCanvas.prototype._toObject;
  Canvas.prototype._toObject = function toObjectInPlace(object, method, properties) {
    const place = object.group && object.group === this._activeObject ? pagePlace(object) : null;
    if (!place) return toObject.call(this, object, method, properties);
    const { left, top } = object;
    object.left = place.left;
    object.top = place.top;
    try {
      return toObjectAsIs.call(this, object, method, properties);
    } finally {
      object.left = left;
      object.top = top;
    }
  };
}

// Shifts kept corners where they are (no new points for tens of thousands
// of objects).
function shiftCorners(a, x, y) {
  for (const p of [a.tl, a.tr, a.bl, a.br]) {
    p.x += x;
    p.y += y;
  }
}

// Where an object that joined a selection in place stands on the page: the
// place it had, when neither it nor the selection moved since; shifted by
// the selection's centre, when the selection was only moved. Null when the
// selection was turned, scaled, skewed or flipped (or the object joined
// fabric's way).
function pagePlace(object) {
  const j = object[JOINED];
  const s = object.group;
  if (!j || j.selection !== s || !(s instanceof ActiveSelection)) return null;
  // (What the selection's frame says, worked out once for each frame.)
  let f = s.framePlace;
  if (!f || !sameFrame(s, f.frame)) {
    const m = s.calcOwnMatrix();
    f = s.framePlace = { frame: frameOf(s), shift: m[0] !== 1 || m[1] !== 0 || m[2] !== 0 || m[3] !== 1 ? null : [m[4], m[5]],
      unmoved: sameFrame(s, s.joinedFrame) };
  }
  if (!f.shift) return null;
  if (f.unmoved && object.left === j.left && object.top === j.top) return { left: j.pageLeft, top: j.pageTop, unmoved: true };
  return { left: object.left + f.shift[0], top: object.top + f.shift[1], unmoved: false };
}
