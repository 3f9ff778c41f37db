#pragma once
// The speaker table of the settings dialog: one grid row of widgets per working-copy entry.
// The table is a view of the dialog's `data`, rebuilt whole; these helpers read and write one
// row. GUI thread only.
#include <QString>

#include "config/settings.hpp"

class QCheckBox;
class QLineEdit;

namespace vemra::dialogs {

// The editable widgets of one table row, in column order.
struct SpeakerRow {
    QLineEdit* name = nullptr;
    QLineEdit* ip = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QCheckBox* enabled = nullptr;
};

// Column captions of the table header, columns 0 to 8.
inline constexpr int TABLE_COLUMNS = 9;
QString column_caption(int column);

// A text field of a speaker record; `fallback` when absent or not a text.
QString record_text(const config::Json& entry, const char* key, const QString& fallback = {});
// The record's enabled flag; true when absent or not a flag.
bool record_enabled(const config::Json& entry);

// Login as the check uses it: trimmed, "admin" when blank.
QString login_of(const QLineEdit* user);

// Overwrites the entry's five fields from its row: name and address trimmed (a blank name keeps
// the old one), login trimmed or "admin", password exactly as typed. Other keys stay.
void collect_row(const SpeakerRow& row, config::Json& entry);

}  // namespace vemra::dialogs
