// Window corners and the program folder.
#include <unistd.h>
#include <QApplication>
#include <QtTest>
#include <filesystem>

#include "platform/window_corners.hpp"
#include "skins/palette.hpp"
#include "skins/window.hpp"
#include "tests/support/temp_env.hpp"

using namespace vemra::skins;
using vemra::platform::Corners;
namespace fs = std::filesystem;

// round_corners() is checked through the platform layer, which keeps a corner wish per native
// window id that can be read back and forgotten.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { use("classic"); }

    void corner_wish_follows_the_skin_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("wish");
        QTest::addRow("classic") << "classic" << 1;
        QTest::addRow("graphite") << "graphite" << 2;
        QTest::addRow("light") << "light" << 2;
    }
    void corner_wish_follows_the_skin() {
        QFETCH(QString, skin);
        QFETCH(int, wish);
        QWidget w;
        w.show();
        QApplication::processEvents();
        // The window has been shown, so its native id exists; internalWinId() reads it without
        // creating one.
        const auto id = std::uintptr_t(w.internalWinId());
        QVERIFY(id != 0);
        use(skin.toStdString());
        round_corners(&w);
        QVERIFY(vemra::platform::window_corners(id).has_value());
        QCOMPARE(int(*vemra::platform::window_corners(id)), wish);
        // Removes the record, since a later window could be given the same id.
        vemra::platform::forget_window_corners(id);
        QVERIFY(!vemra::platform::window_corners(id).has_value());
    }

    void child_widgets_are_left_alone() {
        use("graphite");
        QWidget top;
        auto* child = new QWidget(&top);
        // Gives the child a native id of its own, so a missing wish is due to its being a child,
        // not to lacking an id.
        child->setAttribute(Qt::WA_NativeWindow);
        top.show();
        QApplication::processEvents();
        const auto id = std::uintptr_t(child->winId());
        round_corners(child);
        QVERIFY(!vemra::platform::window_corners(id).has_value());
        // Passes if the call simply returns for a null pointer.
        round_corners(nullptr);
    }

    void asking_creates_no_native_window() {
        use("graphite");
        QWidget hidden;
        round_corners(&hidden);
        // winId() would create the native window and spoil the check.
        QCOMPARE(hidden.internalWinId(), WId(0));
        QVERIFY(!hidden.testAttribute(Qt::WA_WState_Created));
    }

    void platform_layer_ignores_a_null_window() {
        vemra::platform::set_window_corners(0, Corners::round);
        QVERIFY(!vemra::platform::window_corners(0).has_value());
    }

    void res_path_is_beside_the_program_wherever_we_run() {
        vemra::test::TempEnv env;
        const fs::path before = fs::current_path();
        fs::current_path(env.root());
        const QString p = res_path(QStringLiteral("icon.ico"));
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the process in the temporary folder.
        fs::current_path(before);
        // On Linux this link points to the running program, giving the expected folder
        // independently of res_path().
        const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
        QCOMPARE(p, QString::fromStdString((exe_dir / "icon.ico").string()));
        QVERIFY(QFileInfo(p).isAbsolute());
    }
};

QTEST_MAIN(WindowTest)
#include "window_qtest.moc"
