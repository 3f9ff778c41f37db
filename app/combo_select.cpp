/*
 * Picks a combo-box entry by comparing a wanted value with each entry's item data from the top
 * down. same_data settles missing values first, then numbers, then everything else by exact type.
 */
#include "app/combo_select.hpp"

#include <QComboBox>
#include <QMetaType>

namespace vemra::app {
namespace {

// Bool is not in this list, so true never matches the number 1.
bool is_number(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool same_data(const QVariant& a, const QVariant& b) {
    const bool a_none = !a.isValid() || a.isNull();
    const bool b_none = !b.isValid() || b.isNull();
    // Must come before the number test: a null of a number type converts to 0 and would match a
    // real 0.
    if (a_none || b_none) return a_none && b_none;
    if (is_number(a) && is_number(b)) return a.toDouble() == b.toDouble();
    if (a.metaType() != b.metaType()) return false;
    return a == b;
}

void select_by_data(QComboBox* combo, const QVariant& value) {
    for (int i = 0; i < combo->count(); ++i) {
        if (same_data(combo->itemData(i), value)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace vemra::app
