#!/usr/bin/python3
# A program on the accessibility bus that shows a tree of accessible objects given as JSON, for
# the password guard's tests: each node {"role": N, "states": [N, ...], "children": [...]} with
# the protocol's Role and StateType numbers, and for a text field "text" (what it holds) and
# "shown" (what it shows); "refuses": [METHOD, ...] answers those methods with an error, as an
# object does that is gone since it was listed, and "gone": true lists the object without putting
# it on the bus at all. The root given is the application object. With --collection the
# program answers the Collection interface's GetMatches (by states, all of them), else it has no
# such interface. Prints "ready" once its objects are on the bus; runs until its standard input
# closes.
import json
import sys

from gi.repository import Gio, GLib

INTERFACES = '''
<node>
  <interface name="org.a11y.atspi.Accessible">
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetChildAtIndex">
      <arg direction="in" type="i"/><arg direction="out" type="(so)"/>
    </method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <property name="ChildCount" type="i" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <method name="GetTextAtOffset">
      <arg direction="in" type="i"/><arg direction="in" type="u"/>
      <arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/>
    </method>
    <method name="GetText">
      <arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/>
    </method>
  </interface>
  <interface name="org.a11y.atspi.Collection">
    <method name="GetMatches">
      <arg direction="in" type="(aiia{ss}iaiiasib)"/><arg direction="in" type="u"/>
      <arg direction="in" type="i"/><arg direction="in" type="b"/>
      <arg direction="out" type="a(so)"/>
    </method>
  </interface>
</node>
'''


def main():
    collection = '--collection' in sys.argv
    tree = json.loads(sys.argv[sys.argv.index('--tree') + 1])
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress',
                                None, GLib.VariantType('(s)'), 0, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    name = bus.get_unique_name()
    nodes = {}

    def add(node, path):
        nodes[path] = node
        node['paths'] = [add(child, f'/qv/{len(nodes)}') for child in node.get('children', [])]
        return path

    add(tree, '/org/a11y/atspi/accessible/root')

    def below(path, deep):
        for child in nodes[path]['paths']:
            yield child
            if deep:
                yield from below(child, deep)

    def bits(node):
        words = [0, 0]
        for state in node.get('states', []):
            words[state // 32] |= 1 << (state % 32)
        return words

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        node = nodes[path]
        refs = lambda paths: [(name, p) for p in paths]  # noqa: E731
        if method in node.get('refuses', []):
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownObject', path)
            return
        if method == 'GetChildren':
            reply = GLib.Variant('(a(so))', (refs(node['paths']),))
        elif method == 'GetChildAtIndex':
            index = parameters.unpack()[0]
            paths = node['paths']
            target = paths[index] if 0 <= index < len(paths) else '/org/a11y/atspi/null'
            reply = GLib.Variant('((so))', ((name, target),))
        elif method == 'GetState':
            reply = GLib.Variant('(au)', (bits(node),))
        elif method == 'GetRole':
            reply = GLib.Variant('(u)', (node.get('role', 0),))
        elif method == 'GetTextAtOffset':
            shown = node.get('shown', node.get('text', ''))
            reply = GLib.Variant('(sii)', (shown, 0, len(shown)))
        elif method == 'GetText':
            start, end = parameters.unpack()
            reply = GLib.Variant('(s)', (node.get('text', '')[start:end],))
        elif method == 'GetMatches' and collection:
            rule, _, _, deep = parameters.unpack()
            wanted = rule[0]
            found = [p for p in below(path, deep)
                     if all((have & want) == want for have, want in zip(bits(nodes[p]), wanted))]
            reply = GLib.Variant('(a(so))', (refs(found),))
        else:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)
            return
        invocation.return_value(reply)

    def on_property(connection, sender, path, interface, prop):
        return GLib.Variant('i', len(nodes[path]['paths']))

    info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    # The root last: once it answers, every object below it is there.
    for path, node in reversed(list(nodes.items())):
        if node.get('gone'):
            continue
        for interface in info.interfaces:
            if interface.name.endswith('Collection') and not collection:
                continue
            bus.register_object(path, interface, on_call, on_property, None)
    loop = GLib.MainLoop()

    def on_input(channel, condition):
        if sys.stdin.readline():
            return True
        loop.quit()
        return False

    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_input)
    print('ready', flush=True)
    loop.run()


main()
