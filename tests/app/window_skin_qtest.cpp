// Switching the skin of the running window: palette and style sheet, body margins, painted
// bars and display, transport buttons, rebuilt tiles and the corners of every open window.
#include <QApplication>
#include <QDialog>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "platform/window_corners.hpp"
#include "skins/skins.hpp"
#include "tests/app/window_fixture.hpp"
#include "widgets/lcd.hpp"
#include "widgets/speaker_tile.hpp"

using namespace vemra;

namespace {

// The measurements a skin must give the window, gathered so that one check can compare them all.
struct Look {
    QMargins margins;
    int spacing;
    QSize button;
    int title_h;
    int section_h;
    int lcd_h;
    platform::Corners corners;
};

const Look CLASSIC{{0, 0, 0, 0}, 0, {30, 24}, 18, 14, 96, platform::Corners::square};
// Shared by graphite and light, which differ from classic in every field here but not from each
// other.
const Look MODERN{{10, 2, 10, 10}, 6, {34, 28}, 32, 20, 100, platform::Corners::round};

}  // namespace

// The palette and the application style sheet are global while bars, tiles and corners belong to
// windows, so the tests look at both after each switch.
class WindowSkin : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    // A failing QCOMPARE returns from this helper only: the test is marked as failed, but its
    // remaining lines still run.
    static void check_look(app::MainWindow& w, const Look& look) {
        QCOMPARE(w.body_lay->contentsMargins(), look.margins);
        QCOMPARE(w.body_lay->spacing(), look.spacing);
        for (auto& [button, kind] : w.transport) QCOMPARE(button->size(), look.button);
        QCOMPARE(w.findChild<skins::TitleBar*>()->height(), look.title_h);
        for (auto* bar : w.findChildren<skins::SectionBar*>())
            QCOMPARE(bar->height(), look.section_h);
        QCOMPARE(w.lcd->height(), look.lcd_h);
        QCOMPARE(platform::window_corners(static_cast<std::uintptr_t>(w.winId())), look.corners);
        // The style sheet belongs to the whole application and must match the one built from the
        // palette now in force.
        QCOMPARE(qApp->styleSheet(), skins::skin_qss());
    }

  private slots:
    // `key` is what is asked for and `current` the skin that must result. They differ only for an
    // unknown key, which falls back to classic.
    void switching_restyles_everything_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("current");
        QTest::newRow("graphite") << "graphite"
                                  << "graphite";
        QTest::newRow("light") << "light"
                               << "light";
        QTest::newRow("classic") << "classic"
                                 << "classic";
        QTest::newRow("unknown") << "нет такого"
                                 << "classic";
    }
    void switching_restyles_everything() {
        QFETCH(QString, key);
        QFETCH(QString, current);
        config::Json s = test::settings_with({{"127.0.65.1", ""}, {"127.0.65.2", ""}});
        // Starting from the other look makes each row a real change. The unknown key starts on
        // graphite, so landing on classic proves the fallback and not a switch that did nothing.
        s["skin"] = current == "classic" ? "graphite" : "classic";  // start in the other look
        env.write(s);
        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A copy of the pointers, used only for comparison: the old tiles may be gone after the
        // switch and must not be dereferenced.
        const std::vector<widgets::SpeakerTile*> before = w->tiles;
        const qint64 icon_before = w->transport[1].first->icon().cacheKey();

        w->apply_skin(key);
        QCOMPARE(skins::T.qtext("key"), current);
        check_look(*w, current == "classic" ? CLASSIC : MODERN);
        // New icons show that the transport buttons were redrawn, which their size alone would not
        // prove.
        QVERIFY(w->transport[1].first->icon().cacheKey() != icon_before);
        QCOMPARE(w->tiles.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) QVERIFY(w->tiles[i] != before[i]);
        QVERIFY(w->s["skin"] != config::Json(key.toStdString()));  // the record is not touched
    }

    void same_skin_again_rebuilds() {
        env.write(test::settings_with({{"127.0.65.3", ""}}));
        auto w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const auto before = w->tiles;
        // Guards the tiles[0] below, which would be out of range on an empty list.
        QVERIFY(!before.empty());
        // Asking for the skin already in use is not skipped: the tiles are built anew even though
        // the look stays the same.
        w->apply_skin(QStringLiteral("classic"));
        check_look(*w, CLASSIC);
        QCOMPARE(w->tiles.size(), before.size());
        QVERIFY(w->tiles[0] != before[0]);
    }

    void an_open_dialog_follows() {
        env.write(test::settings_with({{"127.0.65.4", ""}}));
        auto w = test::open_window();
        w->show();
        // Declared after w, so it is destroyed first and leaves its parent's list of children. In
        // the other order the window would try to delete an object on the stack.
        QDialog dlg(w.get());
        auto* lay = new QVBoxLayout(&dlg);
        auto* bar = new skins::TitleBar(QStringLiteral("НАСТРОЙКИ"), &dlg);
        lay->addWidget(bar);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // 18 is the classic title height and 32 the modern one. Going to light and back checks
        // that an open dialog follows in both directions, corners included.
        QCOMPARE(bar->height(), 18);
        w->apply_skin(QStringLiteral("light"));
        QCOMPARE(bar->height(), 32);
        QCOMPARE(platform::window_corners(static_cast<std::uintptr_t>(dlg.winId())),
                 platform::Corners::round);
        w->apply_skin(QStringLiteral("classic"));
        QCOMPARE(bar->height(), 18);
        QCOMPARE(platform::window_corners(static_cast<std::uintptr_t>(dlg.winId())),
                 platform::Corners::square);
    }
};

QTEST_MAIN(WindowSkin)
#include "window_skin_qtest.moc"
