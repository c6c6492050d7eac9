// A small WebKitGTK target for the password guard's tests: a page with a text input and a password
// input, whose password input takes the focus once the page has loaded. A line "focus text" or
// "focus password" on standard input moves the focus inside the page.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<html><body><input id=text type=text><input id=password type=password></body></html>";

static WebKitWebView* view;

static void focus_field(const char* id) {
    gchar* script = g_strdup_printf("document.getElementById('%s').focus()", id);
    webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
}

static void on_load(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    (void)web_view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED) focus_field("password");
}

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar* line = NULL;
    if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return FALSE;
    }
    if (g_str_has_prefix(line, "focus text")) focus_field("text");
    if (g_str_has_prefix(line, "focus password")) focus_field("password");
    g_free(line);
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "web probe");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(view, page, NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_line, NULL);
    gtk_main();
    return 0;
}
