// Speaker replies: the channel XML rewritten to MP3, the session id of the open reply and,
// where speakers/channel.hpp has element_text, the model of the device information (the login
// check reads it with that function; check_login itself needs a speaker on the network).
// The expected results are found by a plain scan here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speakers/address.hpp"
#include "speakers/channel.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

struct Element {
    std::size_t begin, end;  // the whole element, tags included
    std::string text;
};

// Every "<name>" + text without "<" + "</name>" of `s`, leftmost first, not overlapping;
// with `non_empty` the text must hold at least one character.
std::vector<Element> elements(std::string_view s, std::string_view name, bool non_empty) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    std::vector<Element> out;
    std::size_t from = 0;
    while (true) {
        const auto p = s.find(open, from);
        if (p == std::string_view::npos) break;
        const auto t = p + open.size();
        const auto lt = s.find('<', t);
        if (lt != std::string_view::npos && (!non_empty || lt > t) &&
            s.substr(lt, close.size()) == close) {
            out.push_back({p, lt + close.size(), std::string(s.substr(t, lt - t))});
            from = lt + close.size();
        } else {
            from = p + 1;
        }
    }
    return out;
}

// The text between the elements.
std::vector<std::string_view> between(std::string_view s, const std::vector<Element>& els) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (const Element& e : els) {
        out.push_back(s.substr(at, e.begin - at));
        at = e.end;
    }
    out.push_back(s.substr(at));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemra::speakers;
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string mp3 = "<audioCompressionType>MP3</audioCompressionType>";
    // every scan passes over each character of the reply a few times at most
    std::size_t work = reply_scan_count();
    const auto linear = [&] {
        const std::size_t now = reply_scan_count();
        FUZZ_CHECK(now - work <= 5 * in.size() + 64);
        work = now;
    };

    const auto xml = mp3_channel_xml(in);
    linear();
    FUZZ_CHECK(xml.has_value() == (in.find(mp3) == std::string::npos));
    if (xml) {
        // every compression element now says MP3, and nothing else of the document changed
        const auto before = elements(in, "audioCompressionType", false);
        const auto after = elements(*xml, "audioCompressionType", false);
        FUZZ_CHECK(before.size() == after.size());
        for (const Element& e : after) FUZZ_CHECK(e.text == "MP3");
        FUZZ_CHECK(between(in, before) == between(*xml, after));
    }

    const auto sid = session_id(in);
    linear();
    const auto found = elements(in, "sessionId", true);
    FUZZ_CHECK(sid.has_value() == !found.empty());
    if (sid) {
        FUZZ_CHECK(*sid == found.front().text);
        if (is_plain_session_id(*sid)) {
            // a checked id keeps the upload head to one request line and its own fields
            const std::string head = upload_head(upload_path(sid), "127.0.0.1", "Digest x=1");
            FUZZ_CHECK(head.find("\r\n\r\n") == head.size() - 4);
            FUZZ_CHECK(head.find('\n') == head.find("\r\n") + 1);
            FUZZ_CHECK(head.find(' ', 4) == head.find(" HTTP/1.1\r\n"));
        }
    }
#ifdef VEMRA_FUZZ_ELEMENT_TEXT
    // the login check's model comes from the same kind of scan of the device information
    const auto model = element_text(in, "model");
    linear();
    const auto models = elements(in, "model", true);
    FUZZ_CHECK(model.has_value() == !models.empty());
    if (model) FUZZ_CHECK(*model == models.front().text);
#endif
    return 0;
}
