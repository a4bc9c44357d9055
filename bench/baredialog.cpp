// The bare side of the start-up figure: a Qt Widgets program that shows a
// login dialog and nothing else, linked with Qt Widgets only.
#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("loginfm"));
    dlg.setWindowTitle(QStringLiteral("用户登录"));
    auto* form = new QFormLayout(&dlg);
    form->addRow(new QLabel(QStringLiteral("栖木物业房屋出租管理系统软件"), &dlg));
    form->addRow(QStringLiteral("操作员"), new QLineEdit(&dlg));
    auto* password = new QLineEdit(&dlg);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码"), password);
    form->addRow(new QPushButton(QStringLiteral("登录"), &dlg));
    dlg.show();
    return app.exec();
}
