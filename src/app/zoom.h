// Page zoom, remembered per site: the steps of the zoom keys, the levels kept in the data
// directory's "zoom-levels" file, and the zoom that pages once stored themselves, taken over.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/page_requests.h"

namespace app {

inline constexpr int kZoomStepPercent = 10;
inline constexpr int kSmallestZoomPercent = 30;
inline constexpr int kLargestZoomPercent = 200;

// The level after one step from `percent`. A level outside the steps' bounds (one taken over
// from a page) steps towards them: 250 goes to 200 in, and to 240 out.
int zoom_step(int percent, shell::ZoomStep step);

// A zoom as the page scripts once stored it in the page's local storage ("130%"); nothing for a
// text that does not read as a whole percentage from 1 to 1000.
std::optional<int> stored_page_zoom(std::string_view text);

// "<origin> <percent>" lines; lines that do not read are skipped.
std::map<std::string, int, std::less<>> decode_zoom_levels(std::string_view text);
std::string encode_zoom_levels(const std::map<std::string, int, std::less<>>& levels);

class ZoomLevels {
public:
    // Reads the file now; without a directory the levels hold for this run only.
    explicit ZoomLevels(std::optional<std::filesystem::path> directory);

    int level(std::string_view origin) const;  // 100 where none is kept
    // Keeps the level (100 is kept as no level) and writes the file; a failed write is reported
    // on stderr, and the level holds for this run.
    void set(std::string_view origin, int percent);

private:
    std::optional<std::filesystem::path> directory_;
    std::map<std::string, int, std::less<>> levels_;
};

// The shell's zoom handlers over the store; `keys`: whether the zoom keys act (the page
// shortcuts may be turned off; the kept levels still apply).
shell::ZoomHandlers make_zoom_handlers(std::shared_ptr<ZoomLevels> levels, bool keys);

}  // namespace app
