/*
 * Checks how TGlobal reads lodgekeel.ini when it is constructed, and how SaveSettings() and
 * removeSaveLeftovers() treat what lies on the disk. Each test works in a temporary folder of its
 * own, so no settings pass from one test to the next. Most write a raw file with write(), build a
 * TGlobal on its path, compare the fields and save. They then look at the saved file itself, at a
 * second TGlobal built from it, or at both. The saving object often stands in an inner block, so
 * that it is gone before its file is examined.
 */
#include "base/tglobal.h"
#include "base/errors.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/file.h>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

using lk::TGlobal;

class TstSettings : public QObject {
    Q_OBJECT
    QString write(const QTemporaryDir& d, const QByteArray& text)
    {
        const QString p = d.path() + "/lodgekeel.ini";
        // The file is closed, and its buffer flushed, when f goes out of scope at the return, so a
        // TGlobal built on the returned path finds the whole text. The bytes go out as given,
        // which lets a test choose its own encoding and line ends.
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return p;
    }
private slots:
    void gbkFileIsReadAndWrittenBackInUtf8()
    {
        QTemporaryDir d;
        // "是", "否" and a Chinese folder name, as an older installation wrote them.
        QStringEncoder gbk("GB18030");
        // QStringEncoder knows GB18030 only where Qt has a converter for it; without one the test
        // stops here and not at a puzzling mismatch further down.
        QVERIFY(gbk.isValid());
        const QByteArray bytes = gbk.encode(u"[Judge]\r\nstrmj=否\r\nstrautopath=D:\\备份\r\nstrjczy=张三\r\n"_qs);
        // Guards the test itself: decoding must yield U+FFFD, the mark of a broken sequence. If
        // the bytes happened to be valid UTF-8, the reading of the older encoding would go
        // untested.
        QVERIFY(QString::fromUtf8(bytes).contains(QChar(0xFFFD)));
        const QString p = write(d, bytes);
        {
            TGlobal g(p);
            QCOMPARE(g.strmj, QString("否"));
            QCOMPARE(g.strautopath, QString("D:\\备份"));
            QCOMPARE(g.strjczy, QString("张三"));
            g.SaveSettings();
        }
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // Compares bytes, not decoded text, since that is what proves the file is now UTF-8. The
        // "\n" right after the value also shows that the "\r\n" of the input was not carried over.
        QVERIFY(saved.contains(QString("strautopath=D:\\备份\n").toUtf8()));
        QVERIFY(saved.contains(QString("strmj=否\n").toUtf8()));
    }

    void keysBeforeAnyHeaderAreJudgeKeys()
    {
        QTemporaryDir d;
        // Both values differ from the defaults ("admin" and "0"), so they can only have come from
        // the lines above the first header.
        const QString p = write(d, "strjczy=li\nstrdysd=1\n[Other]\nx=1\n");
        TGlobal g(p);
        QCOMPARE(g.strjczy, QString("li"));
        QCOMPARE(g.strdysd, QString("1"));
    }

    void controlCharactersNeverReachTheFile()
    {
        QTemporaryDir d;
        const QString p = d.path() + "/lodgekeel.ini";
        {
            TGlobal g(p);
            // Written raw, this value would spread over several lines and bring in a [Deploy]
            // section with a password of its own. U+2028 and U+0085 are there because they are
            // line breaks too, beyond the usual "\r" and "\n".
            g.strjczy = "admin\n[Deploy]\r\nInitialOperatorPassword=1\u2028x\u0085\t";
            g.SaveSettings();
        }
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The save writes one such header and one such key itself, even for a new file. A count of
        // 2 would mean that part of the value had become lines of its own.
        QCOMPARE(text.count("\n[Deploy]"), 1);
        QCOMPARE(text.count("\nInitialOperatorPassword="), 1);
        TGlobal again(p);
        // The breaks and the tab are dropped, not turned into blanks, while the "=" inside the
        // value survives reading: only the first "=" of the line separates key from value.
        QCOMPARE(again.strjczy, QString("admin[Deploy]InitialOperatorPassword=1x"));
        QCOMPARE(again.initialOperatorPassword, QString("888888"));
    }

    void missingFileGivesDefaults()
    {
        QTemporaryDir d;
        // The folder exists but the file does not, which must be no error: every field compared
        // below gets its default, and for strautopath that is the empty text.
        TGlobal g(d.path() + "/lodgekeel.ini");
        QCOMPARE(g.strjczy, QString("admin"));
        QCOMPARE(g.strfdxr, QString("N"));
        QCOMPARE(g.strdysd, QString("0"));
        QCOMPARE(g.strmj, QString("是"));
        QCOMPARE(g.icom, QString("1"));
        QCOMPARE(g.ss_zjts, QString("30"));
        QCOMPARE(g.str_server, QString("127.0.0.1"));
        QCOMPARE(g.strfd, QString("01"));
        QVERIFY(g.strautopath.isEmpty());
        QCOMPARE(g.initialOperatorPassword, QString("888888"));
    }

