#include "common/ui/progressdialogs.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <algorithm>
#include <limits>

namespace lk {

namespace {

enum class Kind { Modal, Cancellable, Beside };

class QtProgressTask : public ProgressTask {
public:
    QtProgressTask(QWidget* parent, const QString& title, const QString& label, qint64 total, Kind kind,
                   int showAfterMs)
        : m_total(total), m_cancellable(kind == Kind::Cancellable), m_busy(kind != Kind::Beside),
          m_showAfterMs(showAfterMs)
    {
        const bool cancellable = m_cancellable;
        m_dialog = new QProgressDialog(label, cancellable ? QStringLiteral("取消") : QString(), 0,
                                       total > 0 ? kSteps : 0, parent);
        m_dialog->setObjectName(QStringLiteral("progressDialog"));
        m_dialog->setWindowTitle(title);
        if (kind == Kind::Beside) {
            // Keys typed meanwhile stay where they were going: without a
            // window manager a box that took the focus would hand it to the
            // screen's root when it goes.
            m_dialog->setWindowModality(Qt::NonModal);
            m_dialog->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
            m_dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        } else {
            m_dialog->setWindowModality(Qt::ApplicationModal);
        }
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(std::numeric_limits<int>::max());  // shown by advance(), not by a timer
        m_dialog->setMinimumWidth(360);
        if (!cancellable)
            m_dialog->setCancelButton(nullptr);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, [this] { m_cancelled = true; });
        // Beside a window in use the pointer does not say "wait".
        if (m_busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_clock.start();
        if (!cancellable) {
            // The whole of the work happens without the event loop: show the
            // dialog now, with what lay under the question painted again.
            m_dialog->setValue(0);
            m_dialog->show();
            m_shown = true;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    ~QtProgressTask() override
    {
        if (m_busy)
            QApplication::restoreOverrideCursor();
        delete m_dialog.data();
    }

    void setLabel(const QString& text) override
    {
        if (!m_dialog)
            return;
        m_dialog->setLabelText(text);
        refresh(true);
    }

    bool advance(qint64 done) override
    {
        m_done = done;
        refresh(m_total > 0 && done >= m_total);
        return !m_cancelled;
    }

    bool cancelled() const override { return m_cancelled; }

    void onCancel(std::function<void()> heard) override
    {
        if (m_cancelled || !m_dialog) {
            ProgressTask::onCancel(std::move(heard));
            return;
        }
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, std::move(heard),
                         Qt::SingleShotConnection);
    }

    void showNow() override
    {
        if (!m_dialog || m_shown)
            return;
        m_dialog->show();
        m_shown = true;
        refresh(true);
    }

private:
    static constexpr int kSteps = 10000;
    // A cancellable task hands the event loop a turn this often: the dialog
    // paints and "取消" is heard within a frame or two.
    static constexpr int kTurnMs = 20;

    void refresh(bool now)
    {
        if (!m_dialog || (!now && m_tick.isValid() && m_tick.elapsed() < kTurnMs))
            return;
        m_tick.start();
        if (m_total > 0)
            m_dialog->setValue(int(std::min<qint64>(kSteps, m_done * kSteps / m_total)));
        if (!m_shown && m_clock.elapsed() >= m_showAfterMs) {
            m_dialog->show();
            m_shown = true;
        }
        if (!m_shown)
            return;
        if (m_cancellable)
            QCoreApplication::processEvents();
        else
            m_dialog->repaint();
    }

    QPointer<QProgressDialog> m_dialog;
    qint64 m_total;
    qint64 m_done = 0;
    bool m_cancellable;
    bool m_busy;
    bool m_cancelled = false;
    bool m_shown = false;
    int m_showAfterMs;
    QElapsedTimer m_clock, m_tick;
};

}  // namespace

std::unique_ptr<ProgressTask> QtProgressService::start(QWidget* parent, const QString& title, const QString& label,
                                                       qint64 total, bool cancellable)
{
    return std::make_unique<QtProgressTask>(parent, title, label, total,
                                            cancellable ? Kind::Cancellable : Kind::Modal, m_showAfterMs);
}

std::unique_ptr<ProgressTask> QtProgressService::startBeside(QWidget* parent, const QString& title,
                                                             const QString& label, qint64 total)
{
    return std::make_unique<QtProgressTask>(parent, title, label, total, Kind::Beside, m_showAfterMs);
}

}  // namespace lk
