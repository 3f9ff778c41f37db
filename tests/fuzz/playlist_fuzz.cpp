// ".pls" / ".m3u" playlist bodies and station addresses: the stream line chosen from a body
// and the scheme and playlist checks of an address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/playlist_fetch.hpp"
#include "engine/stream_rules.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemra::engine;
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    const std::string line = pick_stream_line(in);
    if (!line.empty()) {
        FUZZ_CHECK(line.rfind("http", 0) == 0);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(!is_ascii_space(line.back()));
        FUZZ_CHECK(in.find(line) != std::string_view::npos);
    }
    // the first line wins when it is itself an address
    const std::string_view first = strip_space(in.substr(0, in.find_first_of("\r\n")));
    if (first.rfind("http", 0) == 0) FUZZ_CHECK(line == first);

    (void)is_http_url(in);
    (void)is_playlist_url(in);
    return 0;
}
