// The main window, "nimb", built from the first window of the application document.
#pragma once

#include <string>
#include <vector>

#include "app/app_document.h"
#include "shell/app.h"
#include "util/contract.h"

namespace app {

inline constexpr const char* kMainWindowLabel = contract::kMainWindowLabel;

// The window's description: its settings, then the configuration script and the page scripts.
// Stops the program when the document names no usable window.
// extra_sign_in_hosts: the build's own sign-in hosts, whose pages the site styles leave alone.
shell::WindowDescription describe_main_window(const AppDocument& config,
                                              const std::vector<std::string>& extra_sign_in_hosts = {});

// Builds the main window, hidden. Stops the program when it cannot be built.
shell::Window& get_window(shell::Application& app, AppDocument config,
                          const std::vector<std::string>& extra_sign_in_hosts = {});

}  // namespace app
