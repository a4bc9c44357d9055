/*
 * Plays the modem's end of a serial line. start() opens a pseudo-terminal pair and a thread in
 * run() that reads the master, and feed() sorts each byte into a command line or, after AT+CMGS,
 * message text; handleCommand() and handlePdu() record and answer these. The thread and the test's
 * calls share the script, switches and records under mutex_, which run() holds while it parses and
 * answers, so the private handlers must not lock it again.
 */
#include "support/ptymodem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace lk::test {

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
}  // namespace

PtyModem::PtyModem() = default;

// Joins the thread first: destroying a std::thread that is still joinable would end the program.
PtyModem::~PtyModem()
{
    hangUp();
}

bool PtyModem::start()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error_ = QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    char name[128] = {};
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error_ = QStringLiteral("pty setup: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        hangUp();
        return false;
    }
    devicePath_ = QString::fromLocal8Bit(name);
    // Our own slave handle keeps the master readable while the code under test
    // closes and reopens the port, and sets raw mode so no byte is translated.
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error_ = QStringLiteral("open %1: %2").arg(devicePath_, QString::fromLocal8Bit(strerror(errno)));
        hangUp();
        return false;
    }
    termios t{};
    // Raw mode also turns off the terminal's own echo, leaving feed() to make the only one.
    if (tcgetattr(slave_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
    }
    // Cleared before the thread starts, since an earlier hangUp() leaves it true and run() would
    // return at once.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Must not be called with mutex_ held: the thread may be waiting for it and the join would never
// return.
void PtyModem::stopThread()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PtyModem::hangUp()
{
    // The thread ends before the descriptors close, so it cannot poll a number that was closed or
    // reused. Setting both to -1 lets the destructor call this again after a test did.
    stopThread();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

void PtyModem::run()
{
    char buf[512];
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 20 ms timeout bounds how long an idle line delays the look at stop_.
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            continue;
        // Locked only after the read, and for the whole chunk, so a test never sees bytes in
        // received() whose commands are not yet parsed.
        std::lock_guard lock(mutex_);
        received_.append(buf, n);
        for (ssize_t i = 0; i < n; ++i)
            feed(buf[i]);
    }
}

void PtyModem::feed(char c)
{
    if (c == kEsc) {
        ++escapes_;
        // ESC at the prompt cancels the message; on the command line it is ignored.
        inPrompt_ = false;
        // Drops the text gathered so far, so a cancelled message never reaches pdus().
        line_.clear();
        return;
    }
    if (inPrompt_) {
        if (c == kCtrlZ) {
            inPrompt_ = false;
            handlePdu();
            line_.clear();
        } else if (c != '\r' && c != '\n') {
            line_.append(c);
        }
        return;
    }
    if (c == '\r') {
        // The echo goes out before the command runs, so ATE0 is itself still echoed and ATE1 is
        // not. An empty line is echoed but not recorded.
        const QByteArray line = line_.trimmed();
        line_.clear();
        if (echo_ && !silent_)
            reply(line + '\r');
        if (!line.isEmpty())
            handleCommand(line);
    } else if (c != '\n') {
        line_.append(c);
    }
}

void PtyModem::handleCommand(const QByteArray& line)
{
    // Recorded as sent, even when silent; upper case serves only the matching below.
    commands_.append(QString::fromLatin1(line));
    if (silent_)
        return;
    const QByteArray cmd = line.toUpper();
    if (cmd == "AT" || cmd == "AT+CMGF=0" || cmd == "AT+CMGF=1") {
        reply("\r\nOK\r\n");
    } else if (cmd == "ATE0" || cmd == "ATE1") {
        echo_ = cmd == "ATE1";
        reply("\r\nOK\r\n");
    } else if (cmd == "AT+CGMM") {
        reply("\r\n" + chipName_ + "\r\n\r\nOK\r\n");
    } else if (cmd.startsWith("AT+CMGS=")) {
        // Each AT+CMGS uses up one script entry, kept in pending_ so that handlePdu() answers the
        // same message.
        pending_ = script_.isEmpty() ? defaultCmgs_ : script_.takeFirst();
        switch (pending_) {
        case Cmgs::ErrorAtCommand:
            reply("\r\nERROR\r\n");
            break;
        case Cmgs::SilentAtCommand:
            break;
        case Cmgs::PromptLost:
            inPrompt_ = true;
            break;
        default:
            inPrompt_ = true;
            reply("\r\n> ");
        }
    } else {
        reply("\r\nERROR\r\n");
    }
}

void PtyModem::handlePdu()
{
    pdus_.append(QString::fromLatin1(line_));
    if (silent_)
        return;
    switch (pending_) {
    case Cmgs::ErrorAfterPdu:
        reply("\r\n+CMS ERROR: 500\r\n");
        break;
    case Cmgs::SilentAfterPdu:
        break;
    // PromptLost lands here too: a message sent without seeing the prompt is accepted. References
    // run 1 to 255, then 256 % 256 gives 0.
    default:
        reply("\r\n+CMGS: " + QByteArray::number(++messageRef_ % 256) + "\r\n\r\nOK\r\n");
    }
}

void PtyModem::reply(const QByteArray& text)
{
    const char* p = text.constData();
    qsizetype left = text.size();
    // A write may take only part of the text; on an error, as after hangUp(), the rest is dropped.
    while (left > 0) {
        const ssize_t n = ::write(master_, p, size_t(left));
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

void PtyModem::answer(const QByteArray& text)
{
    std::lock_guard lock(mutex_);
    reply(text);
}

void PtyModem::setChipName(const QByteArray& name)
{
    std::lock_guard lock(mutex_);
    chipName_ = name;
}

void PtyModem::setSilent(bool silent)
{
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void PtyModem::setCmgsScript(const QList<Cmgs>& script)
{
    std::lock_guard lock(mutex_);
    script_ = script;
}

void PtyModem::setDefaultCmgs(Cmgs mode)
{
    std::lock_guard lock(mutex_);
    defaultCmgs_ = mode;
}

QByteArray PtyModem::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

QStringList PtyModem::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

QStringList PtyModem::pdus() const
{
    std::lock_guard lock(mutex_);
    return pdus_;
}

int PtyModem::escapes() const
{
    std::lock_guard lock(mutex_);
    return escapes_;
}

bool PtyModem::echoOn() const
{
    std::lock_guard lock(mutex_);
    return echo_;
}

// Clears the records only; echo, script and message reference carry on.
void PtyModem::clearRecords()
{
    std::lock_guard lock(mutex_);
    received_.clear();
    commands_.clear();
    pdus_.clear();
    escapes_ = 0;
}

}  // namespace lk::test
