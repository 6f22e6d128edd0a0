'''PolicyKit authentication agent double on the session bus.

Answers ObtainAuthorization(action, window id, process id) with true until
told otherwise with SetGranted(false). Every request stays in the call log
(GetCalls on "/"), and FailNext makes a request end in a D-Bus error.
'''

import os
import sys

import dbus

from dbusmock import MOCK_IFACE

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# pylint: disable=wrong-import-position,unused-import
from double_support import FailNext, ClearFailures, GetAllCalls, ClearAllCalls  # noqa: E402,F401

BUS_NAME = 'org.freedesktop.PolicyKit.AuthenticationAgent'
MAIN_OBJ = '/'
MAIN_IFACE = 'org.freedesktop.PolicyKit.AuthenticationAgent'
SYSTEM_BUS = False


def _obtain_authorization(agent, _action, _window_id, _process_id):
    return dbus.Boolean(agent.bh_granted)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetGranted(self, granted):
    '''Whether the following requests are granted (true) or refused (false).'''
    self.bh_granted = bool(granted)


def load(mock, parameters):
    mock.bh_granted = bool(parameters.get('Granted', True))
    mock.AddMethod(MAIN_IFACE, 'ObtainAuthorization', 'suu', 'b', _obtain_authorization)
