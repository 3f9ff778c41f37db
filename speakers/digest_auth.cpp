/*
 * Answers HTTP Digest challenges: header values are split into schemes and parameters, the
 * strongest answerable challenge is picked, and its fields are hashed with the user name and
 * password into an Authorization value. Parsing keeps no state. A DigestAuth object holds the
 * current challenge, the request counter and the session nonce, and set_challenge restarts the
 * last two. It has to be called before authorization, which throws without a challenge. Each value
 * covers one method, one uri and one count, so a new one is built for every request.
 */
#include "speakers/digest_auth.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace vemra::speakers {
namespace {

// The casts are needed because tolower() is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The quote, the comma, the blank and "=" are not in this set, so a token ends at any of them.
bool is_tchar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The list stays flat: a parameter belongs to the nearest scheme item before it.
struct Item {
    std::string name;  // auth-param name, or the scheme when `scheme` is set
    std::string value;
    bool scheme = false;
};

// Splits a challenge list into schemes and their auth-params, in order.
std::vector<Item> tokenize(std::string_view s) {
    // Basic realm="a", Digest realm="b", nonce="c" gives five items: scheme Basic, realm a, scheme
    // Digest, realm b, nonce c.
    std::vector<Item> out;
    std::size_t i = 0;
    auto skip_ws = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
    };
    while (true) {
        skip_ws();
        if (i >= s.size()) break;
        const std::size_t start = i;
        while (i < s.size() && is_tchar(s[i])) ++i;
        if (i == start) {  // junk: skip one character
            ++i;
            continue;
        }
        std::string token(s.substr(start, i - start));
        // Looks past blanks for "=" without moving i, since that sign alone tells a parameter from
        // a scheme.
        std::size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
        if (j < s.size() && s[j] == '=') {
            i = j + 1;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            std::string value;
            if (i < s.size() && s[i] == '"') {
                ++i;
                while (i < s.size() && s[i] != '"') {
                    // A backslash is dropped and the next character taken as it stands, so an
                    // escaped quote does not end the value. A missing closing quote ends the value
                    // at the end of the input.
                    if (s[i] == '\\' && i + 1 < s.size()) ++i;
                    value += s[i++];
                }
                if (i < s.size()) ++i;
            } else {
                while (i < s.size() && s[i] != ',' && s[i] != ' ' && s[i] != '\t') value += s[i++];
                // Some firmware writes the qop list unquoted ("qop=auth,auth-int"): a bare
                // token after it that neither starts a challenge with parameters nor is
                // followed by "=" is one more qop value, not a scheme.
                if (iequals(token, "qop")) {
                    // For qop=auth,auth-int, nonce="x" the first round adds auth-int. The second
                    // meets nonce followed by "=" and stops. As i moves only when a value is
                    // accepted, the outer loop then reads nonce as a parameter of its own.
                    while (true) {
                        std::size_t k = i;
                        while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
                        if (k >= s.size() || s[k] != ',') break;
                        while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == ',')) ++k;
                        const std::size_t t = k;
                        while (k < s.size() && is_tchar(s[k])) ++k;
                        if (k == t) break;
                        std::size_t after = k;
                        while (after < s.size() && (s[after] == ' ' || s[after] == '\t')) ++after;
                        if (after < s.size() && s[after] != ',') break;  // "=", or a new challenge
                        value += ',';
                        value.append(s.substr(t, k - t));
                        i = k;
                    }
                }
            }
            // token68 such as "abc==" after a scheme looks like a param with an empty value
            out.push_back({std::move(token), std::move(value), false});
        } else {
            out.push_back({std::move(token), {}, true});
        }
    }
    return out;
}

// The values of a qop list: tokens separated by commas and blanks.
std::vector<std::string_view> qop_values(std::string_view list) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ',' || list[i] == ' ' || list[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < list.size() && list[i] != ',' && list[i] != ' ' && list[i] != '\t') ++i;
        if (i > start) out.push_back(list.substr(start, i - start));
    }
    return out;
}

// A "-sess" algorithm keys the hash with a client nonce, which only the qop form sends.
bool is_sess(std::string_view a) {
    return a.size() > 5 && iequals(a.substr(a.size() - 5), "-sess");
}

// A higher rank is preferred and 0 means unsupported. A session form ranks the same as its plain
// form.
int algorithm_rank(std::string_view a) {
    if (iequals(a, "SHA-256") || iequals(a, "SHA-256-sess")) return 2;
    if (iequals(a, "MD5") || iequals(a, "MD5-sess")) return 1;
    return 0;
}

std::string hex_hash(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1)
        throw std::runtime_error("digest: hash failed");
    // The digits must be lower case: this text is itself hashed in later steps, so another case
    // would change the response.
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(len * 2);
    for (unsigned int k = 0; k < len; ++k) {
        hex += digits[out[k] >> 4];
        hex += digits[out[k] & 15];
    }
    return hex;
}

// 16 random bytes become 32 hex characters; buf holds two digits and the closing NUL.
std::string random_cnonce() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("digest: no random bytes");
    std::string hex;
    char buf[3];
    for (unsigned char b : raw) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    return hex;
}

