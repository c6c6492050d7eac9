/*
 * Registers the page scheme with a WebKit context and answers its requests from two callbacks.
 * Paths under kHeldReplyPath go to the held-reply callback with the asking view, all others to the
 * page callback. Both callbacks live in one Servers object, which the context deletes through the
 * destroy function given at registration. A request is finished once, by respond or by fail.
 */
#include "shell/gtk/page_scheme.h"

#include <string>

#include "shell/gtk/free_memory.h"
#include "shell/gtk/held_replies.h"
#include "shell/gtk/link_policy.h"

namespace qv::shell::gtk {
namespace {

struct Servers {
    PageServer serve;
    HeldReplyServer take;
};

void fail(WebKitURISchemeRequest* request, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
    webkit_uri_scheme_request_finish_error(request, error);
    // The request does not take over the error, so it is freed here.
    g_error_free(error);
}

// Answers with `body`, which the response owns until the engine has read it; `csp` as the policy
// header when given.
void respond(WebKitURISchemeRequest* request, std::string body, const std::string& mime_type,
             const std::optional<std::string>& csp, bool no_store) {
    // Read before the move below empties the body.
    auto size = static_cast<gint64>(body.size());
    // On the heap, so that the bytes can point into the string without a copy; the function below
    // deletes it when the last reference to them goes.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer text) {
            auto* body = static_cast<std::string*>(text);
            // The size has to be read before the delete.
            if (body->size() >= kReturnedTextMinBytes) return_free_memory_soon();
            delete body;
        },
        owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference, so this gives up only ours; the same goes for the stream
    // and the response below.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
    // A held reply is given out once, so no cache is to keep a copy.
    if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes over the headers, which is why they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& servers = *static_cast<const Servers*>(data);
    const char* given = webkit_uri_scheme_request_get_path(request);
    std::string_view path = given ? given : "/";
    // Tested first, so the page callback is not asked for paths under this prefix.
    if (path.starts_with(kHeldReplyPath)) {
        std::optional<std::string> text;
        if (servers.take) {
            text = servers.take(webkit_uri_scheme_request_get_web_view(request),
                                path.substr(kHeldReplyPath.size()));
        }
        // An absent callback and a name that yields no text end in the same error.
        if (!text) return fail(request, "no such reply");
        static const std::string kJson = "application/json";
        return respond(request, std::move(*text), kJson, std::nullopt, true);
    }
    auto asset = servers.serve(path);
    if (!asset) return fail(request, "no such page");
    respond(request, std::move(asset->body), asset->mime_type, asset->csp, false);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageServer serve, HeldReplyServer take) {
    std::string scheme(kPageScheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_page_request,
        new Servers{.serve = std::move(serve), .take = std::move(take)},
        [](gpointer owned) { delete static_cast<Servers*>(owned); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qv::shell::gtk
