// Playlist and station rows in the real window, in every skin: whatever a name's length, script
// or place in the list, each row shows its number and its whole duration (or "[AAC 64k]")
// inside the list's width, only the name is cut with "…", no row makes the list scroll
// sideways, and removing the last row leaves the others as they were.
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>
#include <utility>
#include <vector>

#include "app/playlist_rules.hpp"
#include "app/row_delegate.hpp"
#include "tests/app/window_fixture.hpp"
#include "tests/support/skin_rows.hpp"

using namespace vemra;
using app::RowDelegate;

namespace {

// The option the list itself paints a row with.
struct ListPeek : QListWidget {
    static QStyleOptionViewItem option(const QListWidget* list, int row) {
        QStyleOptionViewItem opt;
        (list->*(&ListPeek::initViewItemOption))(&opt);
        opt.rect = list->visualItemRect(list->item(row));
        return opt;
    }
};

QString repeated(const QString& piece, int length) {
    QString out;
    while (out.size() < length) out += piece;
    return out.left(length);
}

struct Row {
    QString name;
    QString tail;  // what the label puts after the name and its three spaces
    bool is_long;
};

// Six long names (Latin, Cyrillic, mixed right-to-left ones, Arabic) and short ones.
std::vector<Row> long_rows() {
    return {
        {repeated("Long Latin Title Of A Song ", 200), "01:01", true},
        {repeated("Очень длинное название песни ", 200), "62:05", true},
        {repeated("שלום עולם مرحبا بالعالم Русский Mixed ", 160), "01:00", true},
        {"Русский Mixed " + repeated("שלום עולם ", 150), "00:00", true},
        {repeated("أغنية طويلة جدا ", 150), "03:20", true},
        {repeated("NoSpacesAtAll_", 200), "10:00", true},
    };
}
std::vector<Row> short_rows() {
    return {{"Коротко", "00:05", false}, {"a.b", "", false}, {"Short", "59:59", false}};
}

// The long rows first (0), in the middle (1) or last (2), among the short ones.
std::vector<Row> placed(int where) {
    const std::vector<Row> l = long_rows();
    const std::vector<Row> s = short_rows();
    std::vector<std::vector<Row>> parts;
    if (where == 0) parts = {l, s};
    if (where == 1) parts = {{s[0]}, {l[0], l[1], l[2]}, {s[1]}, {l[3], l[4], l[5]}, {s[2]}};
    if (where == 2) parts = {s, l};
    std::vector<Row> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

double seconds_of(const QString& tail) {
    if (tail.isEmpty()) return 0.0;
    if (tail == "00:00") return 0.4;  // known, under a second
    return tail.left(2).toInt() * 60 + tail.mid(3).toInt();
}

RowDelegate* delegate_of(const QListWidget* list) {
    return dynamic_cast<RowDelegate*>(list->itemDelegate());
}

struct Seen {
    RowDelegate::Layout layout;
    QRect rect;
};

std::vector<Seen> seen_rows(const QListWidget* list) {
    std::vector<Seen> out;
    for (int r = 0; r < list->count(); ++r) {
        const QStyleOptionViewItem opt = ListPeek::option(list, r);
        out.push_back({delegate_of(list)->layout(opt, list->model()->index(r, 0)), opt.rect});
    }
    return out;
}

bool same(const Seen& a, const Seen& b) {
    return a.rect == b.rect && a.layout.lead == b.layout.lead && a.layout.name == b.layout.name &&
           a.layout.tail == b.layout.tail && a.layout.lead_rect == b.layout.lead_rect &&
           a.layout.name_rect == b.layout.name_rect && a.layout.tail_rect == b.layout.tail_rect;
}

// The first and last column of `band` holding a pixel other than `ground` (-1, -2: none).
std::pair<int, int> ink_columns(const QImage& img, const QRect& band, QRgb ground) {
    int left = -1;
    int right = -2;
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (img.pixel(x, y) != ground) {
                if (left < 0) left = x;
                right = x;
                break;
            }
    return {left, right};
}

// How wide `text` inks when drawn whole in `font`.
int ink_width(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(text) + 20, fm.height() + 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(10, 2 + fm.ascent(), text);
    p.end();
    const auto [left, right] = ink_columns(img, img.rect(), qRgb(0, 0, 0));
    return right - left + 1;
}

// Every row of `list` against `want` (name and tail, row by row): the number and the tail
// whole and inside the list's width, the name cut only when it does not fit, and the pixels
// drawn where the pieces are (text at the tail, nothing in the gap before it).
void check_rows(const QListWidget* list, const std::vector<Row>& want) {
    QCOMPARE(list->count(), int(want.size()));
    QVERIFY(delegate_of(list));
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    const int width = list->viewport()->width();
    const QImage shot = list->viewport()->grab().toImage();
    const std::vector<Seen> rows = seen_rows(list);
    int painted = 0;
    for (int r = 0; r < list->count(); ++r) {
        const RowDelegate::Layout& l = rows[std::size_t(r)].layout;
        const Row& row = want[std::size_t(r)];
        const QString at = QString::number(r) + ": " + row.name.left(20);
        QVERIFY2(rows[std::size_t(r)].rect.right() < width, qPrintable(at));
        QCOMPARE(l.lead, QString::number(r + 1) + ". ");
        QCOMPARE(l.tail, row.tail);
        QVERIFY2(l.lead_rect.left() >= 0 && l.lead_rect.right() < l.name_rect.left(),
                 qPrintable(at));
        const QFontMetrics fm(list->font());
        QVERIFY2(fm.horizontalAdvance(l.lead) <= l.lead_rect.width(), qPrintable(at));
        if (!row.tail.isEmpty()) {
            QVERIFY2(l.name_rect.right() < l.tail_rect.left(), qPrintable(at));
            QVERIFY2(l.tail_rect.right() < width, qPrintable(at));
            // At the right edge of the row, not after the name.
            QVERIFY2(l.tail_rect.right() >= width - 24, qPrintable(at));
            QVERIFY2(fm.horizontalAdvance(l.tail) <= l.tail_rect.width(), qPrintable(at));
        }
        QVERIFY2(fm.horizontalAdvance(l.name) <= l.name_rect.width() + 1, qPrintable(at));
        QCOMPARE(l.name_cut, row.is_long);
        if (row.is_long) {
            QVERIFY2(l.name.endsWith(u'…'), qPrintable(at));
            // Qt keeps a cut Arabic letter joined to the "…" with a zero-width joiner.
            QString kept = l.name.chopped(1);
            if (kept.endsWith(QChar(0x200D))) kept.chop(1);
            QVERIFY2(row.name.startsWith(kept), qPrintable(at + " / " + l.name));
            QVERIFY2(l.name.size() > 3, qPrintable(at));  // the name still shows
        } else {
            QCOMPARE(l.name, row.name);
        }
        QCOMPARE(l.name_direction, row.name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);

        // Pixels, for the rows in sight: the number and the tail are drawn whole in their
        // rects (their ink as wide as their glyphs), and nothing stands in the gap between
        // the name and the tail.
        const QRect cell = rows[std::size_t(r)].rect;
        if (cell.bottom() >= shot.height() || cell.top() < 0) continue;
        const int mid = l.lead_rect.center().y();
        const QRgb ground = shot.pixel(l.lead_rect.left() - 2, mid);
        const auto check_ink = [&](const QString& text, const QRect& piece, int from, int to) {
            const QRect band(from, mid - 5, to - from + 1, 11);
            const auto [left, right] = ink_columns(shot, band, ground);
            QVERIFY2(left >= piece.left() && right <= piece.right(),
                     qPrintable(at + " ink outside " + text));
            QVERIFY2(right - left + 1 >= ink_width(list->font(), text) - 1,
                     qPrintable(at + " cut " + text));
        };
        check_ink(l.lead, l.lead_rect, cell.left(), l.lead_rect.right());
        if (row.tail.isEmpty()) continue;
        check_ink(l.tail, l.tail_rect, l.name_rect.right() + 2, width - 1);
        if (QTest::currentTestFailed()) return;
        ++painted;
    }
    QVERIFY(painted > 0);
}

}  // namespace

class PlaylistRows : public QObject {
    Q_OBJECT
    test::WindowEnv env;

