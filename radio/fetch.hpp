#pragma once
// One bounded GET over libcurl: certificates verified, no redirects, the environment's proxy
// (https_proxy, all_proxy, no_proxy, as libcurl reads them), only the given protocols, the body
// capped in size and the whole exchange in time. Any thread.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vemra::radio {

struct FetchOptions {
    std::string protocols = "https";   // curl protocol list, e.g. "https" or "http,https"
    std::string ca_file;               // empty: the system's certificate store
    std::vector<std::string> headers;  // "Name: value" lines
    std::chrono::milliseconds connect_timeout{8000};
    std::chrono::milliseconds stall_timeout{8000};  // longest wait without a byte
    std::chrono::milliseconds total_timeout{30000};
    std::size_t max_body = 4u << 20;
};

struct FetchResult {
    long status = 0;
    std::string body;
};

// The request got no answer with a status (name, connection, TLS, time-out, size).
class FetchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

FetchResult fetch(const std::string& url, const FetchOptions& opts);

// Percent-encodes everything but the unreserved characters (RFC 3986).
std::string url_escape(std::string_view text);

}  // namespace vemra::radio
