// A stop signal while the settings dialog is open: the dialog is cancelled, the window runs its
// closing steps, and nothing after the dialog opens the sound devices again.
#include <QDialog>
#include <QTimer>
#include <QtTest>
#include <csignal>

#include "app/stop_signals.hpp"
#include "tests/app/speakers_window.hpp"

using vemra::test::quiet_settings;
using vemra::test::WindowEnv;

class WindowStop : public QObject {
    Q_OBJECT

  private slots:
    void stopSignalDuringTheSettingsDialog() {
        WindowEnv env(quiet_settings(3));
        auto& w = env.w();
        w.show();
        QVERIFY(w.engine->mic.has_stream());
        vemra::app::StopSignals stops;
        connect(&stops, &vemra::app::StopSignals::requested, &w,
                [&w] { vemra::app::close_for_stop(w); });

        bool raised = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg || !dlg->isVisible()) return;
            poll.stop();
            raised = true;
            std::raise(SIGTERM);
        });
        poll.start();
        QTimer::singleShot(60000, &w, [] {  // a signal that went unheard must not hang the test
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        w._settings();

        QVERIFY(raised);
        QVERIFY(w._shut_down);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.engine->_running);
        QVERIFY(!w.engine->mic.has_stream());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The settings were written by the close, with the speakers the dialog did not change.
        QCOMPARE(WindowEnv::stored()["speakers"].size(), std::size_t(3));
    }
};

QTEST_MAIN(WindowStop)
#include "window_stop_qtest.moc"
