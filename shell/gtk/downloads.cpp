/*
 * Picks a destination for each download of a context and reports how it ended. The context's
 * signal attaches three handlers to every new download, all sharing one Watch that holds the
 * notifier. The failure handler marks the download itself, and the finish handler reads that mark,
 * so a failed download is reported as failed and not also as finished.
 */
#include "shell/gtk/downloads.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "config/events.h"
#include "shell/gtk/download_name.h"

namespace qv::shell::gtk {

namespace {

struct Watch {
    DownloadNotifier notify;
};

// The user's download folder: the XDG one, else ~/Downloads; created when missing.
std::filesystem::path download_folder() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::filesystem::path folder =
        xdg ? std::filesystem::path(xdg) : std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::error_code ignored;
    // An error here is dropped and the path is returned all the same.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    // A null suggestion is treated as an empty one, which safe_download_name turns into
    // "download".
    std::filesystem::path path =
        free_download_path(download_folder(), safe_download_name(suggested ? suggested : ""),
                           [](const std::filesystem::path& p) {
                               std::error_code ignored;
                               // The overload with an error code does not throw, which matters
                               // because WebKit calls this handler from C code.
                               return std::filesystem::exists(p, ignored);
                           });
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, path.c_str());
    // TRUE tells WebKit that the destination is settled here and ends the signal's emission.
    return TRUE;
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // "failed" is followed by "finished"; a failed download has no destination worth telling.
    if (g_object_get_data(G_OBJECT(download), "qv-failed")) return;
    const char* destination = webkit_download_get_destination(download);
    if (!destination) return;
    std::string path = destination;
    if (g_str_has_prefix(destination, "file://")) {
        if (gchar* local = g_filename_from_uri(destination, nullptr, nullptr)) {
            path = local;
            g_free(local);
        }
    }
    watch->notify(webkit_download_get_web_view(download), config::kDownloadFinishedEvent,
                  Json{{"path", path}});
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    // Must be set before "finished" arrives. It is kept per download, so others running at the
    // same time are not affected.
    g_object_set_data(G_OBJECT(download), "qv-failed", GINT_TO_POINTER(1));
    watch->notify(webkit_download_get_web_view(download), config::kDownloadFailedEvent,
                  Json{{"error", error ? error->message : "download failed"}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, DownloadNotifier notify) {
    // Lives as long as the context, which lives until the process ends.
    auto* watch = new Watch{std::move(notify)};
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), watch);
}

}  // namespace qv::shell::gtk
