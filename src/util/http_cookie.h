// A cookie as a web view holds it, handed to the HTTP client of a download.
#pragma once

#include <cstdint>
#include <string>

namespace util {

struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;  // a leading "." means the domain and its subdomains; else that host alone
    std::string path = "/";
    bool secure = false;
    bool http_only = false;
    std::int64_t expires = 0;  // seconds since the epoch; 0 for a session cookie
};

}  // namespace util
