// The Windows families the looks name resolve to faces of nearly the same widths and heights.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QtTest>

#include "skins/fonts.hpp"

using namespace vemra::skins;

namespace {

// Metrics of the Windows faces, in em: the mean advance of "A".."Z" and "a".."z" (the cell
// width for the monospaced face) and, where known, ascent plus descent (0: not checked).
struct Reference {
    const char* family;
    double mean_advance;
    double line;
    bool fixed_pitch;
};
const Reference REFERENCES[] = {
    {"Segoe UI", 0.55, (2210.0 + 514.0) / 2048.0, false},
    {"Tahoma", 1122.0 / 2048.0, (2049.0 + 423.0) / 2048.0, false},
    {"Consolas", 1126.0 / 2048.0, 0.0, true},
};

const QString LATIN = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

QFont at_100px(const QString& family, int weight = QFont::Normal) {
    QFont f(family);
    f.setPixelSize(100);
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace

class Fonts : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { use_fonts(); }

    void families_resolve_to_their_stand_ins_data() {
        QTest::addColumn<QString>("family");
        for (const FontStandIn& f : font_stand_ins())
            QTest::newRow(qPrintable(f.family)) << f.family;
    }
    void families_resolve_to_their_stand_ins() {
        QFETCH(QString, family);
        const FontStandIn* entry = nullptr;
        for (const FontStandIn& f : font_stand_ins())
            if (f.family == family) entry = &f;
        QVERIFY(entry);
        QStringList accepted = QStringList{family} + entry->substitutes;
        const QString got = QFontInfo(at_100px(family)).family();
        QVERIFY2(accepted.contains(got), qPrintable(family + " is drawn with " + got));
        // The preferred face is installed by scripts/deps.sh: a fallback means a missing package.
        if (got != family) QCOMPARE(got, entry->substitutes.first());
        // Bold, as the section bars and the classic title ask for, keeps the same face.
        QCOMPARE(QFontInfo(at_100px(family, QFont::Bold)).family(), got);
        QVERIFY(QFontInfo(at_100px(family, QFont::Bold)).bold());
    }

    void stand_ins_keep_the_widths_and_heights_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(REFERENCES)); ++i)
            QTest::newRow(REFERENCES[i].family) << i;
    }
    void stand_ins_keep_the_widths_and_heights() {
        QFETCH(int, index);
        const Reference& ref = REFERENCES[index];
        const QFont f = at_100px(QString::fromLatin1(ref.family));
        const QFontMetricsF fm(f);
        const double mean = fm.horizontalAdvance(LATIN) / LATIN.size() / 100.0;
        const double line = (fm.ascent() + fm.descent()) / 100.0;
        const QString got = QFontInfo(f).family();
        QVERIFY2(qAbs(mean / ref.mean_advance - 1.0) < 0.03,
                 qPrintable(QStringLiteral("%1: mean advance %2 em").arg(got).arg(mean)));
        if (ref.line > 0)
            QVERIFY2(qAbs(line / ref.line - 1.0) < 0.06,
                     qPrintable(QStringLiteral("%1: line %2 em").arg(got).arg(line)));
        QCOMPARE(QFontInfo(f).fixedPitch(), ref.fixed_pitch);
        // Russian text is drawn by the face itself, not by a fallback of another width.
        const QString cyrillic = QStringLiteral("ГРОМК. ПОВТОР ПЕРЕМЕШ. КОЛОНКИ");
        for (QChar c : cyrillic) QVERIFY2(QFontMetricsF(f).inFont(c), qPrintable(got));
    }

    void calling_again_changes_nothing() {
        const QStringList before = QFont::substitutes(QStringLiteral("Segoe UI"));
        const int faces = QFontDatabase::families().size();
        use_fonts();
        QCOMPARE(QFont::substitutes(QStringLiteral("Segoe UI")), before);
        QCOMPARE(QFontDatabase::families().size(), faces);
    }
};

QTEST_MAIN(Fonts)
#include "fonts_qtest.moc"
