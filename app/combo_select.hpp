#pragma once
// Selecting a combo-box entry by its item data. GUI thread.
#include <QVariant>

class QComboBox;

namespace vemra::app {

// Value equality of item data: none equals only none, texts compare exactly, numbers by value,
// and a text never equals a number.
bool same_data(const QVariant& a, const QVariant& b);

// Makes the first entry whose data equals `value` current; no match changes nothing.
void select_by_data(QComboBox* combo, const QVariant& value);

}  // namespace vemra::app
