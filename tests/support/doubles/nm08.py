'''NetworkManager double of the older D-Bus generation: the manager and its
devices. Saved connections live in the separate settings services
(nm08_system_settings.py, nm08_user_settings.py).

Manager states of that generation: 0 unknown, 1 asleep, 2 connecting,
3 connected, 4 disconnected. Device states: 0 unknown, 1 unmanaged,
2 unavailable, 3 disconnected, 4 prepare, 5 config, 6 need-auth,
7 ip-config, 8 activated, 9 failed. Active connection states: 0 unknown,
1 activating, 2 activated.

Devices and access points are made with the stock dbusmock template's
control methods (AddEthernetDevice, AddWiFiDevice, AddAccessPoint); give them
states in the numbering above.
'''

import os
import sys

import dbus

import dbusmock
from dbusmock import MOCK_IFACE
# pylint: disable=unused-import
from dbusmock.templates.networkmanager import AddEthernetDevice, AddWiFiDevice, AddAccessPoint  # noqa: F401
from dbusmock.templates.networkmanager import RemoveAccessPoint, SetProperty  # noqa: F401

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# pylint: disable=wrong-import-position
from double_support import FailNext, ClearFailures, DelayNext, GetAllCalls, ClearAllCalls, SetDeviceState  # noqa: E402,F401
from double_support import GetPropertyReads  # noqa: E402,F401
from double_support import set_and_announce  # noqa: E402

BUS_NAME = 'org.freedesktop.NetworkManager'
MAIN_OBJ = '/org/freedesktop'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MANAGER_OBJ = '/org/freedesktop/NetworkManager'
MANAGER_IFACE = 'org.freedesktop.NetworkManager'
ACTIVE_IFACE = 'org.freedesktop.NetworkManager.Connection.Active'

STATE_ASLEEP = 1
STATE_CONNECTED = 3
DEVICE_STATE_ACTIVATED = 8
ACTIVE_STATE_ACTIVATED = 2


def _announce_state(manager, state):
    set_and_announce(manager, MANAGER_IFACE, 'State', dbus.UInt32(state))
    manager.EmitSignal(MANAGER_IFACE, 'StateChanged', 'u', [dbus.UInt32(state)])
    manager.EmitSignal(MANAGER_IFACE, 'StateChange', 'u', [dbus.UInt32(state)])


def _sleep(manager, asleep):
    state = manager.props[MANAGER_IFACE]['State']
    if bool(asleep) == (state == STATE_ASLEEP):
        raise dbus.exceptions.DBusException('Already asleep or awake',
                                            name=MANAGER_IFACE + '.AlreadyAsleepOrAwake')
    if asleep:
        manager.bh_awake_state = state
        _announce_state(manager, STATE_ASLEEP)
    else:
        _announce_state(manager, getattr(manager, 'bh_awake_state', STATE_CONNECTED))


def _state(manager):
    return manager.props[MANAGER_IFACE]['State']


def _get_devices(manager):
    return dbus.Array(manager.props[MANAGER_IFACE]['Devices'], signature='o')


def _add_active_connection(devices, service_name, connection, specific_object, name, state):
    path = dbus.ObjectPath('/org/freedesktop/NetworkManager/ActiveConnection/' + name)
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.AddObject(path, ACTIVE_IFACE, {
        'ServiceName': dbus.String(service_name),
        'Connection': dbus.ObjectPath(connection),
        'SpecificObject': dbus.ObjectPath(specific_object or '/'),
        'Devices': dbus.Array([dbus.ObjectPath(d) for d in devices], signature='o'),
        'State': dbus.UInt32(state),
        'Default': dbus.Boolean(True),
        'Default6': dbus.Boolean(False),
        'Vpn': dbus.Boolean(False),
    }, [])
    active = dbus.Array(manager.props[MANAGER_IFACE]['ActiveConnections'], signature='o')
    active.append(path)
    set_and_announce(manager, MANAGER_IFACE, 'ActiveConnections', active)
    return path


def _activate_connection(manager, service_name, connection, device, specific_object):
    if str(device) not in manager.props[MANAGER_IFACE]['Devices']:
        raise dbus.exceptions.DBusException(f'Unknown device {device}',
                                            name=MANAGER_IFACE + '.UnknownDevice')
    manager.bh_activations += 1
    path = _add_active_connection([device], service_name, connection, specific_object,
                                  f'A{manager.bh_activations}', ACTIVE_STATE_ACTIVATED)
    SetDeviceState(manager, device, DEVICE_STATE_ACTIVATED, 0)
    return path


def _deactivate_connection(manager, active_connection):
    active = dbus.Array(manager.props[MANAGER_IFACE]['ActiveConnections'], signature='o')
    if active_connection not in active:
        raise dbus.exceptions.DBusException(f'Not an active connection: {active_connection}',
                                            name=MANAGER_IFACE + '.ConnectionNotActive')
    active.remove(active_connection)
    set_and_announce(manager, MANAGER_IFACE, 'ActiveConnections', active)
    manager.RemoveObject(active_connection)


@dbus.service.method(MOCK_IFACE, in_signature='asssssu', out_signature='s')
def AddActiveConnection(_self, devices, service_name, connection, specific_object, name, state):
    '''Add an active connection (ServiceName, Connection, Devices, ...) at
    /org/freedesktop/NetworkManager/ActiveConnection/<name>; device states
    are left as they are.'''
    return _add_active_connection(devices, service_name, connection, specific_object, name, state)


def load(mock, parameters):
    mock.AddObject(MANAGER_OBJ, MANAGER_IFACE, {
        'ActiveConnections': dbus.Array([], signature='o'),
        'Devices': dbus.Array([], signature='o'),
        'State': dbus.UInt32(parameters.get('State', STATE_CONNECTED)),
        'WirelessEnabled': dbus.Boolean(parameters.get('WirelessEnabled', True)),
        'WirelessHardwareEnabled': dbus.Boolean(parameters.get('WirelessHardwareEnabled', True)),
        'WwanEnabled': dbus.Boolean(False),
        'WwanHardwareEnabled': dbus.Boolean(True),
    }, [])
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.bh_activations = 0
    manager.AddMethod(MANAGER_IFACE, 'GetDevices', '', 'ao', _get_devices)
    manager.AddMethod(MANAGER_IFACE, 'ActivateConnection', 'sooo', 'o', _activate_connection)
    manager.AddMethod(MANAGER_IFACE, 'DeactivateConnection', 'o', '', _deactivate_connection)
    manager.AddMethod(MANAGER_IFACE, 'Sleep', 'b', '', _sleep)
    manager.AddMethod(MANAGER_IFACE, 'state', '', 'u', _state)
