// The find bar over the page: a search entry and the number of matches, driving the view's
// find controller. It lives as long as its window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

class FindBar {
public:
    explicit FindBar(WebKitWebView* view);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;
    ~FindBar();

    // The bar's widget, to be placed over the view; GTK's container owns it.
    GtkWidget* widget() const { return revealer_; }
    bool is_open() const;
    // Shows the bar with the entry focused and its text selected, so typing replaces it.
    void open();
    // Hides the bar, clears the highlights and gives the focus back to the page.
    void close();
    void next();
    void previous();
    // Enter and F3 (with Shift, backwards) and Escape while the bar is open; true when taken.
    // The window calls it before anything else sees the key.
    bool handle_key(const GdkEventKey* event);

private:
    static void on_entry_search_changed(GtkSearchEntry*, gpointer self) noexcept;
    static void on_controller_counted_matches(WebKitFindController*, guint count, gpointer self) noexcept;
    static void on_controller_failed_to_find_text(WebKitFindController*, gpointer self) noexcept;

    void search();

    WebKitWebView* view_;
    WebKitFindController* controller_;  // the view's own
    GtkWidget* revealer_;
    GtkWidget* entry_;
    GtkWidget* count_;
};

}  // namespace shell
