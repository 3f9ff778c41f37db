// Selecting combo-box entries by their item data.
#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

#include "app/combo_select.hpp"

using vemra::app::select_by_data;

// Checks that select_by_data picks the first entry whose item data equals the given value in kind
// and content, and leaves the selection alone when there is none.
class ComboSelect : public QObject {
    Q_OBJECT

  private slots:
    void firstOfEqualEntriesWins() {
        QComboBox c;
        c.addItem("a", 1);
        c.addItem("b", 7);
        c.addItem("c", 3);
        c.addItem("d", 7);
        select_by_data(&c, 7);
        QCOMPARE(c.currentIndex(), 1);
    }
    void noMatchKeepsSelection() {
        QComboBox c;
        c.addItem("a", -1);
        c.addItem("b", 2);
        c.setCurrentIndex(1);
        // Attached after setCurrentIndex, so it counts only signals that come from select_by_data.
        QSignalSpy spy(&c, &QComboBox::currentIndexChanged);
        select_by_data(&c, 5);
        QCOMPARE(c.currentIndex(), 1);
        QCOMPARE(spy.count(), 0);
    }
    // The calls build on one another: each match moves the selection, so the next one cannot pass
    // by standing still. The number -1 and the text "-1" must find different entries.
    void kindsDoNotMix() {
        QComboBox c;
        c.addItem("none", QVariant());
        c.addItem("number", -1);
        c.addItem("text", QString("-1"));
        c.addItem("all", QString("all"));
        c.addItem("double", 2.0);
        select_by_data(&c, QString("-1"));
        QCOMPARE(c.currentIndex(), 2);
        select_by_data(&c, -1);
        QCOMPARE(c.currentIndex(), 1);
        select_by_data(&c, QVariant());
        QCOMPARE(c.currentIndex(), 0);
        select_by_data(&c, QString("all"));
        QCOMPARE(c.currentIndex(), 3);
        select_by_data(&c, 2);  // numbers compare by value
        QCOMPARE(c.currentIndex(), 4);
        // No entry matches, so the index stays at 4 from the call before.
        select_by_data(&c, QString("ALL"));  // texts exactly
        QCOMPARE(c.currentIndex(), 4);
    }
};

QTEST_MAIN(ComboSelect)
#include "speakers_combo_qtest.moc"
