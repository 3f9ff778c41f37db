#include "app/stop_signals.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace vemra::app {

namespace {

int g_pair[2] = {-1, -1};  // [0] read by the GUI thread, [1] written by the handler
std::atomic_flag g_stopping = ATOMIC_FLAG_INIT;
constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void on_stop_signal(int sig) {
    if (g_stopping.test_and_set()) {
        // Asked again while closing: end now, as the signal's default action does.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        fail("socketpair");
    g_stopping.clear();
    notifier_ = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::drain);
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        if (::sigaction(sig, &sa, nullptr) != 0) fail("sigaction");
}

StopSignals::~StopSignals() {
    for (int sig : kSignals) std::signal(sig, SIG_DFL);
    delete notifier_;
    for (int& fd : g_pair) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void StopSignals::drain() {
    char buf[16];
    bool any = false;
    while (::read(g_pair[0], buf, sizeof buf) > 0) any = true;
    if (any) emit requested();
}

void close_for_stop(QWidget& window) {
    // A dialog's own event loop must end first, or the window would close under it: the
    // innermost modal dialog goes first, then the one below it, then any other open dialog.
    for (int guard = 0; guard < 64; ++guard) {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) break;
        d->reject();
        if (QApplication::activeModalWidget() == d) d->hide();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    window.close();
    QCoreApplication::exit(0);
}

}  // namespace vemra::app
