#include "shell/gtk/page_scheme.h"

#include <string>

#include "shell/gtk/link_policy.h"

namespace qv::shell::gtk {
namespace {

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& serve = *static_cast<const PageServer*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = serve(path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto size = static_cast<gint64>(asset->body.size());
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset->csp)
        soup_message_headers_append(headers, "Content-Security-Policy", asset->csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageServer serve) {
    std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_page_request, new PageServer(std::move(serve)),
        [](gpointer owned) { delete static_cast<PageServer*>(owned); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qv::shell::gtk
