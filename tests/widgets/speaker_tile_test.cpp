// Speaker tile: construction, the three signals, the on-air mark and its border, name cutting.
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "pixels.hpp"
#include "skins/palette.hpp"
#include "skins/qss.hpp"
#include "widgets/led.hpp"
#include "widgets/meter.hpp"
#include "widgets/speaker_tile.hpp"

using vemra::test::grab_image;
using vemra::test::near;
using vemra::test::rgb_text;
using vemra::widgets::cut_name;
using vemra::widgets::SpeakerTile;
namespace skins = vemra::skins;

namespace {

// Counts the re-polishes a widget asks of its style.
class PolishCounter : public QProxyStyle {
  public:
    // Tests set this back to zero just before the step they measure, so polishes caused by setting
    // up the tile or its style do not count.
    int polishes = 0;
    // Overriding this one overload hides the QPalette and QApplication ones of the base class; the
    // using declaration below brings them back into view.
    void polish(QWidget* w) override {
        ++polishes;
        QProxyStyle::polish(w);
    }
    using QProxyStyle::polish;
};

}  // namespace

// Qt Test runs the private slots as tests and calls init() before each of them, and before each
// data row. The tests build their own tiles on the stack, so nothing but the active skin and the
// application's style sheet can pass from one to the next.
class SpeakerTileTest : public QObject {
    Q_OBJECT

  private slots:
    // Resets the two global settings. A failed QCOMPARE or QVERIFY returns from its test at once,
    // so the cleaning up at the end of target_border() can be skipped, and construction() ends
    // with another skin active.
    void init() {
        skins::use("classic");
        qApp->setStyleSheet(QString());
    }

    // The index counts from 0 and the default name from 1: tile 0 reads "Колонка 1" and tile 99
    // "Колонка 100".
    void construction() {
        SpeakerTile t(0);
        QCOMPARE(t.idx, 0);
        QCOMPARE(t.objectName(), QStringLiteral("tile"));
        // Equal minimum and maximum mean a fixed width. It depends on the skin: 102 here under
        // classic, 108 below under graphite.
        QCOMPARE(t.minimumWidth(), 102);
        QCOMPARE(t.maximumWidth(), 102);
        QCOMPARE(t.name->text(), QStringLiteral("Колонка 1"));
        QCOMPARE(t.name->property("tone").toString(), QStringLiteral("name"));
        QVERIFY(t.ip->text().isEmpty());
        QCOMPARE(t.ip->property("tone").toString(), QStringLiteral("small"));
        QCOMPARE(t.volval->text(), QStringLiteral("100"));
        QCOMPARE(t.volval->property("tone").toString(), QStringLiteral("val"));
        QCOMPARE(t.vol->orientation(), Qt::Vertical);
        QCOMPARE(t.vol->minimum(), 0);
        QCOMPARE(t.vol->maximum(), 100);
        QCOMPARE(t.vol->value(), 100);
        QCOMPARE(t.vol->toolTip(), QStringLiteral("Громкость этой колонки"));
        QCOMPARE(t.vol->maximumHeight(), 70);
        QCOMPARE(t.meter->maximumHeight(), 70);
        QCOMPARE(t.led->size(), QSize(10, 10));
        QCOMPARE(t.mute->text(), QStringLiteral("ВЫКЛ"));
        QCOMPARE(t.mute->objectName(), QStringLiteral("mute"));
        QVERIFY(t.mute->isCheckable());
        QCOMPARE(t.mute->toolTip(), QStringLiteral("Заглушить эту колонку"));
        QCOMPARE(t.air->text(), QStringLiteral("СЮДА"));
        QCOMPARE(t.air->objectName(), QStringLiteral("air"));
        QVERIFY(t.air->isCheckable());
        QCOMPARE(t.air->toolTip(),
                 QStringLiteral("Объявления — в эту колонку (можно отметить несколько).\n"
                                "Ничего не отмечено — объявления идут во все колонки."));
        // A new tile has no mark property at all, which set_air() treats as unmarked.
        QVERIFY(!t.property("air").isValid());
        // Names from the settings are shown as they are, never as markup.
        QCOMPARE(t.name->textFormat(), Qt::PlainText);
        QCOMPARE(t.ip->textFormat(), Qt::PlainText);

        SpeakerTile last(99);
        QCOMPARE(last.name->text(), QStringLiteral("Колонка 100"));
        // The skin is switched before the next tile is built, so that tile gets the new skin's
        // width.
        skins::use("graphite");
        SpeakerTile modern(3);
        QCOMPARE(modern.maximumWidth(), 108);
    }

