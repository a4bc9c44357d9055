/*
 * Manages the files attached to a contract: listing, adding, deleting, downloading and opening
 * them. openAttachments refuses to start without a contract number; the list dialog then keeps the
 * number it was opened with. To add a file it runs a second dialog that collects path, name and
 * description, and reads the answers from that dialog before checking and storing them.
 * Downloading and opening both fetch the file by the row's iid, one to a place the user picks, the
 * other to a folder set by the program.
 */
#include "register/ui/tformhtfjgl.h"
#include "base/errors.h"
#include "base/fieldtext.h"
#include "base/paths.h"
#include "base/services.h"
#include "common/ui/gridview.h"
#include "db/resultrows.h"
#include "register/attachments.h"
#include "common/ui/widgethelpers.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

namespace {
const QString kFailed = QStringLiteral("操作失败");
}  // namespace

TFormxzddwj::TFormxzddwj(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormxzddwj"));
    setWindowTitle(QStringLiteral("选择文件"));
    m_roomNo = makeLineEdit(this, "Edit3");
    m_roomNo->setReadOnly(true);
    m_roomName = makeLineEdit(this, "Edit4");
    m_roomName->setReadOnly(true);
    m_name = makeLineEdit(this, "Edit2");
    auto* choose = makeButton(this, "BitBtn1", QStringLiteral("选择文件"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("Memo1"));
    m_description->setMinimumSize(360, 90);
    connect(m_description, &QPlainTextEdit::textChanged, this, &TFormxzddwj::capDescription);
    // This hidden field and the path field below are storage, not display: contractNo and
    // chosenPath read their values back from here.
    m_contract = makeLineEdit(this, "Edit1");
    m_contract->setReadOnly(true);
    m_contract->setVisible(false);
    m_path = makeLineEdit(this, "epath");
    m_path->setReadOnly(true);
    m_path->setVisible(false);
    auto* ok = makeButton(this, "BitBtn2", QStringLiteral("确定"));
    auto* cancel = makeButton(this, "BitBtn3", QStringLiteral("取消"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("房屋号"), this), 0, 0);
    grid->addWidget(m_roomNo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("房屋名称"), this), 0, 2);
    grid->addWidget(m_roomName, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("文件名"), this), 1, 0);
    grid->addWidget(m_name, 1, 1, 1, 2);
    grid->addWidget(choose, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("文件说明"), this), 2, 0, Qt::AlignTop);
    grid->addWidget(m_description, 2, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(grid);
    top->addLayout(buttons);

    connect(choose, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { chooseFile(); }); });
    connect(ok, &QPushButton::clicked, this, [this] {
        // A refused name keeps the dialog open with the focus on the name. Whether a file was
        // chosen is not checked here; addFile does that after the dialog has closed.
        if (const auto m = attachments::nameRefusal(storedName())) {
            m_ctx.prompter->message(*m);
            m_name->setFocus();
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Copied when the dialog opens, so it shows the room and contract that are current on the
    // connection at that moment.
    m_contract->setText(ctx.db->currentContractNo);
    m_roomNo->setText(ctx.db->currentRoomNo);
    m_roomName->setText(ctx.db->currentRoomName);
}

// Runs on each text change and cuts an overlong description at the end, so pasting five characters
// too many loses the last five. Length is measured with the fieldtext helpers, for the test and
// the cut alike, and not with QString's own length.
void TFormxzddwj::capDescription()
{
    const QString t = m_description->toPlainText();
    if (fieldtext::charCount(t) <= attachments::kMaxDescription)
        return;
    // setPlainText emits textChanged, which would call this slot again from within itself.
    QSignalBlocker block(m_description);
    m_description->setPlainText(fieldtext::leftChars(t, attachments::kMaxDescription));
    // setPlainText puts the cursor at the start; moving it to the end lets the user go on typing
    // where the text stops.
    m_description->moveCursor(QTextCursor::End);
}

void TFormxzddwj::chooseFile()
{
    const auto file = m_ctx.files->openFile(this, QStringLiteral("请选择需要需要上传的文件"), QString(),
                                            QStringLiteral("所有文件 (*)"));
    // A cancelled choice keeps the path and name from an earlier one.
    if (!file || file->isEmpty())
        return;
    m_path->setText(*file);
    // Replaces a name already typed with one derived from the new file. It stays editable, and the
    // OK button checks the result.
    m_name->setText(attachments::proposedName(*file));
}

QString TFormxzddwj::contractNo() const
{
    return m_contract->text();
}
QString TFormxzddwj::chosenPath() const
{
    return m_path->text();
}
QString TFormxzddwj::storedName() const
{
    return m_name->text();
}
QString TFormxzddwj::description() const
{
    return m_description->toPlainText();
}

// The contract number is copied here, so reload keeps listing the same contract for as long as the
// dialog lives.
TFormhtfjgl::TFormhtfjgl(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_contractNo(ctx.db->currentContractNo)
{
    setObjectName(QStringLiteral("TFormhtfjgl"));
    setWindowTitle(QStringLiteral("合同管理"));
    setSizeGripEnabled(true);
    resize(720, 420);
    auto* add = makeButton(this, "spSkinButton10", QStringLiteral("添加文件"));
    auto* del = makeButton(this, "spSkinButton11", QStringLiteral("删除文件"));
    auto* down = makeButton(this, "spSkinButton12", QStringLiteral("下载文件"));
    auto* open = makeButton(this, "spSkinButton7", QStringLiteral("打开文件"));
    auto* back = makeButton(this, "spSkinButton1", QStringLiteral("返回"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"fjbh", QStringLiteral("房号")},
                        {"fjmc", QStringLiteral("房间名称")},
                        {"wjmc", QStringLiteral("文件名称")},
                        {"drq", QStringLiteral("上传日期")}});
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, del, down, open, back})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addWidget(m_grid, 1);

    connectGuarded(add, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtfjgl::addFile);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtfjgl::deleteFile);
    connectGuarded(down, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtfjgl::downloadFile);
    connectGuarded(open, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtfjgl::openFile);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    guarded(m_ctx.prompter, [this] { reload(); });
}

