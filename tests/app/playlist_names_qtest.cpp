// Playlist files whose names are not UTF-8: added from a folder or a drop, they play, get their
// duration, are saved and come back at the next start as rows that still play.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QtTest>
#include <filesystem>

#include "app/file_names.hpp"
#include "tests/app/playlist_fixture.hpp"

using vemra::app::path_bytes;
using vemra::app::path_text;
using vemra::app::test::row_texts;
using vemra::app::test::WindowEnv;

namespace {

constexpr int WAIT_MS = 30000;

// The window's text for a file's full path.
QString text_of(const std::filesystem::path& p) {
    return path_text(QByteArray::fromStdString(p.string()));
}

}  // namespace

class PlaylistNames : public QObject {
    Q_OBJECT

  private slots:
    void namesThatAreNotUtf8PlayAndComeBack() {
        WindowEnv env;
        // Latin-1 "café", a stray 0xff and a name cut in the middle of a UTF-8 sequence.
        const std::string names[] = {"odd/caf\xE9.wav", "odd/\xFF\xFE tone.wav",
                                     "drop/\xD0 cut.mp3"};
        for (const std::string& n : names) env.tone(n, 2.0);
        const QString cafe = text_of(env.media() / names[0]);
        const QString ff = text_of(env.media() / names[1]);
        const QString cut = text_of(env.media() / names[2]);
        QCOMPARE(path_bytes(cafe), QByteArray::fromStdString((env.media() / names[0]).string()));

        {
            auto w = env.window();
            w->add_paths({text_of(env.media() / "odd")});
            // Dropped as a file manager sends it: the name's bytes percent-encoded.
            QMimeData links;
            const QByteArray encoded =
                QByteArray::fromStdString((env.media() / names[2]).string()).toPercentEncoding("/");
            links.setUrls({QUrl::fromEncoded("file://" + encoded)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &links, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(w.get(), &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &links, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.get(), &drop);
            QCOMPARE(w->_paths(), (QStringList{cafe, ff, cut}));

            // The scan finds each file, so every row gets its length.
            QTRY_COMPARE_WITH_TIMEOUT(
                row_texts(w->playlist),
                (QStringList{QString::fromUtf8("1. caf\xEF\xBF\xBD   00:02"),
                             QString::fromUtf8("2. \xEF\xBF\xBD\xEF\xBF\xBD tone   00:02"),
                             QString::fromUtf8("3. \xEF\xBF\xBD cut   00:02")}),
                WAIT_MS);
            for (int r = 0; r < 3; ++r) {
                w->play_index(r);
                QCOMPARE(w->status->text(), QString());
                QVERIFY(w->engine->playing);
                QCOMPARE(w->current, r);
            }
            w->stop();
            w->close();
        }
        // The settings file is valid UTF-8 and holds the three rows.
        const auto saved = env.saved();
        QCOMPARE(saved.at("playlist").size(), std::size_t(3));

        auto w = env.window();
        QCOMPARE(w->_paths(), (QStringList{cafe, ff, cut}));
        for (int r = 0; r < 3; ++r) {
            w->play_index(r);
            QCOMPARE(w->status->text(), QString());
            QVERIFY(w->engine->playing);
        }
        w->close();
        QCOMPARE(env.saved().at("playlist"), saved.at("playlist"));
    }
};

QTEST_MAIN(PlaylistNames)
#include "playlist_names_qtest.moc"
