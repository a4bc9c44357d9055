/*
 * Lets the operator type one tenant's data, or take part of it from an identity card, and saves it
 * through tenants::insertTenant or tenants::updateTenant. Both dialogs embed the same field
 * widget, and each save runs refuseBadText first, then input(), then the database call. The
 * new-tenant dialog then empties itself and emits the new id, while the edit dialog closes. A
 * snapshot of the texts, taken on opening and after a save, tells Escape whether unsaved typing
 * would be lost. The card reader and the beeper are optional: their pointers are tested before
 * use.
 */
#include "register/ui/tenantdialogs.h"
#include <QKeyEvent>
#include "base/errors.h"
#include "common/ui/keyfilters.h"
#include "base/paths.h"
#include "base/services.h"
#include "platform/idcardreader.h"
#include "common/ui/widgethelpers.h"
#include "base/words.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

namespace {

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, bool completion)
{
    QComboBox* c = makeEditCombo(parent, name, items);
    // Without a completer Qt does not extend typed text to a matching list entry; the nation field
    // is built this way.
    if (!completion)
        c->setCompleter(nullptr);
    return c;
}

QLabel* pictureFrame(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("Image1"));
    l->setFixedSize(102, 126);
    l->setFrameShape(QFrame::Box);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Loads a picture into the frame; false when it cannot be read.
bool loadPicture(QLabel* frame, const QString& path)
{
    QPixmap pm;
    if (path.isEmpty() || !pm.load(path))
        return false;
    // Fits the picture inside the 102 x 126 frame without distortion, so one side may stay shorter
    // than the frame.
    frame->setPixmap(pm.scaled(frame->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}

// The reader's photo is shown, not kept: it is deleted afterwards, but only
// when it is a regular file inside the reader's own photo folder.
bool isDisposablePhoto(const QString& path, const QString& photoFolder)
{
    const QFileInfo fi(path);
    // A symbolic link is refused before any path is resolved, because isFile() alone would follow
    // it to its target.
    if (photoFolder.isEmpty() || fi.isSymLink() || !fi.isFile())
        return false;
    const QString folder = QDir(photoFolder).canonicalPath();
    const QString file = fi.canonicalFilePath();
    // Canonical paths have links and ".." resolved, so both sides compare as real locations. A
    // file in a subfolder fails the equality test, and a folder that does not exist gives an empty
    // path and refuses too.
    return !folder.isEmpty() && fi.canonicalPath() == folder && file.startsWith(folder + QLatin1Char('/'));
}

const QString kReaderMissing = QStringLiteral("请您确认是否接好二代证阅读器!");

}  // namespace

TenantFields::TenantFields(QWidget* parent) : QWidget(parent)
{
    Edit1 = makeLineEdit(this, "Edit1");
    ComboBox1 = combo(this, "ComboBox1", tenants::nations(), false);
    ComboBox2 = combo(this, "ComboBox2", tenants::documentKinds(), true);
    Edit2 = makeLineEdit(this, "Edit2");
    ComboBox3 = combo(this, "ComboBox3", tenants::sexes(), true);
    Edit3 = makeLineEdit(this, "Edit3");
    Edit4 = makeLineEdit(this, "Edit4");
    Edit5 = makeLineEdit(this, "Edit5");
    Edit6 = makeLineEdit(this, "Edit6");
    Edit7 = makeLineEdit(this, "Edit7");
    Edit8 = makeLineEdit(this, "Edit8");

    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QString, QWidget*>> rows = {
        {QStringLiteral("姓名"), Edit1},     {QStringLiteral("民族"), ComboBox1}, {QStringLiteral("证件"), ComboBox2},
        {QStringLiteral("证件号码"), Edit2}, {QStringLiteral("性别"), ComboBox3}, {QStringLiteral("户籍"), Edit3},
        {QStringLiteral("电话号码"), Edit4}, {QStringLiteral("手机号码"), Edit5}, {QStringLiteral("现行职业"), Edit6},
        {QStringLiteral("工作单位"), Edit7}, {QStringLiteral("备注信息"), Edit8},
    };
    for (int i = 0; i < rows.size(); ++i) {
        // Two label and field pairs share a grid row. Item 7 (手机号码) gives r = 3 and c = 2, so its
        // label is in column 2 and its field in column 3.
        const int r = i / 2, c = (i % 2) * 2;
        auto* label = new QLabel(rows[i].first, this);
        label->setBuddy(rows[i].second);
        grid->addWidget(label, r, c);
        grid->addWidget(rows[i].second, r, c + 1);
    }
    grid->setColumnMinimumWidth(1, 180);
    grid->setColumnMinimumWidth(3, 180);
    QWidget* prev = nullptr;
    for (const auto& r : rows) {
        if (prev)
            setTabOrder(prev, r.second);
        prev = r.second;
    }
}

// Returns the texts as typed, untrimmed. The moved-in flag sfrz is not one of these fields;
// Tformxgfk::save adds it afterwards.
tenants::TenantInput TenantFields::input() const
{
    tenants::TenantInput in;
    in.fkxm = Edit1->text();
    in.mz = ComboBox1->currentText();
    in.zjlx = ComboBox2->currentText();
    in.zjhm = Edit2->text();
    in.xb = ComboBox3->currentText();
    in.fkhj = Edit3->text();
    in.dhhm = Edit4->text();
    in.sjhm = Edit5->text();
    in.zy = Edit6->text();
    in.zzdw = Edit7->text();
    in.bzsm = Edit8->text();
    return in;
}

void TenantFields::fill(const Record& t)
{
    // Kept so that refuseBadText can hand the stored row to tenants::badText together with the
    // edited texts.
    m_stored = t;
    Edit1->setText(t.asString("fkxm"));
    // setEditText shows a stored value even when the list has no such entry.
    ComboBox1->setEditText(t.asString("mz"));
    ComboBox2->setEditText(t.asString("zjlx"));
    Edit2->setText(t.asString("zjhm"));
    ComboBox3->setEditText(t.asString("xb"));
    Edit3->setText(t.asString("fkhj"));
    Edit4->setText(t.asString("dhhm"));
    Edit5->setText(t.asString("sjhm"));
    Edit6->setText(t.asString("zy"));
    Edit7->setText(t.asString("zzdw"));
    Edit8->setText(t.asString("bzsm"));
}

bool TenantFields::refuseBadText(Prompter* prompter)
{
    const auto r = tenants::badText(input(), m_stored);
    if (!r)
        return false;
    prompter->message(r->message);
    // The position in this list must match the index badText reports: index 3 focuses Edit2, the
    // document number. A new field has to be added at the same place in both. An index outside the
    // list falls back to Edit1.
    const QList<QWidget*> order{Edit1, ComboBox1, ComboBox2, Edit2, ComboBox3, Edit3,
                                Edit4, Edit5,     Edit6,     Edit7, Edit8};
    order.value(r->index, Edit1)->setFocus();
    return true;
}

void TenantFields::clear()
{
    // Forgets the filled row as well, so the next check is not given a tenant that is no longer
    // shown.
    m_stored = Record();
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8})
        e->clear();
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) {
        // Emptying the text alone would leave the old list entry selected behind it.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
}

