// Renders the display widgets in every skin to PNG files, so a person can look at them
// without starting the program:
//   QT_QPA_PLATFORM=offscreen vemra-widgets-gallery <output folder>
// One sheet per skin: the display in its states, the lamps, both meters at several levels
// and a strip of speaker tiles; small widgets are also shown enlarged.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "skins/palette.hpp"
#include "skins/skin_qss.hpp"
#include "widgets/lcd.hpp"
#include "widgets/led.hpp"
#include "widgets/meter.hpp"
#include "widgets/speaker_tile.hpp"

using namespace vemra::widgets;
namespace skins = vemra::skins;

namespace {

// Used both as the margin around the sheet and as the space between one item and the next caption.
constexpr int PAD = 12;
constexpr int LABEL_H = 18;

// A sheet that grows downwards: captioned images, one after another.
class Sheet {
  public:
    // Items are only collected at first; nothing is drawn until render(), because the sheet's size
    // depends on all of them.
    explicit Sheet(QColor background) : background_(background) {}

    void add(const QString& caption, const QImage& img) { items_.push_back({caption, img}); }

    // Each item alone, as <prefix>-NN.png, for a close look.
    bool save_items(const QString& prefix) const {
        // The number is padded to two digits, so the files sort in the order the items were added:
        // 00, 01, 02. The first failed save ends the loop.
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!items_[i].img.save(
                    QStringLiteral("%1-%2.png").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))))
                return false;
        return true;
    }

    // Two passes: one measures, one draws. Both must step by the same amounts, LABEL_H + image
    // height + PAD, or the last items run off the sheet. A single 520 by 60 image gives 544 by
    // 102.
    QImage render() const {
        int w = 0, h = PAD;
        for (const auto& it : items_) {
            w = std::max(w, it.img.width());
            h += LABEL_H + it.img.height() + PAD;
        }
        QImage out(w + 2 * PAD, h, QImage::Format_RGB32);
        out.fill(background_);
        QPainter p(&out);
        // The caption colour follows the background: the dark (24, 24, 32) has a lightness of 28,
        // so its text is white.
        p.setPen(background_.lightness() > 128 ? Qt::black : Qt::white);
        int y = PAD;
        for (const auto& it : items_) {
            p.drawText(QRect(PAD, y, w, LABEL_H), Qt::AlignVCenter, it.caption);
            y += LABEL_H;
            p.drawImage(PAD, y, it.img);
            y += it.img.height() + PAD;
        }
        return out;
    }

  private:
    struct Item {
        QString caption;
        QImage img;
    };
    QColor background_;
    std::vector<Item> items_;
};

// The widget painted over the sheet's background, as it would sit on its panel.
QColor g_background;

