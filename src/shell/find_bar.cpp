// Find in page. The count comes from the controller's own count of the same search, so it holds
// for every match in the page, not only the ones on screen.
#include "shell/find_bar.h"

#include <string>

namespace shell {
namespace {

// Turns what the user types into a search by the view's find controller and shows the controller's
// answer in a label. Each change of the text starts a count and a search together; the count comes
// back later as a signal that rewrites the label. The controller holds the current search, so
// stepping forward or back passes no text and relies on search() having run before. Keys arrive
// through handle_key, which maps them to a step or to closing the bar.
constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

std::string count_text(guint count) {
    if (count == 0) return "No matches";
    if (count == 1) return "1 match";
    return std::to_string(count) + " matches";
}

}  // namespace

FindBar::FindBar(WebKitWebView* view) : view_(view), controller_(webkit_web_view_get_find_controller(view)) {
    revealer_ = gtk_revealer_new();
    gtk_widget_set_halign(revealer_, GTK_ALIGN_END);
    gtk_widget_set_valign(revealer_, GTK_ALIGN_START);
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer_), GTK_REVEALER_TRANSITION_TYPE_NONE);

    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    entry_ = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
    count_ = gtk_label_new("");
    gtk_widget_set_size_request(count_, 90, -1);
    gtk_box_pack_start(GTK_BOX(box), entry_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), count_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    gtk_container_add(GTK_CONTAINER(revealer_), frame);
    // Shows the frame and what is in it, not the revealer: open() and close() show and hide that
    // one.
    gtk_widget_show_all(frame);

    // GTK holds search-changed back briefly while typing goes on, so a quick burst of keys leads
    // to one search.
    g_signal_connect(entry_, "search-changed", G_CALLBACK(on_entry_search_changed), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(on_controller_counted_matches), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(on_controller_failed_to_find_text), this);
}

// The handlers carry a bare pointer to the bar, so they have to go before it does. The bar holds
// no reference of its own to the controller or the entry: both must still exist here.
FindBar::~FindBar() {
    g_signal_handlers_disconnect_by_data(controller_, this);
    g_signal_handlers_disconnect_by_data(entry_, this);
}

bool FindBar::is_open() const { return gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_)); }

void FindBar::open() {
    gtk_widget_show(revealer_);
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), TRUE);
    gtk_widget_grab_focus(entry_);
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::close() {
    // Without this test, closing a bar that is not open would still pull the focus to the page.
    if (!is_open()) return;
    webkit_find_controller_search_finish(controller_);
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_), FALSE);
    gtk_widget_hide(revealer_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::next() {
    // An empty entry means search() has ended the search, so there is nothing to step through.
    if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) == 0) return;
    webkit_find_controller_search_next(controller_);
}

void FindBar::previous() {
    if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) == 0) return;
    webkit_find_controller_search_previous(controller_);
}

void FindBar::search() {
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
    // Empty text ends the search and blanks the label: "No matches" is for text that was looked
    // for and not found.
    if (!text || !*text) {
        webkit_find_controller_search_finish(controller_);
        gtk_label_set_text(GTK_LABEL(count_), "");
        return;
    }
    // Both calls take the same text and options, or the number would not fit the highlighted
    // matches. G_MAXUINT sets no practical limit on either.
    webkit_find_controller_count_matches(controller_, text, kFindOptions, G_MAXUINT);
    webkit_find_controller_search(controller_, text, kFindOptions, G_MAXUINT);
}

void FindBar::on_entry_search_changed(GtkSearchEntry*, gpointer self) noexcept {
    static_cast<FindBar*>(self)->search();
}

bool FindBar::handle_key(const GdkEventKey* event) {
    if (!is_open()) return false;
    // The mask drops lock keys such as Num Lock and Caps Lock, which would otherwise make a plain
    // Enter look modified. Ctrl+F3 keeps its Ctrl bit and is left to others by the next test.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != 0 && modifiers != GDK_SHIFT_MASK) return false;
    const bool shift = modifiers == GDK_SHIFT_MASK;
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Enter steps through the matches only while the bar has the focus; in the page it
            // stays the page's.
            if (!gtk_widget_has_focus(entry_)) return false;
            shift ? previous() : next();
            return true;
        case GDK_KEY_F3:
            shift ? previous() : next();
            return true;
        case GDK_KEY_Escape:
            if (shift) return false;
            close();
            return true;
        default:
            return false;
    }
}

void FindBar::on_controller_counted_matches(WebKitFindController*, guint count, gpointer self) noexcept {
    auto* bar = static_cast<FindBar*>(self);
    gtk_label_set_text(GTK_LABEL(bar->count_), count_text(count).c_str());
}

void FindBar::on_controller_failed_to_find_text(WebKitFindController*, gpointer self) noexcept {
    gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(self)->count_), count_text(0).c_str());
}

}  // namespace shell