// ---------------------------------------------------------------------------

TFormfkxx::TFormfkxx(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormfkxx"));
    setWindowTitle(QStringLiteral("新增用户"));
    // CustomizeWindowHint with only the title hint leaves the title bar without a close button;
    // the dialog offers 返回 and Escape for leaving.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_fields = new TenantFields(this);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_fields->Edit1, m_fields->ComboBox1, m_fields->ComboBox2, m_fields->Edit2, m_fields->ComboBox3,
             m_fields->Edit3, m_fields->Edit4, m_fields->Edit5, m_fields->Edit6, m_fields->Edit7})
        EnterMovesFocus(w);

    m_picture = pictureFrame(this);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lerror"));
    m_error->setStyleSheet(QStringLiteral("color: red;"));
    auto* hint = new QLabel(QStringLiteral("提示：如果有您配置了二代身份证阅读器，请点击读卡,没有配置则直接输入数据！"),
                            this);
    hint->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    hint->setWordWrap(true);

    auto* read = makeButton(this, "spSkinButton2", QStringLiteral("读卡"));
    auto* save = makeButton(this, "spSkinButton1", QStringLiteral("保存"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));
    connect(read, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { readCard(); }); });
    // this-> is needed because the local button pointer named save hides the method inside the
    // lambda.
    connect(save, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { this->save(); }); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(save);
    buttons->addWidget(back);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(m_fields, 1);
    body->addWidget(m_picture, 0, Qt::AlignTop);
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addLayout(body);
    top->addWidget(m_error);
    top->addWidget(hint);
}

void TFormfkxx::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_error->clear();
    // Runs on each show event, and only with a working reader; without one the tenant is simply
    // typed in.
    if (m_ctx.idCard && m_ctx.idCard->isAvailable())
        guarded(m_ctx.prompter, [this] { m_ctx.idCard->preparePhoto(); });
    m_fields->Edit1->setFocus();
}

void TFormfkxx::setVisible(bool visible)
{
    // Must be read before the base call, after which isVisible() is already true. A second
    // setVisible(true) on an open dialog therefore keeps the old snapshot, and text typed
    // meanwhile still counts as unsaved.
    const bool opening = visible && !isVisible();
    QDialog::setVisible(visible);
    if (opening)
        m_untyped = typedTexts(this);
}

void TFormfkxx::keyPressEvent(QKeyEvent* e)
{
    // The question appears only when the texts differ from the snapshot. Answering no swallows the
    // key; otherwise QDialog handles Escape and rejects the dialog.
    if (e->key() == Qt::Key_Escape && typedTexts(this) != m_untyped
        && !m_ctx.prompter->ask(QStringLiteral("输入的内容还没有保存，确定要放弃吗？")))
        return;
    QDialog::keyPressEvent(e);
}

