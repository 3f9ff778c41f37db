// The window's frame (title bar, body) and its first panel: display, position, transport
// buttons, shuffle and repeat switches and the master volume.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/main_window.hpp"
#include "app/window_util.hpp"
#include "skins/skins.hpp"
#include "widgets/lcd.hpp"

namespace vemra::app {

namespace {

struct TransportKind {
    const char* kind;
    const char* tip;
    void (MainWindow::*op)();
};

// The loop in _build_player() makes one button per row, in this order. The first column is an icon
// name that is kept for later skin changes, and the last is the member function a click runs.
const TransportKind TRANSPORT[] = {
    {"prev", "Предыдущий", &MainWindow::prev}, {"play", "Играть", &MainWindow::play},
    {"pause", "Пауза", &MainWindow::pause},    {"stop", "Стоп", &MainWindow::stop},
    {"next", "Следующий", &MainWindow::next},  {"open", "Добавить файлы", &MainWindow::add_files},
};

// A value of another JSON type counts as missing: a record holding "shuffle": 1 gives the
// fallback, where a plain get<bool>() would throw.
bool stored_flag(const config::Json& s, const char* key, bool fallback) {
    const auto it = s.find(key);
    return it != s.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Integer part of a volume factor in percent; out-of-range values are held by the slider.
int percent_of(double factor) {
    // std::clamp lets NaN through and casting NaN to int is undefined, so non-finite factors leave
    // here as 0.
    if (!std::isfinite(factor)) return 0;
    // The cast drops the fraction, so 0.505 gives 50. The limits lie one step outside the slider's
    // 0 to 100: a factor of 2.5 becomes 101, which setValue() then holds at 100, and no huge value
    // reaches the cast.
    return static_cast<int>(std::clamp(factor * 100.0, -1.0, 101.0));
}

}  // namespace

QSize transport_button_size() {
    return skins::T.modern() ? QSize(34, 28) : QSize(30, 24);
}

// The order matters: _build_player() creates body_lay, and the other two append their panels to it
// from top to bottom. The tile texts come last, once the panels exist.
void MainWindow::_build() {
    _build_player();
    _build_zones();
    _build_sources();
    _update_tiles_text();
}

void MainWindow::_build_player() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new skins::TitleBar(QString::fromUtf8(APP_TITLE), this, true), 0);

    auto* body = new QWidget();
    outer->addWidget(body, 1);
    body_lay = new QVBoxLayout(body);
    // apply_skin() reads the same margins and spacing again, so a layout value added here from the
    // skin needs its counterpart there.
    const skins::Quad m = skins::T.quad("margins");
    body_lay->setContentsMargins(m[0], m[1], m[2], m[3]);
    body_lay->setSpacing(skins::T.integer("spacing"));

    auto* player = new QFrame();
    player->setObjectName(QStringLiteral("panel"));
    auto* pl = new QVBoxLayout(player);
    pl->setContentsMargins(6, 6, 6, 6);
    pl->setSpacing(5);

    lcd = new widgets::Lcd();
    pl->addWidget(lcd);

    pos = new QSlider(Qt::Horizontal);
    // The slider counts thousandths of the track's duration, the scale slider_value() uses in the
    // refresh. Seeking hangs on sliderReleased, which setValue() doesn't emit, so the periodic
    // position updates never cause a seek.
    pos->setRange(0, 1000);
    connect(pos, &QSlider::sliderReleased, this, &MainWindow::_seek);
    pl->addWidget(pos);

    auto* row = new QHBoxLayout();
    row->setSpacing(2);
    for (const TransportKind& t : TRANSPORT) {
        auto* b = new QToolButton();
        const QString kind = QString::fromLatin1(t.kind);
        b->setIcon(skins::make_icon(kind));
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(transport_button_size());
        b->setToolTip(QString::fromUtf8(t.tip));
        // The member pointer is copied into the handler, which therefore doesn't depend on the
        // loop variable.
        connect(b, &QToolButton::clicked, this, [this, op = t.op] { (this->*op)(); });
        row->addWidget(b);
        // Button and icon name are kept together so that apply_skin() can draw the icon again in
        // the new skin.
        transport.emplace_back(b, kind);
    }
    row->addSpacing(8);

    shuffle = new QPushButton(QStringLiteral("ПЕРЕМЕШ."));
    shuffle->setCheckable(true);
    // Without a usable stored flag shuffle starts off, while repeat below starts on.
    shuffle->setChecked(stored_flag(s, "shuffle", false));
    repeat = new QPushButton(QStringLiteral("ПОВТОР"));
    repeat->setCheckable(true);
    repeat->setChecked(stored_flag(s, "repeat", true));
    row->addWidget(shuffle);
    row->addWidget(repeat);
    row->addStretch();

    auto* cap = new QLabel(QStringLiteral("ГРОМК."));
    cap->setObjectName(QStringLiteral("cap"));
    row->addWidget(cap);

    master = new QSlider(Qt::Horizontal);
    master->setRange(0, 100);
    master->setFixedWidth(110);
    master->setValue(percent_of(engine->master.load()));
    // Connected after the value is set, so building the window leaves the engine's volume alone.
    connect(master, &QSlider::valueChanged, this, [this](int v) { engine->master = v / 100.0; });
    master->setToolTip(QStringLiteral("Общая громкость"));
    row->addWidget(master);

    pl->addLayout(row);
    body_lay->addWidget(player, 0);
}

}  // namespace vemra::app
