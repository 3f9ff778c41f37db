// The speaker table of the settings dialog: rebuilding it from the working copy, reading it
// back, adding, removing, passwords and the per-row login test.
#include "dialogs/speaker_table.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "dialogs/dialog_keys.hpp"
#include "dialogs/settings_dialog.hpp"
#include "skins/tone.hpp"
#include "speakers/login_check.hpp"

namespace vemra::dialogs {

// The captions follow the order of `cells` in _build_rows(), so a column added or moved in one
// place must change in the other. The two button columns have empty captions, and an index out of
// range gives an empty text.
QString column_caption(int column) {
    static const char* const captions[TABLE_COLUMNS] = {
        "№", "Название", "IP-адрес", "Логин", "Пароль", "Вкл", "", "Связь", ""};
    if (column < 0 || column >= TABLE_COLUMNS) return {};
    return QString::fromUtf8(captions[column]);
}

// Checks the key before indexing, since operator[] on a const object requires it to exist. Any
// mismatch gives the fallback, so a damaged entry still gets an editable row.
QString record_text(const config::Json& entry, const char* key, const QString& fallback) {
    if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string()) return fallback;
    return QString::fromStdString(entry[key].get<std::string>());
}

// A missing or badly typed flag counts as enabled, so such a speaker also takes part in the
// repeated-address check of a save.
bool record_enabled(const config::Json& entry) {
    if (!entry.is_object() || !entry.contains("enabled") || !entry["enabled"].is_boolean())
        return true;
    return entry["enabled"].get<bool>();
}

// Shared by saving and the login test, so a blank field is tested with the same "admin" that would
// be stored.
QString login_of(const QLineEdit* user) {
    const QString u = user->text().trimmed();
    return u.isEmpty() ? QStringLiteral("admin") : u;
}

// Overwrites only the edited fields; other keys, such as "src", pass through untouched.
void collect_row(const SpeakerRow& row, config::Json& entry) {
    const QString name = row.name->text().trimmed();
    // A name blanked by the user is not taken over, so the entry keeps its earlier one.
    if (!name.isEmpty()) entry["name"] = name.toStdString();
    entry["ip"] = row.ip->text().trimmed().toStdString();
    entry["user"] = login_of(row.user).toStdString();
    // Not trimmed, unlike the other texts, because spaces can be part of a password.
    entry["password"] = row.password->text().toStdString();
    entry["enabled"] = row.enabled->isChecked();
}

// Recreates all widgets from `data` and discards what they held, so callers that follow user edits
// must run _collect() first.
void SettingsDialog::_build_rows() {
    while (grid->count() > 0) {
        QLayoutItem* item = grid->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Deleted later: the clicked button of a row is among them.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the two are released
        // separately.
        delete item;
    }
    for (int c = 0; c < TABLE_COLUMNS; ++c) {
        auto* cap = new QLabel(column_caption(c));
        cap->setObjectName(QStringLiteral("cap"));
        grid->addWidget(cap, 0, c);
    }

    // The old pointers refer to widgets now waiting for deletion and must not be used again.
    rows.clear();
    const int n = static_cast<int>(data.size());
    const QLineEdit::EchoMode echo = show_pw ? QLineEdit::Normal : QLineEdit::Password;
    for (int i = 0; i < n; ++i) {
        const config::Json& e = data[static_cast<std::size_t>(i)];
        SpeakerRow row;
        auto* num = skins::tone(new QLabel(QString::number(i + 1)), QStringLiteral("num"));
        row.name = new QLineEdit(record_text(e, "name"));
        row.ip = new QLineEdit(record_text(e, "ip"));
        row.ip->setFixedWidth(120);
        row.user = new QLineEdit(record_text(e, "user", QStringLiteral("admin")));
        row.user->setFixedWidth(80);
        row.password = new QLineEdit(record_text(e, "password"));
        row.password->setEchoMode(echo);
        row.enabled = new QCheckBox;
        row.enabled->setChecked(record_enabled(e));
        auto* test = new QPushButton(QStringLiteral("ПРОВЕРИТЬ"));
        auto* result = new QLabel;
        result->setTextFormat(Qt::PlainText);  // the speaker's model text comes from outside
        result->setMinimumWidth(170);
        skins::tone(result, QStringLiteral("mono"));
        auto* remove = new QPushButton(QStringLiteral("✕"));
        remove->setToolTip(QStringLiteral("Убрать эту колонку"));
        // The last speaker cannot be removed; _remove() refuses it too.
        remove->setEnabled(n > 1);
        // Needed for rows built after the constructor's desktop_keys() call. That call skips the
        // first rows, whose buttons already have the filter.
        desktop_button(test);
        desktop_button(remove);

        // `row` is captured by value: it is a local holding plain pointers, and the copies in
        // `rows` move when the vector grows.
        connect(test, &QPushButton::clicked, this,
                [this, row, result] { _test(row.ip, row.user, row.password, result); });
        // The captured index stays right because every change in the number of rows rebuilds the
        // table with new connections.
        connect(remove, &QPushButton::clicked, this, [this, i] { _remove(i); });

        QWidget* cells[TABLE_COLUMNS] = {num,         row.name, row.ip, row.user, row.password,
                                         row.enabled, test,     result, remove};
        // Grid row 0 holds the captions, so speaker i sits in row i + 1.
        for (int c = 0; c < TABLE_COLUMNS; ++c) grid->addWidget(cells[c], i + 1, c);
        rows.push_back(row);
    }

    count_lbl->setText(QStringLiteral("всего: ") + QString::number(n));
    const int h = rows.empty() ? 24 : rows.front().name->sizeHint().height() + 4;
    // Counts the caption row and stops at nine lines, so more than eight speakers scroll. With h =
    // 28, three speakers give 4 * 28 + 6 = 118 pixels and twenty give 9 * 28 + 6 = 258.
    area->setFixedHeight(std::min(n + 1, 9) * h + 6);
}