    void volume_signal_and_value_label() {
        SpeakerTile t(4);
        QSignalSpy spy(&t, &SpeakerTile::volume_changed);
        // Filled in while the signal is being delivered: both ends live in one thread, so the
        // lambda runs inside the emit and sees the label as a slot of the program would.
        QString label_when_emitted;
        connect(&t, &SpeakerTile::volume_changed, this,
                [&](int, float) { label_when_emitted = t.volval->text(); });
        t.vol->setValue(100);  // unchanged: nothing
        QCOMPARE(spy.count(), 0);
        t.vol->setValue(37);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 4);
        // The signal carries a fraction, not the slider's number: 37 of 100 goes out as 0.37, and
        // the two ends as 0 and 1.
        QCOMPARE(spy.at(0).at(1).toFloat(), 0.37f);
        QCOMPARE(label_when_emitted, QStringLiteral("100"));  // the signal goes out first
        QCOMPARE(t.volval->text(), QStringLiteral("37"));
        t.vol->setValue(0);
        QCOMPARE(spy.at(1).at(1).toFloat(), 0.0f);
        QCOMPARE(t.volval->text(), QStringLiteral("0"));
        t.vol->setValue(100);
        QCOMPARE(spy.at(2).at(1).toFloat(), 1.0f);
        QCOMPARE(t.volval->text(), QStringLiteral("100"));
        QCOMPARE(spy.count(), 3);
    }

    // The signals follow the checked state of the buttons, so a change made by code is reported as
    // well as a click. Both carry the tile's index and the new state.
    void mute_and_target_switches() {
        SpeakerTile t(2);
        t.resize(t.sizeHint());
        QSignalSpy mute(&t, &SpeakerTile::mute_changed);
        QSignalSpy air(&t, &SpeakerTile::air_changed);
        t.mute->setChecked(true);
        QCOMPARE(mute.count(), 1);
        QCOMPARE(mute.at(0), (QList<QVariant>{2, true}));
        // Blocking the button's own signals is how a state can be put into it silently: the button
        // becomes unchecked, yet the tile reports nothing and the count stays at 1.
        t.mute->blockSignals(true);
        t.mute->setChecked(false);
        t.mute->blockSignals(false);
        QCOMPARE(mute.count(), 1);
        QTest::mouseClick(t.air, Qt::LeftButton);
        QCOMPARE(air.count(), 1);
        QCOMPARE(air.at(0), (QList<QVariant>{2, true}));
        QTest::mouseClick(t.air, Qt::LeftButton);
        QCOMPARE(air.at(1), (QList<QVariant>{2, false}));
        // The button was silently unchecked above, so this click turns it on again and the second
        // report says true, not false.
        QTest::mouseClick(t.mute, Qt::LeftButton);
        QCOMPARE(mute.at(1), (QList<QVariant>{2, true}));
        QCOMPARE(air.count(), 2);
    }

    // set_air() compares the wanted state with the "air" property and touches the style only when
    // they differ. A re-polish is what makes a property selector in the style sheet take effect,
    // and it is too costly to repeat for an unchanged mark.
    void set_air_repolishes_only_on_change() {
        // Declared before the tile so that it is destroyed after it: setStyle() does not take
        // ownership, and the tile keeps a plain pointer to the style.
        PolishCounter counter;
        SpeakerTile t(0);
        t.setStyle(&counter);
        counter.polishes = 0;
        t.set_air(false);
        QCOMPARE(counter.polishes, 0);
        // A call that changes nothing leaves even the property unset, rather than writing false
        // into it.
        QVERIFY(!t.property("air").isValid());
        t.set_air(true);
        t.set_air(true);
        QCOMPARE(counter.polishes, 1);
        QCOMPARE(t.property("air"), QVariant(true));
        t.set_air(false);
        QCOMPARE(counter.polishes, 2);
        QCOMPARE(t.property("air"), QVariant(false));
        // Any other value of the property counts as unmarked.
        t.setProperty("air", QStringLiteral("true"));
        // The text "true" is not the boolean true, so the tile counts as unmarked: clearing it
        // does nothing, while marking it stores a real boolean.
        counter.polishes = 0;
        t.set_air(false);
        QCOMPARE(counter.polishes, 0);
        t.set_air(true);
        QCOMPARE(t.property("air"), QVariant(true));
        // A mark set from outside is the mark all the same.
        t.setProperty("air", false);
        // The property is the only record of the mark. If the tile kept a flag of its own, the
        // direct setProperty() calls here would put the two out of step and the counts would
        // differ.
        counter.polishes = 0;
        t.set_air(false);
        QCOMPARE(counter.polishes, 0);
        t.setProperty("air", true);
        t.set_air(true);
        QCOMPARE(counter.polishes, 0);
        t.set_air(false);
        QCOMPARE(counter.polishes, 1);
        QCOMPARE(t.property("air"), QVariant(false));
        // Takes the tile off the local style and back to the application's.
        t.setStyle(nullptr);
    }

    // The rows give the edge colour without and with the mark. Classic has its colours spelled
    // out; the other two read "border" and "warn" from their palettes, so a palette change needs
    // no edit here.
    void target_border_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QColor>("plain");
        QTest::addColumn<QColor>("marked");
        QTest::newRow("classic") << "classic" << QColor(0x5c, 0x5c, 0x78)
                                 << QColor(0xff, 0x30, 0x30);
        for (const char* key : {"graphite", "light"}) {
            const skins::Palette& skin = skins::get(key);
            QTest::newRow(key) << key << QColor(skin.qtext("border")) << QColor(skin.qtext("warn"));
        }
    }
    void target_border() {
        QFETCH(QString, skin);
        QFETCH(QColor, plain);
        QFETCH(QColor, marked);
        // qss() takes no skin as an argument, so the skin has to be active before the sheet is
        // asked for.
        skins::use(skin.toStdString());
        qApp->setStyleSheet(skins::qss());
        SpeakerTile t(0);
        t.resize(t.sizeHint());
        // Half-way down the side, the sampled pixels stay clear of the corners and of the top and
        // bottom borders.
        const int mid = t.height() / 2;
        QImage img = grab_image(t);
        QVERIFY2(near(img.pixel(0, mid), plain, 2), qPrintable(rgb_text(img.pixel(0, mid))));
        // Unmarked, only the outermost column has to show the border. The next one must be far
        // from the mark colour, hence the wide tolerance of 30, which proves that the thicker
        // border is absent.
        QVERIFY2(!near(img.pixel(1, mid), marked, 30), qPrintable(rgb_text(img.pixel(1, mid))));
        t.set_air(true);
        img = grab_image(t);
        // Marked, the border is at least two pixels thick on both sides: columns 0 and 1 on the
        // left, width-1 and width-2 on the right.
        for (int x : {0, 1}) {
            QVERIFY2(near(img.pixel(x, mid), marked, 2), qPrintable(rgb_text(img.pixel(x, mid))));
            QVERIFY2(near(img.pixel(t.width() - 1 - x, mid), marked, 2),
                     qPrintable(rgb_text(img.pixel(t.width() - 1 - x, mid))));
        }
        t.set_air(false);
        img = grab_image(t);
        QVERIFY2(near(img.pixel(0, mid), plain, 2), qPrintable(rgb_text(img.pixel(0, mid))));
        qApp->setStyleSheet(QString());
    }

    // The limit is 12 code points, not 12 QChars: a character outside the basic plane takes two
    // QChars and still counts as one.
    void cut_name_by_code_points_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Холл"
                               << "Холл";
        // Seven letters, a space and four letters make 12, the longest name that passes unchanged.
        QTest::newRow("exactly 12") << "Колонка холл"
                                    << "Колонка холл";
        QTest::newRow("cyrillic") << "Очень длинное имя"
                                  << "Очень длинно";
        QTest::newRow("empty") << ""
                               << "";
        // Twelve characters are 13 UTF-16 units here; the pair is kept whole.
        QTest::newRow("emoji inside") << "Зал 🎵 номер один"
                                      << "Зал 🎵 номер ";
        // The first note is character 12 but takes units 12 and 13. Cutting at 12 units would
        // leave half a surrogate pair; counting code points keeps it whole and drops the second
        // note.
        QTest::newRow("emoji at the cut") << "Колонка №12🎵🎵"
                                          << "Колонка №12🎵";
        // Fourteen notes are 28 UTF-16 units; the 12 that remain are 24.
        QTest::newRow("emoji only") << QString("🎵").repeated(14) << QString("🎵").repeated(12);
    }
    void cut_name_by_code_points() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(cut_name(name), shown);
    }
};

QTEST_MAIN(SpeakerTileTest)
#include "speaker_tile_test.moc"
