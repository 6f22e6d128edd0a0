#!/usr/bin/python3
'''Stores one secret as an item of the desktop keyring's default collection.

    gkeyring.py -s -n NAME -p KEY=VALUE[,KEY=VALUE...] -w SECRET

-s  store (create) the item; the only action this tool has
-n  the item's label
-p  the item's string attributes, comma-separated KEY=VALUE pairs
-w  the secret; "-" reads it from standard input, all of it, unchanged, so
    that it never shows in the process list. Without -w it is asked for on
    the terminal.

The item is a generic secret, as the desktop's network applet reads them.
Exit status: 0 stored, 1 the keyring refused or could not be reached, 2 bad
usage.
'''

import getopt
import getpass
import sys

import gi

gi.require_version('Secret', '1')
from gi.repository import GLib, Secret  # noqa: E402  pylint: disable=wrong-import-position

GENERIC_SECRET = 'org.freedesktop.Secret.Generic'
USAGE = 'usage: gkeyring.py -s -n NAME -p KEY=VALUE[,KEY=VALUE...] -w SECRET|-'


def parse_attributes(text):
    '''The KEY=VALUE pairs as a dictionary; None when a pair is not one.'''
    attributes = {}
    for pair in text.split(','):
        key, equals, value = pair.partition('=')
        if not key or not equals:
            return None
        attributes[key] = value
    return attributes


def read_secret(option):
    if option is None:
        return getpass.getpass('Secret: ')
    if option == '-':
        return sys.stdin.buffer.read().decode('utf-8')
    return option


def store(label, attributes, secret):
    # A schema that names exactly the given attributes, all strings.
    schema = Secret.Schema.new(GENERIC_SECRET, Secret.SchemaFlags.NONE,
                               {key: Secret.SchemaAttributeType.STRING for key in attributes})
    return Secret.password_store_sync(schema, attributes, Secret.COLLECTION_DEFAULT, label, secret, None)


def main(argv):
    try:
        options, rest = getopt.getopt(argv, 'sn:p:w:')
    except getopt.GetoptError as error:
        print(f'{error}\n{USAGE}', file=sys.stderr)
        return 2
    values = dict(options)
    attributes = parse_attributes(values.get('-p', ''))
    if rest or '-s' not in values or '-n' not in values or not attributes:
        print(USAGE, file=sys.stderr)
        return 2
    try:
        secret = read_secret(values.get('-w'))
    except (UnicodeDecodeError, EOFError) as error:
        print(f'cannot read the secret: {error}', file=sys.stderr)
        return 2
    try:
        stored = store(values['-n'], attributes, secret)
    except GLib.Error as error:
        print(f'cannot store the item: {error.message}', file=sys.stderr)
        return 1
    return 0 if stored else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
