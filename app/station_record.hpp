#pragma once
// A station row keeps its whole station record (key order included) as its Qt::UserRole data.
#include <QListWidgetItem>
#include <QVariant>

#include "config/settings.hpp"

namespace vemra::app {

// The record of a station row; an empty object when the row holds none.
inline config::Json station_of(const QListWidgetItem* item) {
    const QVariant v = item ? item->data(Qt::UserRole) : QVariant();
    return v.canConvert<config::Json>() ? v.value<config::Json>() : config::Json::object();
}

}  // namespace vemra::app
