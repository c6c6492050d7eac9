// A small GTK3 target for insertion tests: a multi-line text view and a password entry. Whatever
// the text view holds is written to the file named by --out after every change, and what the
// password entry holds to that name with ".password" added (each through a temporary file and a
// rename, so a reader never sees half of it). A line "focus text" or "focus password" on standard
// input moves the keyboard focus, "clear" empties both; once the window is shown and after each
// such line it prints "ready WINDOW-ID" on standard output. With --terminal NAME it stands in for a
// terminal emulator: its WM_CLASS is NAME, Ctrl+Shift+V pastes the clipboard and Ctrl+V types the
// control character U+0016 instead, as in a terminal. With --buttons N a grid of N buttons sits
// above the fields: a crowded window, slower to search through its accessible tree.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* out_path;
static GtkWidget* window;
static GtkWidget* text_view;
static GtkWidget* password;

static gboolean on_terminal_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    (void)data;
    const GdkModifierType held = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval != GDK_KEY_v && event->keyval != GDK_KEY_V) return FALSE;
    if (held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
        g_signal_emit_by_name(widget, "paste-clipboard");
        return TRUE;
    }
    if (held == GDK_CONTROL_MASK) {
        gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "\x16",
                                         -1);
        return TRUE;
    }
    return FALSE;
}

static void write_file(const char* path, const char* text) {
    gchar* temporary = g_strconcat(path, ".tmp", NULL);
    if (g_file_set_contents(temporary, text, -1, NULL)) rename(temporary, path);
    g_free(temporary);
}

static void save(GtkTextBuffer* buffer, gpointer data) {
    (void)data;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    write_file(out_path, text);
    g_free(text);
}

static void save_password(GtkEditable* entry, gpointer data) {
    (void)data;
    gchar* path = g_strconcat(out_path, ".password", NULL);
    write_file(path, gtk_entry_get_text(GTK_ENTRY(entry)));
    g_free(path);
}

static void announce(void) {
    printf("ready %lu\n", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
    fflush(stdout);
}

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar* line = NULL;
    if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return FALSE;
    }
    if (g_str_has_prefix(line, "focus password")) {
        gtk_widget_grab_focus(password);
    } else if (g_str_has_prefix(line, "focus text")) {
        gtk_widget_grab_focus(text_view);
    } else if (g_str_has_prefix(line, "clear")) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)), "", -1);
        gtk_entry_set_text(GTK_ENTRY(password), "");
    }
    g_free(line);
    announce();
    return TRUE;
}

static gboolean on_shown(gpointer data) {
    (void)data;
    announce();
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    const char* terminal = NULL;
    int buttons = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "--out") == 0) out_path = argv[i + 1];
        if (strcmp(argv[i], "--terminal") == 0) terminal = argv[i + 1];
        if (strcmp(argv[i], "--buttons") == 0) buttons = atoi(argv[i + 1]);
    }
    if (!out_path) {
        fprintf(stderr, "usage: text_probe --out FILE [--terminal NAME] [--buttons N]\n");
        return 2;
    }
    if (terminal) g_set_prgname(terminal);
    gtk_init(&argc, &argv);
    if (terminal) gdk_set_program_class(terminal);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "text probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    if (buttons > 0) {
        GtkWidget* grid = gtk_grid_new();
        for (int i = 0; i < buttons; ++i) {
            gchar* label = g_strdup_printf("%d", i);
            gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label(label), i % 20, i / 20, 1, 1);
            g_free(label);
        }
        gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
    }
    text_view = gtk_text_view_new();
    gtk_widget_set_vexpand(text_view, TRUE);
    password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_box_pack_start(GTK_BOX(box), text_view, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)), "changed",
                     G_CALLBACK(save), NULL);
    g_signal_connect(password, "changed", G_CALLBACK(save_password), NULL);
    if (terminal) g_signal_connect(text_view, "key-press-event", G_CALLBACK(on_terminal_key), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(text_view);
    save(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view)), NULL);
    save_password(GTK_EDITABLE(password), NULL);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_line, NULL);
    g_timeout_add(200, on_shown, NULL);
    gtk_main();
    return 0;
}
