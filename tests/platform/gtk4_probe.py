#!/usr/bin/python3
# A small GTK 4 target for the password guard's and the insertion tests: a text entry (focused
# first), a text view, a password entry and an entry whose text is hidden (it holds "hidden").
# --fields NAME,... shows those fields instead, in that order, the first focused: of entry, view,
# password, hidden, and libadwaita's entry row and password entry row (row, password-row).
# With --out FILE, what each field holds is written to FILE.NAME after every change, through a
# temporary file and a rename. A line "focus NAME" on standard input moves the keyboard focus to
# that field ("focus none": to no field at all); once the window is shown and after each such
# line it prints "ready WINDOW-ID" on standard output.
import os
import sys

import gi

gi.require_version('Gtk', '4.0')
gi.require_version('GdkX11', '4.0')
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402


def write_file(path, text):
    temporary = path + '.tmp'
    with open(temporary, 'w', encoding='utf-8') as out:
        out.write(text)
    os.replace(temporary, path)


def make_field(name):
    if name == 'view':
        view = Gtk.TextView()
        view.set_vexpand(True)
        return view
    if name == 'hidden':
        hidden = Gtk.Entry()
        hidden.set_visibility(False)
        hidden.set_text('hidden')
        return hidden
    if name in ('row', 'password-row'):
        gi.require_version('Adw', '1')
        from gi.repository import Adw
        Adw.init()
        if name == 'row':
            return Adw.EntryRow(title='Name')
        return Adw.PasswordEntryRow(title='Password')
    return {'entry': Gtk.Entry, 'password': Gtk.PasswordEntry}[name]()


def main():
    out = sys.argv[sys.argv.index('--out') + 1] if '--out' in sys.argv else None
    names = (sys.argv[sys.argv.index('--fields') + 1].split(',') if '--fields' in sys.argv
             else ['entry', 'view', 'password', 'hidden'])
    Gtk.init()
    window = Gtk.Window(title='gtk4 probe')
    window.set_default_size(400, 300)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=4)
    rows = Gtk.ListBox()  # where libadwaita's rows belong
    fields = {name: make_field(name) for name in names}
    for name, field in fields.items():
        if name in ('row', 'password-row'):
            if not rows.get_parent():
                box.append(rows)
            rows.append(field)
        else:
            box.append(field)
        if not out:
            continue
        source = field.get_buffer() if name == 'view' else field

        def save(source, *_, name=name):
            if isinstance(source, Gtk.TextBuffer):
                text = source.get_text(source.get_start_iter(), source.get_end_iter(), True)
            else:
                text = source.get_text()
            write_file(f'{out}.{name}', text)

        source.connect('changed', save)
        save(source)
    window.set_child(box)
    loop = GLib.MainLoop()
    window.connect('close-request', lambda *_: loop.quit())
    window.present()
    fields[names[0]].grab_focus()

    def announce():
        print('ready', window.get_surface().get_xid(), flush=True)

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == 'focus':
            if words[1] == 'none':
                window.set_focus(None)
            else:
                fields[words[1]].grab_focus()
        announce()
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_line)
    GLib.timeout_add(200, lambda: announce() and False)
    loop.run()


main()
