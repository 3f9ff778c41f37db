// Qt's own texts in the real window speak Russian whatever the system's locale (CTest runs this
// program under LANG=C and under an English locale): the folder and file dialogs of the
// playlist and of the announcements, the station address dialog and a text field's menu.
#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/entry.hpp"
#include "tests/app/window_fixture.hpp"

using namespace vemra;

namespace {

// Qt's English words that the dialogs and menus show when no translation is loaded ("OK"
// stays "OK" in Russian too).
const QStringList kEnglish = {"Look in:",
                              "Choose",
                              "Cancel",
                              "Open",
                              "File name:",
                              "Directory:",
                              "Files of type:",
                              "Back",
                              "Forward",
                              "Parent Directory",
                              "Detail View",
                              "List View",
                              "Create New Folder",
                              "Name",
                              "Size",
                              "Type",
                              "Date Modified",
                              "Undo",
                              "Redo",
                              "Cut",
                              "Copy",
                              "Paste",
                              "Delete",
                              "Select All"};

QString bare(QString text) {
    return text.remove(QLatin1Char('&')).split(QLatin1Char('\t')).first().trimmed();
}

// Every text Qt shows in a dialog: labels, buttons and their tips, list headers.
QStringList texts_of(QWidget* d) {
    QStringList out;
    for (QLabel* l : d->findChildren<QLabel*>())
        if (l->isVisibleTo(d) && !l->text().isEmpty()) out << bare(l->text());
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(d)) continue;
        if (!b->text().isEmpty()) out << bare(b->text());
        if (!b->toolTip().isEmpty()) out << bare(b->toolTip());
    }
    for (QHeaderView* h : d->findChildren<QHeaderView*>())
        if (h->isVisibleTo(d) && h->model())
            for (int i = 0; i < h->count(); ++i)
                out << bare(h->model()->headerData(i, h->orientation()).toString());
    return out;
}

// Runs `open`, which shows a modal dialog and waits for it; `look` sees the dialog, which is
// then cancelled.
void while_open(const std::function<void()>& open, const std::function<void(QDialog*)>& look) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        poll.stop();
        seen = true;
        look(d);
        d->reject();
    });
    poll.start();
    open();
    QVERIFY2(seen, "no dialog came up");
}

void check_russian(const QStringList& texts, const QStringList& expected) {
    QVERIFY2(!texts.isEmpty(), "the dialog shows no texts");
    for (const QString& t : texts)
        QVERIFY2(!kEnglish.contains(t), qPrintable(QStringLiteral("English: ") + t));
    for (const QString& e : expected)
        QVERIFY2(texts.contains(e), qPrintable(e + QStringLiteral(" is missing from: ") +
                                               texts.join(QStringLiteral(" | "))));
}

QPushButton* button(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

class QtRussian : public QObject {
    Q_OBJECT
    test::WindowEnv env;
    test::WindowPtr w;

  private slots:
    void initTestCase() {
        // The run is meant to show that the system's locale has no say.
        QVERIFY2(QLocale::system().language() != QLocale::Russian,
                 qPrintable(QLocale::system().name()));
        QVERIFY(app::use_qt_russian());  // as the program's start does
        QVERIFY(app::use_qt_russian());  // a second call installs nothing more
        env.write(test::settings_with({{"127.0.67.1", ""}}));
        w = test::open_window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void file_dialogs_data() {
        QTest::addColumn<QString>("page_button");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<bool>("folder");
        QTest::newRow("+ ПАПКА") << "+ ПАПКА"
                                 << "Папка с музыкой" << true;
        QTest::newRow("+ ФАЙЛЫ") << "+ ФАЙЛЫ"
                                 << "Музыка" << false;
        QTest::newRow("+ ДОБАВИТЬ") << "+ ДОБАВИТЬ"
                                    << "Готовые объявления" << false;
    }
    void file_dialogs() {
        QFETCH(QString, page_button);
        QFETCH(QString, opens);
        QFETCH(bool, folder);
        QPushButton* b = button(w.get(), page_button);
        QVERIFY(b);
        while_open([b] { b->click(); },
                   [&](QDialog* d) {
                       QVERIFY(qobject_cast<QFileDialog*>(d));
                       QCOMPARE(d->windowTitle(), opens);
                       const QStringList texts = texts_of(d);
                       check_russian(
                           texts, {QStringLiteral("Перейти к:"), QStringLiteral("Отмена"),
                                   folder ? QStringLiteral("Выбрать") : QStringLiteral("Открыть")});
                       if (!folder) check_russian(texts, {QStringLiteral("Имя файла:")});
                   });
    }

    // The station address dialog: its buttons, and the menu of its text field.
    void text_field_menu() {
        QPushButton* b = button(w.get(), QStringLiteral("+ ССЫЛКА"));
        QVERIFY(b);
        while_open([b] { b->click(); },
                   [](QDialog* d) {
                       check_russian(texts_of(d), {QStringLiteral("Отмена")});
                       auto* edit = d->findChild<QLineEdit*>();
                       QVERIFY(edit);
                       edit->setText(QStringLiteral("http://127.0.67.1/"));
                       std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
                       QStringList items;
                       for (QAction* a : menu->actions())
                           if (!a->isSeparator()) items << bare(a->text());
                       check_russian(items, {QStringLiteral("Выделить всё")});
                   });
        QCOMPARE(w->stations->count(), 0);
    }

    void cleanupTestCase() { w.reset(); }
};

QTEST_MAIN(QtRussian)
#include "qt_russian_qtest.moc"
