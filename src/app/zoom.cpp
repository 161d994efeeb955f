#include "app/zoom.h"

#include <algorithm>
#include <charconv>

#include "util/contract.h"
#include "util/data_file.h"
#include "util/replace_file.h"
#include "util/warning.h"

namespace app {
namespace {

std::optional<int> whole_percent(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 1000) return std::nullopt;
    return value;
}

}  // namespace

int zoom_step(int percent, shell::ZoomStep step) {
    switch (step) {
        case shell::ZoomStep::In:
            return std::min(percent + kZoomStepPercent, kLargestZoomPercent);
        case shell::ZoomStep::Out:
            return std::max(percent - kZoomStepPercent, kSmallestZoomPercent);
        case shell::ZoomStep::Reset:
            return 100;
    }
    return percent;
}

std::optional<int> stored_page_zoom(std::string_view text) {
    if (!text.ends_with('%')) return std::nullopt;
    text.remove_suffix(1);
    return whole_percent(text);
}

std::map<std::string, int, std::less<>> decode_zoom_levels(std::string_view text) {
    std::map<std::string, int, std::less<>> levels;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto space = line.rfind(' ');
        if (space == std::string_view::npos || space == 0) continue;
        if (auto percent = whole_percent(line.substr(space + 1))) levels[std::string(line.substr(0, space))] = *percent;
    }
    return levels;
}

std::string encode_zoom_levels(const std::map<std::string, int, std::less<>>& levels) {
    std::string text;
    for (const auto& [origin, percent] : levels) text += origin + " " + std::to_string(percent) + "\n";
    return text;
}

ZoomLevels::ZoomLevels(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {
    if (!directory_) return;
    if (auto text = util::read_data_file(*directory_, contract::kZoomLevelsFile, util::kZoomLevelsFileKind))
        levels_ = decode_zoom_levels(*text);
}

int ZoomLevels::level(std::string_view origin) const {
    const auto found = levels_.find(origin);
    return found == levels_.end() ? 100 : found->second;
}

void ZoomLevels::set(std::string_view origin, int percent) {
    if (origin.empty() || level(origin) == percent) return;
    if (percent == 100)
        levels_.erase(levels_.find(origin));
    else
        levels_[std::string(origin)] = percent;
    if (!directory_) return;
    const auto path = *directory_ / contract::kZoomLevelsFile;
    if (auto written = util::replace_file(path, encode_zoom_levels(levels_)); !written)
        util::warn("keeping the zoom of " + std::string(origin) + " failed", written.error());
}

shell::ZoomHandlers make_zoom_handlers(std::shared_ptr<ZoomLevels> levels, bool keys) {
    shell::ZoomHandlers handlers{
        .level = [levels](const std::string& origin) { return levels->level(origin); },
        .step = {},
        .take_over =
            [levels](const std::string& origin, const std::string& stored) {
                // The page's own value counts only where the app keeps none of its own.
                if (auto percent = stored_page_zoom(stored); percent && levels->level(origin) == 100)
                    levels->set(origin, *percent);
                return levels->level(origin);
            },
    };
    if (keys)
        handlers.step = [levels](const std::string& origin, shell::ZoomStep step) {
            levels->set(origin, zoom_step(levels->level(origin), step));
            return levels->level(origin);
        };
    return handlers;
}

}  // namespace app
