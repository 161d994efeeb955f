#include "app/data_files.h"

#include <fstream>
#include <iterator>

#include "util/contract.h"
#include "util/cookie_file.h"
#include "util/damaged_file.h"
#include "util/warning.h"

namespace app {

void mend_cookie_file(const std::filesystem::path& data_directory) {
    const std::filesystem::path file = data_directory / contract::kCookiesFile;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return util::warn("reading the cookie file " + file.string() + " failed", "left as it is");
    const util::CookieFileCheck check = util::check_cookie_file(bytes);
    if (!check.damaged) return;
    auto kept = util::mend_file(file, check.readable);
    if (!kept) return util::warn("the cookie file " + file.string() + " is damaged", "left as it is: " + kept.error());
    util::warn("the cookie file " + file.string() + " was damaged",
               "kept its " + std::to_string(check.cookies_kept) +
                   " readable cookies; the damaged original is kept as " + kept->string());
}

}  // namespace app
