#include "base/tglobal.h"
#include "base/errors.h"
#include "base/paths.h"
#include "base/stagedfile.h"
#include "base/text.h"
#include "base/words.h"
#include <QStringDecoder>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <algorithm>

namespace lk {

namespace {
const QString kDeploySection = QStringLiteral("deploy");

// The file a save replaces: the settings, or the file a link of that name
// leads to (the link stays).
QString settingsTarget(const QString& iniFileName)
{
    const QFileInfo fi(iniFileName);
    return fi.isSymLink() && fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
}
const QString kInitPwdKey = QStringLiteral("InitialOperatorPassword");

// UTF-8, or GBK as older installations wrote the file (read as GB18030,
// its superset).
QString decodeIni(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GB18030");
    if (gbk.isValid()) {
        text = gbk.decode(bytes);
        if (!gbk.hasError())
            return text;
    }
    return QString::fromUtf8(bytes);
}
}  // namespace

std::optional<int> parseLeadDays(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 5;
    if (t.size() > 4 || std::any_of(t.begin(), t.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
        return std::nullopt;
    const int v = t.toInt();
    return v <= kMaxLeadDays ? std::optional<int>(v) : std::nullopt;
}

QStringList TGlobal::removeSaveLeftovers(const QString& iniFileName)
{
    // A save writes the whole file beside it under the hidden name of a
    // staged file and moves it over the settings; a save cut off by a kill
    // leaves that file behind. Nothing but that form goes, and not a save
    // that still runs (it holds its lock); the program folder is held, so
    // no other copy's save can be under way.
    const QString target = settingsTarget(iniFileName);
    QStringList removed;
    const QFileInfoList entries = QFileInfo(target).absoluteDir().entryInfoList(
        {QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& f : entries)
        if (StagedFile::isTemporaryNameOf(target, f.fileName()) && StagedFile::removeLeftover(f.absoluteFilePath(), true))
            removed << f.fileName();
    return removed;
}

const QStringList& TGlobal::keyOrder()
{
    static const QStringList keys = {"server_name", "strfd",   "strzdjf",     "strlab1", "strlab2",
                                     "strlab3",     "strlab4", "strlab5",     "strjfz",  "stryjezjf",
                                     "str_server",  "strmj",   "strdysd",     "strfdxr", "strdxgg",
                                     "icom",        "strdxnr", "strautopath", "strjczy", "ss_zjts"};
    return keys;
}

TGlobal::TGlobal(const QString& ini) : iniFileName(ini)
{
    LoadSettings();
}

TGlobal::~TGlobal()
{
    if (!saveWhenFreed)
        return;
    try {
        SaveSettings();
    } catch (...) {
    }
}

QString* TGlobal::field(const QString& key)
{
    const QString k = key.toLower();
    static const QHash<QString, QString TGlobal::*> map = {
        {"server_name", &TGlobal::server_name}, {"strfd", &TGlobal::strfd},
        {"strzdjf", &TGlobal::strzdjf},         {"strlab1", &TGlobal::strlab1},
        {"strlab2", &TGlobal::strlab2},         {"strlab3", &TGlobal::strlab3},
        {"strlab4", &TGlobal::strlab4},         {"strlab5", &TGlobal::strlab5},
        {"strjfz", &TGlobal::strjfz},           {"stryjezjf", &TGlobal::stryjezjf},
        {"str_server", &TGlobal::str_server},   {"strmj", &TGlobal::strmj},
        {"strdysd", &TGlobal::strdysd},         {"strfdxr", &TGlobal::strfdxr},
        {"strdxgg", &TGlobal::strdxgg},         {"icom", &TGlobal::icom},
        {"strdxnr", &TGlobal::strdxnr},         {"strautopath", &TGlobal::strautopath},
        {"strjczy", &TGlobal::strjczy},         {"ss_zjts", &TGlobal::ss_zjts}};
    auto it = map.find(k);
    return it == map.end() ? nullptr : &(this->*(it.value()));
}

void TGlobal::LoadSettings()
{
    QHash<QString, QString> judge, deploy;  // lower-case key -> value
    m_otherLines.clear();
    m_deployLines.clear();
    QFile f(iniFileName);
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = decodeIni(f.readAll());
        // Keys above the first header belong to the Judge table, as older
        // installations wrote them.
        QString section = QStringLiteral("judge");
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const QString t = line.trimmed();
            // A header may carry a comment after its closing bracket.
            const int close = t.indexOf(QLatin1Char(']'));
            if (t.startsWith(QLatin1Char('[')) && close > 0) {
                section = t.mid(1, close - 1).trimmed().toLower();
                if (section != QLatin1String("judge") && section != kDeploySection)
                    m_otherLines << line;
                continue;
            }
            const bool comment = t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
            if (section == kDeploySection && comment) {
                // The office's notes on its deployment stay where they were.
                m_deployLines << line;
                continue;
            }
            if (section == QLatin1String("judge") || section == kDeploySection) {
                const int eq = line.indexOf(QLatin1Char('='));
                if (eq <= 0 || comment)
                    continue;
                const QString key = line.left(eq).trimmed().toLower();
                const QString value = line.mid(eq + 1).trimmed();
                auto& target = section == kDeploySection ? deploy : judge;
                if (!target.contains(key))
                    target.insert(key, value);
                // Deployment keys of later versions are written back as found.
                if (section == kDeploySection && key != kInitPwdKey.toLower())
                    m_deployLines << line;
            } else if (!section.isEmpty() && !t.isEmpty()) {
                m_otherLines << line;
            }
        }
    }
    auto read = [&](const char* key, const QString& def) {
        auto it = judge.constFind(QString::fromLatin1(key));
        return it == judge.constEnd() ? def : it.value();
    };
    strfd = read("strfd", "01");
    str_server = read("str_server", "127.0.0.1");
    strmj = read("strmj", words::kYes);
    strdysd = read("strdysd", words::kPrintReadingsOff);
    strfdxr = read("strfdxr", words::kSmsOff);
    strdxgg = read("strdxgg", QString());
    icom = read("icom", "1");
    strdxnr = read("strdxnr", QString());
    strautopath = read("strautopath", QString());
    strjczy = read("strjczy", "admin");
    ss_zjts = read("ss_zjts", "30");
    // Lead days the parameters window would refuse are not taken from a file.
    if (!parseLeadDays(ss_zjts))
        ss_zjts = QStringLiteral("30");
    auto pit = deploy.constFind(kInitPwdKey.toLower());
    initialOperatorPassword = pit == deploy.constEnd() || pit->isEmpty() ? QStringLiteral("888888") : *pit;
}

void TGlobal::SaveSettings()
{
    QString out = QStringLiteral("[Judge]\n");
    // A line break in a value would write keys of its own.
    for (const QString& key : keyOrder())
        out += key + QLatin1Char('=') + withoutControlChars(*field(key)) + QLatin1Char('\n');
    out += QStringLiteral("\n[Deploy]\n") + kInitPwdKey + QLatin1Char('=')
           + withoutControlChars(initialOperatorPassword) + QLatin1Char('\n');
    for (const QString& line : m_deployLines)
        out += line + QLatin1Char('\n');
    if (!m_otherLines.isEmpty())
        out += QLatin1Char('\n') + m_otherLines.join(QLatin1Char('\n')) + QLatin1Char('\n');

    // A file the office marked read-only stays untouched, even for root.
    const QString target = settingsTarget(iniFileName);
    if (QFile::exists(target) && !(QFile::permissions(target) & QFileDevice::WriteOwner))
        throw AppError(QStringLiteral("无法保存设置文件“%1”：文件是只读的").arg(iniFileName));
    try {
        // Whole beside it under a hidden name, then moved over it: a save
        // cut off leaves the settings as they were, and a file of a name no
        // copy the office keeps has (see removeSaveLeftovers()).
        StagedFile f(target);
        // A new file is the owner's alone: it holds the initial operator
        // password. An existing one keeps the mode the office gave it.
        f.setNewTargetPermissions(kOwnerOnly);
        const QByteArray bytes = out.toUtf8();
        if (const int err = writeFully(f.handle(), bytes.constData(), bytes.size()))
            throw AppError(QStringLiteral("无法保存文件“%1”：%2").arg(target, systemCause(err)));
        f.commit();
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("设置没有保存。") + e.message());
    }
}

}  // namespace lk
