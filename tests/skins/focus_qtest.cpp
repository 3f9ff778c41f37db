// The focus mark under each skin's application style sheet (offscreen): a button, a title-bar
// tool button and a check box reached by the keyboard look different from the same widget
// without the focus, in the skin's own colour, and nothing changes size or place.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "skins/palette.hpp"
#include "skins/skin_qss.hpp"
#include "tests/support/temp_env.hpp"

using namespace vemra::skins;

namespace {

QImage grab(QWidget* w) {
    QApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that differ between two images of one size.
int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

}  // namespace

class FocusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vemra::test::TempEnv> env_;

  private slots:
    void init() { env_ = std::make_unique<vemra::test::TempEnv>(); }
    void cleanup() {
        use("classic");
        qApp->setStyleSheet(skin_qss());
        env_.reset();
    }

    void focused_widgets_are_marked_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("kind");
        for (const Palette* p : SKINS)
            for (const char* kind : {"button", "checked button", "title button", "check box"})
                QTest::addRow("%s %s", p->text("key").c_str(), kind)
                    << p->qtext("key") << QString::fromLatin1(kind);
    }
    void focused_widgets_are_marked() {
        QFETCH(QString, skin);
        QFETCH(QString, kind);
        use(skin.toStdString());
        qApp->setStyleSheet(skin_qss());

        QWidget host;
        auto* lay = new QHBoxLayout(&host);
        QAbstractButton* target = nullptr;
        if (kind == "check box") {
            target = new QCheckBox(QStringLiteral("Показать пароли"));
        } else if (kind == "title button") {
            auto* t = new QToolButton;
            t->setObjectName(QStringLiteral("tbtn"));
            t->setText(QStringLiteral("✕"));
            t->setFixedSize(28, 22);
            target = t;
        } else {
            target = new QPushButton(QStringLiteral("ЗАКРЫТЬ"));
            if (kind == "checked button") {
                target->setCheckable(true);
                target->setChecked(true);
            }
        }
        target->setFocusPolicy(Qt::StrongFocus);
        auto* other = new QPushButton(QStringLiteral("ОТМЕНА"));
        lay->addWidget(target);
        lay->addWidget(other);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));

        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        const QRect place = target->geometry();
        const QImage plain = grab(target);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        const QImage marked = grab(target);

        QCOMPARE(target->geometry(), place);
        QCOMPARE(marked.size(), plain.size());
        const int diff = differing(plain, marked);
        QVERIFY2(diff >= 8, qPrintable(QStringLiteral("%1 pixels differ").arg(diff)));
        // The mark is the focused frame or face, not a change of the text.
        if (kind == "button") {
            const QColor want = T.modern() ? T.color("accent") : QColor(QStringLiteral("#00d000"));
            QCOMPARE(marked.pixelColor(marked.width() / 2, 0), want);
            QVERIFY(plain.pixelColor(plain.width() / 2, 0) != want);
        }
    }
};

QTEST_MAIN(FocusTest)
#include "focus_qtest.moc"
