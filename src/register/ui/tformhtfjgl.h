#pragma once
// "合同管理": the attachments of the contract set in the data module's
// attachment context, and "选择文件", the chooser of a new one.
#include <QDialog>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace lk {

struct AppContext;
class DataGrid;

class TFormxzddwj : public QDialog {
    Q_OBJECT
public:
    TFormxzddwj(AppContext& ctx, QWidget* parent);

    void chooseFile();  // "选择文件"

    QString contractNo() const;
    QString chosenPath() const;
    QString storedName() const;
    QString description() const;

    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionBox() const { return m_description; }

private:
    void capDescription();

    AppContext& m_ctx;
    QLineEdit* m_contract;
    QLineEdit* m_roomNo;
    QLineEdit* m_roomName;
    QLineEdit* m_name;
    QLineEdit* m_path;
    QPlainTextEdit* m_description;
};

class TFormhtfjgl : public QDialog {
    Q_OBJECT
public:
    TFormhtfjgl(AppContext& ctx, QWidget* parent);

    void addFile();       // "添加文件"
    void deleteFile();    // "删除文件"
    void downloadFile();  // "下载文件"
    void openFile();      // "打开文件"

    DataGrid* grid() const { return m_grid; }
    // Runs instead of the chooser's exec() (tests).
    std::function<int(TFormxzddwj&)> runChooser;

private:
    void reload();

    AppContext& m_ctx;
    QString m_contractNo;
    DataGrid* m_grid;
};

// The attachment window for the context in the data module; a room without
// a contract number gets none.
void openAttachments(AppContext& ctx, QWidget* parent);

}  // namespace lk
