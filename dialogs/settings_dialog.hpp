#pragma once
// The settings dialog: speaker list (with a login test per speaker), sound devices, ducking,
// microphone gain, music during live talk and the skin with a live preview. It edits a working
// copy; only a save writes into the settings record it was given, and the caller applies the
// result (mapping, devices, skin). Built anew for each opening and run with exec().
// GUI thread only.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "config/settings.hpp"
#include "config/store.hpp"
#include "dialogs/speaker_table.hpp"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace vemra::dialogs {

class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    // `settings` is the caller's own record, not a copy: a save writes into it, nothing else
    // does. It must outlive the dialog.
    explicit SettingsDialog(config::Json& settings, QWidget* parent = nullptr);

    // Makes the first entry whose item data equals `value` current; leaves the combo as it is
    // when no entry does. None equals only none, texts compare exactly, numbers by value.
    static void _select(QComboBox* combo, const QVariant& value);

    // Speaker table (speaker_table.cpp).
    void _build_rows();
    void _collect();
    void _add(int count);
    void _add_many();
    void _remove(int k);
    void _show_pw(bool on);
    void _same_pw();
    // Blocks the GUI thread for the login check (up to its network time-out).
    void _test(QLineEdit* ip, QLineEdit* user, QLineEdit* pw, QLabel* label);

    // Says under the table why password fields are empty: the stored passwords that a load
    // could not open (`trouble`; the constructor takes the last load's) and that were not
    // entered since. Hidden when none is.
    void set_password_trouble(const config::PasswordTrouble& trouble);

    // "СОХРАНИТЬ": refuses repeated addresses of enabled speakers, else fills `mapping`, writes
    // the dialog's values into `s` and accepts.
    void _save();

    config::Json& s;
    QLabel* count_lbl = nullptr;
    // Working copy of the speaker list in table order; each entry also holds "src", its index
    // in the settings' list when the dialog opened, or null for a speaker added here.
    config::Json data;
    std::vector<SpeakerRow> rows;
    bool show_pw = false;
    QWidget* grid_host = nullptr;
    QGridLayout* grid = nullptr;
    QScrollArea* area = nullptr;
    QLabel* pw_note = nullptr;  // why password fields are empty; hidden unless set
    QComboBox* mic = nullptr;   // item data: device name, or none for the default
    QComboBox* mon = nullptr;
    QSpinBox* duck = nullptr;  // percent 0..100
    QSpinBox* gain = nullptr;  // percent 10..500
    QComboBox* live_duck = nullptr;
    QComboBox* skin = nullptr;  // item data: skin key

    // After a save: for each new speaker position, its old index, or nullopt for a new one.
    std::vector<std::optional<int>> mapping;

  signals:
    // The newly chosen skin's key, at each change of the skin choice after construction.
    void skin_preview(const QString& key);

  private:
    void fill_devices();
};

}  // namespace vemra::dialogs
