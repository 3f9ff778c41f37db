/*
 * Builds the radio search window and runs each lookup on its own detached thread, so a slow
 * directory does not freeze the GUI. search() reads the fields, takes a new request number and
 * starts a thread, which answers through the found signal, queued into _show(). The threads hold
 * copies of their input and a shared gate instead of the dialog, and emit only while the gate
 * still points to a dialog and their number is the newest. Each list item carries its full station
 * record, which _listen() and _add() read back and hand to the callbacks given at construction.
 */
#include "dialogs/directory_dialog.hpp"

#include <pthread.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "dialogs/dialog_keys.hpp"
#include "radio/builtin.hpp"
#include "radio/directory.hpp"
#include "skins/title_bar.hpp"
#include "skins/tone.hpp"

namespace vemra::dialogs {
namespace {

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A missing key and a value that is not a string both give an empty text, so callers need just one
// isEmpty() test and a badly typed record cannot throw here.
QString field(const radio::Station& st, const char* key) {
    const auto it = st.find(key);
    return it != st.end() && it->is_string() ? qs(it->get_ref<const std::string&>()) : QString();
}

}  // namespace

// What a search thread needs of the dialog: the newest request number, and the dialog
// itself while it exists. Any thread; `m` guards `dlg`.
struct RadioCatalog::Gate {
    // Held by a search thread for the whole emit and by the destructor while it clears `dlg`, so
    // the dialog cannot go away in the middle of an emit.
    std::mutex m;
    RadioCatalog* dlg = nullptr;
    // Atomic because search() raises it without taking `m`, while the search threads compare
    // against it.
    std::atomic<long> req{0};
};

// For name "Jazz", codec "MP3", bitrate 128 and tags "jazz,swing" the row reads "Jazz   [MP3 128k]
// — jazz,swing". With no codec and bitrate 0, `extra` stays empty and the bracket is left out.
QString station_row_text(const radio::Station& st) {
    QString row = field(st, "name");
    QStringList extra;
    const QString codec = field(st, "codec");
    if (!codec.isEmpty()) extra << codec;
    const auto br = st.find("bitrate");
    // The type is tested before get(), so a bitrate stored as text or null is skipped; 0 counts as
    // unknown.
    if (br != st.end() && br->is_number_integer() && br->get<long long>() != 0)
        extra << QString::number(br->get<long long>()) + QStringLiteral("k");
    if (!extra.isEmpty()) row += QStringLiteral("   [") + extra.join(QLatin1Char(' ')) + "]";
    const QString tags = field(st, "tags");
    if (!tags.isEmpty()) row += QStringLiteral("   — ") + tags;
    return row;
}

// Order matters here: the gate must point to the dialog and `found` must be connected before the
// closing search() starts a thread, or the first result would be lost.
RadioCatalog::RadioCatalog(QWidget* main_window, StationFn play_station, StationFn add_station,
                           SearchFn search_fn)
    : QDialog(main_window),
      main(main_window),
      gate_(std::make_shared<Gate>()),
      search_fn_(std::move(search_fn)),
      play_station_(std::move(play_station)),
      add_station_(std::move(add_station)) {
    // A queued signal copies its arguments into an event, which needs the list type known to Qt's
    // meta-type system.
    qRegisterMetaType<vemra::radio::StationList>("vemra::radio::StationList");
    gate_->dlg = this;
    // Tests the member, not the parameter, which has been moved from by now.
    if (!search_fn_) {
        // The lambda keeps its own `dir` handle and does not capture `this`, because copies of it
        // run on threads that may outlast the dialog.
        search_fn_ = [dir = radio::default_directory()](const std::string& t, const std::string& c,
                                                        const std::string& g) {
            return dir->search(t, c, g);
        };
    }
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    title_bar = new skins::TitleBar(QStringLiteral("КАТАЛОГ РАДИО"), this);
    outer->addWidget(title_bar);
    auto* body = new QFrame(this);
    body->setObjectName(QStringLiteral("dlgbody"));
    outer->addWidget(body);
    auto* lay = new QVBoxLayout(body);

    auto* row = new QHBoxLayout();
    country = new QComboBox(body);
    // The label is shown and the code travels as item data; search() reads the code alone.
    for (const auto& c : radio::COUNTRIES) country->addItem(qs(c.label), qs(c.code));
    text = new QLineEdit(body);
    text->setPlaceholderText(QStringLiteral("название станции, например: европа, ретро, jazz"));
    tag = new QLineEdit(body);
    tag->setPlaceholderText(QStringLiteral("жанр: jazz, lounge, pop..."));
    tag->setFixedWidth(170);
    auto* find = new QPushButton(QStringLiteral("НАЙТИ"), body);
    row->addWidget(country);
    row->addWidget(text, 1);
    row->addWidget(tag);
    row->addWidget(find);
    lay->addLayout(row);

    list = new QListWidget(body);
    list->setMinimumHeight(360);
    lay->addWidget(list, 1);
    info = skins::tone(new QLabel(body), QStringLiteral("muted"));
    info->setTextFormat(Qt::PlainText);  // names and failure texts come from outside
    lay->addWidget(info);

    auto* buttons = new QHBoxLayout();
    auto* listen = new QPushButton(QStringLiteral("▶ ПОСЛУШАТЬ"), body);
    auto* add = new QPushButton(QStringLiteral("+ В МОИ СТАНЦИИ"), body);
    auto* close = new QPushButton(QStringLiteral("ЗАКРЫТЬ"), body);
    buttons->addWidget(listen);
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(close);
    lay->addLayout(buttons);
    // Return in a field searches through returnPressed alone: a default button would search
    // a second time.
    desktop_keys(this);

    // connected only now: filling the box must not search
    connect(country, &QComboBox::currentIndexChanged, this, [this] { search(); });
    connect(text, &QLineEdit::returnPressed, this, &RadioCatalog::search);
    connect(tag, &QLineEdit::returnPressed, this, &RadioCatalog::search);
    connect(find, &QPushButton::clicked, this, &RadioCatalog::search);
    // The double click has already made its row the current one, so _listen() needs no argument.
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { _listen(); });
    connect(listen, &QPushButton::clicked, this, &RadioCatalog::_listen);
    connect(add, &QPushButton::clicked, this, &RadioCatalog::_add);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The signal is emitted on a search thread, so the connection is queued to run _show() on the
    // dialog's thread, where widgets may be touched. It also lets the emitter release the gate
    // without waiting for the list to be filled.
    connect(this, &RadioCatalog::found, this, &RadioCatalog::_show, Qt::QueuedConnection);

