'''Settings service of the older NetworkManager generation, as served by both
the system settings service and the user settings service at
/org/freedesktop/NetworkManagerSettings.

Connections live at /org/freedesktop/NetworkManagerSettings/N with
GetSettings, Update (replaces the whole dictionary) and Delete. The system
service also offers org.freedesktop.NetworkManagerSettings.System.AddConnection,
which, as in that generation, answers without a value: the new connection's
path is announced by the NewConnection signal only.
'''

import dbus

import dbusmock
from dbusmock import MOCK_IFACE

SETTINGS_OBJ = '/org/freedesktop/NetworkManagerSettings'
SETTINGS_IFACE = 'org.freedesktop.NetworkManagerSettings'
SYSTEM_IFACE = 'org.freedesktop.NetworkManagerSettings.System'
CONNECTION_IFACE = 'org.freedesktop.NetworkManagerSettings.Connection'


def _list_connections(service):
    return dbus.Array(service.bh_connections, signature='o')


def _get_settings(connection):
    return connection.settings


def _update(connection, settings):
    connection.settings = settings
    connection.EmitSignal(CONNECTION_IFACE, 'Updated', 'a{sa{sv}}', [settings])


def _delete(connection):
    service = dbusmock.get_object(SETTINGS_OBJ)
    service.bh_connections.remove(connection.path)
    connection.EmitSignal(CONNECTION_IFACE, 'Removed', '', [])
    service.RemoveObject(connection.path)


def store_connection(service, settings):
    '''Stores a new saved connection, announces it and returns its path.'''
    path = dbus.ObjectPath(f'{SETTINGS_OBJ}/{service.bh_next_number}')
    service.bh_next_number += 1
    service.AddObject(path, CONNECTION_IFACE, {}, [])
    connection = dbusmock.get_object(path)
    connection.settings = settings
    connection.AddMethod(CONNECTION_IFACE, 'GetSettings', '', 'a{sa{sv}}', _get_settings)
    connection.AddMethod(CONNECTION_IFACE, 'Update', 'a{sa{sv}}', '', _update)
    connection.AddMethod(CONNECTION_IFACE, 'Delete', '', '', _delete)
    service.bh_connections.append(path)
    service.EmitSignal(SETTINGS_IFACE, 'NewConnection', 'o', [path])
    return path


def _add_connection(service, settings):
    store_connection(service, settings)


@dbus.service.method(MOCK_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def AddSavedConnection(self, settings):
    '''Store a saved connection without a logged D-Bus call; returns its path.'''
    return store_connection(self, settings)


@dbus.service.method(MOCK_IFACE, in_signature='o', out_signature='a{sa{sv}}')
def GetSavedSettings(_self, path):
    '''The stored dictionary of a saved connection.'''
    return dbusmock.get_object(path).settings


def load_service(mock, system):
    mock.bh_connections = []
    mock.bh_next_number = 0
    mock.AddMethod(SETTINGS_IFACE, 'ListConnections', '', 'ao', _list_connections)
    if system:
        mock.AddProperties(SYSTEM_IFACE, {'Hostname': dbus.String('hostname'), 'CanModify': dbus.Boolean(True)})
        mock.AddMethod(SYSTEM_IFACE, 'AddConnection', 'a{sa{sv}}', '', _add_connection)
        mock.AddMethod(SYSTEM_IFACE, 'SaveHostname', 's', '', '')
