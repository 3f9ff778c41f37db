#include "app/password_notice.hpp"

#include "config/password_words.hpp"
#include "widgets/elided_label.hpp"

namespace vemra::app {

void put_password_notice(widgets::ElidedLabel& status, const config::PasswordTrouble& trouble) {
    const config::PasswordWords words = config::password_words(trouble);
    if (words.brief.empty()) return;
    const QString brief = QString::fromStdString(words.brief);
    const QString whole = QString::fromStdString(words.whole);
    const QString text = status.text();
    const QString rest = status.whole();
    // No password means no speaker hears anything, and only this line says so: it stands first.
    if (text.isEmpty())
        status.set_text(brief, whole);
    else
        status.set_text(brief + "; " + text, whole + "; " + rest);
}

}  // namespace vemra::app
