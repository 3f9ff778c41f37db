// The tab bar, the playlist and radio pages, and the bottom bar (monitor choice, status line,
// settings button, size grip).
#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "app/main_window.hpp"
#include "skins/skins.hpp"
#include "widgets/elided_label.hpp"

namespace vemra::app {

namespace {

using Op = void (MainWindow::*)();

// Plain text is forced because a QLabel otherwise guesses the format and would render text that
// looks like markup.
QLabel* info_label(const char* role) {
    auto* l = skins::tone(new QLabel(), QString::fromLatin1(role));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A page of a list over a row of buttons with a summary label at the right end.
QFrame* list_page(MainWindow* w, QListWidget* list, QLabel* info,
                  std::initializer_list<std::pair<const char*, Op>> buttons) {
    // The page has no parent yet: pages->addWidget() takes it over, and the layouts inside it
    // adopt the list, the buttons and the label.
    auto* page = new QFrame();
    page->setObjectName(QStringLiteral("panel"));
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addWidget(list, 1);
    auto* row = new QHBoxLayout();
    row->setSpacing(2);
    for (const auto& [text, op] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text));
        // A structured binding can't be captured by name in C++17, so op = op makes a copy, which
        // also outlives the loop.
        QObject::connect(b, &QPushButton::clicked, w, [w, op = op] { (w->*op)(); });
        row->addWidget(b);
    }
    row->addStretch(0);
    row->addWidget(info);
    lay->addLayout(row);
    return page;
}

// The stored page, or the playlist page for a value that names none.
int stored_tab(const config::Json& s) {
    const auto it = s.find("source_tab");
    if (it == s.end() || !it->is_number_integer()) return 0;
    const long long v = it->get<long long>();
    // The comparison is made in long long, before any narrowing, so a huge stored number can't
    // wrap round to 1. Values such as 2 or -1 fall back to page 0, which keeps the result valid
    // for both button() and setCurrentIndex().
    return v == 1 ? 1 : 0;
}

}  // namespace

void MainWindow::_build_sources() {
    auto* tabbar = new QFrame();
    tabbar->setObjectName(QStringLiteral("tabbar"));
    auto* tl = new QHBoxLayout(tabbar);
    tl->setContentsMargins(6, 3, 6, 0);
    tl->setSpacing(2);
    // A button's id equals the index of its page, so idClicked can feed _switch_tab() directly.
    // The order of tab_texts must therefore match the order in which the pages are added below,
    // and stored_tab() relies on the same numbers.
    tab_group = new QButtonGroup(this);
    tab_group->setExclusive(true);
    const char* tab_texts[] = {"ПЛЕЙЛИСТ", "РАДИО"};
    for (int id = 0; id < 2; ++id) {
        auto* b = new QPushButton(QString::fromUtf8(tab_texts[id]));
        b->setCheckable(true);
        b->setMinimumWidth(110);
        tab_group->addButton(b, id);
        tl->addWidget(b);
    }
    tl->addStretch(0);
    body_lay->addWidget(tabbar, 0);

    pages = new QStackedWidget();
    connect(tab_group, &QButtonGroup::idClicked, this, &MainWindow::_switch_tab);

    playlist = new QListWidget();
    playlist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    playlist->setDragDropMode(QAbstractItemView::InternalMove);
    // The row is looked up at the moment of the double click, so it stays right after items are
    // dragged or removed.
    connect(playlist, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { play_index(playlist->row(item)); });
    // InternalMove lets the user reorder by dragging, and the model reports that as rowsMoved. The
    // playlist hands it to _rows_moved(), while the station list further down saves the settings
    // at once.
    connect(playlist->model(), &QAbstractItemModel::rowsMoved, this, [this] { _rows_moved(); });
    pl_info = info_label("val");
    pages->addWidget(list_page(this, playlist, pl_info,
                               {{"+ ФАЙЛЫ", &MainWindow::add_files},
                                {"+ ПАПКА", &MainWindow::add_folder},
                                {"− УБРАТЬ", &MainWindow::remove_selected},
                                {"ОЧИСТИТЬ", &MainWindow::clear_playlist}}));

    // Unlike the playlist, this list keeps Qt's default selection mode, so one station at a time
    // is selected.
    stations = new QListWidget();
    stations->setDragDropMode(QAbstractItemView::InternalMove);
    connect(stations, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { play_station(stations->row(item)); });
    connect(stations->model(), &QAbstractItemModel::rowsMoved, this, [this] { _save_settings(); });
    radio_info = info_label("val");
    pages->addWidget(list_page(this, stations, radio_info,
                               {{"+ ИЗ КАТАЛОГА", &MainWindow::_radio_catalog},
                                {"+ ССЫЛКА", &MainWindow::_radio_add_url},
                                {"− УБРАТЬ", &MainWindow::_radio_remove}}));
    // The pages have stretch 1 while the tab bar and bottom bar have 0, so the lists take the
    // spare height when the window grows.
    body_lay->addWidget(pages, 1);

    // Checking from code emits no idClicked, so the record is left as it is.
    const int tab = stored_tab(s);
    // The button and the page are set separately, since without idClicked nothing links them here;
    // setting one alone would show a tab that doesn't match its page.
    tab_group->button(tab)->setChecked(true);
    pages->setCurrentIndex(tab);

    auto* bottom = new QFrame();
    bottom->setObjectName(QStringLiteral("panel"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(6, 3, 2, 3);
    auto* cap = new QLabel(QStringLiteral("СЛУШАТЬ НА ПК:"));
    cap->setObjectName(QStringLiteral("cap"));
    bl->addWidget(cap);
    mon = new QComboBox();
    bl->addWidget(mon);
    // The box is filled before the signal is connected, so building the window doesn't run
    // _monitor_changed() for the first entry.
    _fill_monitor();
    connect(mon, &QComboBox::currentIndexChanged, this, [this] { _monitor_changed(); });
    // A long report ends in "…" at the bar's end, instead of widening the window.
    status = skins::tone(new widgets::ElidedLabel(), QStringLiteral("warn"));
    // The status label takes the spare width, which keeps the settings button and the size grip at
    // the right edge.
    bl->addWidget(status, 1);
    auto* settings_btn = new QPushButton(QStringLiteral("⚙ НАСТРОЙКИ"));
    connect(settings_btn, &QPushButton::clicked, this, [this] { _settings(); });
    bl->addWidget(settings_btn);
    bl->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    body_lay->addWidget(bottom, 0);
}

// The choice goes only into the record in memory here; it reaches the disk with the next
// _save_settings(), which reads the index from pages again.
void MainWindow::_switch_tab(int k) {
    pages->setCurrentIndex(k);
    s["source_tab"] = k;
}

}  // namespace vemra::app
