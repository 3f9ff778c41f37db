/*
 * Turns the outcome of opening the stored passwords into three Russian texts of growing detail.
 * Without a key fault, the number of unopened passwords decides between silence and a message
 * about a key that does not fit. With one, the fault picks a template, the path is filled in, and
 * the resulting sentence serves both the full message and the dialog note.
 */
#include "config/password_words.hpp"

namespace vemra::config {

namespace {

// Puts `path` in place of each "%1".
std::string with_path(std::string text, const std::string& path) {
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
        text.replace(at, 2, path);
        // Resumes after the inserted path, so a path that itself holds "%1" is not expanded again
        // and the loop ends.
        at += path.size();
    }
    return text;
}

struct Told {
    const char* brief;
    const char* why;          // "%1" stands for the path
    bool mended_key = false;  // once mended, the stored passwords open again at the next start
};

// The cases whose advice is to enter the passwords again leave mended_key false, so the dialog
// note does not promise that the old ones return.
Told told(platform::KeyFault key) {
    using platform::KeyFault;
    switch (key) {
        case KeyFault::readable_by_others:
            return {"Права ключа: chmod 600",
                    "файл ключа %1 доступен другим пользователям — выполните chmod 600 %1", true};
        case KeyFault::missing:
            return {"Нет ключа: введите пароли",
                    "нет файла ключа %1 — верните его из копии или введите пароли заново в "
                    "настройках"};
        case KeyFault::other_owner:
            return {"Ключ чужой: нужен chown",
                    "файл ключа %1 принадлежит другому пользователю — сделайте его своим "
                    "(chown) с правами 600",
                    true};
        case KeyFault::link:
            return {"Ключ — ссылка: нужен файл",
                    "файл ключа %1 — ссылка — положите на её место сам файл с правами 600", true};
        case KeyFault::not_a_file:
            return {"Ключ не файл: уберите",
                    "на месте файла ключа %1 не файл — уберите его и введите пароли заново в "
                    "настройках"};
        case KeyFault::wrong_size:
            return {"Ключ испорчен: удалите",
                    "файл ключа %1 повреждён — удалите его и введите пароли заново в "
                    "настройках"};
        case KeyFault::unreadable:
            return {"Ключ закрыт: chmod 600",
                    "файл ключа %1 не читается — проверьте права: chmod 600 %1", true};
        case KeyFault::folder:
            return {"Папка ключа: chmod 700",
                    "папка ключа %1 недоступна или чужая — нужна своя папка с правами 700"};
        // password_words deals with none before it calls this; other, and any value without a
        // case, takes the general text below the switch.
        case KeyFault::other:
        case KeyFault::none:
            break;
    }
    return {"Сбой ключа: введите пароли",
            "ключ %1 не открылся — введите пароли заново в настройках"};
}

}  // namespace

PasswordWords password_words(const PasswordTrouble& trouble) {
    // A key fault takes precedence: not_opened is read only when the key itself raised none.
    if (trouble.key == platform::KeyFault::none) {
        if (trouble.not_opened == 0) return {};
        const std::string n = std::to_string(trouble.not_opened);
        return {"Ключ не тот: пароли заново",
                "Пароли колонок (" + n +
                    ") не открываются ключом этого пользователя — введите их заново в "
                    "настройках",
                "Поля паролей пусты: сохранённые пароли колонок (" + n +
                    ") не открываются ключом этого пользователя (другой пользователь или "
                    "компьютер), введите их заново."};
    }
    const Told t = told(trouble.key);
    // Some templates name the path twice, once in the sentence and once in the command, and both
    // places are filled: with /k the advice ends in "chmod 600 /k".
    const std::string why = with_path(t.why, trouble.path.string());
    // The templates carry no final full stop, because fields goes on after them, either with the
    // restart clause or with a plain stop.
    return {t.brief, "Пароли колонок не прочитаны: " + why,
            "Поля паролей пусты, потому что сохранённые пароли не прочитаны: " + why +
                (t.mended_key ? "; после этого перезапустите программу — пароли вернутся." : ".")};
}

}  // namespace vemra::config
