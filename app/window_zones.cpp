// The speaker panel (tiles, target row, talk row, microphone row) and the panel of ready
// announcements, each under its section bar.
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/main_window.hpp"
#include "skins/skins.hpp"
#include "widgets/meter.hpp"

namespace vemra::app {

namespace {

QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("cap"));
    return l;
}

}  // namespace

void MainWindow::_build_zones() {
    body_lay->addWidget(new skins::SectionBar(QStringLiteral("КОЛОНКИ")), 0);

    auto* zones = new QFrame();
    zones->setObjectName(QStringLiteral("panel"));
    auto* zl = new QVBoxLayout(zones);
    zl->setContentsMargins(6, 6, 6, 6);

    // The host, its layout and the scroll area are made once, here, before the first
    // _build_tiles(); apply_skin() calls that method again on a skin change without coming back to
    // this code.
    tiles.clear();
    tiles_host = new QWidget();
    tiles_lay = new QHBoxLayout(tiles_host);
    tiles_lay->setContentsMargins(0, 0, 0, 0);
    tiles_lay->setSpacing(4);
    tiles_area = new QScrollArea();
    // The host is stretched to the viewport while the tiles fit and scrolls sideways when they
    // don't; the vertical bar is switched off.
    tiles_area->setWidgetResizable(true);
    tiles_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tiles_area->setWidget(tiles_host);
    zl->addWidget(tiles_area);
    _build_tiles();

    auto* trow = new QHBoxLayout();
    trow->addWidget(caption(QStringLiteral("КУДА ГОВОРИТЬ:")));
    all_btn = new QPushButton(QStringLiteral("ВСЕ"));
    all_btn->setObjectName(QStringLiteral("tgt"));
    all_btn->setCheckable(true);
    // The window starts with all speakers as the target. setChecked() emits no clicked signal, so
    // _air_all() doesn't run for it.
    all_btn->setChecked(true);
    all_btn->setToolTip(QStringLiteral("Объявления во все колонки"));
    connect(all_btn, &QPushButton::clicked, this, [this] { _air_all(); });
    trow->addWidget(all_btn);
    air_lbl = skins::tone(new QLabel(), QStringLiteral("air"));
    air_lbl->setTextFormat(Qt::PlainText);
    trow->addWidget(air_lbl);
    trow->addStretch(0);
    chime = new QCheckBox(QStringLiteral("Динь-дон"));
    const auto stored = s.find("chime");
    // The chime is on unless the record holds an explicit false: a missing key or a value of
    // another type leaves it checked. The order of the tests matters, since stored can't be read
    // when it equals end() and get<bool>() needs a boolean.
    chime->setChecked(stored == s.end() || !stored->is_boolean() || stored->get<bool>());
    trow->addWidget(chime);
    zl->addLayout(trow);

    auto* brow = new QHBoxLayout();
    brow->setSpacing(4);
    ptt = new QPushButton(QStringLiteral("●  ДЕРЖИТЕ — ГОВОРИТЕ"));
    ptt->setObjectName(QStringLiteral("ptt"));
    ptt->setToolTip(QStringLiteral("Пока кнопка нажата — микрофон в эфире (или держите ПРОБЕЛ)"));
    // Talk follows the button's pressed and released signals, so it lasts as long as the mouse
    // holds it. setDown() emits neither, which is why the space bar code in eventFilter() calls
    // _ptt_down() itself and _space_let_go() calls _ptt_up().
    connect(ptt, &QPushButton::pressed, this, &MainWindow::_ptt_down);
    connect(ptt, &QPushButton::released, this, &MainWindow::_ptt_up);
    brow->addWidget(ptt, 3);
    live_btn = new QPushButton(QStringLiteral("🎤 ЖИВОЙ ЭФИР  F9"));
    live_btn->setObjectName(QStringLiteral("live"));
    live_btn->setCheckable(true);
    live_btn->setToolTip(
        QStringLiteral("Нажали один раз — микрофон в эфире, пока не нажмёте снова.\n"
                       "Для ведущего с радиомикрофоном. Без динь-дона.\n"
                       "Музыка тише, пока говорят (меняется в настройках)."));
    // clicked comes only from the user's action; a setChecked() from code changes the look of the
    // button without starting or ending live talk here.
    connect(live_btn, &QPushButton::clicked, this, &MainWindow::_live_clicked);
    brow->addWidget(live_btn, 2);
    zl->addLayout(brow);

    auto* mrow = new QHBoxLayout();
    mrow->addWidget(caption(QStringLiteral("МИКРОФОН:")));
    mic_meter = new widgets::HMeter();
    mrow->addWidget(mic_meter, 1);
    mic_state = new QLabel();
    // The fixed width keeps the meter beside it from changing size whenever the state text
    // changes.
    mic_state->setFixedWidth(130);
    skins::tone(mic_state, QStringLiteral("num"));
    mrow->addWidget(mic_state);
    zl->addLayout(mrow);

    body_lay->addWidget(zones, 0);
    body_lay->addWidget(new skins::SectionBar(QStringLiteral("ГОТОВЫЕ ОБЪЯВЛЕНИЯ")), 0);

    auto* ann = new QFrame();
    ann->setObjectName(QStringLiteral("panel"));
    auto* al = new QHBoxLayout(ann);
    al->setContentsMargins(6, 6, 6, 6);
    annlist = new QListWidget();
    annlist->setMinimumHeight(70);
    connect(annlist, &QListWidget::itemDoubleClicked, this, [this] { _ann_play(); });
    al->addWidget(annlist, 1);

    auto* ab = new QVBoxLayout();
    ab->setSpacing(2);
    // Adds the button to the column and returns it, so that each call can be connected in place.
    // The buttons have no parent until addLayout() below puts the column into the panel's layout.
    auto add_button = [ab](const QString& text) {
        auto* b = new QPushButton(text);
        ab->addWidget(b);
        return b;
    };
    connect(add_button(QStringLiteral("▶ В ЭФИР")), &QPushButton::clicked, this,
            [this] { _ann_play(); });
    // The handler keeps its own copy of the engine pointer and calls the engine directly, without
    // a method of the window.
    connect(add_button(QStringLiteral("■ СТОП")), &QPushButton::clicked, this,
            [e = engine] { e->cancel_announcement(); });
    connect(add_button(QStringLiteral("+ ДОБАВИТЬ")), &QPushButton::clicked, this,
            [this] { _ann_add(); });
    connect(add_button(QStringLiteral("− УБРАТЬ")), &QPushButton::clicked, this,
            [this] { _ann_del(); });
    al->addLayout(ab);
    // The column is stored before the first _fit_ann(); apply_skin() calls that method again after
    // a skin change.
    _ann_col = ab;
    _fit_ann();
    body_lay->addWidget(ann, 0);
}

}  // namespace vemra::app
