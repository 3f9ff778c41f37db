/*
 * Builds the settings window over a working copy of the speaker list and writes the caller's
 * record in one go when the user saves. The constructor tags each copied speaker with its old
 * index, builds the table through _build_rows() and fills the sound and skin controls from the
 * stored values, tolerating missing or badly typed ones. Edits in the table live in the widgets
 * until _collect() moves them into `data`. _save() collects, checks for repeated addresses, turns
 * the tags into `mapping`, then fills the record and accepts; writing the file is left to others.
 */
#include "dialogs/settings_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "config/password_words.hpp"
#include "dialogs/dialog_keys.hpp"
#include "engine/devices.hpp"
#include "skins/skins.hpp"

namespace vemra::dialogs {
namespace {

QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("cap"));
    return l;
}

// Compares the exact type, because QVariant's own conversion tests would also accept a number as a
// text.
bool is_text(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

bool is_number(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// Separates whole numbers from floating ones so that same_datum() can compare large integers
// without rounding them through double.
bool is_integer(const QVariant& v) {
    return is_number(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// Qt's own QVariant equality converts between texts and numbers ("1" == 1); item data must not.
bool same_datum(const QVariant& a, const QVariant& b) {
    // An invalid variant is the "none" of the device lists: it equals another invalid one and
    // nothing else, not even an empty text.
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    // A text matches only an identical text, so "1" and 1 differ, while the number branch below
    // lets 1 equal 1.0.
    if (is_text(a) || is_text(b)) return is_text(a) && is_text(b) && a.toString() == b.toString();
    if (is_number(a) && is_number(b)) {
        if (is_integer(a) && is_integer(b)) return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    return a.typeId() == b.typeId() && a == b;
}

// A stored number as the spin box shows it; `fallback` when the value is not a number.
// Clamped before the conversion, so a huge stored value cannot overflow the integer.
int stored_int(const config::Json& s, const char* key, double fallback, double scale, bool round,
               int lo, int hi) {
    // The fallback is in stored units and is scaled like a stored value: 1.5 with scale 100 shows
    // as 150.
    double v = fallback;
    if (s.contains(key) && s[key].is_number()) v = s[key].get<double>();
    v *= scale;
    if (std::isnan(v)) v = fallback * scale;
    // Rounding matters for scaled fractions: 0.29 * 100 comes out just below 29 in double, and
    // truncation would show 28. Without rounding the fraction is dropped, so a stored 15.9 shows
    // as 15.
    v = round ? std::round(v) : std::trunc(v);
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

// A stored device name as item data: none, a text, or nullopt for a value no entry can carry.
std::optional<QVariant> stored_device(const config::Json& s, const char* key) {
    // A missing key and an explicit null both mean the default device, whose item data is the same
    // invalid variant.
    if (!s.contains(key) || s[key].is_null()) return QVariant();
    if (s[key].is_string()) return QVariant(QString::fromStdString(s[key].get<std::string>()));
    return std::nullopt;
}

void fill_device_combo(QComboBox* combo, const std::vector<std::string>& names,
                       const std::optional<QVariant>& stored) {
    // Comes first so that it is current from the start: Qt makes the first item added to an empty
    // combo current, and it stays so when no stored name matches.
    combo->addItem(QStringLiteral("По умолчанию"), QVariant());
    for (const std::string& n : names) {
        const QString name = QString::fromStdString(n);
        combo->addItem(name, name);
    }
    // A stored device that is not plugged in gets an entry of its own, with the plain name as data
    // and the remark only in the label. Without it the combo would fall back to the default, and
    // saving would silently forget the user's choice.
    if (stored && is_text(*stored) && !stored->toString().isEmpty() && combo->findData(*stored) < 0)
        combo->addItem(stored->toString() + QStringLiteral(" (не подключено)"), *stored);
}

// The reverse of stored_device(): the default entry carries no text and becomes null, any other
// entry becomes its device name.
config::Json device_value(const QComboBox* combo) {
    const QVariant v = combo->currentData();
    if (!is_text(v)) return nullptr;
    return v.toString().toStdString();
}

}  // namespace

// Compares with same_datum() instead of QComboBox::findData(), so that texts and numbers are not
// converted into each other. Changing the index emits currentIndexChanged if something is
// connected by then.
void SettingsDialog::_select(QComboBox* combo, const QVariant& value) {
    for (int i = 0; i < combo->count(); ++i) {
        if (same_datum(combo->itemData(i), value)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// Steps depend on each other: `data`, `grid`, `area` and `count_lbl` must exist before
// _build_rows(), and `pw_note` before set_password_trouble().
SettingsDialog::SettingsDialog(config::Json& settings, QWidget* parent)
    : QDialog(parent), s(settings) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new skins::TitleBar(QStringLiteral("НАСТРОЙКИ"), this, true));
    auto* body = new QFrame(this);
    body->setObjectName(QStringLiteral("dlgbody"));
    outer->addWidget(body);
    auto* v = new QVBoxLayout(body);

    auto* head = new QHBoxLayout;
    head->addWidget(caption(QStringLiteral("КОЛОНКИ")));
    count_lbl = skins::tone(new QLabel, QStringLiteral("val"));
    head->addWidget(count_lbl);
    head->addStretch();
    v->addLayout(head);

    data = config::Json::array();
    if (s.contains("speakers") && s["speakers"].is_array()) {
        int i = 0;
        for (const config::Json& sp : s["speakers"]) {
            // An entry that is not an object becomes an empty one instead of being skipped.
            // Positions thus stay aligned with the caller's list: from [A, 5, B] the tags are 0, 1
            // and 2.
            config::Json copy = sp.is_object() ? sp : config::Json::object();
            // Bookkeeping for `mapping` only; _save() removes it again before the list reaches the
            // settings.
            copy["src"] = i++;
            data.push_back(std::move(copy));
        }
    }
    rows.clear();
    show_pw = false;

    grid_host = new QWidget;
    grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 4, 0);
    grid->setVerticalSpacing(2);
    // Spare height of a short table stays below the rows, not between header and rows.
    grid->setAlignment(Qt::AlignTop);
    area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the host widget, and with it of the grid and the row
    // widgets placed there.
    area->setWidget(grid_host);
    v->addWidget(area);

    _build_rows();

    auto* btns = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+ КОЛОНКА"));
    add->setToolTip(QStringLiteral(
        "Добавить колонку. IP, логин и пароль берутся от последней, IP — следующий по счёту"));
    connect(add, &QPushButton::clicked, this, [this] { _add(1); });
    auto* add_many = new QPushButton(QStringLiteral("+ НЕСКОЛЬКО..."));
    connect(add_many, &QPushButton::clicked, this, [this] { _add_many(); });
    auto* show = new QCheckBox(QStringLiteral("Показать пароли"));
    connect(show, &QCheckBox::toggled, this, [this](bool on) { _show_pw(on); });
    auto* same = new QPushButton(QStringLiteral("Пароль первой колонки — для всех"));
    connect(same, &QPushButton::clicked, this, [this] { _same_pw(); });
    btns->addWidget(add);
    btns->addWidget(add_many);
    btns->addSpacing(10);
    btns->addWidget(show);
    btns->addWidget(same);
    btns->addStretch();
    v->addLayout(btns);
    pw_note = skins::tone(new QLabel, QStringLiteral("warn"));
    pw_note->setTextFormat(Qt::PlainText);  // it names a file path
    pw_note->setWordWrap(true);
    pw_note->hide();
    v->addWidget(pw_note);

    v->addWidget(caption(QStringLiteral("ЗВУК")));
    auto* sound = new QGridLayout;
    mic = new QComboBox;
    mon = new QComboBox;
    fill_devices();
    duck = new QSpinBox;
    duck->setRange(0, 100);
    duck->setSuffix(QStringLiteral(" %"));
    // Shown as stored, without scaling; a value outside 0..100 is pulled to the nearer end.
    duck->setValue(stored_int(s, "duck_percent", 15, 1, false, 0, 100));
    gain = new QSpinBox;
    gain->setRange(10, 500);
    gain->setSuffix(QStringLiteral(" %"));
    // Stored as a factor, edited as percent: 1.5 becomes 150, and a stored 9 is limited to 500.
    // _save() divides by 100 again.
    gain->setValue(stored_int(s, "mic_gain", 1.5, 100, true, 10, 500));
    live_duck = new QComboBox;
    live_duck->addItem(QStringLiteral("приглушать, когда говорят"), QStringLiteral("voice"));
    live_duck->addItem(QStringLiteral("приглушать всё время"), QStringLiteral("always"));
    live_duck->addItem(QStringLiteral("не приглушать"), QStringLiteral("off"));
    // A missing key selects "voice". An unknown text or a value of another type selects nothing
    // and leaves the first entry, which is "voice" as well.
    if (!s.contains("live_duck"))
        _select(live_duck, QStringLiteral("voice"));
    else if (s["live_duck"].is_string())
        _select(live_duck, QString::fromStdString(s["live_duck"].get<std::string>()));
    const std::pair<const char*, QWidget*> sound_rows[] = {
        {"Микрофон:", mic},
        {"Прослушка на ПК через:", mon},
        {"Музыка во время объявления:", duck},
        {"Усиление микрофона:", gain},
        {"Музыка в живом эфире:", live_duck},
    };
    int r = 0;
    for (const auto& [label, control] : sound_rows) {
        sound->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
        sound->addWidget(control, r, 1);
        ++r;
    }
    v->addLayout(sound);

    v->addWidget(caption(QStringLiteral("ОФОРМЛЕНИЕ")));
    auto* look = new QHBoxLayout;
    skin = new QComboBox;
    for (const skins::Palette* p : skins::SKINS) skin->addItem(p->qtext("title"), p->qtext("key"));
    // Selected before the signal is connected, so opening the dialog does not emit a preview of
    // the skin already in use.
    _select(skin, skins::T.qtext("key"));
    connect(skin, &QComboBox::currentIndexChanged, this,
            [this] { emit skin_preview(skin->currentData().toString()); });
    look->addWidget(new QLabel(QStringLiteral("Скин:")));
    look->addWidget(skin);
    look->addWidget(
        skins::tone(new QLabel(QStringLiteral("меняется сразу — посмотрите и нажмите «СОХРАНИТЬ»")),
                    QStringLiteral("muted")));
    look->addStretch();
    v->addLayout(look);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* save = new QPushButton(QStringLiteral("СОХРАНИТЬ"));
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    auto* cancel = new QPushButton(QStringLiteral("ОТМЕНА"));
    // Needs no undo for the settings record: edits so far went into `data` and the widgets only.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    v->addLayout(bottom);
    // Return in a field of the table must not run a row's test, save or close the dialog.
    desktop_keys(this);
    set_password_trouble(config::last_password_trouble());

    // Height 0 is raised to the minimum the layout asks for, so the window opens just tall enough
    // for its contents.
    resize(900, 0);
}

// The stored names are read first because both lists need them twice: to add an entry for an
// absent device and then to make the right entry current. A value of an unusable type yields
// nullopt and leaves the default selected.
void SettingsDialog::fill_devices() {
    const std::vector<std::string> inputs = engine::list_devices("input");
    const std::vector<std::string> outputs = engine::list_devices("output");
    const std::optional<QVariant> stored_mic = stored_device(s, "mic_device");
    const std::optional<QVariant> stored_mon = stored_device(s, "monitor_device");
    fill_device_combo(mic, inputs, stored_mic);
    fill_device_combo(mon, outputs, stored_mon);
    if (stored_mic) _select(mic, *stored_mic);
    if (stored_mon) _select(mon, *stored_mon);
}

void SettingsDialog::set_password_trouble(const config::PasswordTrouble& trouble) {
    // Only speakers whose stored password is still waiting: one entered since shows itself.
    int waiting = 0;
    // Reads `data`, not the line edits, so a password typed into the table counts as entered only
    // after _collect(). Removed speakers are no longer counted either.
    for (const config::Json& e : data) {
        if (e.is_object() && e.contains(config::PASSWORD_KEPT) &&
            record_text(e, "password").isEmpty())
            ++waiting;
    }
    // The same words as the status line's tooltip, counting only the speakers still waiting.
    config::PasswordTrouble now = trouble;
    // The key fault and path stay as given; only the count is replaced. If the load reported 3 and
    // one of those speakers has been given a password since, the words are chosen for 2.
    now.not_opened = waiting;
    QString note;
    if (waiting > 0) {
        const std::string why = config::password_words(now).fields;
        if (!why.empty())
            note = QString::fromStdString(why) +
                   QStringLiteral(" Пока пароль не введён, в настройках остаётся прежний.");
    }
    // An empty note also hides the label, so a repeated call clears an earlier warning.
    pw_note->setText(note);
    pw_note->setVisible(!note.isEmpty());
}

// Nothing is written to `s` until the address check has passed. After a refusal the dialog stays
// open, with the edits already collected in `data`.
void SettingsDialog::_save() {
    _collect();
    std::map<QString, std::size_t> seen;  // address -> first position
    for (std::size_t i = 0; i < data.size(); ++i) {
        const config::Json& e = data[i];
        const QString ip = record_text(e, "ip");
        // Blank addresses may repeat, and a disabled speaker may share its address with an enabled
        // one.
        if (ip.isEmpty() || !record_enabled(e)) continue;
        // emplace() leaves an existing entry alone, so `it` then points to the first holder of the
        // address. With the same address at indexes 0 and 2, it->second is 0 and the message names
        // speakers 1 and 3.
        const auto [it, fresh] = seen.emplace(ip, i);
        if (!fresh) {
            // One pass over all three: a typed "%2" in the address stays as it is.
            QMessageBox::warning(
                this, QStringLiteral("Колонки"),
                QStringLiteral("IP %1 указан дважды: у колонок %2 и %3. Исправьте, пожалуйста.")
                    .arg(ip, QString::number(it->second + 1), QString::number(i + 1)));
            return;
        }
    }

    // Translates the tags into old positions by new position. If the middle one of three speakers
    // was removed and one was added, `mapping` becomes 0, 2, nullopt.
    mapping.clear();
    for (config::Json& e : data) {
        // Copied, not referenced, because the next line erases the original. The tags are gone
        // after this loop, so the mapping can be derived only once per dialog.
        const config::Json src = e.contains("src") ? e["src"] : config::Json();
        e.erase("src");
        mapping.push_back(src.is_number_integer() ? std::optional<int>(src.get<int>())
                                                  : std::nullopt);
    }
    s["speakers"] = data;
    s["mic_device"] = device_value(mic);
    s["monitor_device"] = device_value(mon);
    s["duck_percent"] = duck->value();
    // Division by 100.0 keeps the fraction, so 150 is stored as 1.5. A finer stored gain is
    // reduced to whole percents: 1.234 was shown as 123 and is written back as 1.23.
    s["mic_gain"] = gain->value() / 100.0;
    s["live_duck"] = live_duck->currentData().toString().toStdString();
    s["skin"] = skin->currentData().toString().toStdString();
    // Comes last, so that a caller returning from exec() finds both the record and `mapping`
    // complete.
    accept();
}

}  // namespace vemra::dialogs
