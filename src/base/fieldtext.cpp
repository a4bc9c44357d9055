#include "register/fieldtext.h"
#include "base/text.h"

namespace lk::fieldtext {

std::optional<QString> refusal(const QString& label, const QString& text, int maxChars)
{
    if (hasControlChars(text))
        return QStringLiteral("%1不能含有换行或控制字符！").arg(label);
    if (text.size() > maxChars)
        return QStringLiteral("%1不能超过%2个字符！").arg(label).arg(maxChars);
    return std::nullopt;
}

std::optional<Refused> firstRefusal(std::initializer_list<Field> fields)
{
    int index = 0;
    for (const Field& f : fields) {
        if (auto m = refusal(QString::fromUtf16(f.label), f.text, f.maxChars))
            return Refused{*m, index};
        ++index;
    }
    return std::nullopt;
}

}  // namespace lk::fieldtext