    static void fill_playlist(app::MainWindow& w, const std::vector<Row>& rows, int batch) {
        QStringList paths;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QString p = QString("/муз/%1-%2/").arg(batch).arg(i) + rows[i].name + ".mp3";
            // Known beforehand, so no scan starts that would relabel the rows meanwhile.
            w.durations[p] = seconds_of(rows[i].tail);
            paths << p;
        }
        w.clear_playlist();
        w.add_paths(paths);
    }

    // The real window in `skin` with one disabled speaker at `ip`, shown, and tall enough to
    // show the rows of these tests; none when it is not exposed.
    test::WindowPtr shown_window(const QString& skin, const char* ip) {
        config::Json s = test::settings_with({{ip, "", false}});
        s["skin"] = skin.toStdString();
        env.write(s);
        auto w = test::open_window();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        w->resize(w->width(), 1100);
        QCoreApplication::processEvents();
        return w;
    }

  private slots:
    void playlistRowsShowNumberAndDuration_data() { test::skin_rows(); }
    void playlistRowsShowNumberAndDuration() {
        QFETCH(QString, skin);
        auto w = shown_window(skin, "127.0.66.1");
        QVERIFY(w);

        for (int where = 0; where < 3; ++where) {
            std::vector<Row> rows = placed(where);
            // A short row after them as well, which used to flip the list to the other fault.
            for (const bool short_last : {false, true}) {
                if (short_last) rows.push_back({"Последняя", "00:07", false});
                fill_playlist(*w, rows, where * 2 + short_last);
                w->playlist->setCurrentRow(1);
                QCoreApplication::processEvents();
                check_rows(w->playlist, rows);
                if (QTest::currentTestFailed()) return;

                // Removing the last row changes no other row.
                const std::vector<Seen> before = seen_rows(w->playlist);
                w->playlist->clearSelection();
                w->playlist->item(w->playlist->count() - 1)->setSelected(true);
                w->remove_selected();
                QCoreApplication::processEvents();
                const std::vector<Seen> after = seen_rows(w->playlist);
                QCOMPARE(after.size(), before.size() - 1);
                for (std::size_t r = 0; r < after.size(); ++r) QVERIFY(same(after[r], before[r]));
                rows.pop_back();
                check_rows(w->playlist, rows);
                if (QTest::currentTestFailed()) return;
            }
        }
    }

