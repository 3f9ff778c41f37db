// A radio directory search answer, read as the directory client reads a reply body (bad UTF-8
// mended, nesting and NUL bytes refused, parsed without exceptions), then turned into station
// records.
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "radio/answer.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemra::radio;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    std::string failure;
    const auto parsed = parse_answer(raw, failure);
    if (!parsed) {
        FUZZ_CHECK(!failure.empty());
        return 0;
    }
    // JSON text holds no NUL byte: a body with one was read only up to it
    FUZZ_CHECK(raw.find('\0') == std::string_view::npos);
    const nlohmann::json& answer = *parsed;

    std::set<std::string> seen;
    StationList out;
    try {
        read_search_answer(answer, seen, out);
    } catch (const std::runtime_error&) {
        // only for an answer that is no array of objects
        bool all_objects = answer.is_array();
        if (all_objects)
            for (const auto& e : answer) all_objects = all_objects && e.is_object();
        FUZZ_CHECK(!all_objects);
        return 0;
    }
    FUZZ_CHECK(out.size() == seen.size());
    FUZZ_CHECK(out.size() <= answer.size());
    std::set<std::string> urls;
    for (const Station& st : out) {
        const std::string keys[] = {"name", "url", "tags", "codec", "bitrate", "country", "uuid"};
        FUZZ_CHECK(st.size() == std::size(keys));
        std::size_t k = 0;
        for (const auto& [key, value] : st.items()) FUZZ_CHECK(key == keys[k++]);
        const std::string url = st["url"].get<std::string>();
        FUZZ_CHECK(is_stream_url(url));
        FUZZ_CHECK(urls.insert(url).second);
        FUZZ_CHECK(seen.count(url) == 1);
        FUZZ_CHECK(vemra::count_chars(st["tags"].get<std::string>()) <= 60);
        const int br = st["bitrate"].get<int>();
        FUZZ_CHECK(br >= 0 && br <= 100000);
        const std::string name = st["name"].get<std::string>();
        FUZZ_CHECK(name == trim(name));
        // a station goes into the settings file, which is written strictly as UTF-8
        (void)st.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    }

    // the same answer again adds nothing: every address is already seen
    StationList again;
    read_search_answer(answer, seen, again);
    FUZZ_CHECK(again.empty());
    return 0;
}
