'''Shared pieces of the test doubles: failure injection, a call log that
outlives removed objects, a log of the property reads clients make, and device
state changes.

Every double template imports the control methods it offers from here, so
dbusmock puts them on the double's main object under the
org.freedesktop.DBus.Mock interface.
'''

import time

import dbus
import dbus.service

import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.mockobject import DBusMockObject

DEVICE_IFACE = 'org.freedesktop.NetworkManager.Device'

# (path, interface, method) -> list of (error name, message) still to raise.
# An empty path or interface matches any.
_failures = []

# (path, method) -> list of seconds still to wait before answering. While it
# waits the whole double is busy, as a NetworkManager stuck in a slow answer
# looks to every client.
_delays = []

# Every call of a mocked method on any object of this double, in order:
# (time, path, interface, method, args). dbusmock's own GetCalls is kept per
# object and disappears with the object (a deleted connection, say).
_calls = []

# Every property read a client made over D-Bus (Get or GetAll on
# org.freedesktop.DBus.Properties), in the same form as _calls. Kept apart from
# _calls so that a test asking "which methods were called" does not see reads.
_reads = []


def _take_failure(path, interface, method):
    for index, (f_path, f_interface, f_method, error) in enumerate(_failures):
        if f_method == method and f_path in ('', path) and f_interface in ('', interface):
            del _failures[index]
            return error
    return None


def _instrumented_mock_method(self, interface, method, in_signature, *args, **kwargs):
    converted = dbusmock.mockobject._convert_args(in_signature, args)  # pylint: disable=protected-access
    _calls.append((int(time.time()), self.path, interface, str(method), converted))
    for index, (d_path, d_method, seconds) in enumerate(_delays):
        if d_method == str(method) and d_path in ('', self.path):
            del _delays[index]
            time.sleep(seconds)
            break
    error = _take_failure(self.path, interface, str(method))
    if error is not None:
        # Keep the refused call in the object's own log too, so GetCalls
        # shows both the failed attempt and the retry.
        self.call_log.append((int(time.time()), str(method), converted))
        self.log(f'{method} fails on request: {error[0]}: {error[1]}')
        raise dbus.exceptions.DBusException(error[1], name=error[0])
    return _original_mock_method(self, interface, method, in_signature, *args, **kwargs)


# Methods added with AddMethod all dispatch through DBusMockObject.mock_method,
# looked up on the class at call time; wrapping it once gives every mocked
# method of this process failure injection and the shared log.
_original_mock_method = getattr(DBusMockObject.mock_method, 'bh_original', DBusMockObject.mock_method)
_instrumented_mock_method.bh_original = _original_mock_method
DBusMockObject.mock_method = _instrumented_mock_method


# dbusmock's Get and GetAll are D-Bus methods of DBusMockObject, looked up on the
# class per call. The replacements log a read only when it came over the bus
# (a sender is known), so the double's own reads (Get calls GetAll, say) are
# not counted.
_original_get = getattr(DBusMockObject.Get, 'bh_original', DBusMockObject.Get)
_original_get_all = getattr(DBusMockObject.GetAll, 'bh_original', DBusMockObject.GetAll)


@dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v', sender_keyword='sender')
def Get(self, interface_name, property_name, sender=None):
    '''Standard D-Bus property read, logged for GetPropertyReads.'''
    if sender is not None:
        _reads.append((int(time.time()), self.path, dbus.PROPERTIES_IFACE, 'Get',
                       [str(interface_name), str(property_name)]))
    return _original_get(self, interface_name, property_name)


@dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}', sender_keyword='sender')
def GetAll(self, interface_name, sender=None):
    '''Standard D-Bus read of all properties, logged for GetPropertyReads.'''
    if sender is not None:
        _reads.append((int(time.time()), self.path, dbus.PROPERTIES_IFACE, 'GetAll', [str(interface_name)]))
    return _original_get_all(self, interface_name)


Get.bh_original = _original_get
GetAll.bh_original = _original_get_all
DBusMockObject.Get = Get
DBusMockObject.GetAll = GetAll
del Get, GetAll  # not control methods of the template


@dbus.service.method(MOCK_IFACE, in_signature='sssss', out_signature='')
def FailNext(_self, path, interface, method, error_name, message):
    '''Make the next call of a method fail once with the given D-Bus error.

    path or interface may be empty to match any. Calling it twice queues two
    failures, used by the next two matching calls.
    '''
    _failures.append((str(path), str(interface), str(method), (str(error_name), str(message))))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ClearFailures(_self):
    '''Drop failures and delays that no call has used up.'''
    del _failures[:]
    del _delays[:]


@dbus.service.method(MOCK_IFACE, in_signature='ssd', out_signature='')
def DelayNext(_self, path, method, seconds):
    '''Make the next call of a method (on path, or any when empty) answer after that long.'''
    _delays.append((str(path), str(method), float(seconds)))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(tsssav)')
def GetAllCalls(_self):
    '''Every mocked method call of this double: (time, path, interface, method, args).'''
    return [(t, p, i, m, dbus.Array(a, signature='v')) for (t, p, i, m, a) in _calls]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ClearAllCalls(_self):
    '''Empty the logs read by GetAllCalls and GetPropertyReads.'''
    del _calls[:]
    del _reads[:]


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(tsssav)')
def GetPropertyReads(_self):
    '''Every property read a client made: (time, path, Properties interface, Get or GetAll,
    [interface read, property name for Get]).'''
    return [(t, p, i, m, dbus.Array(a, signature='v')) for (t, p, i, m, a) in _reads]


@dbus.service.method(MOCK_IFACE, in_signature='suu', out_signature='')
def SetDeviceState(_self, device_path, new_state, reason):
    '''Set a device's State to any number and emit StateChanged(new, old, reason).'''
    device = dbusmock.get_object(device_path)
    old_state = device.Get(DEVICE_IFACE, 'State')
    new_state = dbus.UInt32(new_state)
    device.props[DEVICE_IFACE]['State'] = new_state
    if 'StateReason' in device.props[DEVICE_IFACE]:
        device.props[DEVICE_IFACE]['StateReason'] = dbus.Struct((new_state, dbus.UInt32(reason)), signature='uu')
    device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu',
                      [new_state, dbus.UInt32(old_state), dbus.UInt32(reason)])


def set_and_announce(obj, interface, name, value):
    '''Change a property and tell listeners, as NetworkManager does.'''
    obj.props[interface][name] = value
    obj.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                   [interface, dbus.Dictionary({name: value}, signature='sv'), dbus.Array([], signature='s')])