// Puts back the escapes that tokenize removed. The hashes use the plain value, and only the header
// carries the escaped one.
std::string quoted(std::string_view v) {
    std::string q = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

std::optional<DigestChallenge> parse_digest_challenge(const std::vector<std::string>& values) {
    std::optional<DigestChallenge> best;
    for (const std::string& value : values) {
        const std::vector<Item> items = tokenize(value);
        for (std::size_t k = 0; k < items.size(); ++k) {
            // Each Digest scheme is judged by itself with the parameters up to the next scheme, so
            // one unusable challenge does not spoil the others.
            if (!items[k].scheme || !iequals(items[k].name, "Digest")) continue;
            DigestChallenge c;
            bool has_realm = false, has_nonce = false, bad = false;
            bool offered_qop = false;
            for (std::size_t p = k + 1; p < items.size() && !items[p].scheme; ++p) {
                const Item& it = items[p];
                // Checked for parameters with unknown names too. The known texts are sent back in
                // a header line, where a line break would end the line early.
                if (has_control(it.value)) bad = true;
                if (iequals(it.name, "realm")) {
                    c.realm = it.value;
                    has_realm = true;
                } else if (iequals(it.name, "nonce")) {
                    c.nonce = it.value;
                    // An empty nonce counts as missing, whereas an empty realm is accepted.
                    has_nonce = !it.value.empty();
                } else if (iequals(it.name, "opaque")) {
                    c.opaque = it.value;
                } else if (iequals(it.name, "algorithm")) {
                    c.algorithm = it.value;
                } else if (iequals(it.name, "stale")) {
                    c.stale = iequals(it.value, "true");
                } else if (iequals(it.name, "qop")) {
                    // Remembered apart from qop_auth, because a challenge without any qop is still
                    // answerable in the older form, while one that offers only other values is
                    // not.
                    offered_qop = true;
                    for (std::string_view q : qop_values(it.value))
                        if (iequals(q, "auth")) c.qop_auth = true;
                }
            }
            // qop offered without "auth" (auth-int only) is a challenge we cannot answer, and
            // so is a session algorithm without qop: the server would never see our cnonce
            if (bad || !has_realm || !has_nonce || (offered_qop && !c.qop_auth)) continue;
            if (is_sess(c.algorithm) && !c.qop_auth) continue;
            const int rank = algorithm_rank(c.algorithm);
            if (rank == 0) continue;
            // Strictly greater, so the earlier of two equals stays. MD5 (rank 1) followed by
            // SHA-256 (rank 2) ends with SHA-256, and so does the reverse order.
            if (!best || rank > algorithm_rank(best->algorithm)) best = std::move(c);
        }
    }
    return best;
}

DigestAuth::DigestAuth(std::string user, std::string password, NonceSource cnonce)
    : user_(std::move(user)), password_(std::move(password)), make_cnonce_(std::move(cnonce)) {
    // A caller can supply its own source, for example to get repeatable values; an empty one
    // selects the random source.
    if (!make_cnonce_) make_cnonce_ = random_cnonce;
}

void DigestAuth::set_challenge(DigestChallenge challenge) {
    challenge_ = std::move(challenge);
    // The count belongs to one nonce, so a new challenge starts it again, and the next request is
    // number 1.
    nc_ = 0;
    sess_cnonce_.clear();
}

std::string DigestAuth::authorization(std::string_view method, std::string_view uri) {
    if (!challenge_) throw std::runtime_error("нет запроса авторизации от колонки");
    // The user name, uri and method go into the request as text, so control characters are
    // refused. The password enters only the hash and needs no such check.
    if (has_control(user_)) throw std::runtime_error("недопустимое имя пользователя");
    if (has_control(uri) || has_control(method)) throw std::runtime_error("недопустимый запрос");
    const DigestChallenge& c = *challenge_;
    const bool sha = algorithm_rank(c.algorithm) == 2;
    const bool sess = is_sess(c.algorithm);
    if (sess && !c.qop_auth)  // never taken by parse_digest_challenge
        throw std::runtime_error("колонка требует неподдерживаемую авторизацию");
    const EVP_MD* md = sha ? EVP_sha256() : EVP_md5();

    // Raised before use, so the first request after a challenge sends 00000001 and the eleventh
    // 0000000b. The buffer holds eight digits and the closing NUL.
    ++nc_;
    char nc_text[9];
    std::snprintf(nc_text, sizeof nc_text, "%08x", nc_);
    // Called once per request even in a session, where values after the first are discarded.
    std::string cnonce = make_cnonce_();
    if (sess) {
        // the session key is fixed by the first client nonce of this challenge
        if (sess_cnonce_.empty()) sess_cnonce_ = cnonce;
        cnonce = sess_cnonce_;
    }

    std::string ha1 = hex_hash(md, user_ + ":" + c.realm + ":" + password_);
    // The session form hashes the hex text of the first hash, not its raw bytes. It needs the same
    // cnonce that is sent below, or the server would derive another key.
    if (sess) ha1 = hex_hash(md, ha1 + ":" + c.nonce + ":" + cnonce);
    const std::string ha2 = hex_hash(md, std::string(method) + ":" + std::string(uri));
    // With qop the hash also covers the count and the client nonce, so exactly these two texts
    // must go into the header. Without qop the shorter form is used and neither is sent.
    const std::string response =
        c.qop_auth
            ? hex_hash(md, ha1 + ":" + c.nonce + ":" + nc_text + ":" + cnonce + ":auth:" + ha2)
            : hex_hash(md, ha1 + ":" + c.nonce + ":" + ha2);

    std::string v = "Digest username=" + quoted(user_) + ", realm=" + quoted(c.realm) +
                    ", nonce=" + quoted(c.nonce) + ", uri=" + quoted(uri) +
                    ", algorithm=" + c.algorithm + ", response=" + quoted(response);
    if (c.qop_auth) v += std::string(", qop=auth, nc=") + nc_text + ", cnonce=" + quoted(cnonce);
    // The server's opaque text is returned unchanged, even when it is empty; it is left out only
    // if the challenge had none.
    if (c.opaque) v += ", opaque=" + quoted(*c.opaque);
    return v;
}

}  // namespace vemra::speakers
