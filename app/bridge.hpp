#pragma once
// Carries events of background threads into the GUI thread: made in the GUI thread and
// connected there with the automatic type, an emit from another thread only queues the call.
#include <QObject>
#include <QString>

namespace vemra::app {

class Bridge : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // Any thread (the engine's end-of-track thread): the playing file track has finished.
    void track_end();
    // Any thread (the duration scan): one playlist file's length in seconds, 0 when unknown.
    void duration(const QString& path, double seconds);
};

}  // namespace vemra::app