// Pairs widgets and entries by position, so it must run before `data` gains or loses an entry,
// never between that and the rebuild.
void SettingsDialog::_collect() {
    const std::size_t n = std::min(data.size(), rows.size());
    for (std::size_t i = 0; i < n; ++i) collect_row(rows[i], data[i]);
}

void SettingsDialog::_add(int count) {
    _collect();
    for (int k = 0; k < count; ++k) {
        // Stops at the limit without a message: asking for five with two places left adds two.
        if (data.size() >= static_cast<std::size_t>(config::MAX_SPEAKERS)) break;
        const int i = static_cast<int>(data.size());
        config::Json sp =
            data.empty() ? config::new_speaker(i) : config::new_speaker(i, data.back());
        // Marks the speaker as new, so the save maps it to nullopt whatever the template entry
        // carried.
        sp["src"] = nullptr;
        data.push_back(std::move(sp));
    }
    _build_rows();
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The range grows only once the new rows are laid out.
    QTimer::singleShot(50, this, [this] {
        QScrollBar* b = area->verticalScrollBar();
        b->setValue(b->maximum());
    });
}

void SettingsDialog::_add_many() {
    // The table and `data` have equal length between edits, so the count is right without
    // collecting first.
    const int free = config::MAX_SPEAKERS - static_cast<int>(data.size());
    if (free <= 0) return;
    bool ok = false;
    const int count = QInputDialog::getInt(this, QStringLiteral("Добавить колонки"),
                                           QStringLiteral("Сколько колонок добавить?"),
                                           std::min(5, free), 1, free, 1, &ok);
    if (ok) _add(count);
}

// Collects before erasing, while positions still match. The remaining entries keep their "src":
// removing index 1 of three leaves 0 and 2.
void SettingsDialog::_remove(int k) {
    _collect();
    if (data.size() <= 1 || k < 0 || k >= static_cast<int>(data.size())) return;
    data.erase(data.begin() + k);
    _build_rows();
}

void SettingsDialog::_show_pw(bool on) {
    // Remembered as well as applied, because _build_rows() creates new fields and must give them
    // the same echo mode.
    show_pw = on;
    for (const SpeakerRow& row : rows)
        row.password->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
}

// Changes the fields only; `data` follows at the next _collect(). An empty first password empties
// the others too.
void SettingsDialog::_same_pw() {
    if (rows.empty()) return;
    const QString pw = rows.front().password->text();
    for (std::size_t i = 1; i < rows.size(); ++i) rows[i].password->setText(pw);
}

void SettingsDialog::_test(QLineEdit* ip, QLineEdit* user, QLineEdit* pw, QLabel* label) {
    // The fields are read before events are processed, since a click handled there can rebuild the
    // table. Afterwards only the guarded label is used.
    const std::string address = ip->text().trimmed().toStdString();
    const std::string login = login_of(user).toStdString();
    const std::string password = pw->text().toStdString();
    QPointer<QLabel> out(label);
    out->setText(QStringLiteral("проверяю..."));
    skins::set_tone(out, QStringLiteral("mono"));
    // Lets the waiting text be painted now, because the login check blocks the event loop until it
    // returns.
    QApplication::processEvents();
    const auto [ok, text] = speakers::check_login(address, login, password);
    if (!out) return;  // the row went away while the text was being shown
    out->setText(QString::fromStdString(text));
    skins::set_tone(out, ok ? QStringLiteral("val") : QStringLiteral("err"));
}

}  // namespace vemra::dialogs
