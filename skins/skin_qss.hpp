#pragma once
#include <QPointF>
#include <QString>
#include <filesystem>
#include <vector>

namespace vemra::skins {

// The application style sheet of the current skin: qss(), the focus marks, and in the modern
// skins the rules for spin-box, combo-box and check-box images painted into APP_DIR/skin.
// GUI thread.
QString skin_qss();
// The same with the images under `app_dir`/skin.
QString skin_qss(const std::filesystem::path& app_dir);

// The rules that mark a focused button (and check box) in the current skin's own colours,
// without changing any size; skin_qss puts them right after qss().
QString focus_qss();

// Paints one open polyline (pen 2 px, round caps and joins, antialiased) on a transparent
// size x size image and saves it as <T key>_<name>.png in `folder`; returns the file path
// with native separators turned into "/". The save is not checked.
QString draw(const std::filesystem::path& folder, const QString& name, int size,
             const QString& color, const std::vector<QPointF>& pts);

// `path` as a style-sheet url argument: bare when it holds only characters that need no
// quoting, else quoted with "\" and "\"" escaped. Empty when no form is safe.
QString css_url_arg(const QString& path);

}  // namespace vemra::skins
