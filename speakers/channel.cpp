#include "speakers/channel.hpp"

#include <regex>

#include "common/text.hpp"

namespace vemra::speakers {

std::optional<std::string> mp3_channel_xml(const std::string& xml) {
    const std::string mp3 = "<audioCompressionType>MP3</audioCompressionType>";
    if (xml.find(mp3) != std::string::npos) return std::nullopt;
    // never destroyed: sink threads may still use it while the program exits
    static const auto* element =
        new std::regex("<audioCompressionType>[^<]*</audioCompressionType>");
    return std::regex_replace(xml, *element, mp3);
}

std::optional<std::string> session_id(const std::string& body) {
    static const auto* id = new std::regex("<sessionId>([^<]+)</sessionId>");
    std::smatch m;
    if (!std::regex_search(body, m, *id)) return std::nullopt;
    return m[1].str();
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
