/*
 * Turns the result of opening stored passwords into one status text. The key's fault picks the
 * sentence: without a fault only the count of unopened passwords matters, and with one the count
 * is ignored and the sentence names the path. The fault cases only choose a template, which is
 * filled with the path and prefixed in one place at the end.
 */
#include "app/password_notice.hpp"

namespace vemra::app {

QString password_notice(const config::PasswordTrouble& trouble) {
    using platform::KeyFault;
    const QString path = QString::fromStdString(trouble.path.string());
    QString why;
    // There is no default branch: a fault value without a case would leave the template empty and
    // show only the prefix, so a new value needs its own text here.
    switch (trouble.key) {
        case KeyFault::none:
            // Zero gives an empty string, meaning there is nothing to report.
            if (trouble.not_opened == 0) return {};
            return QStringLiteral(
                       "Пароли колонок (%1) не открываются ключом этого "
                       "пользователя — введите их заново в настройках")
                .arg(trouble.not_opened);
        case KeyFault::readable_by_others:
            why = QStringLiteral(
                "файл ключа %1 доступен другим пользователям — выполните "
                "chmod 600 %1");
            break;
        case KeyFault::missing:
            why = QStringLiteral(
                "нет файла ключа %1 — верните его из копии или введите пароли "
                "заново в настройках");
            break;
        case KeyFault::other_owner:
            why = QStringLiteral(
                "файл ключа %1 принадлежит другому пользователю — сделайте "
                "его своим (chown) с правами 600");
            break;
        case KeyFault::link:
            why = QStringLiteral(
                "файл ключа %1 — ссылка — положите на её место сам файл с "
                "правами 600");
            break;
        case KeyFault::not_a_file:
            why = QStringLiteral(
                "на месте файла ключа %1 не файл — уберите его и введите "
                "пароли заново в настройках");
            break;
        case KeyFault::wrong_size:
            why = QStringLiteral(
                "файл ключа %1 повреждён — удалите его и введите пароли "
                "заново в настройках");
            break;
        case KeyFault::unreadable:
            why = QStringLiteral("файл ключа %1 не читается — проверьте права: chmod 600 %1");
            break;
        case KeyFault::folder:
            why = QStringLiteral(
                "папка ключа %1 недоступна или чужая — нужна своя папка с "
                "правами 700");
            break;
        case KeyFault::other:
            why = QStringLiteral("ключ %1 не открылся — введите пароли заново в настройках");
            break;
    }
    // One arg call fills every %1, so a template that names the path twice needs no second
    // argument.
    return QStringLiteral("Пароли колонок не прочитаны: ") + why.arg(path);
}

}  // namespace vemra::app