    // A row whose name is cut shows its whole label on hover, as plain text; a row that shows
    // its whole name has no tooltip.
    void cutRowShowsItsWholeLabelAsTooltip() {
        auto w = shown_window("classic", "127.0.66.3");
        QVERIFY(w);
        const QString cut = repeated("<b>Не жирный &amp; <br>без строки   ", 200);
        fill_playlist(*w, {{cut, "01:01", true}, {"Коротко <i>x", "00:05", false}}, 9);
        QCoreApplication::processEvents();
        QListWidget* list = w->playlist;
        const auto hover = [&](int row) {
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &tip);
        };
        hover(0);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), list->item(0)->text());
        QCOMPARE(list->item(0)->text(), "1. " + cut + "   01:01");
        hover(1);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Station rows keep their "[codec rate]" the same way.
    void stationRowsShowNumberAndStreamKind_data() { test::skin_rows(); }
    void stationRowsShowNumberAndStreamKind() {
        QFETCH(QString, skin);
        auto w = shown_window(skin, "127.0.66.2");
        QVERIFY(w);
        w->pages->setCurrentIndex(1);
        std::vector<Row> want;
        const std::vector<Row> rows = placed(1);
        const char* kinds[][2] = {{"MP3", "128"}, {"AAC", "64"}, {"", "320"}, {"OPUS", "0"}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& kind = kinds[i % 4];
            config::Json st =
                app::typed_station("http://127.0.0.1/" + QString::number(i), rows[i].name);
            st["codec"] = kind[0];
            st["bitrate"] = std::atoi(kind[1]);
            w->add_station(st);
            want.push_back({rows[i].name, "[" + app::station_extra(st) + "]", rows[i].is_long});
        }
        QCoreApplication::processEvents();
        check_rows(w->stations, want);
    }
};

QTEST_MAIN(PlaylistRows)
#include "playlist_rows_qtest.moc"
