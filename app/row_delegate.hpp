#pragma once
// Paints a playlist or station row from its label in three pieces: the number at the left, the
// tail (a duration, a station's "[AAC 64k]") whole at the right edge, and the name between
// them, elided alone and laid out in its own direction, so no name hides or captures the
// pieces beside it. GUI thread.
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

namespace vemra::app {

class RowDelegate : public QStyledItemDelegate {
  public:
    // The name the label rules put in a row's text, taken from the row's own data.
    using NameOf = std::function<QString(const QModelIndex&)>;
    RowDelegate(NameOf name_of, QObject* parent);

    // What a row shows where: `name` is the name as drawn, ending in "…" when it was cut.
    struct Layout {
        QString lead;
        QString name;
        QString tail;
        QRect lead_rect;
        QRect name_rect;
        QRect tail_rect;
        Qt::LayoutDirection name_direction = Qt::LeftToRight;
        bool name_cut = false;
    };
    // `option` as the view gives it for the row (its rect, font, widget).
    Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // One line of the font, whatever the row says, so every row is as tall as the others and
    // none is wider than the view.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A row whose name is cut shows its whole label as a tooltip, as plain text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    Layout layout_of(const QStyleOptionViewItem& opt, const QModelIndex& index) const;

    NameOf name_of_;
};

}  // namespace vemra::app
