'''NetworkManager double of the newer D-Bus generation (one settings service
inside NetworkManager).

Loads dbusmock's stock "networkmanager" template and adds what the client
needs beyond it:
- the manager's Sleep(b), which moves State to asleep (10) and back;
- Settings.Connection.Update replacing the whole settings dictionary, as
  NetworkManager does (the stock double merges keys into the old ones, which
  would hide a client that drops settings);
- connections added over D-Bus are never activated on their own (the stock
  double activates an autoconnect connection on the first device);
- AddSavedConnection, a control method that stores a connection without a
  logged D-Bus call;
- failure injection, a call log across all objects, and device state changes
  with any number (double_support.py).
'''

import os
import sys

import dbus

import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.templates import networkmanager as stock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# pylint: disable=wrong-import-position,unused-import
from double_support import FailNext, ClearFailures, DelayNext, GetAllCalls, ClearAllCalls, SetDeviceState  # noqa: E402,F401
from double_support import GetPropertyReads  # noqa: E402,F401
from double_support import set_and_announce  # noqa: E402

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MANAGER_OBJ = stock.MANAGER_OBJ
MANAGER_IFACE = stock.MANAGER_IFACE
SETTINGS_OBJ = stock.SETTINGS_OBJ
SETTINGS_IFACE = stock.SETTINGS_IFACE
CSETTINGS_IFACE = stock.CSETTINGS_IFACE

STATE_ASLEEP = 10
STATE_CONNECTED_GLOBAL = 70

# The stock template's control methods (AddEthernetDevice, AddWiFiDevice,
# AddAccessPoint, AddActiveConnection, SetProperty, ...) stay available:
# dbusmock offers the D-Bus methods it finds in this module.
for _name in dir(stock):
    if hasattr(getattr(stock, _name), '_dbus_interface') and _name not in globals():
        globals()[_name] = getattr(stock, _name)


def _sleep(manager, asleep):
    state = manager.props[MANAGER_IFACE]['State']
    if bool(asleep) == (state == STATE_ASLEEP):
        raise dbus.exceptions.DBusException('Already asleep or awake',
                                            name=MANAGER_IFACE + '.AlreadyAsleepOrAwake')
    if asleep:
        manager.bh_awake_state = state
        state = STATE_ASLEEP
    else:
        state = getattr(manager, 'bh_awake_state', STATE_CONNECTED_GLOBAL)
    set_and_announce(manager, MANAGER_IFACE, 'State', dbus.UInt32(state))
    manager.EmitSignal(MANAGER_IFACE, 'StateChanged', 'u', [dbus.UInt32(state)])


def _replace_settings(connection, settings):
    if connection.path not in dbusmock.get_object(SETTINGS_OBJ).props[SETTINGS_IFACE]['Connections']:
        raise dbus.exceptions.DBusException(f'Connection {connection.path} does not exist',
                                            name=SETTINGS_IFACE + '.InvalidConnection')
    connection.settings = settings
    connection.EmitSignal(CSETTINGS_IFACE, 'Updated', '', [])


def _store_connection(settings_object, settings):
    '''Stores a new saved connection and announces it; returns its path.'''
    group = settings.get('connection')
    if group is None:
        raise dbus.exceptions.DBusException('connection setting not found',
                                            name=SETTINGS_IFACE + '.InvalidSetting')
    # Hide "autoconnect" from the stock code so that it does not activate the
    # connection; the stored dictionary (a copy) gets it back right after.
    autoconnect = group.pop('autoconnect', None)
    path = settings_object.SettingsAddConnection(settings)
    connection = dbusmock.get_object(path)
    if autoconnect is not None:
        connection.settings['connection']['autoconnect'] = autoconnect
    connection.AddMethod(CSETTINGS_IFACE, 'Update', 'a{sa{sv}}', '', _replace_settings)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def AddSavedConnection(_self, settings):
    '''Store a saved connection as if AddConnection had been called; returns its path.'''
    return _store_connection(dbusmock.get_object(SETTINGS_OBJ), settings)


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='a{sa{sv}}')
def GetSavedSettings(_self, path):
    '''The stored dictionary of a saved connection, secrets included.'''
    return dbusmock.get_object(path).settings


def _get_devices(manager):
    return dbus.Array(manager.props[MANAGER_IFACE]['Devices'], signature='o')


def load(mock, parameters):
    stock.load(mock, parameters)
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.AddMethod(MANAGER_IFACE, 'Sleep', 'b', '', _sleep)
    # The device list is the manager's "Devices", as NetworkManager keeps it
    # (and as the older double answers): a test can replace the devices seen.
    manager.AddMethod(MANAGER_IFACE, 'GetDevices', '', 'ao', _get_devices)
    settings_object = dbusmock.get_object(SETTINGS_OBJ)
    settings_object.AddMethod(SETTINGS_IFACE, 'AddConnection', 'a{sa{sv}}', 'o', _store_connection)
