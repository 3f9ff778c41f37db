/*
 * Turns JSON text into a value that keeps the order of its members, or into a failure with a kind,
 * a line and a column. parse_json first scans for excess depth and NUL bytes, then lets the
 * library's parser send events to OrderedBuilder. The builder keeps a stack of open containers and
 * writes each value straight into its final place in the tree. A handler that returns false ends
 * the parse, and the partly built tree is dropped.
 */
#include "config/json_read.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json_depth.hpp"

namespace vemra::config {
namespace {

using Members = Json::object_t::Container;

// The parser's description of a failure without the last token it read: that token is a
// piece of the file, and the file holds passwords typed by hand.
std::string failure_kind(const std::string& last_token, const nlohmann::detail::exception& ex) {
    // The library's message for 406 quotes the number itself, so it is replaced before any of its
    // text is used.
    if (ex.id == 406) return "a number out of range";
    std::string_view w = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
    const auto head = w.find("]");
    // Drops the exception name and the position, which are reported separately; the message above
    // is left with "syntax error ...".
    if (head != std::string_view::npos) {
        const auto colon = w.find(": ", head);
        if (colon != std::string_view::npos) w.remove_prefix(colon + 2);
    }
    const auto quoted = w.find("; last read:");
    if (quoted != std::string_view::npos) w = w.substr(0, quoted);
    std::string kind(w);
    // Should the library ever quote the token elsewhere, say less rather than leak it.
    if (kind.empty() || (!last_token.empty() && kind.find(last_token) != std::string::npos))
        kind = "syntax error";
    // A very short token can also match the wording by chance; the only cost is a less exact kind.
    return kind;
}

// Builds the ordered value directly: the library's own ordered parse looks up every new key
// among the keys before it, which makes a large object quadratic.
class OrderedBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    OrderedBuilder(Json& root, std::string_view text, JsonFailure& failure)
        : root_(root), text_(text), failure_(failure) {}

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return put(Json(v)) != nullptr; }
    bool number_integer(number_integer_t v) { return put(Json(v)) != nullptr; }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)) != nullptr; }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)) != nullptr; }
    bool string(string_t& v) { return put(Json(std::move(v))) != nullptr; }
    // JSON text has no binary values; the parser's event interface requires this handler.
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))) != nullptr; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    // The container already sits in its parent, so closing it only removes its frame.
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    // A repeated key keeps its first position and takes the last value: {"a":1,"b":2,"a":3} points
    // the slot back at 0 and ends as a=3, b=2.
    bool key(string_t& k) {
        Frame& f = stack_.back();
        const auto it = f.index.find(k);
        if (it != f.index.end()) {
            f.slot = it->second;
            return true;
        }
        Members& members = *f.value->get_ptr<Json::object_t*>();
        // Appending to the underlying vector skips the library's key lookup, so `index` alone
        // keeps keys unique. The null is a placeholder until put() fills the slot, and `k` is
        // copied here because it is moved into the index afterwards.
        members.emplace_back(k, nullptr);
        f.slot = members.size() - 1;
        f.index.emplace(std::move(k), f.slot);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& ex) {
        failure_.kind = failure_kind(last_token, ex);
        // The parser's position counts bytes read, one past the offset text_place expects. For
        // "[1,]" it stops at position 4, which is offset 3, so column 4.
        const TextPlace at = text_place(text_, position > 0 ? position - 1 : 0);
        failure_.line = at.line;
        failure_.column = at.column;
        return false;
    }

  private:
    // One open container; `slot` and `index` matter only when it is an object.
    struct Frame {
        Json* value = nullptr;
        std::size_t slot = 0;  // member that the next value fills
        std::unordered_map<std::string, std::size_t> index;
    };

    // Stores a value as the root, the next array item or the member chosen by key(), and returns
    // its address. That address stays valid while the value is an open container, since its parent
    // cannot grow until the child's frame is popped.
    Json* put(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = stack_.back();
        if (f.value->is_array()) {
            auto& items = *f.value->get_ptr<Json::array_t*>();
            items.push_back(std::move(v));
            return &items.back();
        }
        Members& members = *f.value->get_ptr<Json::object_t*>();
        members[f.slot].second = std::move(v);
        return &members[f.slot].second;
    }

    bool open(Json&& container) {
        if (stack_.size() >= static_cast<std::size_t>(JSON_MAX_DEPTH)) {
            // the scan before the parse has already caught this; a guard for the copy below
            failure_.kind = too_deep_kind();
            failure_.too_deep = true;
            return false;
        }
        Frame f;
        // The frame must point at the stored container, not at the argument it was moved from.
        f.value = put(std::move(container));
        stack_.push_back(std::move(f));
        return true;
    }

    Json& root_;
    std::string_view text_;
    JsonFailure& failure_;
    std::vector<Frame> stack_;

  public:
    static std::string too_deep_kind() {
        return "values nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
    }
};

}  // namespace

std::string JsonFailure::text() const {
    // Lines count from 1, so 0 means there is no position to show.
    if (line == 0) return kind;
    return kind + ", line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<Json> parse_json(std::string_view text, JsonFailure& failure) {
    if (const JsonScan scan = json_scan(text); scan.fault != JsonScan::Fault::none) {
        const TextPlace at = text_place(text, scan.offset);
        if (scan.fault == JsonScan::Fault::too_deep)
            failure = {OrderedBuilder::too_deep_kind(), at.line, at.column, true};
        else
            failure = {"a NUL byte", at.line, at.column, false};
        return std::nullopt;
    }
    Json root;
    OrderedBuilder builder(root, text, failure);
    // The last two arguments make anything after the top-level value an error and refuse comments.
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::detail::input_format_t::json, true, false);
    if (!ok) {
        if (failure.kind.empty()) failure.kind = "syntax error";
        return std::nullopt;
    }
    return root;
}

}  // namespace vemra::config
