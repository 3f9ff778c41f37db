#pragma once
#include <QString>
#include <QWidget>

namespace vemra::skins {

// The file `name` in the folder of the running program (not tested for existence).
QString res_path(const QString& name);

// Asks for rounded corners (modern skins) or square ones (classic) on a top-level window;
// child widgets are left alone. Uses only a native window that already exists. GUI thread.
void round_corners(QWidget* w);

}  // namespace vemra::skins
