#pragma once
// Qt Test data rows for a test that runs once in every skin: a "skin" column holding each
// skin's key, in the order the settings dialog offers them.
#include <QString>
#include <QtTest>

#include "skins/palette.hpp"

namespace vemra::test {

inline void skin_rows() {
    QTest::addColumn<QString>("skin");
    for (const skins::Palette* skin : skins::SKINS) {
        const QString key = skin->qtext("key");
        QTest::newRow(qPrintable(key)) << key;
    }
}

}  // namespace vemra::test
