/*
 * Turns one authenticated HTTP request to a speaker into a yes/no answer with a line of text for
 * the operator. The address is checked before the network is touched, and the response status then
 * chooses the text.
 */
#include "speakers/login_check.hpp"

#include <chrono>
#include <exception>

#include "speakers/address.hpp"
#include "speakers/channel.hpp"
#include "speakers/http_session.hpp"

namespace vemra::speakers {

std::pair<bool, std::string> check_login(const std::string& ip, const std::string& user,
                                         const std::string& password) {
    if (ip.empty()) return {false, "нет IP-адреса"};
    if (!is_ipv4(ip)) return {false, "не отвечает"};
    HttpResponse r;
    try {
        HttpSession session(ip, user, password);
        r = session.request("GET", "/ISAPI/System/deviceInfo", {}, {}, std::chrono::seconds(4));
    } catch (const std::exception&) {
        return {false, "не отвечает"};
    }
    if (r.status == 200) {
        // A 200 answer without a "model" element still counts as a success; the text is then just
        // "OK ".
        return {true, "OK " + element_text(r.body, "model").value_or("")};
    }
    // Has to stand before the plain 401 case, which would otherwise blame the password for an
    // unsupported kind of challenge.
    if (r.status == 401 && r.challenge_unsupported) return {false, UNSUPPORTED_AUTH_TEXT};
    if (r.status == 401) return {false, "неверный логин/пароль (или вход заблокирован)"};
    return {false, "ошибка " + std::to_string(r.status)};
}

}  // namespace vemra::speakers
