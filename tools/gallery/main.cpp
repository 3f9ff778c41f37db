// Renders every skin's standard widgets, text roles, title bars, section bars and icons to
// PNG files, so a person can look at the skins without starting the program:
//   QT_QPA_PLATFORM=offscreen vemra-gallery <output folder>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "skins/skins.hpp"

using namespace vemra::skins;

namespace {

// The object name is what the style sheet's #name rules match. The button has no parent yet; the
// layout it is added to gives it one, and with it an owner.
QPushButton* button(const QString& text, const QString& name = {}, bool checked = false) {
    auto* b = new QPushButton(text);
    if (!name.isEmpty()) b->setObjectName(name);
    if (checked) {
        // setChecked() has no effect on a button that is not checkable, so this has to come first.
        b->setCheckable(true);
        b->setChecked(true);
    }
    return b;
}

QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("cap"));
    return l;
}

QFrame* tile(bool air) {
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("tile"));
    // Set before the frame is first polished, so the sheet's property rules apply without a
    // re-polish.
    f->setProperty("air", air);
    // Taken from the active skin at this moment: use() has to run before the tile is built, and a
    // later switch would not change the width.
    f->setFixedWidth(T.integer("tile_w"));
    auto* v = new QVBoxLayout(f);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(3);
    v->addWidget(tone(new QLabel(QStringLiteral("Колонка 1")), "name"));
    v->addWidget(tone(new QLabel(QStringLiteral("192.168.0.11")), "small"));
    auto* s = new QSlider(Qt::Horizontal);
    s->setValue(70);
    v->addWidget(s);
    v->addWidget(tone(new QLabel(QStringLiteral("70%")), "val"));
    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(button(QStringLiteral("ВЫКЛ"), QStringLiteral("mute"), air));
    row->addWidget(button(QStringLiteral("СЮДА"), QStringLiteral("air"), air));
    v->addLayout(row);
    return f;
}

// Fills a grid of four columns from top to bottom. The variable r is the current row, and the last
// widget of each row moves it on with r++; a widget added after that one lands in the next row.
std::unique_ptr<QWidget> widgets_page() {
    auto page = std::make_unique<QWidget>();
    auto* g = new QGridLayout(page.get());
    int r = 0;
    g->addWidget(caption(QStringLiteral("КНОПКИ")), r++, 0, 1, 4);
    g->addWidget(button(QStringLiteral("Обычная")), r, 0);
    g->addWidget(button(QStringLiteral("Нажата"), {}, true), r, 1);
    auto* dis = button(QStringLiteral("Недоступна"));
    dis->setEnabled(false);
    g->addWidget(dis, r, 2);
    auto* tb = new QToolButton;
    // The icon is painted in the colours of the skin active now, one more reason to build the page
    // anew for each skin.
    tb->setIcon(make_icon(QStringLiteral("play")));
    tb->setIconSize(QSize(16, 16));
    g->addWidget(tb, r++, 3);
    g->addWidget(button(QStringLiteral("🎤 ГОВОРИТЬ"), QStringLiteral("ptt")), r, 0);
    g->addWidget(button(QStringLiteral("LIVE F9"), QStringLiteral("live")), r, 1);
    g->addWidget(button(QStringLiteral("LIVE F9"), QStringLiteral("live"), true), r, 2);
    auto* blink = button(QStringLiteral("LIVE F9"), QStringLiteral("live"), true);
    // A checked LIVE button with this property set is a third look beside the unchecked and the
    // plain checked one. It is set before the first polish, so the rule for it applies at once.
    blink->setProperty("blink", true);
    g->addWidget(blink, r++, 3);
    auto* ptt_off = button(QStringLiteral("🎤 ГОВОРИТЬ"), QStringLiteral("ptt"));
    ptt_off->setEnabled(false);
    g->addWidget(ptt_off, r, 0);
    g->addWidget(button(QStringLiteral("ВСЕ"), QStringLiteral("tgt")), r, 1);
    g->addWidget(button(QStringLiteral("ВСЕ"), QStringLiteral("tgt"), true), r++, 2);

    g->addWidget(caption(QStringLiteral("ПОЛЯ")), r++, 0, 1, 4);
    auto* le = new QLineEdit(QStringLiteral("192.168.0.11"));
    g->addWidget(le, r, 0);
    auto* sp = new QSpinBox;
    sp->setRange(0, 100);
    sp->setValue(15);
    g->addWidget(sp, r, 1);
    auto* cb = new QComboBox;
    cb->addItems({QStringLiteral("Графит (тёмная)"), QStringLiteral("Светлая")});
    g->addWidget(cb, r, 2);
    auto* pte = new QPlainTextEdit(QStringLiteral("текст\nвторая строка"));
    pte->setFixedHeight(48);
    g->addWidget(pte, r++, 3);
    auto* on = new QCheckBox(QStringLiteral("Динь-дон"));
    on->setChecked(true);
    g->addWidget(on, r, 0);
    g->addWidget(new QCheckBox(QStringLiteral("Повтор")), r, 1);
    auto* hs = new QSlider(Qt::Horizontal);
    hs->setValue(60);
    g->addWidget(hs, r, 2);
    auto* vs = new QSlider(Qt::Vertical);
    vs->setValue(40);
    vs->setFixedHeight(60);
    g->addWidget(vs, r++, 3);

    g->addWidget(caption(QStringLiteral("СПИСОК И ПАНЕЛИ")), r++, 0, 1, 4);
    auto* lw = new QListWidget;
    // One arg() call replaces both %1 markers, giving "1. Трек номер 1.mp3". Twelve rows do not
    // fit into the 90 pixels set below, so the scroll bar is drawn too.
    for (int i = 1; i <= 12; ++i) lw->addItem(QStringLiteral("%1. Трек номер %1.mp3").arg(i));
    lw->setCurrentRow(2);
    // Rows count from 0: the highlight is on the second row and the selection on the third. On one
    // row the selection's text colour could hide the highlight.
    lw->item(1)->setForeground(T.color("list_hl"));
    lw->setFixedHeight(90);
    g->addWidget(lw, r, 0, 1, 2);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMinimumHeight(60);
    auto* pl = new QVBoxLayout(panel);
    pl->addWidget(new QLabel(QStringLiteral("#panel")));
    g->addWidget(panel, r, 2);
    auto* tabbar = new QFrame;
    tabbar->setObjectName(QStringLiteral("tabbar"));
    auto* tl = new QHBoxLayout(tabbar);
    tl->addWidget(button(QStringLiteral("ПЛЕЙЛИСТ"), {}, true));
    tl->addWidget(button(QStringLiteral("РАДИО")));
    g->addWidget(tabbar, r++, 3);
    g->addWidget(tile(false), r, 0);
    g->addWidget(tile(true), r, 1);
    auto* body = new QFrame;
    body->setObjectName(QStringLiteral("dlgbody"));
    body->setMinimumHeight(60);
    (new QVBoxLayout(body))->addWidget(new QLabel(QStringLiteral("#dlgbody")));
    g->addWidget(body, r++, 2, 1, 2);
    return page;
}

