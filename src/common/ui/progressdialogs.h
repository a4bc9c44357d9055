#pragma once
// Progress dialogs of the program's long work.
#include "base/services.h"

namespace lk {

// A progress dialog that appears once the work has taken `showAfterMs`. A
// cancellable one runs the event loop, so that its "取消" is heard (it is
// modal: nothing else takes input meanwhile); any other is shown at once and
// only repainted, so that no timer runs while the data are in the middle of
// a change.
class QtProgressService : public ProgressService {
public:
    explicit QtProgressService(int showAfterMs = 1000) : m_showAfterMs(showAfterMs) {}
    std::unique_ptr<ProgressTask> start(QWidget* parent, const QString& title, const QString& label, qint64 total,
                                        bool cancellable) override;
    // Shown at once and only repainted, as a task that cannot be cancelled,
    // but neither modal nor ever the window the keys go to.
    std::unique_ptr<ProgressTask> startBeside(QWidget* parent, const QString& title, const QString& label,
                                              qint64 total) override;

private:
    int m_showAfterMs;
};

}  // namespace lk