void TFormhtfjgl::reload()
{
    m_grid->setResult(attachments::list(*m_ctx.db, m_contractNo), true);
}

void TFormhtfjgl::addFile()
{
    TFormxzddwj chooser(m_ctx, this);
    // runChooser, when set, takes the place of the modal exec and supplies the result itself.
    const int result = runChooser ? runChooser(chooser) : chooser.exec();
    if (result != QDialog::Accepted)
        return;
    const QString path = chooser.chosenPath();
    // Covers no choice at all, a file that has vanished since it was picked, and a path that is a
    // directory.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_ctx.prompter->message(QStringLiteral("请选择文件"));
        return;
    }
    // Checked again because runChooser can report Accepted without passing through the OK button's
    // handler.
    if (const auto m = attachments::nameRefusal(chooser.storedName())) {
        m_ctx.prompter->message(*m);
        return;
    }
    const QByteArray content = attachments::readSource(path);  // unreadable: standard error box
    attachments::NewAttachment a{chooser.contractNo(), m_ctx.db->currentRoomNo, m_ctx.db->currentRoomName,
                                 chooser.storedName(), chooser.description(),   path};
    // Just the storing step is inside, so an AppError from reading the source is not reported as a
    // failed upload. After a failure the list is not reloaded.
    try {
        attachments::add(*m_ctx.db, a, content, m_ctx.clock->today());
    } catch (const AppError&) {
        m_ctx.prompter->information(QStringLiteral("上传文件失败！"), kFailed);
        return;
    }
    reload();
    // Row numbers start at 0, so with 5 files after the reload this selects row 4.
    m_grid->setCurrentRow(m_grid->rowCount() - 1);
}

void TFormhtfjgl::deleteFile()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除你选择的这条记录吗？")))
        return;
    attachments::remove(*m_ctx.db, r.asInt("iid"));
    reload();
}

void TFormhtfjgl::downloadFile()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // The trimmed extension goes into both places of the filter text: with ".pdf" in kzm the
    // pattern becomes "*.pdf".
    const QString kzm = r.asString("kzm").trimmed();
    const auto chosen = m_ctx.files->saveFile(this, QStringLiteral("下载文件"), attachments::plainBaseName(r),
                                              QStringLiteral("文件类型（*%1） (*%1)").arg(kzm));
    if (!chosen || chosen->isEmpty())
        return;
    QString file;
    try {
        // The path that saveAs returns is used from here on, not the one the user chose.
        file = attachments::saveAs(*m_ctx.db, r.asInt("iid"), *chosen);
    } catch (const AppError&) {
        m_ctx.prompter->information(QStringLiteral("下载文件失败！"), kFailed);
        return;
    }
    // Opens the folder that holds the saved file, not the file itself.
    m_ctx.desktop->open(QFileInfo(file).absolutePath());
}

void TFormhtfjgl::openFile()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    QString file;
    try {
        // Unlike a download, the user is not asked for a target: the content is extracted into the
        // program's "filepath" folder, and the returned path is what gets opened.
        file = attachments::extractTo(*m_ctx.db, r.asInt("iid"), programPath(QStringLiteral("filepath")));
    } catch (const AppError&) {
        m_ctx.prompter->information(QStringLiteral("文件打开失败！"), kFailed);
        return;
    }
    // What the desktop does with the file is its own affair.
    m_ctx.desktop->open(file);
}

void openAttachments(AppContext& ctx, QWidget* parent)
{
    // The dialog lists and stores by contract number, so it needs one. Trimming makes a number of
    // just spaces count as missing.
    if (ctx.db->currentContractNo.trimmed().isEmpty()) {
        ctx.prompter->message(QStringLiteral("此房间没有合同编号，不能进行合同管理！"));
        return;
    }
    TFormhtfjgl dlg(ctx, parent);
    dlg.exec();
}

}  // namespace lk
