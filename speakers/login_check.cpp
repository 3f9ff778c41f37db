#include "speakers/login_check.hpp"

#include <chrono>
#include <exception>
#include <regex>

#include "speakers/address.hpp"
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
        static const std::regex model("<model>([^<]+)</model>");
        std::smatch m;
        if (std::regex_search(r.body, m, model)) return {true, "OK " + m[1].str()};
        return {true, "OK "};
    }
    if (r.status == 401) return {false, "неверный логин/пароль (или вход заблокирован)"};
    return {false, "ошибка " + std::to_string(r.status)};
}

}  // namespace vemra::speakers
