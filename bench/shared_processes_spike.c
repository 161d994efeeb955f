/* A throwaway spike for docs/shared-processes.md: one UI process that opens one window per URL,
 * each with a web context and website data manager of its own (its own data directory and cookie
 * file, as separate apps have), drawn without the engine's compositor. It shows what the engine
 * shares between such contexts (the network process or not) and what one UI process for several
 * apps would save. Not part of the app.
 *   shared_processes_spike [--one-context] URL...
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <string.h>

static int open_windows;

static void on_destroy(GtkWidget *window, gpointer data) {
    (void)window, (void)data;
    if (--open_windows == 0) gtk_main_quit();
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    gboolean one_context = argc > 1 && strcmp(argv[1], "--one-context") == 0;
    char *base = g_dir_make_tmp("spike-XXXXXX", NULL);
    if (!base) return 1;
    WebKitWebContext *shared = NULL;
    for (int i = 1 + one_context; i < argc; ++i) {
        WebKitWebContext *context = shared;
        if (!context) {
            char *data = g_strdup_printf("%s/app-%d/data", base, i);
            char *cache = g_strdup_printf("%s/app-%d/cache", base, i);
            char *cookies = g_strdup_printf("%s/app-%d/cookies", base, i);
            WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
                "base-data-directory", data, "base-cache-directory", cache, NULL);
            g_mkdir_with_parents(data, 0700);
            webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                         cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
            context = webkit_web_context_new_with_website_data_manager(manager);
            g_object_unref(manager);
            g_free(data), g_free(cache), g_free(cookies);
            if (one_context) shared = context;
        }
        WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1024, 700);
        /* Deprecated, and X11 only: the one per-window identity GTK 3 still lets a client set. */
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(GTK_WINDOW(window), argv[i], "SpikeApp");
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        webkit_web_view_load_uri(view, argv[i]);
        gtk_widget_show_all(window);
        ++open_windows;
    }
    if (open_windows) gtk_main();
    g_free(base);
    return 0;
}
