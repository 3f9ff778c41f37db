// Title bar and section bar: building, dragging, buttons, skin switches and painted pixels.
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "skins/paint_util.hpp"
#include "skins/palette.hpp"
#include "skins/qss.hpp"
#include "skins/section_bar.hpp"
#include "skins/skin_aware.hpp"
#include "skins/title_bar.hpp"

using namespace vemra::skins;

namespace {

// The skin switch of the main window, as far as the chrome sees it.
void switch_to(const char* key) {
    // The skin is chosen first, so that the style sheet and the widgets told about the change both
    // work from the new one.
    use(key);
    qApp->setStyleSheet(qss());
    notify_skin_changed();
}

QImage grab(QWidget* w) {
    // Pending events are handled first, so that layout and style changes have settled before the
    // picture is taken.
    QApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The local position is worked out from the global one at the moment of sending, so it stays right
// after a drag has moved the window under the pointer. sendEvent() delivers at once, and the
// result can be checked straight afterwards.
void mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
           Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Compares channel by channel and ignores alpha.
bool near(const QColor& a, const QColor& b, int tol) {
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol &&
           qAbs(a.blue() - b.blue()) <= tol;
}

// QRect's right() and bottom() are the last column and row inside the rectangle, hence the <= in
// both loops. A 4 by 20 rectangle gives at most 80.
int count_near(const QImage& img, const QRect& r, const QColor& c, int tol) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(img.pixelColor(x, y), c, tol)) ++n;
    return n;
}

// Flat colours of the classic skin, compared exactly in most places, while antialiased text is
// counted with a tolerance.
const QColor STRIPE(150, 140, 60);
const QColor SECTION_BG(30, 30, 46);
const QColor SECTION_STRIPE(90, 90, 120);

// A top-level window holding a title bar at its top.
struct Host {
    // The window owns the bar through Qt's parent link, so nothing is deleted here. The bar keeps
    // the height it chose for the current skin; just its width is imposed.
    explicit Host(const QString& title = QStringLiteral("VEMRA РАМО"), bool closable = true) {
        win.setGeometry(200, 150, 400, 300);
        bar = new TitleBar(title, &win, closable);
        bar->setGeometry(0, 0, 400, bar->height());
        win.show();
        QApplication::processEvents();
    }
    QWidget win;
    TitleBar* bar;
};

}  // namespace

