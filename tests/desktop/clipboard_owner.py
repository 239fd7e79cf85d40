"""Another X client that owns the clipboard, offering only the types it is
given, and writes each type it is asked for to a file, one a line.

    clipboard_owner.py ASKED_FILE OFFERS_JSON

OFFERS_JSON: {"offers": [[type, base64 bytes], ...], "answer_all": bool}. A
well-behaved owner answers only the types it lists (and TARGETS); with
answer_all it answers any type with its first offer's bytes, as some simple
clipboard tools do. It prints "ready" once it owns the clipboard and ends
when another client takes it."""

import base64
import json
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event


def main():
    asked_file, offer = sys.argv[1], json.loads(sys.argv[2])
    offers = [(name, base64.b64decode(data)) for name, data in offer["offers"]]
    answer_all = offer.get("answer_all", False)
    x = display.Display()
    window = x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = x.intern_atom("CLIPBOARD")
    targets = x.intern_atom("TARGETS")
    atoms = {x.intern_atom(name): data for name, data in offers}
    window.set_selection_owner(clipboard, X.CurrentTime)
    x.flush()
    if x.get_selection_owner(clipboard) != window:
        sys.exit("could not take the clipboard")
    print("ready", flush=True)
    with open(asked_file, "a", encoding="utf-8") as asked:
        while True:
            e = x.next_event()
            if e.type == X.SelectionClear:
                return
            if e.type != X.SelectionRequest:
                continue
            name = x.get_atom_name(e.target)
            asked.write(name + "\n")
            asked.flush()
            prop = e.property if e.property != X.NONE else e.target
            if e.target == targets:
                e.requestor.change_property(prop, Xatom.ATOM, 32, [targets] + list(atoms))
            elif e.target in atoms:
                e.requestor.change_property(prop, e.target, 8, atoms[e.target])
            elif answer_all:
                e.requestor.change_property(prop, e.target, 8, offers[0][1])
            else:
                prop = X.NONE
            e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                         target=e.target, property=prop), event_mask=0)
            x.flush()


if __name__ == "__main__":
    main()
