#include "app/closing.h"

#include <memory>
#include <string>
#include <vector>

#include "shell/tasks.h"

namespace app {
namespace {

struct AskingEveryPage {
    std::vector<std::string> labels;  // the windows to ask, in order
    std::size_t next = 0;
};

// The close that is asking now; it lives as long as a page's answer is due.
std::weak_ptr<AskingEveryPage> asking_now;

void ask_next_page(shell::Application& app, const std::shared_ptr<AskingEveryPage>& asking) {
    while (asking->next < asking->labels.size()) {
        shell::Window* window = app.find_window(asking->labels[asking->next++]);
        if (!window || !window->is_open()) continue;  // gone by itself meanwhile
        window->ask_page_to_close([&app, asking](bool leave) {
            // After the answer's own event: the page that answered may be closing its window.
            if (leave) shell::post_to_main([&app, asking] { ask_next_page(app, asking); });
        });
        return;
    }
    for (const std::string& label : asking->labels)
        if (shell::Window* window = app.find_window(label)) window->close();
}

}  // namespace

void close_asking_every_page(shell::Application& app) {
    if (!asking_now.expired()) return;
    auto asking = std::make_shared<AskingEveryPage>();
    for (shell::Window* window : app.windows()) asking->labels.push_back(window->label());
    asking_now = asking;
    ask_next_page(app, asking);
}

}  // namespace app
