// app://localhost/ answered from the context's assets.
#include <cstring>

#include "../core/app_scheme.hpp"
#include "gtk_backend.hpp"

namespace shell::gtk {

// Answers one request with a complete in-memory response. Only URIs under the application's origin
// reach the assets; other URIs, and a null one, get a plain-text 404.
void GtkBackend::serve_app_request(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = std::string(app_origin) + "/";
    const bool ours = uri != nullptr && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
    const char* path = webkit_uri_scheme_request_get_path(request);
    detail::AppAssetResponse answer;
    if (ours) {
        // The lookup gets the path alone, and a missing path counts as the root.
        answer = detail::serve_app_asset(path != nullptr ? path : "/", core_->context().asset);
    } else {
        const std::string missing = "not found";
        answer = {404, "text/plain", std::vector<std::uint8_t>(missing.begin(), missing.end()), {}};
    }
    // g_bytes_new copies the body, so the response does not depend on the local answer.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // Pages read the type from the headers too (fetch); the response owns them.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds the stream and the stream holds the bytes, so only our own references are
    // dropped here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace shell::gtk