void TFormfkxx::save()
{
    if (m_fields->refuseBadText(m_ctx.prompter))
        return;
    // The card reader's photo is shown only, so no picture path is stored.
    const qint64 iid = tenants::insertTenant(*m_ctx.db, m_fields->input(), m_ctx.clock->today(), QString());
    // Reached only after the insert has succeeded. If insertTenant throws, the typed texts, the
    // photo and the snapshot all stay as they were.
    m_fields->clear();
    m_fields->Edit1->setFocus();
    m_picture->clear();
    m_error->clear();
    // Taken after clearing, so Escape on the emptied form closes without asking.
    m_untyped = typedTexts(this);
    emit tenantSaved(iid);
}

void TFormfkxx::showPhoto(const QString& path)
{
    loadPicture(m_picture, path);  // an unreadable photo leaves the frame as it was
    // Deletion follows loading because the pixmap is in memory by then. It does not depend on the
    // picture having loaded: an unreadable file in the reader's folder is removed as well.
    if (m_ctx.idCard && isDisposablePhoto(path, m_ctx.idCard->photoFolder()))
        QFile::remove(path);
}

// Asks first, then opens the port, reads the card, fills the fields and closes the port. Each
// failure is thrown as an exception, so all of them end in the one handler below.
void TFormfkxx::readCard()
{
    if (!m_ctx.prompter->ask(QStringLiteral("请您确定已把二代身份证放在阅读机上")))
        return;
    IdCardReader* reader = m_ctx.idCard;
    const int port = IdCardReader::kPort;
    try {
        if (!reader || !reader->isAvailable())
            throw AppError(kReaderMissing);
        if (!reader->openPort(port)) {
            // The port is closed here too, before the exception leaves the block, since the
            // handler does not close it.
            reader->closePort(port);
            m_ctx.prompter->message(QStringLiteral("打开端口失败"));
            throw AppError(kReaderMissing);
        }
        const std::optional<IdCardFields> card = reader->readCard(port);
        if (!card) {
            reader->closePort(port);
            m_ctx.prompter->message(QStringLiteral("读取身份证信息错误"));
            throw AppError(kReaderMissing);
        }
        // The fields are touched only once a card has been read, so a failed read keeps what was
        // typed. A successful one overwrites name, sex, nation, address, document kind and number,
        // and leaves Edit4 to Edit8 alone.
        m_fields->Edit1->setText(card->name);
        m_fields->ComboBox3->setEditText(card->sex);
        m_fields->ComboBox1->setEditText(card->nation);
        m_fields->Edit3->setText(card->address);
        m_fields->ComboBox2->setEditText(QStringLiteral("身份证"));
        m_fields->Edit2->setText(card->idNumber);
        showPhoto(card->photoPath);
        if (m_ctx.beeper)
            m_ctx.beeper->beep();
        reader->closePort(port);
    } catch (const std::exception&) {
        // Shows the same text whatever was thrown. A port that will not open thus gives two
        // messages, 打开端口失败 and then this one.
        m_ctx.prompter->message(kReaderMissing);
    }
}

// ---------------------------------------------------------------------------

Tformxgfk::Tformxgfk(AppContext& ctx, QWidget* parent, const Record& tenant) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Tformxgfk"));
    setWindowTitle(QStringLiteral("用户信息修改"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_fields = new TenantFields(this);
    // The moved-in flag is a choice, not free text.
    m_movedIn = new QComboBox(this);
    m_movedIn->setObjectName(QStringLiteral("ComboBox4"));
    m_movedIn->addItems({words::kYes, words::kNo});
    // Hidden carrier of the tenant's key from the constructor to save(), which uses it to choose
    // the row to update.
    m_iid = new QLineEdit(this);
    m_iid->setObjectName(QStringLiteral("editiid"));
    m_iid->hide();
    // Eleven fields in pairs fill six rows, and the last row holds only 备注信息 on the left.
    // rowCount() is 6, so row 5, columns 2 and 3 are free for the flag. An even number of fields
    // would leave no gap there.
    const int row = m_fields->grid->rowCount();
    m_fields->grid->addWidget(new QLabel(QStringLiteral("是否入住"), m_fields), row - 1, 2);
    m_fields->grid->addWidget(m_movedIn, row - 1, 3);
    setTabOrder(m_fields->Edit8, m_movedIn);

    auto* save = makeButton(this, "spSkinButton1", QStringLiteral("修改保存"));
    auto* back = makeButton(this, "spSkinButton4", QStringLiteral("返回"));
    connect(save, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { this->save(); }); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(back);
    buttons->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addLayout(buttons);
    top->addWidget(m_fields);

    m_fields->fill(tenant);
    // A stored value other than kYes, an empty one included, shows as kNo, and saving then passes
    // kNo to updateTenant.
    m_movedIn->setCurrentText(tenant.asString("sfrz") == words::kYes ? words::kYes : words::kNo);
    m_iid->setText(tenant.asString("iid"));
}

void Tformxgfk::save()
{
    if (m_fields->refuseBadText(m_ctx.prompter))
        return;
    tenants::TenantInput in = m_fields->input();
    in.sfrz = m_movedIn->currentText();
    tenants::updateTenant(*m_ctx.db, m_iid->text().toLongLong(), in);
    // Comes after the update, so an exception from updateTenant leaves the dialog open with the
    // edits in place.
    accept();
}

}  // namespace lk
