#include "speakers/channel.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace vemra::speakers {
namespace {

thread_local std::size_t g_scanned = 0;

// Every look into a reply goes through here and counts the characters it passes over.
class Reply {
  public:
    explicit Reply(std::string_view xml) : xml_(xml) {}

    // The first `what` at or after `from`, as std::string_view::find.
    std::size_t find(std::string_view what, std::size_t from) const {
        const std::size_t at = xml_.find(what, from);
        passed(from, at == std::string_view::npos ? xml_.size() : at + what.size());
        return at;
    }
    std::size_t find(char what, std::size_t from) const {
        return find(std::string_view(&what, 1), from);
    }
    // True when `what` stands at `at`.
    bool holds(std::size_t at, std::string_view what) const {
        passed(at, at + what.size());
        return xml_.compare(at, what.size(), what) == 0;
    }

  private:
    void passed(std::size_t from, std::size_t to) const {
        to = std::min(to, xml_.size());
        if (to > from) g_scanned += to - from;
    }

    std::string_view xml_;
};

struct Element {
    std::size_t begin;  // the "<" of the open tag
    std::size_t text;   // the first character after the open tag
    std::size_t close;  // the "<" of the close tag
    std::size_t end;    // just past the close tag
};

// The first "<name>" + characters without "<" + "</name>" at or after `from`. Each step
// resumes at the "<" that ended the last candidate's text, which cannot lie inside a match:
// the scan is linear in the size of `xml`.
std::optional<Element> next_element(std::string_view xml, std::string_view name, std::size_t from) {
    const Reply reply(xml);
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    while (true) {
        const std::size_t begin = reply.find(open, from);
        if (begin == std::string_view::npos) return std::nullopt;
        const std::size_t text = begin + open.size();
        const std::size_t lt = reply.find('<', text);
        if (lt == std::string_view::npos) return std::nullopt;
        if (reply.holds(lt, close)) return Element{begin, text, lt, lt + close.size()};
        from = lt;
    }
}

}  // namespace

std::optional<std::string> element_text(std::string_view xml, std::string_view name) {
    for (std::size_t from = 0;;) {
        const auto e = next_element(xml, name, from);
        if (!e) return std::nullopt;
        if (e->close > e->text) return std::string(xml.substr(e->text, e->close - e->text));
        from = e->close;
    }
}

std::optional<std::string> mp3_channel_xml(const std::string& xml) {
    const std::string mp3 = "<audioCompressionType>MP3</audioCompressionType>";
    if (Reply(xml).find(mp3, 0) != std::string::npos) return std::nullopt;
    std::string out;
    std::size_t copied = 0;
    while (const auto e = next_element(xml, "audioCompressionType", copied)) {
        out.append(xml, copied, e->begin - copied);
        out += mp3;
        copied = e->end;
    }
    out.append(xml, copied, std::string::npos);
    return out;
}

std::optional<std::string> session_id(const std::string& body) {
    return element_text(body, "sessionId");
}

std::size_t reply_scan_count() {
    return g_scanned;
}

std::string upload_path(const std::optional<std::string>& sid) {
    std::string path = std::string(CHANNEL_PATH) + "/audioData";
    if (sid) path += "?sessionId=" + *sid;
    return path;
}

std::string upload_head(const std::string& path, const std::string& ip,
                        const std::string& authorization) {
    std::string head = "PUT " + path + " HTTP/1.1\r\n";
    head += "Host: " + ip + "\r\n";
    if (!authorization.empty()) head += "Authorization: " + authorization + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: 0\r\n";
    head += "Connection: keep-alive\r\n";
    head += "\r\n";
    return head;
}

std::string connect_failure_text(std::string_view message) {
    if (message.empty()) return "нет связи";
    return cut_chars(message, 80);
}

std::string send_failure_text(std::string_view message) {
    return cut_chars("связь оборвалась (" + std::string(message) + ")", 80);
}

}  // namespace vemra::speakers
