// The prompt's dialog: answered once on every path, by the response or by its destruction.
#include "shell/prompt.h"

#include <utility>

#include "util/guarded.h"

namespace shell {
namespace {

// Owned by the dialog's response connection, which deletes it through release_pending.
struct Pending {
    std::function<void(PromptAnswer)> answer;

    void settle(PromptAnswer given) {
        // Emptied before the call, so a second settle, even one made from inside the callback,
        // finds nothing to run.
        if (auto once = std::exchange(answer, nullptr)) once(given);
    }
};

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) noexcept {
    util::guarded("answering a question failed", [&] {
        // Closing the dialog from its title bar arrives as GTK_RESPONSE_DELETE_EVENT, which is
        // neither button and so becomes Dismissed.
        static_cast<Pending*>(data)->settle(response == GTK_RESPONSE_ACCEPT   ? PromptAnswer::Yes
                                            : response == GTK_RESPONSE_REJECT ? PromptAnswer::No
                                                                              : PromptAnswer::Dismissed);
    });
    // Destroying the dialog drops the connection, so release_pending follows; after a choice its
    // Dismissed finds no answer left and it only frees the memory.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// When the parent window takes the dialog with it, no response comes first, and this is where
// Dismissed is reported.
void release_pending(gpointer data, GClosure*) noexcept {
    auto* pending = static_cast<Pending*>(data);
    util::guarded("answering a question failed", [&] { pending->settle(PromptAnswer::Dismissed); });
    delete pending;
}

}  // namespace

void ask(GtkWindow* parent, const Prompt& prompt, std::function<void(PromptAnswer)> answer) {
    // The texts go through "%s" so that a percent sign in them is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", prompt.question.c_str());
    if (!prompt.detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", prompt.detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.no_label.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.yes_label.c_str(), GTK_RESPONSE_ACCEPT);
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response), new Pending{std::move(answer)},
                          release_pending, GConnectFlags{});
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace shell
