#pragma once
// Small pieces the shell's files share.
#include <QSize>
#include <QString>
#include <set>

namespace vemra::app {

// Fixed size of a transport button in the current skin.
QSize transport_button_size();

// The on-air text of the display for an announcement: who it goes to and its phase.
QString on_air_text(const QString& phase, const QString& kind, const std::set<int>& targets, int n);

}  // namespace vemra::app
