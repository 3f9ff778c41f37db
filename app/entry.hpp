#pragma once
// The program's entry: process set-up, the application object, the one main window, the event
// loop and the exit status. GUI thread (the process's first thread).
#include <functional>
#include <memory>

#include <QString>

class QWidget;

namespace vemra::app {

// Process set-up before anything opens a file: FFmpeg's own log lines are silenced, since
// failures reach the operator through the window.
void init_process();

// Qt's own Russian texts for what Qt itself draws (the file dialogs, the standard buttons, the
// text fields' menus), whatever the system's locale, as every other text of the program is
// Russian. Needs the application object; installs once. False, with one line on standard
// error, when the translation is not in `dir` (Qt's own folder when empty): the program goes
// on in Qt's English.
bool use_qt_russian(const QString& dir = {});

// Makes the program's window; may throw anything.
using WindowMaker = std::function<std::unique_ptr<QWidget>()>;

// Runs the program with the window that `make_window` gives (the main window when empty):
// init_process, the application object, Qt's Russian texts, SIGTERM and SIGINT as a close request,
// the window shown, the event loop. Gives the loop's status (0 after a close); 1 when anything
// fails before or while the loop runs, with one line about it on standard error.
int run_program(int argc, char** argv, const WindowMaker& make_window = {});

}  // namespace vemra::app
