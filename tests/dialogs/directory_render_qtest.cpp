// The directory dialog in each skin, drawn offscreen: the body takes the skin's panel colour
// and the rows show. The pictures are kept as directory_<skin>.png in the working folder.
#include <QApplication>
#include <QImage>
#include <QSet>
#include <QtTest>

#include "config/paths.hpp"
#include "dialogs/directory_dialog.hpp"
#include "radio/builtin.hpp"
#include "skins/palette.hpp"
#include "skins/skin_qss.hpp"
#include "tests/dialogs/directory_search_script.hpp"
#include "tests/support/skin_rows.hpp"
#include "tests/support/temp_env.hpp"

using vemra::dialogs::RadioCatalog;
namespace skins = vemra::skins;

// Draws the dialog once for each row from skin_rows(), filled by a script that answers at once,
// then checks the grabbed image and the widget geometry. The skin and the application stylesheet
// are process-wide, so both are set before the dialog is built and cleanup() puts them back after
// each row, a failed one included.
class DirectoryRenderTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        skins::use("classic");
        qApp->setStyleSheet(QString());
    }

    void draws_in_every_skin_data() { vemra::test::skin_rows(); }
    void draws_in_every_skin() {
        QFETCH(QString, skin);
        vemra::test::TempEnv env;
        vemra::config::reset_paths();
        skins::use(skin.toStdString());
        qApp->setStyleSheet(skins::skin_qss());

        auto rows = vemra::radio::builtin_matches("");
        // The tags in the name must show as typed, which the last check confirms for the row text.
        rows.push_back(vemra::radio::_station("Jazz <b>Lounge</b>", "https://dir.test/j",
                                              "jazz, lounge, chill", "MP3", 128, "RU", "u-1"));
        vemra::test::SearchScript script(rows);
        RadioCatalog dlg(nullptr, {}, {}, script.fn());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // 11 built-in stations plus the one added above.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.list->count(), 12, 20000);
        dlg.list->setCurrentRow(2);
        dlg.tag->setText(QStringLiteral("поп"));
        QApplication::processEvents();

        const QImage img = dlg.grab().toImage();
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), QSize(720, 520));
        QVERIFY(img.save(QStringLiteral("directory_%1.png").arg(skin)));

        const auto* body = dlg.findChild<QFrame*>(QStringLiteral("dlgbody"));
        // Two pixels in from the body's left edge at half height, translated to dialog coordinates
        // because the image covers the whole dialog.
        const QPoint in_body = body->mapTo(&dlg, QPoint(2, body->height() / 2));
        if (skins::T.modern())
            QCOMPARE(img.pixelColor(in_body).name(), skins::T.color("panel").name());
        // the title bar with its caption sits above the body
        QCOMPARE(body->geometry().top(), skins::T.integer("title_h"));
        // Counts distinct colours in the title strip: a flat fill gives one, while drawn letters
        // add several shades.
        QSet<QRgb> caption;
        for (int x = 0; x < 600; ++x)
            for (int y = 0; y < skins::T.integer("title_h"); ++y) caption.insert(img.pixel(x, y));
        QVERIFY2(caption.size() > 4, "no caption drawn");
        QCOMPARE(dlg.list->item(11)->text().left(18), QStringLiteral("Jazz <b>Lounge</b>"));
    }
};

QTEST_MAIN(DirectoryRenderTest)
#include "directory_render_qtest.moc"
