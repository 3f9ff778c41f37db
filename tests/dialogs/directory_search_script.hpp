#pragma once
// A scripted directory search for the dialog tests: every call is logged and waits until the
// test answers it, so the tests decide which search ends first.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dialogs/directory_dialog.hpp"

namespace vemra::test {

class SearchScript {
  public:
    using Call = std::tuple<std::string, std::string, std::string>;  // text, code, tag

    // Calls answer at once with `result` until hold() is called.
    explicit SearchScript(radio::StationList result = {}) { shared_->instant = std::move(result); }

    dialogs::RadioCatalog::SearchFn fn() {
        auto self = shared_;
        return [self](const std::string& t, const std::string& c, const std::string& g) {
            std::unique_lock<std::mutex> lock(self->m);
            const std::size_t n = self->calls.size();
            self->calls.emplace_back(t, c, g);
            if (self->answers.size() <= n) self->answers.resize(n + 1);
            self->cv.notify_all();
            if (!self->holding) return self->instant;
            self->cv.wait(lock, [&] { return self->answers[n].has_value(); });
            const Answer a = *self->answers[n];
            if (!a.error.empty()) throw std::runtime_error(a.error);
            return a.result;
        };
    }

    // From now on, calls wait for answer().
    void hold() {
        std::lock_guard<std::mutex> lock(shared_->m);
        shared_->holding = true;
    }
    // Answers call n (0-based) with a result, or with a failure when `error` is not empty.
    void answer(std::size_t n, radio::StationList result, std::string error = {}) {
        std::lock_guard<std::mutex> lock(shared_->m);
        if (shared_->answers.size() <= n) shared_->answers.resize(n + 1);
        shared_->answers[n] = Answer{std::move(result), std::move(error)};
        shared_->cv.notify_all();
    }
    // Waits (generously) until n calls were made; false on time-out.
    bool wait_calls(std::size_t n) {
        std::unique_lock<std::mutex> lock(shared_->m);
        return shared_->cv.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return shared_->calls.size() >= n; });
    }
    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(shared_->m);
        return shared_->calls;
    }

  private:
    struct Answer {
        radio::StationList result;
        std::string error;
    };
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool holding = false;
        radio::StationList instant;
        std::vector<Call> calls;
        std::vector<std::optional<Answer>> answers;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace vemra::test
