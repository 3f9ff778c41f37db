// The real window's height in each skin, on a screen of a given free height (CTest runs this
// program on a tall screen and on a short one): at its first show and after each skin switch
// the playlist shows at least eight rows, or the window is as tall as the screen allows, and
// no other panel is cut; a window the operator made taller stays so; the sizing rule itself
// over a table of screens.
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdlib>

#include "app/window_height.hpp"
#include "tests/app/window_fixture.hpp"
#include "tests/support/skin_rows.hpp"
#include "widgets/elided_label.hpp"

using namespace vemra;

namespace {

int screen_height() {
    return QGuiApplication::primaryScreen()->availableGeometry().height();
}

// Rows of the playlist that its viewport shows whole.
int rows_shown(const app::MainWindow* w) {
    const int row = w->playlist->sizeHintForRow(0);
    return row > 0 ? w->playlist->viewport()->height() / row : 0;
}

bool inside_scrolled_area(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// Every panel has its full height and lies inside the window; every control outside the
// scrolling strips, bar those of a fixed size, has at least its minimum size, and every caption
// its text's width.
void check_uncut(app::MainWindow* w) {
    const QRect body = w->body_lay->parentWidget()->rect();
    for (int i = 0; i < w->body_lay->count(); ++i) {
        QWidget* panel = w->body_lay->itemAt(i)->widget();
        QVERIFY(panel);
        const QString what = QStringLiteral("panel %1").arg(i);
        QVERIFY2(body.contains(panel->geometry()), qPrintable(what));
        if (panel != w->pages)
            QVERIFY2(panel->height() >= panel->sizeHint().height(), qPrintable(what));
    }
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w) || inside_scrolled_area(c, w) || c->isWindow()) continue;
        if (c->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;  // elides
        if (c->minimumSize() == c->maximumSize()) continue;  // a size of its own design
        const QString what = QString::fromLatin1(c->metaObject()->className()) + " " +
                             c->objectName() + " " + c->property("text").toString();
        const QSize min = c->minimumSizeHint();
        QVERIFY2(c->width() >= min.width() && c->height() >= min.height(), qPrintable(what));
        if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty())
            QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text()),
                     qPrintable(what));
    }
}

}  // namespace

class WindowHeight : public QObject {
    Q_OBJECT
    test::WindowEnv env;
    QStringList files;

    config::Json settings(const QString& skin, int rows, int tab = 0) {
        config::Json s = test::settings_with({{"127.0.68.1", ""}, {"127.0.68.2", ""}});
        s["skin"] = skin.toStdString();
        s["source_tab"] = tab;
        config::Json list = config::Json::array();
        for (int i = 0; i < rows; ++i) list.push_back(files[i % files.size()].toStdString());
        s["playlist"] = list;
        return s;
    }

    int at_show = 0;  // the height the window was shown with

    // Shown, with the first refresh done (its texts set some rows' heights; the microphone
    // state is one of them).
    test::WindowPtr shown_window(const config::Json& s) {
        env.write(s);
        auto w = test::open_window();
        w->show();
        at_show = w->height();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        if (!QTest::qWaitFor([&] { return !w->mic_state->text().isEmpty(); }, 10000))
            return nullptr;
        QTest::qWait(app::REFRESH_MS);  // the fit queued behind the first refresh
        return w;
    }

    // The window after an opening or a switch: eight rows, or the screen's whole free height
    // with fewer; nothing else cut.
    void check_fitted(app::MainWindow* w, const QString& when) {
        QCoreApplication::processEvents();
        const QString what = when + QStringLiteral(": %1 x %2, %3 rows")
                                        .arg(w->width())
                                        .arg(w->height())
                                        .arg(rows_shown(w));
        if (w->height() < screen_height())
            QVERIFY2(rows_shown(w) >= app::OPEN_PLAYLIST_ROWS, qPrintable(what));
        else
            QVERIFY2(w->height() == std::max(screen_height(), w->minimumHeight()),
                     qPrintable(what));
        check_uncut(w);
    }

  private slots:
    void initTestCase() {
        for (int i = 0; i < 3; ++i)
            files << QString::fromStdString(env.tone("t" + std::to_string(i) + ".wav", 0.5));
    }

