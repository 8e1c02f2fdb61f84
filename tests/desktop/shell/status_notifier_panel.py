#!/usr/bin/python3
"""A desktop panel for the tray tests, on the D-Bus bus given as the first argument.

Owns org.kde.StatusNotifierWatcher (with a host registered, so that Qt exports its tray icon as a
StatusNotifierItem) and reads the items as a panel does. Prints "ready", then "item SERVICE" for each
registration. Commands on stdin, one JSON line answered for each:
  props SERVICE        the item's Title, ToolTip (title and text) and Status
  layout SERVICE       the dbusmenu entries below the root: id, label, type, enabled, toggle-type, toggle-state
  activate SERVICE     a left click on the icon
  click SERVICE ID     a click on a menu entry
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"

DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
items = []


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    # Qt reads the watcher's properties through its introspection, which dbus-python leaves without them.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if service.startswith("/"):
            service = sender
        items.append(service)
        say("item " + service)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(items, signature="s"),
        }


def item(service):
    return bus.get_object(service, "/StatusNotifierItem", introspect=False)


def props(service):
    get = item(service).get_dbus_method("Get", dbus.PROPERTIES_IFACE)
    tooltip = get(ITEM, "ToolTip")
    return {"title": str(get(ITEM, "Title")), "tooltip": [str(tooltip[2]), str(tooltip[3])],
            "status": str(get(ITEM, "Status")), "menu": str(get(ITEM, "Menu"))}


def entries(node):
    out = []
    for child in node[2]:
        ident, properties = int(child[0]), child[1]
        out.append({
            "id": ident,
            "label": str(properties.get("label", "")),
            "type": str(properties.get("type", "standard")),
            "enabled": bool(properties.get("enabled", True)),
            "toggle-type": str(properties.get("toggle-type", "")),
            "toggle-state": int(properties.get("toggle-state", -1)),
        })
    return out


def menu(service):
    path = item(service).get_dbus_method("Get", dbus.PROPERTIES_IFACE)(ITEM, "Menu")
    return bus.get_object(service, path, introspect=False), "com.canonical.dbusmenu"


def command(line):
    words = line.split()
    if not words:
        return True
    try:
        if words[0] == "props":
            say(json.dumps(props(words[1])))
        elif words[0] == "layout":
            obj, iface = menu(words[1])
            obj.get_dbus_method("AboutToShow", iface)(0)
            _, root = obj.get_dbus_method("GetLayout", iface)(0, -1, dbus.Array([], signature="s"))
            say(json.dumps(entries(root)))
        elif words[0] == "activate":
            item(words[1]).get_dbus_method("Activate", ITEM)(0, 0)
            say(json.dumps({"done": True}))
        elif words[0] == "click":
            obj, iface = menu(words[1])
            obj.get_dbus_method("Event", iface)(int(words[2]), "clicked", dbus.Int32(0, variant_level=1),
                                                dbus.UInt32(0))
            say(json.dumps({"done": True}))
        else:
            say(json.dumps({"error": "unknown command"}))
    except dbus.DBusException as error:
        say(json.dumps({"error": error.get_dbus_name()}))
    return True


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        GLib.MainLoop().quit()
        sys.exit(0)
    return command(line)


name = dbus.service.BusName(WATCHER, bus)
Watcher(bus, "/StatusNotifierWatcher")
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
say("ready")
GLib.MainLoop().run()