// One label for each text role, with the role's name in its text so that a line in the picture can
// be traced to its rule. The last label has no role and serves as the plain text to compare with.
std::unique_ptr<QWidget> roles_page() {
    auto page = std::make_unique<QWidget>();
    auto* v = new QVBoxLayout(page.get());
    for (const char* role :
         {"name", "small", "val", "mono", "num", "muted", "plain", "ok", "warn", "err", "air"}) {
        v->addWidget(
            tone(new QLabel(QStringLiteral("tone=%1  Колонка 12 — 0:42").arg(role)), role));
    }
    v->addWidget(new QLabel(QStringLiteral("без роли: обычный текст")));
    return page;
}

std::unique_ptr<QWidget> chrome_page() {
    auto page = std::make_unique<QWidget>();
    // The width is fixed, so adjustSize() in save() cannot widen the page to fit the long title
    // below; that title has to show how a bar copes with too little room.
    page->setFixedWidth(420);
    auto* v = new QVBoxLayout(page.get());
    v->setSpacing(6);
    v->addWidget(new TitleBar(QStringLiteral("VEMRA РАМО"), page.get()));
    v->addWidget(new TitleBar(QStringLiteral("НАСТРОЙКИ"), page.get()));
    v->addWidget(new TitleBar(QStringLiteral("КАТАЛОГ РАДИО"), page.get()));
    v->addWidget(
        new TitleBar(QStringLiteral("ОЧЕНЬ ДЛИННЫЙ ЗАГОЛОВОК ОКНА, КОТОРЫЙ НЕ ПОМЕЩАЕТСЯ В ПОЛОСУ"),
                     page.get()));
    // An empty title and, below, an empty section show that the bars keep their shape without
    // text.
    v->addWidget(new TitleBar(QString(), page.get()));
    v->addWidget(new TitleBar(QStringLiteral("БЕЗ КНОПОК"), page.get(), false));
    v->addWidget(new SectionBar(QStringLiteral("КОЛОНКИ")));
    v->addWidget(new SectionBar(QStringLiteral("ГОТОВЫЕ ОБЪЯВЛЕНИЯ")));
    v->addWidget(new SectionBar(QString()));
    auto* icons = new QHBoxLayout;
    for (const char* k : {"prev", "play", "pause", "stop", "next", "open"}) {
        auto* b = new QToolButton;
        b->setIcon(make_icon(k));
        b->setIconSize(QSize(16, 16));
        // A QIcon does not tell which glyph it was made from. The name is kept here so that main()
        // can paint the icon again after a skin switch.
        b->setProperty("glyph", QString::fromLatin1(k));
        icons->addWidget(b);
    }
    icons->addStretch();
    v->addLayout(icons);
    return page;
}

