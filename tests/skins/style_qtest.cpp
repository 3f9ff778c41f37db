// Resolved looks of real widgets under each skin's application style sheet (offscreen).
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "config/paths.hpp"
#include "skins/palette.hpp"
#include "skins/qss.hpp"
#include "skins/skin_qss.hpp"
#include "skins/tone.hpp"
#include "tests/support/temp_env.hpp"

using namespace vemra::skins;
namespace fs = std::filesystem;

namespace {

// Counts polish(QWidget*) calls per widget, to see re-polishing.
class CountingStyle : public QProxyStyle {
  public:
    // A fixed Fusion base keeps the pixel checks independent of the desktop's default style; the
    // proxy takes ownership of it.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    // Overriding this overload hides the other polish() overloads, which the using-declaration
    // below brings back. The call is passed on so that widgets are still polished normally.
    void polish(QWidget* w) override {
        ++polished[w];
        QProxyStyle::polish(w);
    }
    using QProxyStyle::polish;
    // Keys are plain addresses and are not removed when a widget dies, so a test sets its widget's
    // count to 0 before relying on it.
    QHash<QWidget*, int> polished;
};

// Global because a Qt message handler is a plain function without a context argument. init()
// empties the list and cleanup() requires it to be empty.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Everything above debug level counts, so a complaint from Qt about a sheet it cannot parse
    // fails the running test.
    if (type != QtDebugMsg) g_warnings << msg;
}

QImage grab(QWidget* w) {
    // Showing the widget and handling pending events lets polishing and layout finish before the
    // picture is taken. The fixed format makes pixel reads independent of the platform's own.
    w->show();
    QApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor px(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

// Pixels inside the square of `box` coloured pixels that are (nearly) `tick`.
int tick_pixels(const QImage& img, const QColor& box, const QColor& tick) {
    // Starts empty and grows to the bounding rectangle of the pixels that equal `box` exactly.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == box) r |= QRect(x, y, 1, 1);
    // -1 means that no box was found, so a result of 0 also proves that the box was drawn.
    if (r.isEmpty()) return -1;
    r.adjust(3, 3, -3, -3);  // leave out the rounded corners, blended with the background
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The tolerance admits antialiased edge pixels: for a white tick, channel values from
            // 232 to 255 count.
            if (qAbs(c.red() - tick.red()) < 24 && qAbs(c.green() - tick.green()) < 24 &&
                qAbs(c.blue() - tick.blue()) < 24)
                ++n;
        }
    return n;
}

}  // namespace

class StyleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vemra::test::TempEnv> env_;
    // QApplication owns the style once initTestCase() has set it; this pointer serves to read the
    // counts.
    CountingStyle* style_ = nullptr;

    // use() must come first, because skin_qss() builds the sheet from the current skin.
    void apply(const char* key) {
        use(key);
        qApp->setStyleSheet(skin_qss());
    }
    // Asks for APP_DIR() on each call, since tests change the environment it depends on.
    fs::path skin_dir() const { return fs::path(vemra::config::APP_DIR()) / "skin"; }

  private slots:
    void initTestCase() {
        style_ = new CountingStyle;
        QApplication::setStyle(style_);
        qInstallMessageHandler(collect);
    }
    void init() {
        // Each run gets a fresh environment, and the paths are reset after it is in place so that
        // none from the previous run carries over.
        env_ = std::make_unique<vemra::test::TempEnv>();
        vemra::config::reset_paths();
        g_warnings.clear();
    }
    void cleanup() {
        // Classic is applied while the temporary environment still exists. The warnings are
        // checked last, so those raised by the restoring itself count too.
        apply("classic");
        env_.reset();
        vemra::config::reset_paths();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
    }

    void label_colour_per_role_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("colour");
        // Classic colours are spelled out here, while the modern rows below look theirs up in the
        // skin's table.
        const std::pair<const char*, const char*> classic[] = {
            {"name", "#e0e0ec"}, {"small", "#8888a8"}, {"val", "#00e000"},   {"mono", "#c8c8d8"},
            {"num", "#9a9ab8"},  {"muted", "#9a9ab8"}, {"plain", "#c8c8d8"}, {"ok", "#00e000"},
            {"warn", "#ffb040"}, {"err", "#ff5050"},   {"air", "#ff6060"}};
        for (auto [role, colour] : classic)
            QTest::addRow("classic %s", role) << "classic" << role << colour;
        // Pairs a label role with the palette role that colours it: "num" must show the value
        // stored under "muted", and "air" that under "err".
        const std::pair<const char*, const char*> modern[] = {
            {"name", "hi"},   {"small", "muted"}, {"val", "accent_text"}, {"mono", "text"},
            {"num", "muted"}, {"muted", "muted"}, {"plain", "text"},      {"ok", "ok"},
            {"warn", "warn"}, {"err", "err"},     {"air", "err"}};
        for (const char* skin : {"graphite", "light"})
            for (auto [role, colour_role] : modern)
                QTest::addRow("%s %s", skin, role) << skin << role << get(skin).qtext(colour_role);
    }
    void label_colour_per_role() {
        QFETCH(QString, skin);
        QFETCH(QString, role);
        QFETCH(QString, colour);
        apply(skin.toUtf8().constData());
        QWidget host;
        QLabel* l = tone(new QLabel(QStringLiteral("Колонка"), &host), role);
        // The label is never shown, so polishing is forced here to have the sheet's colour in its
        // palette.
        l->ensurePolished();
        // name() yields lower-case "#rrggbb", the same form as the tables' texts.
        QCOMPARE(l->palette().color(QPalette::WindowText).name(), colour);
    }

    void classic_label_roles_set_their_fonts() {
        apply("classic");
        QWidget host;
        // family() returns the family asked for, not the one the system found, so Consolas need
        // not be installed.
        QCOMPARE(tone(new QLabel(&host), "val")->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(tone(new QLabel(&host), "small")->font().pixelSize(), 10);
    }

    void checked_mute_button_background_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QColor>("checked");
        QTest::addRow("classic") << "classic" << QColor(0x1c, 0x1c, 0x28);
        QTest::addRow("graphite") << "graphite" << GRAPHITE.color("err");
        QTest::addRow("light") << "light" << LIGHT.color("err");
    }
    void checked_mute_button_background() {
        QFETCH(QString, skin);
        QFETCH(QColor, checked);
        apply(skin.toUtf8().constData());
        QWidget host;
        host.resize(100, 40);
        auto* b = new QPushButton(&host);
        b->setObjectName(QStringLiteral("mute"));
        b->setCheckable(true);
        b->setGeometry(10, 8, 60, 24);
        // (40, 20) is the centre of the button, which starts at (10, 8) and measures 60 by 24. It
        // has no text, so the pixel is pure background.
        const QColor before = px(grab(&host), 40, 20);
        // Without this, a button that always had the checked colour would pass.
        QVERIFY(before != checked);
        b->setChecked(true);
        QCOMPARE(px(grab(&host), 40, 20), checked);
    }

    void tile_border_follows_air_after_repolish_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QColor>("plain");
        QTest::addColumn<QColor>("air");
        QTest::addRow("classic") << "classic" << QColor(0x5c, 0x5c, 0x78)
                                 << QColor(0xff, 0x30, 0x30);
        QTest::addRow("graphite") << "graphite" << GRAPHITE.color("border")
                                  << GRAPHITE.color("warn");
        QTest::addRow("light") << "light" << LIGHT.color("border") << LIGHT.color("warn");
    }
    void tile_border_follows_air_after_repolish() {
        QFETCH(QString, skin);
        QFETCH(QColor, plain);
        QFETCH(QColor, air);
        apply(skin.toUtf8().constData());
        QFrame tile;
        tile.setObjectName(QStringLiteral("tile"));
        tile.resize(80, 60);
        QImage img = grab(&tile);
        // Column 0 at half height lies on the left border, away from the corners.
        QCOMPARE(px(img, 0, 30), plain);
        QVERIFY(px(img, 1, 30) != air);

        tile.setProperty("air", true);
        // Asks for a repaint, so the unchanged border below cannot be put down to a stale picture.
        tile.update();
        img = grab(&tile);
        QCOMPARE(px(img, 0, 30), plain);  // attribute selectors wait for a re-polish

        // unpolish() drops what the style worked out for the tile; polish() then matches the
        // selectors again, now with the property set.
        tile.style()->unpolish(&tile);
        tile.style()->polish(&tile);
        img = grab(&tile);
        QCOMPARE(px(img, 0, 30), air);
        QCOMPARE(px(img, 1, 30), air);  // two pixels wide
        // Column 79 is the last of 80, so the right border is covered as well.
        QCOMPARE(px(img, 79, 30), air);
    }

    void tone_repolishes_only_on_change() {
        apply("graphite");
        QWidget host;
        auto* l = new QLabel(QStringLiteral("x"), &host);
        l->ensurePolished();
        // Discards the polish made by ensurePolished(), so the counts below belong to tone()
        // alone.
        style_->polished[l] = 0;
        QCOMPARE(tone(l, "val"), l);
        QCOMPARE(style_->polished[l], 1);
        QCOMPARE(l->palette().color(QPalette::WindowText), GRAPHITE.color("accent_text"));
        tone(l, "val");
        // Setting the role it already has must leave the count at 1.
        QCOMPARE(style_->polished[l], 1);
        tone(l, "err");
        QCOMPARE(style_->polished[l], 2);
        QCOMPARE(l->palette().color(QPalette::WindowText), GRAPHITE.color("err"));
        // The role is stored as the dynamic property that selectors such as QLabel[tone="val"]
        // match.
        QCOMPARE(l->property("tone").toString(), QStringLiteral("err"));
    }

    void classic_writes_no_images() {
        use("classic");
        QCOMPARE(skin_qss(), CLASSIC_QSS + focus_qss());
        QVERIFY(!fs::exists(fs::path(vemra::config::APP_DIR())));
    }

    void modern_sheet_names_the_painted_images() {
        use("graphite");
        const QString sheet = skin_qss();
        const QString plain = qss() + focus_qss();
        QVERIFY(sheet.startsWith(plain));
        const QString extra = sheet.mid(plain.size());
        QVERIFY(extra.startsWith(u'\n'));
        QVERIFY(extra.endsWith(u'\n'));
        QCOMPARE(extra.count(u'{'), 11);
        QVERIFY(extra.contains(QStringLiteral("border-left: 1px solid #334155;")));
        QVERIFY(
            extra.contains(QStringLiteral("QSpinBox::up-button:hover, "
                                          "QSpinBox::down-button:hover { background: #334155; }")));

        const struct {
            const char* name;
            int size;
            int uses;
            QColor colour;
        } images[] = {{"up", 12, 1, GRAPHITE.color("muted")},
                      {"down", 12, 2, GRAPHITE.color("muted")},
                      {"check", 14, 1, GRAPHITE.color("accent_txt")}};
        for (const auto& im : images) {
            const fs::path file = skin_dir() / (std::string("graphite_") + im.name + ".png");
            QVERIFY2(fs::exists(file), file.c_str());
            const QString path = QString::fromStdString(file.string());
            QCOMPARE(extra.count(QStringLiteral("image: url(%1);").arg(path)), im.uses);
            QImage img(path);
            QCOMPARE(img.size(), QSize(im.size, im.size));
            QVERIFY(img.hasAlphaChannel());
            QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
            // The polyline passes through its middle point at full strength.
            const QPoint mid = QString(im.name) == "up"     ? QPoint(6, 5)
                               : QString(im.name) == "down" ? QPoint(6, 7)
                                                            : QPoint(6, 9);
            const QColor c = img.pixelColor(mid);
            QVERIFY2(c.alpha() > 200, im.name);
            QCOMPARE(c.rgb() & 0xffffff, im.colour.rgb() & 0xffffff);
        }
        QVERIFY(!fs::exists(skin_dir() / "light_up.png"));
    }

    void switching_skins_rewrites_only_the_current_images() {
        use("graphite");
        skin_qss();
        // Deleting a file turns it into a probe: it exists again only if a later call writes it.
        fs::remove(skin_dir() / "graphite_check.png");
        use("light");
        skin_qss();
        QVERIFY(fs::exists(skin_dir() / "light_up.png"));
        QVERIFY(fs::exists(skin_dir() / "light_check.png"));
        QVERIFY(!fs::exists(skin_dir() / "graphite_check.png"));
        fs::remove(skin_dir() / "light_down.png");
        use("graphite");
        skin_qss();
        // Graphite was painted once before, yet returning to it must write the missing file again.
        QVERIFY(fs::exists(skin_dir() / "graphite_check.png"));
        QVERIFY(!fs::exists(skin_dir() / "light_down.png"));
    }

    void image_folder_that_cannot_be_made_gives_the_plain_sheet() {
        fs::create_directories(env_->appdata());
        std::ofstream(env_->appdata() / "VemraTesk") << "a file where the folder belongs";
        vemra::config::reset_paths();
        use("graphite");
        QCOMPARE(skin_qss(), qss() + focus_qss());
    }

    void checked_box_shows_the_tick_image_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("folder");
        QTest::addRow("graphite") << "graphite"
                                  << "appdata";
        QTest::addRow("light") << "light"
                               << "appdata";
        // The quotes, the closing parenthesis, the semicolon and the brace could each end a url()
        // or its rule early if they were not quoted.
        QTest::addRow("quote in path") << "graphite"
                                       << "o'brien \"q\" (x); }";
        // On Linux a backslash is an ordinary file name character, but in a style sheet it starts
        // an escape.
        QTest::addRow("backslash in path") << "light"
                                           << "back\\slash dir";
    }
    void checked_box_shows_the_tick_image() {
        QFETCH(QString, skin);
        QFETCH(QString, folder);
        const fs::path appdata = env_->root() / folder.toStdString();
        fs::create_directories(appdata);
        // The variable is changed before the reset, so that the image folder is worked out from
        // the new value.
        env_->set("APPDATA", appdata.string());
        vemra::config::reset_paths();
        const Palette& p = get(skin.toStdString());

        use(skin.toStdString());
        // Plain qss() first gives a baseline without images, so tick pixels found later must come
        // from the appended rules.
        qApp->setStyleSheet(qss());
        QWidget host;
        auto* box = new QCheckBox(QStringLiteral("Динь-дон"), &host);
        box->setChecked(true);
        host.resize(140, 30);
        box->setGeometry(4, 4, 130, 22);
        // Without the appended rules the checked square is plain accent.
        QCOMPARE(tick_pixels(grab(&host), p.color("accent"), p.color("accent_txt")), 0);

        apply(skin.toUtf8().constData());
        QVERIFY(fs::exists(skin_dir() / (skin.toStdString() + "_check.png")));
        host.update();
        // Judges the rendered box rather than the sheet's text: had the path been misread, no tick
        // would be drawn and this would fail.
        QVERIFY(tick_pixels(grab(&host), p.color("accent"), p.color("accent_txt")) >= 6);
    }

    void ordinary_paths_stand_bare_in_the_sheet_others_quoted() {
        QCOMPARE(css_url_arg(QStringLiteral("/home/op/.config/VemraTesk/skin/graphite_up.png")),
                 QStringLiteral("/home/op/.config/VemraTesk/skin/graphite_up.png"));
        QCOMPARE(css_url_arg(QStringLiteral("/home/оператор/x_y-1+2~.png")),
                 QStringLiteral("/home/оператор/x_y-1+2~.png"));
        QCOMPARE(css_url_arg(QStringLiteral("C:/Users/A/x.png")),
                 QStringLiteral("C:/Users/A/x.png"));
        // An apostrophe is enough to require quotes, but needs no escape inside double ones.
        QCOMPARE(css_url_arg(QStringLiteral("/home/o'brien/x.png")),
                 QStringLiteral("\"/home/o'brien/x.png\""));
        // Inside the quotes, a double quote and a backslash each gain a leading backslash.
        QCOMPARE(css_url_arg(QStringLiteral("/a \"b\"\\c/x.png")),
                 QStringLiteral("\"/a \\\"b\\\"\\\\c/x.png\""));
        // A path with a line break gives an empty result instead of a quoted one.
        QCOMPARE(css_url_arg(QStringLiteral("/a\nb/x.png")), QString());
    }
};

// Creates the QApplication that the widgets need. The .moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(StyleTest)
#include "style_qtest.moc"
