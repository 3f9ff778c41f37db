#pragma once
// The program's entry: process set-up, the application object, the one main window, the event
// loop and the exit status. GUI thread (the process's first thread).
#include <functional>
#include <memory>

class QWidget;

namespace vemra::app {

// Process set-up before anything opens a file: FFmpeg's own log lines are silenced, since
// failures reach the operator through the window.
void init_process();

// Makes the program's window; may throw anything.
using WindowMaker = std::function<std::unique_ptr<QWidget>()>;

// Runs the program with the window that `make_window` gives (the main window when empty):
// init_process, the application object, SIGTERM and SIGINT as a close request, the window
// shown, the event loop. Gives the loop's status (0 after a close); 1 when anything fails
// before or while the loop runs, with one line about it on standard error.
int run_program(int argc, char** argv, const WindowMaker& make_window = {});

}  // namespace vemra::app