    resize(720, 520);
    search();
}

// Takes the lock before any member is destroyed, so it waits for an emit in progress. Threads
// still searching are not joined; they keep the gate alive through their shared pointer and find
// `dlg` null.
RadioCatalog::~RadioCatalog() {
    // a search that ends later finds the gate closed
    std::lock_guard<std::mutex> lock(gate_->m);
    gate_->dlg = nullptr;
}

long RadioCatalog::request_number() const {
    return gate_->req.load();
}

void RadioCatalog::search() {
    // The number is taken before the check for empty input. A search already running thereby
    // becomes outdated, and its late result does not replace the hint shown below.
    const long req = gate_->req.fetch_add(1) + 1;
    const std::string code = country->currentData().toString().toStdString();
    const std::string name = text->text().trimmed().toStdString();
    const std::string genre = tag->text().trimmed().toStdString();
    // An empty country code stands for the whole world and needs a name or a genre; with a country
    // chosen, both fields may be blank.
    if (code.empty() && name.empty() && genre.empty()) {
        info->setText(QStringLiteral("Для всего мира введите название или жанр"));
        return;
    }
    info->setText(QStringLiteral("Ищу..."));
    // All input is captured by value, since the thread may touch neither widgets nor dialog
    // members.
    std::thread([gate = gate_, fn = search_fn_, name, code, genre, req] {
        pthread_setname_np(pthread_self(), "dir-search");
        radio::StationList result;
        QString error;
        // An exception leaving a thread function would end the whole program, so every failure is
        // turned into a text and an empty list.
        try {
            result = fn(name, code, genre);
        } catch (const std::exception& e) {
            result.clear();
            error = QString::fromUtf8(e.what());
        } catch (...) {
            result.clear();
            error = QStringLiteral("ошибка поиска");
        }
        std::lock_guard<std::mutex> lock(gate->m);
        // Both conditions are checked under the lock. If request 3 ends after request 4 has begun,
        // its number no longer matches and its result is dropped.
        if (gate->dlg && gate->req.load() == req) emit gate->dlg->found(result, error);
    }).detach();
}

// Clearing first also removes the current row, so _current() finds no station until the user picks
// one again. A failure arrives with an empty list, which leaves no old rows beside the error text.
void RadioCatalog::_show(const vemra::radio::StationList& result, const QString& error) {
    list->clear();
    for (const auto& st : result) {
        auto* item = new QListWidgetItem(station_row_text(st));
        // The record is stored whole in the item, so the row text never has to be parsed back and
        // no parallel index must be kept in step.
        item->setData(Qt::UserRole, QVariant::fromValue(st));
        list->addItem(item);
    }
    if (!error.isEmpty())
        info->setText(error);
    else
        info->setText(QStringLiteral("Найдено: ") + QString::number(result.size()) +
                      QStringLiteral(". Двойной щелчок — послушать."));
}

std::optional<radio::Station> RadioCatalog::_current() const {
    const QListWidgetItem* item = list->currentItem();
    if (!item) return std::nullopt;
    // Returns a copy, so the callbacks stay valid even if a new result replaces the rows
    // meanwhile.
    return item->data(Qt::UserRole).value<radio::Station>();
}

void RadioCatalog::_listen() {
    const auto st = _current();
    if (!st) return;
    if (play_station_) play_station_(*st);
    info->setText(QStringLiteral("Играет: ") + field(*st, "name") +
                  QStringLiteral(" (через 2–3 секунды)"));
}

void RadioCatalog::_add() {
    const auto st = _current();
    if (!st) return;
    // The callback may be empty, and calling an empty std::function would throw.
    if (add_station_) add_station_(*st);
    info->setText(QStringLiteral("Добавлено: ") + field(*st, "name"));
}

}  // namespace vemra::dialogs