    void lowerCaseSectionAndKeysWithoutCase()
    {
        QTemporaryDir d;
        // Header and keys differ in case from the names the program writes, and the lines end in
        // "\r\n". Reading must accept both, and the save must bring them back to the one usual
        // form.
        const QString p = write(d, "[judge]\r\nSTRJCZY=zhang\r\nstrautopath=\r\nstrMJ=否\r\n[Other]\r\nx=1\r\n");
        {
            TGlobal g(p);
            QCOMPARE(g.strjczy, QString("zhang"));
            QCOMPARE(g.strmj, QString("否"));
            QVERIFY(g.strautopath.isEmpty());    // present but empty: empty, not the default
            QCOMPARE(g.ss_zjts, QString("30"));  // missing: default
            g.SaveSettings();
        }
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith("[Judge]\n"));
        QVERIFY(!text.contains("[judge]"));
        // A section the program has no fields for is carried over, its line ends changed to "\n"
        // like the rest.
        QVERIFY(text.contains("[Other]\nx=1"));
        // All twenty keys, in order, the never-set ones empty.
        QStringList keys;
        // The first blank line ends the [Judge] section, so the text before it is cut out, mid(1)
        // skips the header, and the part before the first "=" is kept: "strjczy=zhang" gives
        // "strjczy". An additional, missing or moved key therefore fails the comparison.
        for (const QString& line : text.section("\n\n", 0, 0).split('\n').mid(1))
            if (!line.isEmpty())
                keys << line.section('=', 0, 0);
        const QStringList expected = {"server_name", "strfd",   "strzdjf",     "strlab1", "strlab2",
                                      "strlab3",     "strlab4", "strlab5",     "strjfz",  "stryjezjf",
                                      "str_server",  "strmj",   "strdysd",     "strfdxr", "strdxgg",
                                      "icom",        "strdxnr", "strautopath", "strjczy", "ss_zjts"};
        QCOMPARE(keys, expected);
        QVERIFY(text.contains("\nserver_name=\n"));
        QVERIFY(text.contains("\nstrjczy=zhang\n"));
    }

    // Lead days in the file are taken only where the parameters window would
    // take them; others give the default.
    void leadDaysFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("read");
        // The rows lie on both sides of the limits: -5 and 3651 fall back to 30, while 0 and 3650
        // are taken as written.
        QTest::newRow("negative") << QByteArray("-5") << "30";
        QTest::newRow("above the range") << QByteArray("3651") << "30";
        QTest::newRow("fraction") << QByteArray("2.5") << "30";
        QTest::newRow("word") << QByteArray("ten") << "30";
        QTest::newRow("highest") << QByteArray("3650") << "3650";
        QTest::newRow("zero") << QByteArray("0") << "0";
        // An empty value is not treated as a bad number: it stays empty, whereas a missing key
        // gives 30.
        QTest::newRow("present but empty") << QByteArray("") << "";
    }
    void leadDaysFromTheFile()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, read);
        QTemporaryDir d;
        TGlobal g(write(d, "[Judge]\nss_zjts=" + stored + "\n"));
        QCOMPARE(g.ss_zjts, read);
    }

    // Keys of [Deploy] belong to it alone, also under a header with a comment,
    // and those this version does not know are written back.
    void deployKeysStayInTheirSection()
    {
        QTemporaryDir d;
        // If the header with a comment behind it were not recognised, the lines below it would
        // count as [Judge] keys and strjczy would become "ls". The second [judge] at the end adds
        // to the first, so icom=3 is still read.
        const QString p = write(d,
                                "[Judge]\nstrjczy=zs\n"
                                "[Deploy] ; set by the installer\nstrjczy=ls\nss_zjts=7\nstrautopath=/tmp/x\n"
                                "InitialOperatorPassword=123456\nFutureKey=1\n"
                                "[judge]\nicom=3\n");
        {
            TGlobal g(p);
            QCOMPARE(g.strjczy, QString("zs"));
            QCOMPARE(g.ss_zjts, QString("30"));
            QCOMPARE(g.strautopath, QString());
            QCOMPARE(g.icom, QString("3"));
            QCOMPARE(g.initialOperatorPassword, QString("123456"));
            g.SaveSettings();
        }
        TGlobal again(p);
        QCOMPARE(again.strjczy, QString("zs"));
        QCOMPARE(again.ss_zjts, QString("30"));
        QCOMPARE(again.initialOperatorPassword, QString("123456"));
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The header is written back without its comment, and the password moves to the first
        // place under it, though three other keys stood before it.
        QVERIFY(text.contains("\n[Deploy]\nInitialOperatorPassword=123456\n"));
        QCOMPARE(text.count("FutureKey=1\n"), 1);
        QCOMPARE(text.count("strjczy="), 2);  // the Judge key and the Deploy line kept as found
    }

    // The office's comments in [Deploy] survive every save, in their order
    // among the section's other lines, also when another section comes first.
    void deployCommentsAreKept()
    {
        QTemporaryDir d;
        const QString p = write(d,
                                "[Other]\nx=1\n"
                                "[Deploy]\n; initial password of admin, change after install\n"
                                "InitialOperatorPassword=123456\n# later versions\nFutureKey=1\n"
                                "[Judge]\nstrjczy=zs\n");
        // The first round saves the password unchanged, the second replaces it in the file the
        // first one wrote. Comments lost or doubled by repeated saving would show after the second
        // round.
        for (const char* pwd : {"123456", "654321"}) {
            TGlobal g(p);
            g.initialOperatorPassword = pwd;
            g.SaveSettings();
        }
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The password line now stands above the comment that used to precede it; the other lines
        // keep their order among themselves.
        QVERIFY2(text.contains("\n[Deploy]\nInitialOperatorPassword=654321\n"
                               "; initial password of admin, change after install\n# later versions\nFutureKey=1\n"),
                 qPrintable(text));
        QCOMPARE(text.count("InitialOperatorPassword="), 1);
        QVERIFY(text.contains("[Other]\nx=1"));
        TGlobal again(p);
        QCOMPARE(again.initialOperatorPassword, QString("654321"));
        QCOMPARE(again.strjczy, QString("zs"));
    }

    // A section of its own before [Deploy] takes none of its keys: each line
    // is written back under the header it was read under.
    void deployKeysAfterAnotherSection()
    {
        QTemporaryDir d;
        const QString p = write(d,
                                "[Printer]\nmodel=LQ-1600\n"
                                "[Deploy]\nInitialOperatorPassword=123456\nFutureKey=1\n"
                                "[Judge]\nicom=3\n");
        {
            TGlobal g(p);
            QCOMPARE(g.initialOperatorPassword, QString("123456"));
            QCOMPARE(g.icom, QString("3"));
            g.SaveSettings();
        }
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // line -> the header above it
        QHash<QString, QString> sectionOf;
        QString section;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            // Remembers the latest header, so each later line is filed under it. A line that the
            // save lost is not in the map, and value() then gives an empty text, which fails the
            // comparisons below just as a wrong section does.
            if (line.startsWith('['))
                section = line;
            else if (!line.isEmpty())
                sectionOf.insert(line, section);
        }
        QCOMPARE(sectionOf.value("FutureKey=1"), QString("[Deploy]"));
        QCOMPARE(sectionOf.value("InitialOperatorPassword=123456"), QString("[Deploy]"));
        QCOMPARE(sectionOf.value("model=LQ-1600"), QString("[Printer]"));
        QCOMPARE(sectionOf.value("icom=3"), QString("[Judge]"));
        TGlobal again(p);
        QCOMPARE(again.initialOperatorPassword, QString("123456"));
    }

    void readOnlyFileRefusesSave()
    {
        QTemporaryDir d;
        const QString p = write(d, "[Judge]\nstrjczy=a\n");
        // Only the file is read-only, the folder stays writable. Moving a new file over the old
        // one needs rights on the folder alone, so the save has to heed the permissions of the
        // settings file itself to refuse.
        QFile::setPermissions(p, QFileDevice::ReadOwner);
        TGlobal g(p);
        g.strjczy = "b";
        QVERIFY_THROWS_EXCEPTION(lk::AppError, g.SaveSettings());
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TGlobal again(p);
        // The refused save must leave the old content whole, not emptied or half written.
        QCOMPARE(again.strjczy, QString("a"));
    }

    // Only a save's own temporary files go: hidden, the settings' base name,
    // six letters or digits and ".tmp", empty or holding settings, plain
    // files not locked by a save under way. Copies the office keeps beside
    // the settings stay, whatever their suffix (the form of older versions'
    // temporary files included), and so do another program's files, a
    // folder and a link.
    void saveLeftoversAreSwept()
    {
        QTemporaryDir d;
        const QString p = write(d, "[Judge]\nstrjczy=a\n");
        // One leftover is empty and the other breaks off in the middle of a key, as a save cut
        // short can leave them.
        const QMap<QString, QByteArray> gone{{".lodgekeel.AbCdEf.tmp", ""},
                                             {".lodgekeel.x1Y2z3.tmp", "[Judge]\nstrfd=01\nstr"}};
        // Most names miss the form by one point: five or seven characters for six, a hyphen among
        // them, no leading dot, another base name. The last two have the right form and stay for
        // their content and for the lock taken below.
        const QMap<QString, QByteArray> kept{
            {"lodgekeel.ini.backup", "[Judge]\n"}, {"lodgekeel.ini.202612", "[Judge]\n"},
            {"lodgekeel.ini.bak", ""},              {"lodgekeel.ini.AbCdEf", ""},
            {".lodgekeel.AbCdE.tmp", ""},           {".lodgekeel.AbCdEfG.tmp", ""},
            {".lodgekeel.Ab-dEf.tmp", ""},          {"lodgekeel.AbCdEf.tmp", ""},
            {".other.AbCdEf.tmp", ""},              {".lodgekeel.Notes1.tmp", "my notes"},
            {".lodgekeel.Locked.tmp", ""}};
        for (const auto* files : {&gone, &kept})
            for (auto it = files->begin(); it != files->end(); ++it) {
                QFile f(d.filePath(it.key()));
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
            }
        QVERIFY(QDir(d.path()).mkdir(".lodgekeel.FOLDER.tmp"));
        // FOLDER and LINK01 are six letters or digits each, so only their being a folder and a
        // link keeps them. The link leads to an empty file, which would pass as a leftover if it
        // were followed.
        QVERIFY(QFile::link(d.filePath(".other.AbCdEf.tmp"), d.filePath(".lodgekeel.LINK01.tmp")));
        // a save under way holds its file's lock
        QFile locked(d.filePath(".lodgekeel.Locked.tmp"));
        // An flock belongs to the open file, not to the process, so it also holds against a second
        // open from this same test. The lock ends when the file is closed, so locked must stay
        // open until the sweep has run.
        QVERIFY(locked.open(QIODevice::ReadOnly) && ::flock(locked.handle(), LOCK_EX) == 0);

        // QMap hands out its keys sorted, so the returned names are expected in that order: AbCdEf
        // before x1Y2z3.
        QCOMPARE(TGlobal::removeSaveLeftovers(p), QStringList(gone.keys()));
        // Hidden is needed for the names with a leading dot. System also lists a link whose target
        // is gone, so the link would not drop out of the list unnoticed.
        QStringList left = QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                    QDir::Name);
        QStringList want = kept.keys() + QStringList{"lodgekeel.ini", ".lodgekeel.FOLDER.tmp", ".lodgekeel.LINK01.tmp"};
        want.sort();
        QCOMPARE(left, want);
        QCOMPARE(TGlobal(p).strjczy, QString("a"));
    }

    // A save goes through a temporary file of that form, which the move
    // leaves no trace of; a new file is the owner's alone, and one reached
    // by a link is saved where the link leads, the link kept.
    void saveGoesThroughAHiddenTemporaryFile()
    {
        QTemporaryDir d;
        const QString p = d.filePath("lodgekeel.ini");
        {
            TGlobal g(p);
            g.strjczy = "zs";
            g.SaveSettings();
        }
        // With Hidden in the filter, a temporary file left behind by the save would appear here
        // beside the settings.
        QCOMPARE(QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"lodgekeel.ini"});
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masks out the owner's bits, so the check is only that group and others have no rights at
        // all.
        QCOMPARE(QFile::permissions(p) & others, QFileDevice::Permissions());
        QCOMPARE(TGlobal(p).strjczy, QString("zs"));

        // Moves the settings into a subfolder and puts a link in their old place, so the next save
        // starts from a path that is a link.
        QVERIFY(QDir(d.path()).mkdir("real"));
        QVERIFY(QFile::rename(p, d.filePath("real/lodgekeel.ini")));
        QVERIFY(QFile::link(d.filePath("real/lodgekeel.ini"), p));
        {
            TGlobal g(p);
            g.strjczy = "ls";
            g.SaveSettings();
        }
        // A move onto the link's own path would have replaced it by a plain file. The target is
        // then read by its real path, which shows that the new value arrived there.
        QVERIFY(QFileInfo(p).isSymLink());
        QCOMPARE(TGlobal(d.filePath("real/lodgekeel.ini")).strjczy, QString("ls"));
    }
};

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
