#include "base/fieldtext.h"
#include <QtTest>

using namespace lk;
using namespace lk::fieldtext;
Q_DECLARE_METATYPE(lk::fieldtext::Stored)

// The field rules for a text as it is stored: what a code refuses and what
// each kind of stored text keeps.
class TestFieldText : public QObject {
    Q_OBJECT
private slots:
    // Every character that shows nothing: refused in a code, dropped from
    // every other text.
    void invisibleCharacters_data()
    {
        QTest::addColumn<int>("code");
        QList<int> all;
        for (int c = 0x200B; c <= 0x200F; ++c)
            all << c;
        all << 0x2060;
        for (int c = 0x202A; c <= 0x202E; ++c)
            all << c;
        for (int c = 0x2066; c <= 0x2069; ++c)
            all << c;
        all << 0xFEFF;
        for (int c : all)
            QTest::addRow("U+%04X", c) << c;
    }
    void invisibleCharacters()
    {
        QFETCH(int, code);
        const QChar c(code);
        QVERIFY(isInvisible(char32_t(code)));
        QCOMPARE(codeRefusal(QStringLiteral("房屋编号"), QStringLiteral("10") + c + QStringLiteral("1"), kRoomNo),
                 QStringLiteral("房屋编号不能含有不可见的字符！"));
        QCOMPARE(refusal(QStringLiteral("房屋名称"), QStringLiteral("一") + c + QStringLiteral("号"), kName),
                 std::nullopt);
        for (Stored kind : {Stored::Line, Stored::Note}) {
            QVERIFY(needsCleaning(c + QStringLiteral("阁楼"), kind));
            QCOMPARE(cleaned(QStringLiteral("阁") + c + QStringLiteral("楼") + c, kind), QStringLiteral("阁楼"));
        }
        QCOMPARE(cleaned(QStringLiteral("阁") + c + QStringLiteral("楼"), Stored::Exact),
                 QStringLiteral("阁") + c + QStringLiteral("楼"));
    }

    // Half of a surrogate pair is dropped like a character that shows
    // nothing (never written as "?"), refused in a code, and never made by
    // a cut.
    void loneSurrogates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        const QChar high(0xD83D), low(0xDE00);
        const QString pair = QString(high) + low;  // 😀
        QTest::newRow("high at the end") << QStringLiteral("张三") + high << QStringLiteral("张三");
        QTest::newRow("low at the start") << low + QStringLiteral("张三") << QStringLiteral("张三");
        QTest::newRow("high before a letter")
            << QStringLiteral("张") + high + QStringLiteral("三") << QStringLiteral("张三");
        QTest::newRow("two highs then a low") << QString(high) + high + low << pair;
        QTest::newRow("a pair is a character") << QStringLiteral("张") + pair << QStringLiteral("张") + pair;
    }
    void loneSurrogates()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(cleaned(text), stored);
        QCOMPARE(cleaned(text, Stored::Note), stored);
        QCOMPARE(needsCleaning(text), text != stored);
        QCOMPARE(codeRefusal(QStringLiteral("用户代号"), text, 20).has_value(), text != stored);
    }
    void cutsKeepPairsWhole()
    {
        const QString pair = QStringLiteral("😀");
        QCOMPARE(charCount(pair.repeated(3)), 3);
        QCOMPARE(leftChars(QStringLiteral("a") + pair + QStringLiteral("b"), 2), QStringLiteral("a") + pair);
        QCOMPARE(leftChars(pair.repeated(3), 2), pair.repeated(2));
        QCOMPARE(leftChars(QStringLiteral("短"), 250), QStringLiteral("短"));
    }

    // A one-line field turns each run of control characters into one blank;
    // a note keeps its line breaks as "\n"; an exact text stays as given.
    void storedKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Stored>("kind");
        QTest::addColumn<QString>("stored");
        const QString mixed = QStringLiteral("一\r\n二\r三\n\n四\u2028五\t六") + QChar(0) + QStringLiteral("七\x85");
        QTest::newRow("line") << mixed << Stored::Line << QStringLiteral("一 二 三 四 五 六 七");
        QTest::newRow("note") << mixed << Stored::Note << QStringLiteral("一\n二\n三\n\n四\n五 六 七 ");
        QTest::newRow("note: blank before a break")
            << QStringLiteral("a\t\x01\nb") << Stored::Note << QStringLiteral("a \nb");
        QTest::newRow("note: paragraph and invisible")
            << QStringLiteral("a\u2029\u200Bb\u00A0") << Stored::Note << QStringLiteral("a\nb\u00A0");
        QTest::newRow("exact") << mixed << Stored::Exact << mixed;
    }
    void storedKinds()
    {
        QFETCH(QString, text);
        QFETCH(Stored, kind);
        QFETCH(QString, stored);
        QCOMPARE(cleaned(text, kind), stored);
        QVERIFY(!needsCleaning(stored, kind));
    }

    // The net runs on every text every statement binds: a clean one is
    // handed back, not copied.
    void cleanTextsAreNotCopied()
    {
        const QString line = QStringLiteral("阁楼 A-101 “三号”、😀");
        const QString note = QStringLiteral("第一行\n第二行");
        QCOMPARE(cleaned(line).constData(), line.constData());
        QCOMPARE(cleaned(note, Stored::Note).constData(), note.constData());
        QVERIFY(needsCleaning(note, Stored::Line));
    }
};

QTEST_APPLESS_MAIN(TestFieldText)
#include "tst_fieldtext.moc"
