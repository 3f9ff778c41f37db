#pragma once
#include <QString>
#include <QWidget>

#include "skins/skin_aware.hpp"

namespace vemra::skins {

// A thin painted caption over a panel; height T["section_h"], look from T at every paint.
// Paints no background in the modern look, so the parent shows through. GUI thread.
class SectionBar : public QWidget, public SkinAware {
    Q_OBJECT
  public:
    explicit SectionBar(const QString& caption, QWidget* parent = nullptr);

    void skin_changed() override;

    QString text;  // the caption, painted as given

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace vemra::skins
