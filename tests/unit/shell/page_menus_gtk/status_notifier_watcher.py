#!/usr/bin/env python3
"""A panel's StatusNotifierWatcher for the tray test: takes the first item that registers, reads what it
shows (properties and exported menu), activates it and clicks its first menu item, writes a JSON report to
the file named by its argument and ends."""
import json
import sys

from gi.repository import Gio, GLib

WATCHER = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>"""
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

out_path = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
registered = []


def call(name, path, interface, method, args, reply):
    result = bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                           Gio.DBusCallFlags.NONE, 5000, None)
    return result.unpack() if result is not None else None


def prop(name, path, interface, key):
    return call(name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (interface, key)),
                "(v)")[0]


def labels(layout):
    _, props, children = layout
    return [{"label": child[1].get("label", ""), "children": labels(child)} for child in children]


def inspect(service, sender):
    name = service if not service.startswith("/") else sender
    report = {"service": service}
    for key in ("Id", "Title", "Status", "ItemIsMenu", "Menu"):
        report[key] = prop(name, "/StatusNotifierItem", ITEM, key)
    tooltip = prop(name, "/StatusNotifierItem", ITEM, "ToolTip")
    report["ToolTip"] = [tooltip[0], tooltip[2], tooltip[3]]
    report["IconPixmap"] = [[w, h, list(data)] for (w, h, data) in prop(name, "/StatusNotifierItem", ITEM, "IconPixmap")]
    revision, layout = call(name, report["Menu"], MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    report["menu"] = labels(layout)
    call(name, "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(ii)", (5, 6)), None)
    first = layout[2][0][0]
    call(name, report["Menu"], MENU, "Event", GLib.Variant("(isvu)", (first, "clicked", GLib.Variant("s", ""), 0)), None)
    with open(out_path, "w") as out:
        json.dump(report, out)
    loop.quit()
    return False


def on_call(connection, sender, path, interface, method, params, invocation):
    if method != "RegisterStatusNotifierItem":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        return
    invocation.return_value(None)
    service = params.unpack()[0]
    registered.append(service)
    if len(registered) == 1:
        GLib.idle_add(inspect, service, sender)


def on_property(connection, sender, path, interface, key):
    if key == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", registered)
    if key == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


info = Gio.DBusNodeInfo.new_for_xml(WATCHER).interfaces[0]
bus.register_object("/StatusNotifierWatcher", info, on_call, on_property, None)
Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, None, None)
GLib.timeout_add_seconds(30, loop.quit)
loop.run()
