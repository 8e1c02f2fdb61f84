#!/usr/bin/env python3
"""Prints the accessibility tree of one running application, as assistive technology reads it over AT-SPI.

Usage: walk_tree.py PID [MAX_NODES]
       walk_tree.py --listen PID SECONDS
One JSON object per node on stdout: path, role, name, description, states, child count, key bindings and, for
text nodes, their text. Exits 2 when no application with that process id is on the accessibility bus.
With --listen it prints "ready" once listening, then one JSON object per event of that application (type,
detail, role and name of the source) for SECONDS.
"""
import json
import sys
import time

import pyatspi

STATES = {
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_VISIBLE: "visible",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_SELECTABLE: "selectable",
    pyatspi.STATE_ENABLED: "enabled",
    pyatspi.STATE_ACTIVE: "active",
}


def application(pid, wait_s=10.0):
    deadline = time.monotonic() + wait_s
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, min(text.characterCount, 2000))
    except Exception:
        return None


def key_bindings(node):
    try:
        action = node.queryAction()
        return " ".join(action.getKeyBinding(i) for i in range(action.nActions) if action.getKeyBinding(i))
    except Exception:
        return ""


def walk(node, path, out, limit):
    if len(out) >= limit:
        return
    try:
        states = node.getState()
        entry = {
            "path": path,
            "role": node.getRoleName(),
            "name": node.name or "",
            "description": node.description or "",
            "states": [label for state, label in STATES.items() if states.contains(state)],
            "children": node.childCount,
        }
    except Exception as error:  # a node that went away while walking
        out.append({"path": path, "error": type(error).__name__})
        return
    text = text_of(node)
    if text:
        entry["text"] = text
    keys = key_bindings(node)
    if keys:
        entry["keys"] = keys
    out.append(entry)
    # Hidden branches (stacked pages, collapsed popups) are not read by a screen reader either.
    if "showing" not in entry["states"] and path:
        return
    for i in range(min(node.childCount, 5000)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, path + [i], out, limit)


def listen(pid, seconds):
    if application(pid) is None:
        print("no application with pid %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    from gi.repository import GLib

    def on_event(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            print(json.dumps({"type": event.type, "detail": event.detail1, "role": source.getRoleName(),
                              "name": source.name or ""}, ensure_ascii=False), flush=True)
        except Exception:
            pass

    for kind in ("object:state-changed:showing", "object:property-change:accessible-name", "object:announcement",
                 "window:create"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1] == "--listen":
        return listen(int(sys.argv[2]), float(sys.argv[3]))
    pid = int(sys.argv[1])
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    app = application(pid)
    if app is None:
        print("no application with pid %d on the accessibility bus" % pid, file=sys.stderr)
        return 2
    # The widgets of one test come and go at the same object paths: read every property afresh.
    try:
        from gi.repository import Atspi
        app.set_cache_mask(Atspi.Cache.NONE)
        app.clear_cache()
    except Exception:
        pass
    nodes = []
    walk(app, [], nodes, limit)
    for node in nodes:
        print(json.dumps(node, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
