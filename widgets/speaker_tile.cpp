/*
 * Builds one speaker's panel and turns slider and button changes into signals that carry idx. The
 * constructor sets the slider's starting value before connecting anything, so building a tile
 * emits none of them. The on-air mark lives in the dynamic property "air": set_air writes it,
 * event() copies it into _air_mark, and set_air compares with that copy to skip needless style
 * work.
 */
#include "widgets/speaker_tile.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVariant>

#include "widgets/led.hpp"
#include "widgets/look.hpp"
#include "widgets/meter.hpp"

namespace vemra::widgets {

namespace {

// The label has no parent yet; the caller must add it to a layout, through which the tile becomes
// its owner.
QLabel* label(const QString& text, const char* role) {
    auto* l = new QLabel(text);
    // Names and addresses come from the settings file: never rich text.
    l->setTextFormat(Qt::PlainText);
    text_role(l, role);
    return l;
}

QPushButton* switch_button(const QString& text, const char* object_name, const QString& tip) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(object_name));
    b->setCheckable(true);
    b->setToolTip(tip);
    return b;
}

}  // namespace

// Counts UTF-16 units while stepping by code points: for "A", an emoji and "B" with max_chars = 2,
// units goes 1, then 3, and the emoji stays whole. A max_chars of 0 or less gives an empty string.
QString cut_name(const QString& name, int max_chars) {
    qsizetype units = 0;
    for (int chars = 0; chars < max_chars && units < name.size(); ++chars) {
        // The bounds test protects the look-ahead when the name ends in a high surrogate; an
        // unpaired surrogate counts as one character.
        const bool pair = name[units].isHighSurrogate() && units + 1 < name.size() &&
                          name[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return name.left(units);
}

SpeakerTile::SpeakerTile(int idx_, QWidget* parent) : QFrame(parent), idx(idx_) {
    setObjectName(QStringLiteral("tile"));
    setFixedWidth(tile_width());

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(2);

    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    led = new Led();
    // idx counts from 0 and the shown number from 1, while the signals carry the raw idx.
    name = label(QStringLiteral("Колонка %1").arg(idx + 1), "name");
    top->addWidget(led);
    top->addWidget(name, 1);
    lay->addLayout(top);

    ip = label(QString(), "small");
    lay->addWidget(ip);

    auto* mid = new QHBoxLayout();
    mid->setSpacing(4);
    meter = new Meter();
    meter->setFixedHeight(70);
    vol = new QSlider(Qt::Vertical);
    vol->setRange(0, 100);
    vol->setValue(100);
    vol->setFixedHeight(70);
    vol->setToolTip(QStringLiteral("Громкость этой колонки"));
    volval = label(QStringLiteral("100"), "val");
    mid->addWidget(meter);
    mid->addWidget(vol);
    mid->addWidget(volval);
    lay->addLayout(mid);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    mute = switch_button(QStringLiteral("ВЫКЛ"), "mute", QStringLiteral("Заглушить эту колонку"));
    air = switch_button(QStringLiteral("СЮДА"), "air",
                        QStringLiteral("Объявления — в эту колонку (можно отметить несколько).\n"
                                       "Ничего не отмечено — объявления идут во все колонки."));
    buttons->addWidget(mute);
    buttons->addWidget(air);
    lay->addLayout(buttons);

    // The slider's 0..100 goes out as 0..1, so 50 is sent as 0.5. valueChanged also fires when
    // code sets a new value, not just when the operator drags.
    connect(vol, &QSlider::valueChanged, this,
            [this](int value) { emit volume_changed(idx, static_cast<float>(value / 100.0)); });
    connect(vol, &QSlider::valueChanged, volval,
            [this](int value) { volval->setText(QString::number(value)); });
    connect(mute, &QPushButton::toggled, this, [this](bool on) { emit mute_changed(idx, on); });
    connect(air, &QPushButton::toggled, this, [this](bool on) { emit air_changed(idx, on); });
}

void SpeakerTile::set_air(bool on) {
    if (_air_mark == on) return;
    // Qt delivers the property change to event() before setProperty returns, so _air_mark is
    // already up to date and is not assigned here.
    setProperty("air", on);
    // Qt does not re-evaluate style sheet rules that depend on a property when it changes; the
    // unpolish and polish pair makes the new mark visible.
    style()->unpolish(this);
    style()->polish(this);
}

bool SpeakerTile::event(QEvent* e) {
    // set_air runs for every tile at every refresh, and reading a property by name walks all
    // the widget's properties first: the mark is read once here, whenever the property changes.
    if (e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "air") {
        const QVariant current = property("air");
        // Only a real boolean true counts as marked: a number, a string or a removed property
        // reads as false.
        _air_mark = current.typeId() == QMetaType::Bool && current.toBool();
    }
    return QFrame::event(e);
}

}  // namespace vemra::widgets
