#include "app/row_delegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/playlist_rules.hpp"

namespace vemra::app {

namespace {

QStyle* style_of(const QStyleOptionViewItem& opt) {
    return opt.widget ? opt.widget->style() : QApplication::style();
}

// Where the style puts a row's text: inside the item's padding and the text margin.
QRect text_area(const QStyleOptionViewItem& opt) {
    QStyle* style = style_of(opt);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget)
        .adjusted(margin, 0, -margin, 0);
}

// Whole pixels for a text, with one to spare so the style never cuts what was measured.
int width_of(const QFontMetricsF& fm, const QString& text) {
    return text.isEmpty() ? 0 : static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + 1;
}

}  // namespace

RowDelegate::RowDelegate(NameOf name_of, QObject* parent)
    : QStyledItemDelegate(parent), name_of_(std::move(name_of)) {}

RowDelegate::Layout RowDelegate::layout(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return layout_of(opt, index);
}

RowDelegate::Layout RowDelegate::layout_of(const QStyleOptionViewItem& opt,
                                           const QModelIndex& index) const {
    const LabelParts parts = label_parts(opt.text, name_of_(index));
    const QFontMetricsF fm(opt.font);
    const QRect area = text_area(opt);
    Layout l;
    l.lead = parts.lead;
    l.tail = parts.tail;
    // The number and the tail keep their whole width; the name has what is left between them,
    // with the label's three spaces before the tail.
    const int lead_w = std::min(width_of(fm, parts.lead), area.width());
    const int tail_w = std::min(width_of(fm, parts.tail), area.width() - lead_w);
    const int gap = parts.tail.isEmpty() ? 0 : width_of(fm, QStringLiteral("   "));
    l.lead_rect = QRect(area.left(), area.top(), lead_w, area.height());
    l.tail_rect = QRect(area.right() + 1 - tail_w, area.top(), tail_w, area.height());
    const int name_w = std::max(0, area.width() - lead_w - tail_w - gap);
    l.name_rect = QRect(l.lead_rect.right() + 1, area.top(), name_w, area.height());
    l.name_direction = parts.name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    l.name = fm.elidedText(parts.name, Qt::ElideRight, name_w);
    l.name_cut = l.name != parts.name;
    return l;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = style_of(opt);
    const Layout l = layout_of(opt, index);

    // The row's own background, hover, selection and focus as the skin draws them.
    QStyleOptionViewItem row = opt;
    row.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, opt.widget);

    // Each piece is drawn by the style too, so it takes the colour and font the skin gives the
    // row in its state. The style may pad a row differently in different states, but always
    // alike on both sides: a piece centred in a box as wide as its text plus the same room on
    // either side lands in its rect whatever that padding is. The clip keeps the box's
    // background (the row's own) off the other pieces.
    const QFontMetricsF fm(opt.font);
    const int room = opt.rect.width();
    const auto piece = [&](const QString& text, QRect r, Qt::LayoutDirection dir) {
        r.setWidth(std::min(r.width(), width_of(fm, text)));
        if (text.isEmpty() || r.width() <= 0) return;
        QStyleOptionViewItem p = opt;
        p.state &= ~QStyle::State_HasFocus;
        p.features &=
            ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
        p.text = text;
        p.direction = dir;
        p.displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        p.textElideMode = Qt::ElideNone;
        p.rect = QRect(r.left() - room, opt.rect.top(), r.width() + 2 * room, opt.rect.height());
        painter->save();
        painter->setClipRect(QRect(r.left(), opt.rect.top(), r.width(), opt.rect.height()),
                             Qt::IntersectClip);
        style->drawControl(QStyle::CE_ItemViewItem, &p, painter, opt.widget);
        painter->restore();
    };
    piece(l.lead, l.lead_rect, Qt::LeftToRight);
    piece(l.name, l.name_rect, l.name_direction);
    piece(l.tail, l.tail_rect, Qt::LeftToRight);
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text = QStringLiteral("0");
    return style_of(opt)->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!layout_of(opt, index).name_cut) {
        QToolTip::hideText();
        return true;
    }
    // Escaped, so a file or station name is never read as markup; spaces kept as they stand.
    const QString tip = QStringLiteral("<p style='white-space:pre-wrap'>") +
                        opt.text.toHtmlEscaped() + QStringLiteral("</p>");
    QToolTip::showText(event->globalPos(), tip, view, option.rect);
    return true;
}

}  // namespace vemra::app
