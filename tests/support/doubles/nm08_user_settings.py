'''The user settings service of the older NetworkManager generation
(see nm08_settings.py).

With the parameter {"gconf_bridge": true} it also plays the desktop applet's
part: every 200 ms it reads `gconftool-2 --dump /system/networking/connections`
of the session's GConf and serves each connection number it has not seen yet
as a new connection (stored, listed, announced with NewConnection). The
connection's settings are built from its GConf entries: lists of ints become
byte arrays for "ssid" and arrays of uint otherwise, lists of strings arrays
of strings, "autoconnect" a boolean, everything else a string.
'''

import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import dbus
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# pylint: disable=wrong-import-position,unused-import
from double_support import FailNext, ClearFailures, DelayNext, GetAllCalls, ClearAllCalls  # noqa: E402,F401
from nm08_settings import AddSavedConnection, GetSavedSettings, load_service, store_connection  # noqa: E402,F401
from nm08_settings import SETTINGS_OBJ, SETTINGS_IFACE  # noqa: E402

BUS_NAME = 'org.freedesktop.NetworkManagerUserSettings'
MAIN_OBJ = SETTINGS_OBJ
MAIN_IFACE = SETTINGS_IFACE
SYSTEM_BUS = True

CONNECTIONS_DIR = '/system/networking/connections'
POLL_MS = 200


def _value(key, element):
    '''The D-Bus value of one GConf <value> element.'''
    child = element[0]
    if child.tag == 'list':
        items = [item[0].text or '' for item in child.findall('value')]
        if child.get('type') == 'int':
            numbers = [int(item) for item in items]
            if key == 'ssid':
                return dbus.ByteArray(bytes(n & 0xFF for n in numbers))
            return dbus.Array(numbers, signature='u')
        return dbus.Array(items, signature='s')
    text = child.text or ''
    if child.tag == 'bool' or key == 'autoconnect':
        return dbus.Boolean(text == 'true')
    if child.tag == 'int':
        return dbus.Int32(int(text))
    return dbus.String(text)


def _connections(dump):
    '''{number: {group: {key: value}}} of the dump's entries "N/group/key".'''
    connections = {}
    for entry in ElementTree.fromstring(dump).iter('entry'):
        parts = (entry.findtext('key') or '').split('/')
        value = entry.find('value')
        if len(parts) != 3 or value is None or len(value) == 0:
            continue
        number, group, key = parts
        settings = connections.setdefault(number, {})
        settings.setdefault(group, dbus.Dictionary({}, signature='sv'))[key] = _value(key, value)
    return connections


def _poll(mock):
    try:
        dump = subprocess.run(['gconftool-2', '--dump', CONNECTIONS_DIR], capture_output=True, check=True,
                              timeout=10).stdout
        connections = _connections(dump)
    except (OSError, subprocess.SubprocessError, ElementTree.ParseError, ValueError) as error:
        print(f'gconf bridge: {error}', file=sys.stderr)
        return True
    for number, settings in sorted(connections.items()):
        if number not in mock.bh_gconf_seen:
            mock.bh_gconf_seen.add(number)
            store_connection(mock, dbus.Dictionary(settings, signature='sa{sv}'))
    return True


def load(mock, parameters):
    load_service(mock, system=False)
    if parameters and parameters.get('gconf_bridge'):
        mock.bh_gconf_seen = set()
        GLib.timeout_add(POLL_MS, _poll, mock)
