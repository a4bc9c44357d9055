#pragma once
// The real implementations of the injectable services.
#include "base/services.h"

class QPrinter;

namespace lk {

// Renders on a printer; when the printer writes a PDF file, its text is
// mended afterwards so that it reads back character for character.
void renderOnPrinter(QPrinter& printer, const PrintService::Renderer& render);

class SystemClock : public Clock {
public:
    QDate today() const override;
    QDateTime now() const override;
};

class MessageBoxPrompter : public Prompter {
public:
    void message(const QString& text) override;
    void information(const QString& text, const QString& title) override;
    bool ask(const QString& text) override;
    bool askTitled(const QString& text, const QString& title) override;
    SaveAnswer askToSave(const QString& text) override;
    void error(const QString& text) override;
};

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter) override;
    std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                    const QString& filter) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override;
};

class QtDesktopOpener : public DesktopOpener {
public:
    bool open(const QString& pathOrUrl) override;
};

class QtPrintService : public PrintService {
public:
    void preview(QWidget* parent, const QPageLayout& layout, const QString& title, const Renderer& render) override;
    bool printWithDialog(QWidget* parent, const QPageLayout& layout, const QString& title,
                         const Renderer& render) override;
    bool printDirect(const QPageLayout& layout, const QString& title, const Renderer& render) override;
};

class QtBeeper : public Beeper {
public:
    void beep() override;
};

}  // namespace lk
