// The main window in each skin: the faces its texts are drawn with, its first size, and the
// transport row's switches and volume caption standing clear of each other.
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "skins/fonts.hpp"
#include "tests/app/window_fixture.hpp"

using namespace vemra;

namespace {

QString stand_in(const QString& family) {
    for (const skins::FontStandIn& f : skins::font_stand_ins())
        if (f.family == family) return f.substitutes.first();
    return family;
}

// The face a widget's text is drawn with, once the style sheet has been applied.
QString face(QWidget* w) {
    w->ensurePolished();
    return QFontInfo(w->font()).family();
}

int text_width(QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

}  // namespace

class WindowFaces : public QObject {
    Q_OBJECT
    test::WindowEnv env;

  private slots:
    void skins_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("ui_family");
        QTest::addColumn<QString>("list_family");
        QTest::newRow("classic") << "classic"
                                 << "Tahoma"
                                 << "Consolas";
        QTest::newRow("graphite") << "graphite"
                                  << "Segoe UI"
                                  << "Segoe UI";
        QTest::newRow("light") << "light"
                               << "Segoe UI"
                               << "Segoe UI";
    }
    void skins() {
        QFETCH(QString, skin);
        QFETCH(QString, ui_family);
        QFETCH(QString, list_family);
        config::Json s = test::settings_with({{"127.0.61.1", ""}, {"127.0.61.2", ""}});
        s["skin"] = skin.toStdString();
        env.write(s);
        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // The skin's families are drawn with their stand-ins, not with a wider fallback.
        QCOMPARE(face(w->repeat), stand_in(ui_family));
        QCOMPARE(face(w->playlist), stand_in(list_family));

        if (skin == QLatin1String("classic")) QCOMPARE(w->size(), QSize(560, 820));
        QVERIFY(w->width() >= 560 && w->height() >= 820);

        // "ГРОМК." stands right of "ПОВТОР" with the row's spacing between them, and every
        // text of the row has the room it needs.
        QLabel* cap = nullptr;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("ГРОМК.")) cap = l;
        QVERIFY(cap);
        QCOMPARE(cap->parentWidget(), w->repeat->parentWidget());
        const QRect r = w->repeat->geometry(), c = cap->geometry(), sh = w->shuffle->geometry();
        QVERIFY2(!r.intersects(c) && !sh.intersects(r),
                 qPrintable(QStringLiteral("ПОВТОР x %1..%2, ГРОМК. x %3..%4")
                                .arg(r.left())
                                .arg(r.right())
                                .arg(c.left())
                                .arg(c.right())));
        QVERIFY(c.left() - r.right() - 1 >= 2);
        QVERIFY(c.right() < w->master->geometry().left());
        QVERIFY(cap->contentsRect().width() >= text_width(cap, cap->text()));
        for (QPushButton* b : {w->shuffle, w->repeat})
            QVERIFY2(
                b->width() >= b->minimumSizeHint().width() && b->width() > text_width(b, b->text()),
                qPrintable(b->text()));
    }
};

QTEST_MAIN(WindowFaces)
#include "window_faces_qtest.moc"
