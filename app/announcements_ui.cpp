// The ready-announcement list: adding, removing and putting a file on the air.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <iostream>

#include "app/file_names.hpp"
#include "app/main_window.hpp"
#include "app/speaker_rules.hpp"

namespace vemra::app {

// Cancelling the dialog yields an empty list, so no row is added and the settings are saved as
// they stand.
void MainWindow::_ann_add() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Готовые объявления"), QString(),
                                      QStringLiteral("Аудио (*.mp3 *.wav *.ogg *.m4a)"));
    for (const QString& chosen : files) {
        const QString path = path_from_qt(chosen);
        auto* row = new QListWidgetItem(ann_title(path_shown(path)));
        // The row's data holds the full path text, which _ann_play turns back into file name
        // bytes. The label can't serve for that, since path_shown replaces each kept byte with the
        // same U+FFFD.
        row->setData(Qt::UserRole, path);
        annlist->addItem(row);
    }
    _save_settings();
}

void MainWindow::_ann_del() {
    // selectedItems returns a list of its own, so rows can be taken out during the loop. takeItem
    // hands the item over to the caller, hence the delete.
    for (QListWidgetItem* row : annlist->selectedItems())
        delete annlist->takeItem(annlist->row(row));
    _save_settings();
}

void MainWindow::_ann_play() {
    QListWidgetItem* row = annlist->currentItem();
    if (!row) return;
    if (engine->live()) {
        status->setText(QStringLiteral("Идёт живой эфир — сначала выключите его (F9)"));
        return;
    }
    try {
        const std::string path = path_bytes_std(row->data(Qt::UserRole).toString());
        engine->play_announcement(path, _targets(), chime->isChecked());
    } catch (const std::exception& e) {
        status->setText(QStringLiteral("Не открылся файл объявления"));
        std::cout << "ann: " << e.what() << std::endl;
    }
}

void MainWindow::_fit_ann() {
    annlist->setFixedHeight(std::max(70, _ann_col->sizeHint().height()));
}

}  // namespace vemra::app
