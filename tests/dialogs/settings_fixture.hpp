#pragma once
// What the settings-dialog tests share: a private APPDATA/HOME per test, settings records on
// loopback addresses, and answering the dialog's own modal boxes from a timer.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "config/paths.hpp"
#include "config/settings.hpp"
#include "config/store.hpp"
#include "dialogs/settings_dialog.hpp"
#include "skins/palette.hpp"
#include "tests/support/temp_env.hpp"

// Failure messages show the JSON.
template <>
inline char* QTest::toString(const vemra::config::Json& j) {
    return qstrdup(j.dump().c_str());
}

namespace vemra::test {

using config::Json;

// Settings with n speakers at 127.0.7.(base + i), each with its own password.
inline Json settings_with(int n, int base = 10) {
    Json s = config::default_settings();
    s["speakers"] = Json::array();
    for (int i = 0; i < n; ++i) {
        Json sp = config::new_speaker(i);
        sp["ip"] = "127.0.7." + std::to_string(base + i);
        sp["password"] = "pw" + std::to_string(i);
        s["speakers"].push_back(sp);
    }
    return s;
}

// config::load, with its lines kept out of the test's output.
inline Json load_quietly() {
    std::ostringstream said;
    std::streambuf* old = std::cout.rdbuf(said.rdbuf());
    Json s = config::load();
    std::cout.rdbuf(old);
    return s;
}

// One test's environment: fresh APPDATA and HOME, the classic skin current.
struct DialogEnv {
    DialogEnv() {
        config::reset_paths();
        skins::use("classic");
    }
    ~DialogEnv() { config::reset_paths(); }
    TempEnv env;
};

// Runs `answer` on the next modal widget that opens (polling from the event loop), so code
// that opens a message box or an input dialog can be driven from a test. `seen` tells whether
// one opened.
class ModalAnswer {
  public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || m == ignore_) return;
            timer_.stop();
            seen_ = true;
            answer_(m);
        });
        ignore_ = QApplication::activeModalWidget();
        timer_.start();
    }
    bool seen() const { return seen_; }

  private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    QWidget* ignore_ = nullptr;
    bool seen_ = false;
};

// The widget at a grid cell of the speaker table, or nullptr.
template <class W>
W* cell(const dialogs::SettingsDialog& d, int row, int column) {
    QLayoutItem* item = d.grid->itemAtPosition(row, column);
    return item ? qobject_cast<W*>(item->widget()) : nullptr;
}

// Destroys the widgets a rebuild scheduled for deletion.
inline void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace vemra::test
