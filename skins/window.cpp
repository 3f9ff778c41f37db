/*
 * Finds files beside the executable, and passes the corner style that fits the current skin to the
 * platform layer.
 */
#include "skins/window.hpp"

#include <QCoreApplication>
#include <QDir>
#include <filesystem>
#include <system_error>

#include "platform/window_corners.hpp"
#include "skins/palette.hpp"

namespace vemra::skins {

QString res_path(const QString& name) {
    QString dir;
    // applicationDirPath() needs an application object. Before one exists, the folder comes from
    // the /proc link to the executable, or is the working directory if that link cannot be read.
    if (QCoreApplication::instance()) {
        dir = QCoreApplication::applicationDirPath();
    } else {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        dir = ec ? QDir::currentPath()
                 : QString::fromStdString(std::filesystem::absolute(exe).parent_path().string());
    }
    return QDir(dir).absoluteFilePath(name);
}

void round_corners(QWidget* w) {
    if (!w || !w->isWindow()) return;
    // internalWinId() is 0 until the window exists: asking never creates a native window.
    const WId id = w->internalWinId();
    if (!id) return;
    platform::set_window_corners(static_cast<std::uintptr_t>(id),
                                 T.modern() ? platform::Corners::round : platform::Corners::square);
}

}  // namespace vemra::skins
