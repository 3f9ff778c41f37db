// The settings dialog in each skin: laid out without clipped or overlapping controls, with the
// skin's body colour under the title bar. With VEMRA_SHOT_DIR set, each skin's picture is
// saved there as settings_<skin>.png for a look by eye.
#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

#include "skins/skins.hpp"
#include "tests/dialogs/settings_fixture.hpp"

using vemra::config::Json;
using vemra::dialogs::SettingsDialog;
using namespace vemra::test;
namespace skins = vemra::skins;

namespace {

QRect in_dialog(const QWidget* w, const QWidget* d) {
    return QRect(w->mapTo(d, QPoint(0, 0)), w->size());
}

bool near(const QColor& a, const QColor& b, int tol) {
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol &&
           qAbs(a.blue() - b.blue()) <= tol;
}

}  // namespace

class SettingsLookTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DialogEnv> env_;

  private slots:
    void init() { env_ = std::make_unique<DialogEnv>(); }
    void cleanup() {
        skins::use("classic");
        qApp->setStyleSheet(QString());
        env_.reset();
    }

    void laid_out_cleanly_in_each_skin_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("n");
        for (const char* key : {"graphite", "light", "classic"}) {
            QTest::addRow("%s, 4 speakers", key) << key << 4;
            QTest::addRow("%s, 12 speakers with results", key) << key << 12;
        }
    }
    void laid_out_cleanly_in_each_skin() {
        QFETCH(QString, key);
        QFETCH(int, n);
        skins::use(key.toStdString());
        qApp->setStyleSheet(skins::skin_qss());
        Json s = settings_with(n, 60);
        s["speakers"][2]["enabled"] = false;
        s["mic_device"] = "Гарнитура USB";
        SettingsDialog d(s);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        if (n > 4) {
            // Nothing listens on these addresses: the longest result text, and one without IP.
            d.rows[1].ip->clear();
            for (int i : {0, 1}) {
                QLayoutItem* item = d.grid->itemAtPosition(i + 1, 7);
                d._test(d.rows[i].ip, d.rows[i].user, d.rows[i].password,
                        qobject_cast<QLabel*>(item->widget()));
            }
            d._show_pw(true);
        }
        QApplication::processEvents();
        const QImage shot = d.grab().toImage();
        if (const QByteArray dir = qgetenv("VEMRA_SHOT_DIR"); !dir.isEmpty())
            shot.save(QStringLiteral("%1/settings_%2_%3.png")
                          .arg(QString::fromLocal8Bit(dir), key, QString::number(n)));

        QCOMPARE(shot.width(), 900);
        const QRect whole = d.rect();
        auto* bar = d.findChild<skins::TitleBar*>();
        QVERIFY(bar);
        // Every control outside the scrolled table is whole: inside the dialog and at least
        // as wide as its text needs.
        for (QWidget* w : d.findChildren<QWidget*>()) {
            if (!w->isVisible() || d.area->widget()->isAncestorOf(w) || bar->isAncestorOf(w))
                continue;
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QSpinBox*>(w) ||
                                 (qobject_cast<QLabel*>(w) && !w->objectName().startsWith("qt_"));
            if (!control) continue;
            const QRect r = in_dialog(w, &d);
            QVERIFY2(whole.contains(r), qPrintable(w->metaObject()->className()));
            QVERIFY2(
                w->width() >= w->minimumSizeHint().width(),
                qPrintable(QStringLiteral("%1 \"%2\" clipped")
                               .arg(w->metaObject()->className(), w->property("text").toString())));
        }
        // The table's cells do not overlap, and all nine columns fit without a side scroll.
        QList<QRect> cells;
        for (int i = 0; i < d.grid->count(); ++i) {
            QWidget* w = d.grid->itemAt(i)->widget();
            if (w && w->isVisible()) cells << in_dialog(w, &d);
        }
        for (int a = 0; a < cells.size(); ++a)
            for (int b = a + 1; b < cells.size(); ++b)
                QVERIFY2(!cells[a].intersects(cells[b]), qPrintable(QString::number(a)));
        QVERIFY(d.grid_host->width() <= d.area->viewport()->width());
        QVERIFY(d.grid_host->minimumSizeHint().width() <= d.area->viewport()->width());

        // The body frame is painted by the skin: near its top it has the skin's panel colour.
        auto* body = d.findChild<QFrame*>(QStringLiteral("dlgbody"));
        QVERIFY(body);
        const QColor top = shot.pixelColor(in_dialog(body, &d).topLeft() + QPoint(3, 3));
        const QColor want = skins::T.modern() ? skins::T.color("panel") : QColor(0x3b, 0x3b, 0x4f);
        QVERIFY2(near(top, want, 6), qPrintable(top.name() + " != " + want.name()));
    }
};

QTEST_MAIN(SettingsLookTest)
#include "settings_look_qtest.moc"
