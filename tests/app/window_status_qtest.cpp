// The status line of the real window in each skin at its first size: a report too long for
// the bar ends in "…" with the whole report in the tooltip, a short one is shown whole
// without a tooltip, and a resize or a skin switch cuts it anew.
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QtTest>

#include "skins/tone.hpp"
#include "tests/app/window_fixture.hpp"
#include "tests/support/skin_rows.hpp"

using namespace vemra;

namespace {

// Reports as long as the window writes them (device failures joined, the microphone warning).
const QString kLong = QStringLiteral(
    "микрофон не найден («no-such-recorder» не подключено); вывод на ПК не открылся "
    "(«no-such-output» не подключено)");
const QString kShort = QStringLiteral("Эта станция уже в списке");

int room(const widgets::ElidedLabel* l) {
    return l->contentsRect().width();
}

// The shown text is the longest cut of the whole one that fits: a prefix and "…".
void check_cut(const widgets::ElidedLabel* l, const QString& full) {
    const QString shown = l->shown();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.size() > 1 && full.startsWith(shown.chopped(1)), qPrintable(shown));
    QVERIFY(shown.size() < full.size());
    QVERIFY(l->fontMetrics().horizontalAdvance(shown) <= room(l));
    QCOMPARE(l->text(), full);
    QCOMPARE(l->toolTip(), full);
}

// What the label paints equals a plain label of the same tone showing `text` in its place.
QImage painted(QLabel* l) {
    return l->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
bool paints(widgets::ElidedLabel* l, const QString& text) {
    const QImage mine = painted(l);  // lays the bar out first, if a layout is pending
    QLabel ref(l->parentWidget());
    skins::tone(&ref, QStringLiteral("warn"));
    ref.setTextFormat(Qt::PlainText);
    ref.setText(text);
    ref.setGeometry(l->geometry());
    ref.show();
    return mine == painted(&ref);
}

}  // namespace

class WindowStatus : public QObject {
    Q_OBJECT
    test::WindowEnv env;

  private slots:
    void status_line_data() { test::skin_rows(); }
    void status_line() {
        QFETCH(QString, skin);
        config::Json s = test::settings_with({{"127.0.64.1", ""}});
        s["skin"] = skin.toStdString();
        env.write(s);
        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        widgets::ElidedLabel* st = w->status;

        st->setText(kLong);
        QVERIFY2(st->fontMetrics().horizontalAdvance(kLong) > room(st),
                 "the report fits the bar: the window is wider than users see it");
        check_cut(st, kLong);
        QVERIFY(paints(st, st->shown()));

        st->setText(kShort);
        QCOMPARE(st->shown(), kShort);
        QCOMPARE(st->toolTip(), QString());
        QVERIFY(paints(st, kShort));

        // Wider: more of the report, or all of it; back to the first size: the first cut.
        st->setText(kLong);
        const QString first = st->shown();
        const int width = w->width();
        w->resize(width + 400, w->height());
        QTRY_VERIFY(st->shown().size() > first.size());
        if (st->shown() == kLong)
            QCOMPARE(st->toolTip(), QString());
        else
            check_cut(st, kLong);
        w->resize(width + 2000, w->height());
        QTRY_COMPARE(st->shown(), kLong);
        QCOMPARE(st->toolTip(), QString());
        w->resize(width, w->height());
        QTRY_COMPARE(st->shown(), first);
        check_cut(st, kLong);

        // Another skin draws with another face and size: cut anew to fit.
        const QString other = skin == QLatin1String("classic") ? "graphite" : "classic";
        w->apply_skin(other);
        QCoreApplication::processEvents();
        check_cut(st, kLong);
        QVERIFY(paints(st, st->shown()));

        st->clear();
        QCOMPARE(st->text(), QString());
        QCOMPARE(st->toolTip(), QString());
    }

    // A line set as a shortened form of a longer text carries the longer one in its tooltip,
    // whether or not the short one fits; a text set through a plain QLabel pointer takes over.
    void shortened_text_keeps_the_whole_in_the_tooltip() {
        env.write(test::settings_with({{"127.0.64.2", ""}}));
        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        widgets::ElidedLabel* st = w->status;
        st->set_text(kShort, kShort + QStringLiteral(": ") + kLong);
        QCOMPARE(st->shown(), kShort);
        QCOMPARE(st->whole(), kShort + QStringLiteral(": ") + kLong);
        QCOMPARE(st->toolTip(), st->whole());
        static_cast<QLabel*>(st)->setText(kLong);
        QCOMPARE(st->whole(), kLong);
        QCoreApplication::processEvents();
        check_cut(st, kLong);
        st->set_text(kShort, kShort);
        QCOMPARE(st->toolTip(), QString());
    }
};

QTEST_MAIN(WindowStatus)
#include "window_status_qtest.moc"