    // At its first show, with rows, without rows (filled afterwards), and on the radio page.
    void opening_size_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("start");
        for (const skins::Palette* p : skins::SKINS) {
            const QString key = p->qtext("key");
            for (const char* start : {"rows", "empty", "radio page"})
                QTest::newRow(qPrintable(key + " " + start)) << key << QString::fromLatin1(start);
        }
    }
    void opening_size() {
        QFETCH(QString, skin);
        QFETCH(QString, start);
        auto w = shown_window(settings(skin, start == "empty" ? 0 : 12, start == "radio page"));
        QVERIFY(w);
        const QSize opened = w->size();
        if (start == "empty") w->add_paths(files + files + files + files);
        if (start == "radio page") w->tab_group->button(0)->click();
        QCOMPARE(w->playlist->count(), 12);
        QCOMPARE(w->size(), opened);
        check_fitted(w.get(), skin + " " + start);
        // It came up at that height, not at a smaller one that then jumped.
        QVERIFY2(at_show >= w->height() - 2, qPrintable(QString::number(at_show)));
        // Ten rows at the classic skin's own size, and no taller for the others than the
        // rows need.
        if (skin == QLatin1String("classic") && screen_height() >= 820) {
            QCOMPARE(w->size(), QSize(560, 820));
            QVERIFY(rows_shown(w.get()) >= 10);
        } else if (w->height() > w->minimumHeight()) {
            QVERIFY(rows_shown(w.get()) < app::OPEN_PLAYLIST_ROWS + 1);
        }
    }

    // Classic, graphite, light and classic again in one run, as the settings dialog's preview
    // switches them; the window grows where a skin needs it and never shrinks.
    void skin_switches() {
        auto w = shown_window(settings(QStringLiteral("classic"), 12));
        QVERIFY(w);
        check_fitted(w.get(), QStringLiteral("classic at start"));
        int last = w->height();
        for (const char* key : {"graphite", "light", "classic"}) {
            w->apply_skin(QString::fromLatin1(key));
            QTRY_VERIFY(rows_shown(w.get()) >= app::OPEN_PLAYLIST_ROWS ||
                        w->height() >= screen_height());
            check_fitted(w.get(), QString::fromLatin1(key));
            QVERIFY(w->height() >= last);
            last = w->height();
            QVERIFY(w->screen()->availableGeometry().contains(w->geometry()) ||
                    w->height() > screen_height());
        }
    }

    // A window grown by a switch keeps its bottom on the screen; one the operator made taller
    // than needed keeps its height.
    void operator_sizes_are_kept() {
        auto w = shown_window(settings(QStringLiteral("classic"), 12));
        QVERIFY(w);
        const QRect free = w->screen()->availableGeometry();
        w->move(0, free.bottom() + 1 - w->height());
        w->apply_skin(QStringLiteral("graphite"));
        QTRY_VERIFY(rows_shown(w.get()) >= app::OPEN_PLAYLIST_ROWS ||
                    w->height() >= screen_height());
        QVERIFY2(free.contains(w->geometry()) || w->height() > free.height(),
                 qPrintable(QStringLiteral("top %1, height %2").arg(w->y()).arg(w->height())));

        const int tall = std::min(free.height(), w->height() + 100);
        w->move(0, free.top());
        w->resize(w->width(), tall);
        for (const char* key : {"light", "classic", "graphite"}) {
            w->apply_skin(QString::fromLatin1(key));
            QTest::qWait(50);
            QCOMPARE(w->height(), tall);
        }
    }

    void the_rule_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("viewport");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("fitted");
        QTest::newRow("enough rows") << 820 << 157 << 14 << 1200 << 820;
        QTest::newRow("just enough") << 900 << 184 << 23 << 1200 << 900;
        QTest::newRow("two rows short") << 882 << 48 << 23 << 1200 << 1018;
        QTest::newRow("one pixel short") << 1017 << 183 << 23 << 1200 << 1018;
        QTest::newRow("short screen") << 882 << 48 << 23 << 950 << 950;
        QTest::newRow("screen as tall as needed") << 882 << 48 << 23 << 1018 << 1018;
        QTest::newRow("screen below the window") << 882 << 48 << 23 << 768 << 882;
        QTest::newRow("taller than needed") << 1100 << 264 << 23 << 1200 << 1100;
        QTest::newRow("no row height yet") << 882 << 0 << 0 << 1200 << 882;
    }
    void the_rule() {
        QFETCH(int, height);
        QFETCH(int, viewport);
        QFETCH(int, row);
        QFETCH(int, available);
        QFETCH(int, fitted);
        QCOMPARE(app::fitted_height(height, viewport, row, available), fitted);
    }
};

// The screen's size comes from VEMRA_TEST_SCREEN ("1920x1200" when unset), given to the
// offscreen platform before the application starts.
int main(int argc, char** argv) {
    const QByteArray size = qEnvironmentVariableIsSet("VEMRA_TEST_SCREEN")
                                ? qgetenv("VEMRA_TEST_SCREEN")
                                : QByteArray("1920x1200");
    const QList<QByteArray> wh = size.split('x');
    const QString config = QDir::temp().filePath(
        QStringLiteral("vemra-screen-%1-%2.json").arg(QString::fromLatin1(size)).arg(getpid()));
    QFile f(config);
    if (wh.size() != 2 || !f.open(QIODevice::WriteOnly)) return 2;
    f.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " + wh[0] +
            ", \"height\": " + wh[1] + ", \"logicalDpi\": 96, \"dpr\": 1}]}");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    int rc = 0;
    {
        QApplication app(argc, argv);
        WindowHeight t;
        rc = QTest::qExec(&t, argc, argv);
    }
    QFile::remove(config);
    return rc;
}

#include "window_height_qtest.moc"