// QtTest runs the private slots as tests, feeds drag() with the rows of drag_data() and calls
// cleanup() after each run. The skin and the application style sheet are shared by the whole
// process, so a test either picks its skin or relies on the classic one left by cleanup().
class ChromeTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs after a failed test as well, so a skin set halfway through does not leak into the next
    // test.
    void cleanup() { switch_to("classic"); }

    void drag_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QPoint>("moved_by");
        // L/R: press, l/r: release, m: move by (+30, +20) from the press point
        QTest::addRow("left drag moves the window") << "Lm" << QPoint(30, 20);
        // The window must keep up with the pointer: two steps of (30, 20) add up to (60, 40), even
        // though the bar itself has moved after the first.
        QTest::addRow("two moves follow the pointer") << "Lmm" << QPoint(60, 40);
        QTest::addRow("right press drags nothing") << "Rm" << QPoint(0, 0);
        QTest::addRow("move after release does nothing") << "Lmlm" << QPoint(30, 20);
        // The left button is still down at the last move, yet the window stays at (30, 20): the
        // release of the other button has already ended the drag.
        QTest::addRow("second button's release ends the drag") << "LmRrm" << QPoint(30, 20);
        // A press of the other button, unlike its release, leaves the drag running, so both moves
        // count.
        QTest::addRow("second button's press keeps the drag") << "LRmm" << QPoint(60, 40);
        QTest::addRow("moves while idle do nothing") << "mm" << QPoint(0, 0);
    }
    void drag() {
        QFETCH(QString, script);
        QFETCH(QPoint, moved_by);
        for (const char* skin : {"classic", "graphite"}) {
            switch_to(skin);
            Host h;
            const QPoint start = h.win.frameGeometry().topLeft();
            // The point lies on the free part of the bar, far from the buttons at the right end,
            // and inside both bar heights, 18 and 32. It is kept in global coordinates so that
            // window moves do not shift it.
            QPoint pointer = h.bar->mapToGlobal(QPoint(150, 8));
            // The buttons held down after the current event. Qt reports a pressed button as held
            // in its own press event and no longer held in its release event, so the set is
            // updated before the event is sent.
            Qt::MouseButtons held;
            for (QChar c : script) {
                switch (c.toLatin1()) {
                    case 'L':
                        held |= Qt::LeftButton;
                        mouse(h.bar, QEvent::MouseButtonPress, pointer, Qt::LeftButton, held);
                        break;
                    case 'R':
                        held |= Qt::RightButton;
                        mouse(h.bar, QEvent::MouseButtonPress, pointer, Qt::RightButton, held);
                        break;
                    case 'l':
                        held &= ~Qt::MouseButtons(Qt::LeftButton);
                        mouse(h.bar, QEvent::MouseButtonRelease, pointer, Qt::LeftButton, held);
                        break;
                    case 'r':
                        held &= ~Qt::MouseButtons(Qt::RightButton);
                        mouse(h.bar, QEvent::MouseButtonRelease, pointer, Qt::RightButton, held);
                        break;
                    case 'm':
                        // The pointer moves on from its last place, so repeated moves accumulate.
                        pointer += QPoint(30, 20);
                        mouse(h.bar, QEvent::MouseMove, pointer, Qt::NoButton, held);
                        break;
                }
            }
            // A difference is compared because the window system may place the window elsewhere
            // than asked.
            QCOMPARE(h.win.frameGeometry().topLeft() - start, moved_by);
        }
    }

    void press_on_a_button_starts_no_drag() {
        Host h;
        const QPoint start = h.win.pos();
        QToolButton* close = h.bar->btns.at(1);
        QTest::mousePress(close, Qt::LeftButton);
        // The bar gets a move with the left button held but has seen no press itself, since the
        // close button took it. A drag must start from the bar's own press, not from the button
        // state of a move.
        mouse(h.bar, QEvent::MouseMove, close->mapToGlobal(QPoint(40, 40)), Qt::NoButton,
              Qt::LeftButton);
        QCOMPARE(h.win.pos(), start);
        // A press without a release is not yet a click, so the window must still be open.
        QVERIFY(h.win.isVisible());
    }

    void double_click_changes_nothing() {
        for (const char* skin : {"classic", "light"}) {
            switch_to(skin);
            Host h;
            const QRect before = h.win.geometry();
            QTest::mouseDClick(h.bar, Qt::LeftButton, {}, QPoint(100, 8));
            // A change of window state could arrive later as an event, so the queue is emptied
            // before the comparison.
            QApplication::processEvents();
            QCOMPARE(h.win.geometry(), before);
            QCOMPARE(h.win.windowState(), Qt::WindowNoState);
        }
    }

    void buttons_minimise_and_close_their_window() {
        {
            Host h;
            QTest::mouseClick(h.bar->btns.at(0), Qt::LeftButton);
            // The state is a set of flags, so the minimised bit is tested on its own.
            QVERIFY(h.win.windowState() & Qt::WindowMinimized);
        }
        {
            Host h;
            QTest::mouseClick(h.bar->btns.at(1), Qt::LeftButton);
            QVERIFY(!h.win.isVisible());
        }
        QDialog dlg;
        auto* bar = new TitleBar(QStringLiteral("НАСТРОЙКИ"), &dlg);
        auto* inner = new QWidget(&dlg);  // the bar closes its window, not its parent
        bar->setParent(inner);
        dlg.show();
        // Closing a QDialog goes through reject(). One signal and the Rejected result show that
        // the dialog was really closed, not merely hidden.
        QSignalSpy rejected(&dlg, &QDialog::rejected);
        QTest::mouseClick(bar->btns.at(1), Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void look_follows_skin_switches() {
        switch_to("graphite");
        // The host is built under a modern skin and lives through both switches, so the first
        // check covers construction and the next two cover restyling in each direction.
        Host h;
        // A failing QCOMPARE returns from this lambda alone; the failure is recorded and the test
        // goes on with the next skin.
        auto check = [&](bool modern, const Palette& p) {
            QCOMPARE(h.bar->height(), modern ? 32 : 18);
            QCOMPARE(h.bar->lay->contentsMargins(),
                     modern ? QMargins(0, 1, 6, 1) : QMargins(0, 1, 3, 1));
            QCOMPARE(h.bar->lay->spacing(), modern ? 2 : 0);
            const auto& b = h.bar->btns;
            QCOMPARE(b.size(), std::size_t(2));
            for (QToolButton* x : b) QCOMPARE(x->size(), modern ? QSize(30, 24) : QSize(16, 14));
            QCOMPARE(b[0]->text(), modern ? QStringLiteral("—") : QStringLiteral("_"));
            QCOMPARE(b[1]->text(), modern ? QStringLiteral("✕") : QStringLiteral("×"));
            QCOMPARE(b[0]->objectName(), QStringLiteral("tbtn"));
            // The object name of the close button changes with the skin while its role property,
            // checked below, stays the same. Code that looks for a button in every skin can
            // therefore use the role but not the name.
            QCOMPARE(b[1]->objectName(),
                     modern ? QStringLiteral("tclose") : QStringLiteral("tbtn"));
            QCOMPARE(b[0]->styleSheet(), QString());
            // The modern close button carries a sheet of its own with the palette's muted colour
            // filled in. The classic skin must empty it again, or the modern colours would stay on
            // the button.
            QCOMPARE(b[1]->styleSheet(),
                     modern ? TitleBar::CLOSE_SHEET.arg(p.qtext("muted")) : QString());
            QCOMPARE(b[0]->property("role").toString(), QStringLiteral("tmin"));
            QCOMPARE(b[1]->property("role").toString(), QStringLiteral("tclose"));
            QApplication::processEvents();
            // Forces the layout to place the buttons now, before their geometry is read.
            h.bar->layout()->activate();
            // Buttons sit at the right end, close last.
            QCOMPARE(b[1]->geometry().right(), h.bar->width() - (modern ? 6 : 3) - 1);
            QVERIFY(b[0]->geometry().right() < b[1]->geometry().left());
        };
        check(true, GRAPHITE);
        switch_to("classic");
        check(false, CLASSIC);
        switch_to("light");
        check(true, LIGHT);
        // The literal pins the light palette's own value, which the comparison with the palette
        // inside check() cannot do.
        QVERIFY(h.bar->btns.at(1)->styleSheet().contains(QStringLiteral("color:#64748b;")));
    }

    // Starts in the classic skin left by cleanup(). The layout holds a single item here, and the
    // switch must cope with an empty button list.
    void bar_without_buttons_still_follows_the_skin() {
        Host h(QStringLiteral("X"), false);
        QVERIFY(h.bar->btns.empty());
        QCOMPARE(h.bar->lay->count(), 1);
        QCOMPARE(h.bar->height(), 18);
        switch_to("graphite");
        QCOMPARE(h.bar->height(), 32);
        QCOMPARE(h.bar->lay->contentsMargins(), QMargins(0, 1, 6, 1));
        QCOMPARE(h.bar->findChildren<QToolButton*>().size(), 0);
    }

    void skin_switch_reaches_every_live_bar() {
        switch_to("classic");
        Host main_win;
        QDialog dlg;
        auto* dlg_bar = new TitleBar(QStringLiteral("КАТАЛОГ РАДИО"), &dlg);
        auto* section = new SectionBar(QStringLiteral("КОЛОНКИ"), &main_win.win);
        dlg.show();
        // The steps of switch_to() are written out because the number returned by the notification
        // is wanted here.
        use("light");
        qApp->setStyleSheet(qss());
        // Two title bars and one section bar are alive. A higher number would mean that bars
        // destroyed in earlier tests were still being counted.
        QCOMPARE(notify_skin_changed(), 3);
        QCOMPARE(main_win.bar->height(), 32);
        QCOMPARE(dlg_bar->height(), 32);
        QCOMPARE(dlg_bar->btns.at(1)->objectName(), QStringLiteral("tclose"));
        QCOMPARE(section->height(), 20);
    }

    void classic_title_stripes_and_box() {
        switch_to("classic");
        Host h{QString()};
        h.bar->setFixedWidth(300);
        const QImage img = grab(h.bar);
        QCOMPARE(img.height(), 18);
        // (300 - 40 - 16) / 2 gives 122, so the box covers columns 122 to 137 and the stripes must
        // resume at 138.
        const int tx = floor_div(300 - 40 - 16, 2);  // empty title: a 16-pixel box
        for (int y : {6, 9, 12}) {
            // The stripes run from column 6 to column 254, and the pixel beyond either end must be
            // free of them.
            QCOMPARE(img.pixelColor(6, y), STRIPE);
            QCOMPARE(img.pixelColor(254, y), STRIPE);
            QVERIFY(img.pixelColor(5, y) != STRIPE);
            QVERIFY(img.pixelColor(255, y) != STRIPE);
            QCOMPARE(img.pixelColor(tx - 1, y), STRIPE);
            QCOMPARE(img.pixelColor(tx + 16, y), STRIPE);
            for (int x = tx; x < tx + 16; ++x) QVERIFY(img.pixelColor(x, y) != STRIPE);
            // The box keeps the background's shading: same colour as beside the stripes.
            QCOMPARE(img.pixelColor(tx + 8, y), img.pixelColor(3, y));
        }
        // The rows next to the stripes are checked at a column the stripes cross, which catches a
        // line that is too thick or shifted.
        for (int y : {5, 7, 8, 10, 11, 13}) QVERIFY(img.pixelColor(100, y) != STRIPE);
        // The background is shaded from top to bottom, so its two outer rows are compared with
        // different colours, with some room for rounding.
        QVERIFY(near(img.pixelColor(3, 0), QColor(70, 70, 110), 3));
        QVERIFY(near(img.pixelColor(3, 17), QColor(30, 30, 56), 6));
    }

    void classic_title_text_is_centred_left_of_the_buttons() {
        switch_to("classic");
        Host h(QStringLiteral("VEMRA РАМО"));
        h.bar->setFixedWidth(300);
        const QImage img = grab(h.bar);
        // The metrics are taken for the bar as the paint device, so the width is measured at the
        // resolution the bar is drawn with.
        const QFontMetrics fm(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold), h.bar);
        // The same 16 pixels that make up the whole box of an empty title are added to the text
        // width here.
        const int tw = fm.horizontalAdvance(QStringLiteral("VEMRA РАМО")) + 16;
        const int tx = floor_div(300 - 40 - tw, 2);
        const QColor text(230, 220, 160);
        // Glyph shapes depend on the installed face, so a minimum of text pixels is asked for, not
        // an exact number.
        QVERIFY(count_near(img, QRect(tx, 0, tw, 18), text, 10) > 20);
        QCOMPARE(count_near(img, QRect(0, 0, tx, 18), text, 10), 0);
        for (int x = tx + 1; x < tx + 7; ++x) QVERIFY(img.pixelColor(x, 6) != STRIPE);
    }

    void classic_long_title_box_starts_left_of_the_bar() {
        switch_to("classic");
        const QString title = QStringLiteral("ОЧЕНЬ ДЛИННЫЙ ЗАГОЛОВОК ОКНА НАСТРОЕК");
        Host h(title);
        const QFontMetrics fm(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold), h.bar);
        // The width is 20 pixels short of what box and buttons need, and half of that puts the box
        // at -10. It then covers column 6, where the stripes would normally begin.
        const int width = fm.horizontalAdvance(title) + 16 + 40 - 20;  // tx = -10
        h.bar->setFixedWidth(width);
        const QImage img = grab(h.bar);
        for (int y : {6, 9, 12}) QVERIFY(img.pixelColor(6, y) != STRIPE);
    }

    void modern_title_bar_pixels() {
        switch_to("graphite");
        Host h(QStringLiteral("ОЧЕНЬ ДЛИННЫЙ ЗАГОЛОВОК, КОТОРЫЙ НЕ ПОМЕЩАЕТСЯ В ПОЛОСУ ЦЕЛИКОМ"));
        h.bar->setFixedWidth(300);
        const QImage img = grab(h.bar);
        const QColor bg = GRAPHITE.color("title_bg"), accent = GRAPHITE.color("accent");
        QCOMPARE(img.pixelColor(5, 5), bg);
        // The antialiased 1-pixel bottom line in `border` straddles rows 30 and 31.
        for (int x : {0, 150, 299}) {
            // The line must differ from the background, but its colour is blended by antialiasing,
            // so the next check allows a wide tolerance.
            QVERIFY(img.pixelColor(x, 31) != bg);
            QVERIFY(near(img.pixelColor(x, 31), GRAPHITE.color("border"), 40));
        }
        // The row above the line is plain background, so the line has not grown upwards.
        QCOMPARE(img.pixelColor(150, 29), bg);
        // Three accent bars: (12,12,3,8), (17,9,3,14), (22,11,3,10).
        QCOMPARE(img.pixelColor(13, 16), accent);
        QCOMPARE(img.pixelColor(18, 10), accent);
        QCOMPARE(img.pixelColor(23, 19), accent);
        // The bare points lie just off the bars: column 16 is the gap before the second bar, row
        // 10 is above the first, and row 24 is below the second, which ends at row 22.
        QCOMPARE(img.pixelColor(16, 16), bg);
        QCOMPARE(img.pixelColor(13, 10), bg);
        QCOMPARE(img.pixelColor(18, 24), bg);
        const QColor txt = GRAPHITE.color("title_txt");
        QVERIFY(count_near(img, QRect(34, 0, 60, 31), txt, 40) > 20);
        // Cut at x = width - 86, without an ellipsis, left of the buttons.
        QCOMPARE(count_near(img, QRect(300 - 86, 0, 300 - 68 - (300 - 86), 30), bg, 0),
                 (300 - 68 - (300 - 86)) * 30);
        // Ink in the 14 columns before the cut shows that the title really runs up to it. The
        // check above wants all 18 by 30 pixels after the cut to be background, so a single stray
        // pixel fails it.
        QVERIFY(count_near(img, QRect(300 - 100, 0, 14, 31), txt, 60) > 0);
    }

    void classic_section_bar_stripes() {
        switch_to("classic");
        QWidget host;
        auto* bar = new SectionBar(QString(), &host);
        bar->setGeometry(0, 0, 200, bar->height());
        host.show();
        const QImage img = grab(bar);
        QCOMPARE(img.height(), 14);
        // (200 - 14) / 2 gives 93: the empty caption's box covers columns 93 to 106, with stripes
        // touching it at 92 and 107.
        const int tx = floor_div(200 - 14, 2);
        for (int y = 0; y < 14; ++y) {
            const bool stripe = y == 4 || y == 7 || y == 10;
            // All 14 rows are compared exactly, so a missing stripe and an extra one both fail.
            QCOMPARE(img.pixelColor(5, y), stripe ? SECTION_STRIPE : SECTION_BG);
            QCOMPARE(img.pixelColor(196, y), stripe ? SECTION_STRIPE : SECTION_BG);
            QCOMPARE(img.pixelColor(3, y), SECTION_BG);
            QCOMPARE(img.pixelColor(197, y), SECTION_BG);
            for (int x = tx; x < tx + 14; ++x) QCOMPARE(img.pixelColor(x, y), SECTION_BG);
            QCOMPARE(img.pixelColor(tx - 1, y), stripe ? SECTION_STRIPE : SECTION_BG);
            QCOMPARE(img.pixelColor(tx + 14, y), stripe ? SECTION_STRIPE : SECTION_BG);
        }
    }

    void classic_section_caption_is_centred() {
        switch_to("classic");
        QWidget host;
        auto* bar = new SectionBar(QStringLiteral("ГОТОВЫЕ ОБЪЯВЛЕНИЯ"), &host);
        bar->setGeometry(0, 0, 240, bar->height());
        host.show();
        const QImage img = grab(bar);
        const QFontMetrics fm(QFont(QStringLiteral("Tahoma"), 7, QFont::Bold), bar);
        const int tw = fm.horizontalAdvance(bar->text) + 14;
        const int tx = floor_div(240 - tw, 2);
        const QColor text(200, 200, 225);
        QVERIFY(count_near(img, QRect(tx, 0, tw, 14), text, 12) > 20);
        // Half of the 14 added pixels lie left of the caption. These 7 columns must show neither
        // stripe nor text, and the stripe must reach the column just before them.
        for (int x = tx; x < tx + 7; ++x) QCOMPARE(img.pixelColor(x, 4), SECTION_BG);
        QCOMPARE(img.pixelColor(tx - 1, 4), SECTION_STRIPE);
    }

    void modern_section_bar_paints_only_its_caption() {
        switch_to("graphite");
        QWidget host;
        host.setObjectName(QStringLiteral("host"));
        // The selector names the host, so the red does not cascade to the bar. Red seen where the
        // bar lies therefore proves that the bar fills no background.
        host.setStyleSheet(QStringLiteral("#host { background: #ff0000; }"));
        auto* bar = new SectionBar(QStringLiteral("КОЛОНКИ"), &host);
        bar->setGeometry(0, 0, 200, bar->height());
        host.resize(200, 40);
        host.show();
        QCOMPARE(bar->height(), 20);
        // The host is grabbed, not the bar, because its red has to show through.
        const QImage img = grab(&host);
        const QColor red(255, 0, 0);
        QCOMPARE(img.pixelColor(0, 0), red);
        QCOMPARE(img.pixelColor(199, 10), red);
        // Every pixel of the 4 columns left of the caption and of the 2 rows below it must be red,
        // 80 and 400 in all.
        QCOMPARE(count_near(img, QRect(0, 0, 4, 20), red, 0), 4 * 20);
        QCOMPARE(count_near(img, QRect(0, 18, 200, 2), red, 0), 200 * 2);
        QVERIFY(count_near(img, QRect(4, 0, 100, 18), GRAPHITE.color("muted"), 30) > 10);
    }

    void section_bar_height_follows_the_skin() {
        switch_to("classic");
        // The bar has no parent and is never shown, so its height must change through the
        // notification itself, without help from a layout or a show event.
        SectionBar bar(QStringLiteral("КОЛОНКИ"));
        QCOMPARE(bar.height(), 14);
        switch_to("light");
        QCOMPARE(bar.height(), 20);
        switch_to("classic");
        QCOMPARE(bar.height(), 14);
    }
};

// Creates the QApplication that the widgets and qApp need before the slots run. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ChromeTest)
#include "chrome_qtest.moc"
