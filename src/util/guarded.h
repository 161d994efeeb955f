// The one guard around code that C calls back (GTK, WebKit, GLib, libcurl): an exception never
// crosses into C, and none is dropped without a word.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "util/warning.h"

namespace util {

// Runs `body`; an exception it throws is reported as "trellin: <what failed>: <why>".
template <class Body>
void guarded(std::string_view what_failed, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        warn(what_failed, e.what());
    } catch (...) {
        warn(what_failed, "unknown error");
    }
}

// As above, for a callback that must answer C: `fallback` when `body` throws.
template <class Result, class Body>
Result guarded(std::string_view what_failed, Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        warn(what_failed, e.what());
    } catch (...) {
        warn(what_failed, "unknown error");
    }
    return fallback;
}

}  // namespace util
