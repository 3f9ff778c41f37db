#pragma once
// Local file names as the window holds them. A Linux file name is a string of bytes, often
// but not always UTF-8; the window, its lists and the settings file hold text. A name that is
// valid UTF-8 keeps its characters. Every byte that is not part of a valid UTF-8 sequence
// becomes one private-use character U+EF00 + byte (U+EF80 .. U+EFFF), and so do the bytes of
// a name's own characters from that range, so the text always gives back the same bytes and
// stays valid UTF-8 in the settings file. Pure functions, any thread.
#include <QByteArray>
#include <QString>
#include <string>

namespace vemra::app {

// The window's text for a file name's bytes.
QString path_text(const QByteArray& bytes);
// The file name's bytes for the window's text: the exact inverse of path_text.
QByteArray path_bytes(const QString& text);
std::string path_bytes_std(const QString& text);
// A path handed over by Qt (file dialogs), whose characters are already decoded.
QString path_from_qt(const QString& qt_path);
// For labels: every kept byte shown as U+FFFD.
QString path_shown(const QString& text);

}  // namespace vemra::app
