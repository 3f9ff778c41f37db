#pragma once
// SIGTERM (logout, service stop) and SIGINT (Ctrl+C in a terminal) as a close request of the
// program. The handler only writes one byte into a socket pair; the GUI thread reads it and
// emits `requested`. A second signal while the first is still being handled ends the process
// at once, by that signal.
#include <QObject>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace vemra::app {

class StopSignals : public QObject {
    Q_OBJECT
  public:
    // GUI thread, with the application object made. One at a time; throws std::system_error
    // when the pair or the handlers cannot be made.
    explicit StopSignals(QObject* parent = nullptr);
    // Gives both signals their default action back.
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  signals:
    void requested();

  private:
    void drain();
    QSocketNotifier* notifier_ = nullptr;
};

// What a close request does to the program's window: every dialog that is open is cancelled,
// then the window closes as by its close button (its closing steps run), and the event loop
// ends with status 0.
void close_for_stop(QWidget& window);

}  // namespace vemra::app