// The widget is never shown, so the two things showing would bring are done by hand: polishing,
// which applies the style sheet, and activating the layout, which places the children. The caller
// has to set the size first.
QImage shot(QWidget& w) {
    w.ensurePolished();
    if (w.layout()) w.layout()->activate();
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(g_background);
    // DrawChildren without DrawWindowBackground leaves the widget's own window background out, so
    // the colour filled in above shows through.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

QImage enlarged(const QImage& img, int factor) {
    // Fast transformation repeats pixels instead of blending them: at a factor of 6 each pixel
    // becomes a sharp 6 by 6 block.
    return img.scaled(img.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Images side by side with a gap, on the sheet's background.
QImage row(const std::vector<QImage>& imgs, QColor background, int gap = 8) {
    int w = 0, h = 0;
    for (const auto& i : imgs) {
        w += i.width() + gap;
        h = std::max(h, i.height());
    }
    // The sum holds a gap after every image, so the last one is taken off: five images 60 wide
    // with a gap of 8 give 5 * 68 - 8 = 332. The lower limit of 1 keeps an empty list from making
    // a null image, which cannot be painted on.
    QImage out(std::max(1, w - gap), std::max(1, h), QImage::Format_RGB32);
    out.fill(background);
    QPainter p(&out);
    int x = 0;
    for (const auto& i : imgs) {
        p.drawImage(x, 0, i);
        x += i.width() + gap;
    }
    return out;
}

std::vector<double> ramp() {
    std::vector<double> v(Lcd::BANDS);
    // Runs from 1 / BANDS up to exactly 1.0 in the last band. The cast is needed, since integer
    // division would give 0 for all but the last.
    for (int i = 0; i < Lcd::BANDS; ++i) v[i] = (i + 1) / double(Lcd::BANDS);
    return v;
}

void add_displays(Sheet& sheet) {
    // Each call builds a new display, lets the given function set its fields, and takes one
    // picture. Nothing carries over between cases, so each lists all it needs. Only the width is
    // chosen; the height stays the display's own.
    auto paint = [&](const QString& caption, const std::function<void(Lcd&)>& set, int width,
                     bool zoom = false) {
        Lcd lcd;
        lcd.resize(width, lcd.height());
        set(lcd);
        const QImage img = shot(lcd);
        sheet.add(caption, img);
        if (zoom) sheet.add(caption + " ×2", enlarged(img, 2));
    };
    paint(
        "дисплей: покой", [](Lcd&) {}, 520);
    paint(
        "дисплей: играет, спектр по нарастанию и пики",
        [](Lcd& l) {
            l.state = "play";
            l.time_text = "03:25";
            l.title = "3. Жёлтая река — 04:12";
            l.info = "320 kbps · 44100 Hz";
            // Full ramp once, then a lower one: bars fall back, the peaks hold above them.
            l.set_spectrum(ramp());
            // The top band is given 1.0 once and then 0.55 four times, so its peak and its bar end
            // up at different heights.
            std::vector<double> v = ramp();
            for (auto& x : v) x *= 0.55;
            for (int k = 0; k < 4; ++k) l.set_spectrum(v);
        },
        520, true);
    paint(
        "дисплей: пауза, время видно (_tick 14)",
        [](Lcd& l) {
            l.state = "pause";
            l.time_text = "01:07";
            l.title = "Пауза";
            // Time is set by hand: this tool runs no event loop, so no timer moves the counter
            // before the picture is taken. This case and the next stand on the two sides of the
            // blink, 14 and 15.
            l._tick = 14;
        },
        520);
    paint(
        "дисплей: пауза, время мигает (_tick 15)",
        [](Lcd& l) {
            l.state = "pause";
            l.time_text = "01:07";
            l.title = "Пауза";
            l._tick = 15;
        },
        520);
    paint(
        "дисплей: эфир, яркая фаза",
        [](Lcd& l) {
            l.state = "play";
            l.time_text = "-02:41";
            l.title = "Радио Азаттык";
            l.info = "играет · 128 kbps · mp3";
            l.air = "ВСЕ КОЛОНКИ · объявление";
            // Ticks 0 here and 8 in the next case pick the two phases of the on-air display.
            l._tick = 0;
        },
        520, true);
    paint(
        "дисплей: эфир, тёмная фаза",
        [](Lcd& l) {
            l.state = "play";
            l.time_text = "-02:41";
            l.title = "Радио Азаттык";
            l.air = "Колонка 2, Колонка 5 · динь-дон";
            l._tick = 8;
        },
        520);
    // The same title at rest, moved a little and moved far, to show both the start of scrolling
    // and what follows later on.
    for (int scroll : {0, 80, 400}) {
        paint(
            QStringLiteral("дисплей: длинный заголовок, scroll %1").arg(scroll),
            [scroll](Lcd& l) {
                l.state = "play";
                l.title =
                    "Очень длинное название станции — и ещё длиннее название песни, "
                    "которое никак не помещается";
                l.info = "подключаюсь… · aac";
                l.scroll = scroll;
            },
            520);
    }
    paint(
        "дисплей: узкое окно",
        [](Lcd& l) {
            l.state = "play";
            l.title = "Узко";
            l.air = "очень длинный текст эфира обрезается";
            l.info = "очень длинная строка информации обрезается у края";
        },
        300);
}

void add_lamps(Sheet& sheet, QColor bg) {
    std::vector<QImage> imgs;
    // This lamp gets no set_state() call, so it shows how a lamp looks before the first report.
    Led fresh;
    imgs.push_back(enlarged(shot(fresh), 6));
    for (const char* s : {"on", "off", "air", "none"}) {
        Led led;
        led.set_state(QString::fromLatin1(s));
        imgs.push_back(enlarged(shot(led), 6));
    }
    sheet.add("лампы ×6: новая, on, off, air, none", row(imgs, bg));
}

void add_meters(Sheet& sheet, QColor bg) {
    // The steps are closer together at the quiet end, where small differences are hardest to see.
    // Both kinds of meter get the same values, so the two pictures can be compared level by level.
    const std::vector<double> levels = {0.0, 0.005, 0.02, 0.063, 0.2, 0.5, 1.0};
    std::vector<QImage> vs, hs;
    for (double a : levels) {
        Meter m;
        m.setFixedHeight(70);
        m.set_level(a);
        vs.push_back(enlarged(shot(m), 3));
        HMeter hm;
        // The horizontal meter has both sides set, as no layout is there to stretch it; the
        // upright one above needs only its height.
        hm.resize(160, 8);
        hm.set_level(a);
        hs.push_back(shot(hm));
    }
    sheet.add("Meter ×3 при 0, 0.005, 0.02, 0.063, 0.2, 0.5, 1.0", row(vs, bg, 14));
    std::vector<QImage> hrows;
    for (auto& h : hs) hrows.push_back(enlarged(h, 2));
    // Each strip is 8 * 2 = 16 high plus a gap of 6, so seven levels make 7 * 22 = 154. All strips
    // are of one size, so the first can stand for the rest.
    QImage stack(hrows[0].width(), int(hrows.size()) * (hrows[0].height() + 6),
                 QImage::Format_RGB32);
    stack.fill(bg);
    QPainter p(&stack);
    for (std::size_t i = 0; i < hrows.size(); ++i)
        p.drawImage(0, int(i) * (hrows[0].height() + 6), hrows[i]);
    // Painting has to be finished before the image is handed on, and the painter itself would live
    // until the end of the function.
    p.end();
    sheet.add("HMeter ×2 при тех же уровнях", stack);
}

void add_tiles(Sheet& sheet) {
    QWidget strip;
    strip.setObjectName("panel");
    auto* lay = new QHBoxLayout(&strip);
    lay->setSpacing(4);
    // The last two flags are separate things: target checks the tile's button, while on_air sets
    // the mark on its border through set_air(). The third row has both.
    struct Spec {
        const char* name;
        const char* ip;
        const char* lamp;
        double level;
        int vol;
        bool muted, target, on_air;
    };
    const Spec specs[] = {
        {"Холл", "192.168.0.11", "on", 0.5, 80, false, false, false},
        {"Очень длинное имя колонки", "192.168.0.12", "off", 0.0, 100, false, false, false},
        {"Кафе", "192.168.0.13", "air", 0.9, 37, false, true, true},
        {"Склад", "отключена", "none", 0.0, 0, true, false, false},
    };
    std::vector<SpeakerTile*> tiles;
    for (int i = 0; i < 4; ++i) {
        const Spec& s = specs[i];
        auto* t = new SpeakerTile(i);
        // The tile's number label follows the slider, so it needs no text of its own: 37 here
        // makes it read "37".
        t->vol->setValue(s.vol);
        t->mute->setChecked(s.muted);
        t->air->setChecked(s.target);
        // The tile does not shorten what it is given through its label, so the name is cut here:
        // "Очень длинное имя колонки" becomes "Очень длинно", 12 characters.
        t->name->setText(cut_name(QString::fromUtf8(s.name)));
        t->ip->setText(QString::fromUtf8(s.ip));
        t->meter->set_level(s.level);
        t->led->set_state(QString::fromLatin1(s.lamp));
        t->set_air(s.on_air);
        // Gives the tile to the strip as its child; it is deleted when the strip goes out of
        // scope.
        lay->addWidget(t);
    }
    lay->addStretch(1);
    // A widget that is never shown is not sized to its content, so it is done here, after all the
    // tiles are in.
    strip.resize(strip.sizeHint());
    strip.ensurePolished();
    const QImage img = shot(strip);
    sheet.add("плитки: on, off, эфир и цель, отключена и ВЫКЛ", img);
    sheet.add("плитки ×2", enlarged(img, 2));
}

}  // namespace

// Without an argument the pictures go to the current folder. The first failed save ends the
// program with 1, and the skins after it are not rendered.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    // The modern sheets refer to arrow images; keep them out of the user's data folder.
    QTemporaryDir images;
    for (const skins::Palette* skin : skins::SKINS) {
        const QString key = skin->qtext("key");
        // The skin must be active before the sheet is made and before any widget is built, since
        // both take their values from it.
        skins::use(key.toStdString());
        app.setStyleSheet(skins::skin_qss(images.path().toStdString()));
        const QColor bg = skins::T.modern() ? skins::T.color("bg") : QColor(24, 24, 32);
        // shot() reads this global instead of taking a parameter, so it has to be set before the
        // add_ functions below.
        g_background = bg;
        Sheet sheet(bg);
        add_displays(sheet);
        add_lamps(sheet, bg);
        add_meters(sheet, bg);
        add_tiles(sheet);
        const QString path = dir + "/widgets-" + key + ".png";
        // The sheet is written first, and its single items only if that worked, as <skin>-00.png
        // and so on in the same folder.
        if (!sheet.render().save(path) || !sheet.save_items(dir + "/" + key)) {
            std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
