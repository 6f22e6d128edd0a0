'''PolicyKit authentication agent double on the session bus.

Answers ObtainAuthorization(action, window id, process id) with true until
told otherwise with SetGranted(false); SetAnswerDelay(seconds) makes it
answer late, as a user who types slowly. Every request stays in the call log
(GetCalls on "/"), and FailNext makes a request end in a D-Bus error.
'''

import os
import sys
import time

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
    # A user typing slowly: the double is busy for that long, as the real
    # agent's caller sees it.
    if agent.bh_answer_delay > 0:
        time.sleep(agent.bh_answer_delay)
    return dbus.Boolean(agent.bh_granted)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetGranted(self, granted):
    '''Whether the following requests are granted (true) or refused (false).'''
    self.bh_granted = bool(granted)


@dbus.service.method(MOCK_IFACE, in_signature='d', out_signature='')
def SetAnswerDelay(self, seconds):
    '''How long the following requests wait before they are answered.'''
    self.bh_answer_delay = float(seconds)


def load(mock, parameters):
    mock.bh_granted = bool(parameters.get('Granted', True))
    mock.bh_answer_delay = 0.0
    mock.AddMethod(MAIN_IFACE, 'ObtainAuthorization', 'suu', 'b', _obtain_authorization)
