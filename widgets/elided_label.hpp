#pragma once
#include <QLabel>
#include <QString>

namespace vemra::widgets {

// A one-line plain-text label that ends a text too long for its width in "…" and then shows
// the whole text as its tooltip. text() stays the whole text that was set; the elided one is
// only painted. Re-elided at every resize and change of font or style. GUI thread only.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Hide QLabel's own, so the tooltip follows the text at once.
    void setText(const QString& text);
    void clear();
    // Shows `text`, a shortened form of `whole`: the tooltip then holds `whole`, however much
    // of `text` the width shows.
    void set_text(const QString& text, const QString& whole);
    // The whole text: the one set, or the `whole` given with it.
    QString whole() const;

    // The text as painted at the current width: the whole text, or a prefix of it and "…".
    QString shown() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    QRect text_rect() const;
    // A text shown whole needs no tooltip; a cut one carries the whole text there.
    void fit_tooltip();

    QString set_;    // the text set with `whole_`
    QString whole_;  // what the tooltip holds while `set_` is the text
};

}  // namespace vemra::widgets
