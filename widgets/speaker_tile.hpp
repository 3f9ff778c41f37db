#pragma once
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QSlider;

namespace vemra::widgets {

class Led;
class Meter;

// Longest speaker name a tile shows, in characters.
inline constexpr int TILE_NAME_CHARS = 12;

// First `max_chars` code points of `name`; never splits a surrogate pair.
QString cut_name(const QString& name, int max_chars = TILE_NAME_CHARS);

// One speaker's tile: lamp, name, address, level meter, volume slider with its value,
// the mute switch "ВЫКЛ" and the target switch "СЮДА". It keeps no speaker data: every
// operator change goes out as a signal with the speaker index. The window writes the widgets
// directly, setting values before it connects the signals. GUI thread only.
class SpeakerTile : public QFrame {
    Q_OBJECT

  public:
    explicit SpeakerTile(int idx, QWidget* parent = nullptr);

    // Marks the tile as on the air; re-polishes only when the mark changes.
    void set_air(bool on);

    const int idx;
    Led* led;
    QLabel* name;
    QLabel* ip;
    Meter* meter;
    QSlider* vol;
    QLabel* volval;
    QPushButton* mute;
    QPushButton* air;

  signals:
    void volume_changed(int idx, float volume);
    void mute_changed(int idx, bool muted);
    void air_changed(int idx, bool on);

  protected:
    bool event(QEvent* e) override;

  private:
    bool _air_mark = false;  // the property "air" holds the boolean true
};

}  // namespace vemra::widgets
