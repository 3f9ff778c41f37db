#pragma once
// Pixel helpers for the widget tests: grab a widget and read exact or nearly exact colours.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace vemra::test {

inline QImage grab_image(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QString rgb_text(QRgb c) {
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

inline QString rgb_text(const QColor& c) {
    return rgb_text(c.rgb());
}

// True when every channel differs by at most `tol`.
inline bool near(QRgb a, const QColor& b, int tol) {
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol &&
           std::abs(qBlue(a) - b.blue()) <= tol;
}

// `over` with the given alpha composed onto the opaque `under`.
inline QColor blend(const QColor& under, const QColor& over, int alpha) {
    auto mix = [alpha](int u, int o) { return (o * alpha + u * (255 - alpha) + 127) / 255; };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

// Number of pixels in `box` within `tol` of `c`.
inline int count_near(const QImage& img, const QRect& box, const QColor& c, int tol) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (near(img.pixel(x, y), c, tol)) ++n;
    return n;
}

}  // namespace vemra::test
