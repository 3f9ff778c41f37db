/*
 * Computes the cut text on demand from the current text, font and text rectangle, so painting and
 * the tooltip agree without a cache. Every setter here ends in set_text, which records the text
 * and its long form as a pair. A text set past it leaves that pair stale until the next set_text.
 */
#include "widgets/elided_label.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOption>

namespace vemra::widgets {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The text is cut to the width it gets; it never widens its row.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidedLabel::setText(const QString& text) {
    set_text(text, text);
}

void ElidedLabel::set_text(const QString& text, const QString& whole) {
    set_ = text;
    whole_ = whole;
    QLabel::setText(text);
    fit_tooltip();
}

QString ElidedLabel::whole() const {
    return text() == set_ ? whole_ : text();  // else set through a plain QLabel pointer
}

void ElidedLabel::clear() {
    setText(QString());
}

QRect ElidedLabel::text_rect() const {
    const int m = margin();
    // Margin comes off all four sides, a positive indent off the left only: 100 px with margin 2
    // and indent 4 leaves 92. QLabel's default indent of -1 counts as 0.
    return contentsRect().adjusted(m, m, -m, -m).adjusted(qMax(indent(), 0), 0, 0, 0);
}

QString ElidedLabel::shown() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, text_rect().width());
}

void ElidedLabel::fit_tooltip() {
    const QString all = whole();
    const QString tip = shown() == all ? QString() : all;
    if (toolTip() != tip) setToolTip(tip);
}

void ElidedLabel::paintEvent(QPaintEvent* e) {
    fit_tooltip();  // also after a text set through a plain QLabel pointer
    const QString s = shown();
    // Compared with text(), not whole(): a shortened form that fits is painted by QLabel, though
    // its tooltip is set.
    if (s == text()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    QStyleOption opt;
    opt.initFrom(this);
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&p, text_rect(), align, opt.palette, isEnabled(), s, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    fit_tooltip();
}

void ElidedLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        fit_tooltip();
        update();
    }
}

}  // namespace vemra::widgets
