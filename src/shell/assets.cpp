/*
 * Turns start locations into addresses under one custom scheme and answers requests for that
 * scheme from the GResource data linked into the program. An address from resolve_app_location
 * reaches on_asset_request only in a context that register_asset_scheme has been given. Both ends
 * strip leading slashes and treat the empty path as index.html, so they must change together.
 */
#include "shell/assets.h"

#include <gio/gio.h>

#include "shell/gobject.h"

namespace shell {
namespace {

constexpr const char* kScheme = "trellin";
constexpr const char* kOrigin = "trellin://app/";
constexpr const char* kAssetRoot = "/org/trellin/assets/";

void respond(WebKitURISchemeRequest* request, GBytes* body, int status, const char* reason, const char* type) {
    // The stream holds its own reference to the bytes, so the caller may drop body once this
    // returns.
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), type);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) noexcept {
    std::string path = webkit_uri_scheme_request_get_path(request);
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    // "/js/main.js" looks up "/org/trellin/assets/js/main.js"; a miss gives null and falls through
    // to the 404 page.
    GBytesPtr body(g_resources_lookup_data((kAssetRoot + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (body) {
        // Guessed from the file name alone, as no data is passed.
        GCharPtr type(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
        GCharPtr mime(g_content_type_get_mime_type(type.get()));
        respond(request, body.get(), 200, "OK", mime ? mime.get() : "application/octet-stream");
        return;
    }
    // The path comes from the request, so it is escaped before it goes into HTML.
    GCharPtr escaped(g_markup_escape_text(path.c_str(), -1));
    GCharPtr page(
        g_strdup_printf("<!doctype html><meta charset=\"utf-8\"><title>Not found</title>"
                        "<h1>Not found</h1><p>This app has no file named <code>%s</code>.</p>",
                        escaped.get()));
    GBytesPtr bytes(g_bytes_new(page.get(), strlen(page.get())));
    respond(request, bytes.get(), 404, "Not Found", "text/html");
}

}  // namespace

std::string resolve_app_location(const std::string& url) {
    if (g_uri_peek_scheme(url.c_str())) return url;
    std::string path = url;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path == "index.html") path.clear();
    return kOrigin + path;
}

void register_asset_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kScheme, on_asset_request, nullptr, nullptr);
}

}  // namespace shell
