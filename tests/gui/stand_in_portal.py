#!/usr/bin/python3
"""A stand-in desktop portal on the session bus, for the desktop host's tests.

It owns org.freedesktop.portal.Desktop and serves the Settings interface's
Read and ReadOne (only Read with --without-read-one, as older portals do) for
org.freedesktop.appearance color-scheme, starting with the value given as the
first argument (0 no preference, 1 dark, 2 light). It prints "ready" once it
owns the name, then takes commands on standard input, one a line, and
answers each with "done" once its messages have left:

  set N       changes the value and emits SettingChanged, as a desktop does
  impostor N  emits SettingChanged with N from another connection, which does
              not own the portal's name
"""

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
GROUP = "org.freedesktop.appearance"
KEY = "color-scheme"


class NotFound(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotFound"


class Settings(dbus.service.Object):
    def __init__(self, connection, scheme):
        super().__init__(connection, PATH)
        self.scheme = scheme

    def value(self, group, key, wrapping):
        if (group, key) != (GROUP, KEY):
            raise NotFound("no such setting")
        return dbus.UInt32(self.scheme, variant_level=wrapping)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, group, key):
        # The deprecated call answers the value wrapped in one variant more.
        return self.value(group, key, 2)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass


class SettingsWithReadOne(Settings):
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, group, key):
        return self.value(group, key, 1)


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    scheme = int(arguments[0]) if arguments else 0
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    kind = Settings if "--without-read-one" in sys.argv else SettingsWithReadOne
    portal = kind(bus, scheme)
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    # Another client of the bus, with an object at the portal's path.
    impostor_bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    impostor = Settings(impostor_bus, scheme)
    loop = GLib.MainLoop()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "set":
            portal.scheme = int(words[1])
            portal.SettingChanged(GROUP, KEY, dbus.UInt32(portal.scheme, variant_level=1))
            bus.flush()
        elif len(words) == 2 and words[0] == "impostor":
            impostor.SettingChanged(GROUP, KEY, dbus.UInt32(int(words[1]), variant_level=1))
            impostor_bus.flush()
        print("done", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
