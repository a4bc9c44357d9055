#include "common/ui/widgethelpers.h"
#include <QLineEdit>
#include <QPushButton>

namespace lk {

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLineEdit* makeLineEdit(QWidget* parent, const char* objectName, int minimumWidth)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    if (minimumWidth > 0)
        e->setMinimumWidth(minimumWidth);
    return e;
}

} // namespace lk
