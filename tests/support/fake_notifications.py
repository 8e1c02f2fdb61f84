#!/usr/bin/python3
"""A scripted org.freedesktop.Notifications server for tests.

Connects to the bus at DBUS_SESSION_BUS_ADDRESS, takes the server's name and prints "ready". Each Notify call
is printed as one JSON line {"call": "Notify", "id": ..., "app_name": ..., "summary": ..., "body": ...,
"actions": [...], "hints": {...}, "expire_timeout": ...}. Commands on stdin, one per line:
  action ID KEY     emit ActionInvoked(ID, KEY)
  close ID REASON   emit NotificationClosed(ID, REASON)
Capabilities come from --capabilities (comma-separated). Stdin closing ends the server.
"""
import argparse
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, capabilities):
        super().__init__(bus, PATH)
        self.capabilities = capabilities
        self.next_id = 1
        self.click_on_arrival = False

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "quillmar-tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        nid = int(replaces_id) or self.next_id
        self.next_id = max(self.next_id, nid + 1)
        emit({"call": "Notify", "id": nid, "app_name": str(app_name), "replaces_id": int(replaces_id),
              "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
              "actions": [str(a) for a in actions], "hints": {str(k): str(v) for k, v in hints.items()},
              "expire_timeout": int(expire_timeout)})
        if self.click_on_arrival:
            # The click goes out before the answer to this call.
            self.click_on_arrival = False
            self.ActionInvoked(dbus.UInt32(nid), "default")
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


def emit(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def run(server, words):
    if len(words) == 3 and words[0] == "action":
        server.ActionInvoked(dbus.UInt32(int(words[1])), words[2])
    elif len(words) == 1 and words[0] == "click-next":
        server.click_on_arrival = True
    elif len(words) == 3 and words[0] == "close":
        server.NotificationClosed(dbus.UInt32(int(words[1])), dbus.UInt32(int(words[2])))
    else:
        sys.stderr.write("fake_notifications: unknown command\n")
    # A marker after each command: once the test reads it, the signal is on the bus.
    emit({"done": words[0] if words else ""})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--capabilities", default="actions,body")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.stderr.write("fake_notifications: the name is taken\n")
        return 1
    server = Server(bus, [c for c in args.capabilities.split(",") if c])
    loop = GLib.MainLoop()

    pending = bytearray()

    def on_input(fd, condition):
        chunk = os.read(fd, 4096)
        if not chunk:
            loop.quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            run(server, line.decode().split())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
    emit({"ready": True})
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
