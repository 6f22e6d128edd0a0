'''The system settings service of the older NetworkManager generation
(see nm08_settings.py).'''

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# pylint: disable=wrong-import-position,unused-import
from double_support import FailNext, ClearFailures, DelayNext, GetAllCalls, ClearAllCalls  # noqa: E402,F401
from nm08_settings import AddSavedConnection, GetSavedSettings, load_service, SETTINGS_OBJ, SETTINGS_IFACE  # noqa: E402,F401

BUS_NAME = 'org.freedesktop.NetworkManagerSystemSettings'
MAIN_OBJ = SETTINGS_OBJ
MAIN_IFACE = SETTINGS_IFACE
SYSTEM_BUS = True


def load(mock, _parameters):
    load_service(mock, system=True)
