// A question to the user about the page, in a small dialog over the window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace shell {

struct Prompt {
    std::string title;      // the window title of the dialog: the site
    std::string question;   // the primary text
    std::string detail;     // the secondary text
    std::string yes_label;  // e.g. "_Allow"
    std::string no_label;   // e.g. "_Deny"
};

enum class PromptAnswer { Yes, No, Dismissed };

// Shows the prompt; answer is called exactly once, with Dismissed when the dialog is closed or
// destroyed (its window gone) without a choice. Neither button is the default, so a stray
// Enter decides nothing.
void ask(GtkWindow* parent, const Prompt& prompt, std::function<void(PromptAnswer)> answer);

}  // namespace shell
