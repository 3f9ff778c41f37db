/*
 * Builds the application style sheet for the skin currently in T and paints the small images it
 * refers to. skin_qss joins the base sheet and the focus rules, which is all the classic skin
 * gets. For a modern skin it then has draw write three PNG files, passes their paths through
 * css_url_arg and appends rules that use them. If the folder cannot be made or a path cannot be
 * quoted, the sheet without images is returned.
 */
#include "skins/skin_qss.hpp"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <system_error>

#include "config/paths.hpp"
#include "skins/palette.hpp"
#include "skins/qss.hpp"

namespace vemra::skins {

namespace fs = std::filesystem;

namespace {

bool bare_url_char(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x80) return true;  // style-sheet names take any non-ASCII character
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    switch (u) {
        case '/':
        case '.':
        case '_':
        case '-':
        case ':':
        case '~':
        case '+':
            return true;
        default:
            return false;
    }
}

}  // namespace

// The first loop both rejects control characters and decides whether quotes are needed. An empty
// path is not bare and comes out as a pair of quotes, so an empty result always means a rejected
// path.
QString css_url_arg(const QString& path) {
    bool bare = !path.isEmpty();
    for (QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
        bare = bare && bare_url_char(c);
    }
    if (bare) return path;
    QString q = QStringLiteral("\"");
    for (QChar c : path) {
        // Inside quotes a backslash starts an escape and a quote ends the string, so each gets a
        // backslash in front: a"b is written as "a\"b".
        if (c == u'\\' || c == u'"') q += u'\\';
        q += c;
    }
    q += u'"';
    return q;
}

QString draw(const fs::path& folder, const QString& name, int size, const QString& color,
             const std::vector<QPointF>& pts) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved, so that all drawing has
        // reached the pixels.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(color), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(pts.data(), int(pts.size()));
    }
    // The skin's key in the name keeps one skin's images from overwriting another's, whose colours
    // differ.
    const fs::path file = folder / (T.text("key") + "_" + name.toStdString() + ".png");
    const QString path = QString::fromStdString(file.string());
    img.save(path, "PNG");
    return QDir::fromNativeSeparators(path);
}

QString skin_qss() {
    return skin_qss(fs::path(config::APP_DIR()));
}

QString focus_qss() {
    // A button reached by Tab shows where Return or Space will act: its frame changes colour
    // at the same width, so nothing moves. Checked buttons already wear the accent.
    if (!T.modern()) {
        return QStringLiteral(R"(
QPushButton:focus, QToolButton:focus { border-color: #00d000; }
QCheckBox::indicator:focus { border-color: #00d000; }
)");
    }
    // The three colours go into a single arg call, and %1 and %2 are each used more than once;
    // every occurrence is replaced.
    return QStringLiteral(R"(
QPushButton:focus, QToolButton:focus { border-color: %1; }
QPushButton:checked:focus, QToolButton:checked:focus { border-color: %2; }
QPushButton#live:focus { border-color: %2; }
QToolButton#tbtn:focus { background: %3; color: %2; }
QCheckBox::indicator:focus { border-color: %1; }
)")
        .arg(T.name("accent"), T.name("hi"), T.name("btn_hover"));
}

QString skin_qss(const fs::path& app_dir) {
    // The focus rules come second because, between rules of equal specificity, the later one wins
    // in a style sheet.
    const QString sheet = qss() + focus_qss();
    if (!T.modern()) return sheet;

    const fs::path folder = app_dir / "skin";
    std::error_code ec;
    // With ec the call reports failure instead of throwing, and a folder that already exists is no
    // error.
    fs::create_directories(folder, ec);
    if (ec) return sheet;

    // Image y grows downwards, so the middle point at y 5, above the ends at y 8, makes the arrow
    // point up.
    const QString up = css_url_arg(
        draw(folder, QStringLiteral("up"), 12, T.name("muted"), {{3, 8}, {6, 5}, {9, 8}}));
    const QString down = css_url_arg(
        draw(folder, QStringLiteral("down"), 12, T.name("muted"), {{3, 4.5}, {6, 7.5}, {9, 4.5}}));
    const QString check =
        css_url_arg(draw(folder, QStringLiteral("check"), 14, T.name("accent_txt"),
                         {{3.5, 7.5}, {6, 10}, {10.5, 4.5}}));
    // A path that cannot be written safely into the sheet leaves the plain sheet in force.
    if (up.isEmpty() || down.isEmpty() || check.isEmpty()) return sheet;

    // All five texts are filled in by one arg call. Chained calls would search the inserted paths
    // again, and a folder name containing "%4" would be altered.
    const QString extra = QStringLiteral(R"(
QSpinBox { padding-right: 22px; }
QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 20px; background: transparent; border: none; border-left: 1px solid %1; }
QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 6px; }
QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 6px; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: %2; }
QSpinBox::up-arrow { image: url(%3); width: 10px; height: 10px; }
QSpinBox::down-arrow { image: url(%4); width: 10px; height: 10px; }
QComboBox { padding-right: 22px; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(%4); width: 10px; height: 10px; }
QCheckBox::indicator:checked { image: url(%5); }
)")
                              .arg(T.name("border"), T.name("btn_hover"), up, down, check);
    return sheet + extra;
}

}  // namespace vemra::skins
