/*
 * Declares thin classes over Qt that add no data members of their own, so an instance costs little
 * to keep: QtPrintService holds a MessageBoxPrompter for the case where its caller passes none.
 */
#pragma once
// The real implementations of the injectable services.
#include "base/services.h"

namespace lk {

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
    // Closing the box without choosing gives SaveAnswer::Cancel.
    SaveAnswer askToSave(const QString& text) override;
    void error(const QString& text) override;
};

class QtDesktopOpener : public DesktopOpener {
public:
    bool open(const QString& pathOrUrl) override;
};

class QtBeeper : public Beeper {
public:
    void beep() override;
};

}  // namespace lk