// The six glyphs at 16 px, enlarged eight times without smoothing, on the skin's background.
QImage icons_sheet() {
    const int s = 16, zoom = 8, gap = 8;
    // Each glyph takes 16 * 8 + 8 = 136 pixels, and one more gap closes the right side: 136 * 6 +
    // 8 = 824 wide, 128 + 16 = 144 high.
    QImage out((s * zoom + gap) * 6 + gap, s * zoom + 2 * gap, QImage::Format_ARGB32);
    out.fill(T.modern() ? T.color("bg") : QColor(0x23, 0x23, 0x2f));
    QPainter p(&out);
    int x = gap;
    for (const char* k : {"prev", "play", "pause", "stop", "next", "open"}) {
        const QImage g = make_icon(k).pixmap(s, s).toImage();
        p.drawImage(QRect(x, gap, s * zoom, s * zoom), g);
        p.setPen(QColor(128, 128, 128, 80));
        // Seventeen lines each way, because 16 cells need a closing edge. They are half
        // transparent, so the glyph's pixels stay visible under the grid.
        for (int i = 0; i <= s; ++i) {
            p.drawLine(x + i * zoom, gap, x + i * zoom, gap + s * zoom);
            p.drawLine(x, gap + i * zoom, x + s * zoom, gap + i * zoom);
        }
        x += s * zoom + gap;
    }
    return out;
}

// Showing the widget and letting pending events run gets it polished and laid out before it is
// grabbed. The result goes both to the console and to the caller, who adds it to the exit code.
bool save(QWidget* w, const QString& path) {
    w->adjustSize();
    w->show();
    QApplication::processEvents();
    const bool ok = w->grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

// Returns 2 for a wrong call, 1 if the folder or a picture could not be written, and 0 when all
// were.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vemra::skins::use_fonts();
    // Checked after QApplication is built, because that takes Qt's own options out of argc and
    // argv; what remains should be the program name and the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: QT_QPA_PLATFORM=offscreen %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Collected with &=, which does not short-circuit: after a failure the remaining pictures are
    // still attempted, and only the exit code remembers it.
    bool ok = true;
    for (const Palette* skin : SKINS) {
        const QString key = skin->qtext("key");
        // The order matters: the skin first, then the sheet made for it, then the pages, which
        // read colours and sizes from the active skin while they are built.
        use(skin->text("key"));
        // The folder is passed as an absolute path, so image paths in the sheet do not depend on
        // the current directory.
        app.setStyleSheet(skin_qss(QDir(out).absolutePath().toStdString()));
        auto w = widgets_page();
        auto r = roles_page();
        auto c = chrome_page();
        // Both values go into a single arg() call, so a percent sign followed by a digit in the
        // folder's name is not taken for a marker.
        ok &= save(w.get(), QStringLiteral("%1/%2_widgets.png").arg(out, key));
        ok &= save(r.get(), QStringLiteral("%1/%2_roles.png").arg(out, key));
        ok &= save(c.get(), QStringLiteral("%1/%2_chrome.png").arg(out, key));
        const QString ipath = QStringLiteral("%1/%2_icons.png").arg(out, key);
        // The icon sheet is an image already, not a widget, so it is saved and reported here
        // instead of through save().
        const bool iok = icons_sheet().save(ipath, "PNG");
        std::printf("%s %s\n", iok ? "wrote" : "FAILED", qPrintable(ipath));
        ok &= iok;
    }
    // One set of chrome built under the first skin and carried through every switch, as the
    // main window's skin switch does it: refill T, install the sheet, tell the skin-aware.
    use(SKINS.front()->text("key"));
    app.setStyleSheet(skin_qss(QDir(out).absolutePath().toStdString()));
    // Unlike the pages above, this one is built only once, so it shows whether living widgets
    // follow a switch.
    auto kept = chrome_page();
    for (const Palette* skin : SKINS) {
        use(skin->text("key"));
        app.setStyleSheet(skin_qss(QDir(out).absolutePath().toStdString()));
        // Comes after the new skin and sheet are in place, so that widgets which react by reading
        // the skin find the new values.
        notify_skin_changed();
        // Icons keep the colour they were painted in; the main window paints new ones.
        for (auto* b : kept->findChildren<QToolButton*>())
            if (b->property("glyph").isValid())
                b->setIcon(make_icon(b->property("glyph").toString()));
        // For a given skin this picture can be held against its _chrome.png from the first loop: a
        // difference means that something did not follow the switch.
        ok &= save(kept.get(),
                   QStringLiteral("%1/switched_%2_chrome.png").arg(out, skin->qtext("key")));
    }
    return ok ? 0 : 1;
}
