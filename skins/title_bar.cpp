/*
 * Paints a window caption in one of two looks and turns mouse drags and button clicks into actions
 * on the enclosing top-level window. The constructor creates the buttons once, and skin_changed
 * then restyles those same buttons, so it can run again at any skin change. The handlers ask for
 * window() when an event arrives, so they act on whichever window holds the bar then. Press, move
 * and release share _drag, which is set only between a left press and a release.
 */
#include "skins/title_bar.hpp"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "skins/paint_util.hpp"
#include "skins/palette.hpp"

namespace vemra::skins {

const QString TitleBar::CLOSE_SHEET = QStringLiteral(
    "QToolButton{background:transparent;border:none;color:%1;font-size:13px;padding:0;"
    "border-radius:5px;}QToolButton:hover{background:#e81123;color:#fff;}");

TitleBar::TitleBar(const QString& caption, QWidget* parent, bool closable)
    : QWidget(parent), title(caption), lay(new QHBoxLayout(this)) {
    lay->addStretch();
    if (closable) {
        struct Spec {
            const char* role;
            QString text;
            void (QWidget::*action)();
        };
        const Spec specs[] = {
            {"tmin", QStringLiteral("_"), &QWidget::showMinimized},
            {"tclose", QStringLiteral("×"), nullptr},
        };
        for (const Spec& s : specs) {
            auto* b = new QToolButton(this);
            b->setText(s.text);
            b->setObjectName(QStringLiteral("tbtn"));
            b->setProperty("role", QString::fromLatin1(s.role));
            // A null action selects close(), which returns bool and so does not fit the void
            // member pointer.
            if (s.action) {
                connect(b, &QToolButton::clicked, this, [this, a = s.action] { (window()->*a)(); });
            } else {
                connect(b, &QToolButton::clicked, this, [this] { window()->close(); });
            }
            lay->addWidget(b);
            btns.push_back(b);
        }
    }
    // Fixed height, margins and button sizes are set only in this call, so it must follow the
    // creation of the buttons.
    skin_changed();
}

void TitleBar::skin_changed() {
    const bool modern = T.modern();
    setFixedHeight(T.integer("title_h"));
    if (modern) {
        lay->setContentsMargins(0, 1, 6, 1);
        lay->setSpacing(2);
    } else {
        lay->setContentsMargins(0, 1, 3, 1);
        lay->setSpacing(0);
    }
    for (QToolButton* b : btns) {
        // The role property identifies a button for good; its object name cannot, because it
        // changes with the skin below.
        const QString role = b->property("role").toString();
        b->setFixedSize(modern ? QSize(30, 24) : QSize(16, 14));
        if (role == QLatin1String("tmin"))
            b->setText(modern ? QStringLiteral("—") : QStringLiteral("_"));
        else
            b->setText(modern ? QStringLiteral("✕") : QStringLiteral("×"));
        const bool tclose = modern && role == QLatin1String("tclose");
        b->setObjectName(tclose ? QStringLiteral("tclose") : QStringLiteral("tbtn"));
        // An empty sheet takes the close button's own rules away again when the skin goes back to
        // classic.
        b->setStyleSheet(tclose ? CLOSE_SHEET.arg(T.name("muted")) : QString());
    }
    update();
}

void TitleBar::mousePressEvent(QMouseEvent* e) {
    // With the frame at (400, 300) and a press at (500, 310), the offset is (100, 10). Moving the
    // pointer to (520, 330) then puts the frame at (420, 320), so the grabbed point stays under
    // the pointer.
    if (e->button() == Qt::LeftButton)
        _drag = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TitleBar::mouseMoveEvent(QMouseEvent* e) {
    if (_drag) window()->move(e->globalPosition().toPoint() - *_drag);
}

void TitleBar::mouseReleaseEvent(QMouseEvent*) {
    _drag.reset();
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (T.modern())
        paint_modern(p);
    else
        paint_classic(p);
}

void TitleBar::paint_classic(QPainter& p) {
    const QRect r = rect();
    const int w = r.width(), h = r.height();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(70, 70, 110));
    g.setColorAt(1, QColor(30, 30, 56));
    p.fillRect(r, g);
    p.setPen(QPen(QColor(150, 140, 60), 1, Qt::SolidLine));
    for (int y : {6, 9, 12}) p.drawLine(6, y, w - 46, y);
    p.setFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Bold));
    const int tw = p.fontMetrics().horizontalAdvance(title) + 16;
    // With w = 300 and a text 84 wide, tw is 100 and tx is (300 - 40 - 100) / 2 = 80: the title is
    // centred in the width left of the 40 pixels kept for the buttons.
    const int tx = floor_div(w - 40 - tw, 2);
    const QRect box(tx, 0, tw, h);
    // Covers the three lines behind the title. The gradient is set in widget coordinates, so the
    // box blends into the background without an edge.
    p.fillRect(box, g);
    p.setPen(QColor(230, 220, 160));
    p.drawText(box, Qt::AlignCenter, title);
}

void TitleBar::paint_modern(QPainter& p) {
    const QRect r = rect();
    const int w = r.width(), h = r.height();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(r, T.color("title_bg"));
    p.setPen(QPen(T.color("border"), 1, Qt::SolidLine));
    p.drawLine(0, h - 1, w, h - 1);
    const int x0 = 12;
    const int cy = floor_div(h, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(T.color("accent"));
    const int heights[] = {8, 14, 10};
    for (int k = 0; k < 3; ++k) {
        const double hh = heights[k];
        // The bars start at x = 12, 17 and 22 and are centred on cy. With cy = 15 the middle one
        // runs from 8 to 22.
        p.drawRoundedRect(QRectF(x0 + 5 * k, cy - hh / 2, 3, hh), 1.5, 1.5, Qt::AbsoluteSize);
    }
    p.setFont(QFont(QStringLiteral("Segoe UI"), 9, QFont::DemiBold));
    p.setPen(T.color("title_txt"));
    p.drawText(QRect(x0 + 22, 0, w - 120, h), Qt::AlignVCenter, title);
}

}  // namespace vemra::skins
