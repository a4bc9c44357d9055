#include "base/fieldtext.h"
#include "base/text.h"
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

    // Line breaks and the other control characters, DEL (U+007F) and the C1
    // range among them: refused in a field, a blank where stored. Their
    // neighbours are text.
    void controlCharacters_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("control");
        for (int c : {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0x85, 0x9F, 0x2028, 0x2029})
            QTest::addRow("U+%04X", c) << c << true;
        for (int c : {0x20, 0x7E, 0xA0, 0xA1, 0x3000})
            QTest::addRow("U+%04X", c) << c << false;
    }
    void controlCharacters()
    {
        QFETCH(int, code);
        QFETCH(bool, control);
        const QString text = QStringLiteral("一") + QChar(code) + QStringLiteral("号");
        QCOMPARE(hasControlChars(text), control);
        QCOMPARE(refusal(QStringLiteral("备注"), text, kName),
                 control ? std::optional(QStringLiteral("备注不能含有换行或控制字符！")) : std::nullopt);
        const bool lineBreak = code == 0x0A || code == 0x0D || code == 0x2028 || code == 0x2029;
        QCOMPARE(needsCleaning(text), control);
        QCOMPARE(cleaned(text), control ? QStringLiteral("一 号") : text);
        QCOMPARE(cleaned(text, Stored::Note),
                 !control ? text : lineBreak ? QStringLiteral("一\n号") : QStringLiteral("一 号"));
    }

    // A one-line text drops the blanks at its ends, U+3000 and the other
    // Unicode blanks too, and a control character there with them; blanks
    // inside stay. A note keeps its ends; before version 9 a line did too.
    void blankEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("trailing blank") << QStringLiteral("A区 ") << QStringLiteral("A区");
        QTest::newRow("leading blank") << QStringLiteral(" A区") << QStringLiteral("A区");
        QTest::newRow("full-width blanks") << QStringLiteral("\u3000A区\u3000") << QStringLiteral("A区");
        QTest::newRow("no-break and en spaces") << QStringLiteral("\u00A0A区\u2002") << QStringLiteral("A区");
        QTest::newRow("a copied cell") << QStringLiteral("老租户续签\r\n") << QStringLiteral("老租户续签");
        QTest::newRow("invisible after a blank") << QStringLiteral("张三 \u200B") << QStringLiteral("张三");
        QTest::newRow("blanks inside") << QStringLiteral("A 区\u3000一号") << QStringLiteral("A 区\u3000一号");
        QTest::newRow("nothing but blanks") << QStringLiteral(" \u3000\t ") << QString();
    }
    void blankEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(cleaned(text), line);
        QCOMPARE(needsCleaning(text), text != line);
        QVERIFY(!needsCleaning(line));
        QCOMPARE(cleaned(text, Stored::Note), cleanedKeepingEnds(text, Stored::Note));
        QCOMPARE(cleanedKeepingEnds(text).trimmed(), line.trimmed());
        QCOMPARE(cleaned(text, Stored::Exact), text);
    }

    // The one rule for a blank at a text's end is what QString::trimmed(),
    // which the windows use on typed text, drops: no character one of them
    // drops and the other keeps.
    void blanksAreWhatTrimmingDrops()
    {
        QList<char16_t> trimmed;
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            if (!QChar::isSurrogate(c) && QString(QChar(char16_t(c))).trimmed().isEmpty())
                trimmed << char16_t(c);
        QCOMPARE(QList<char16_t>(blanks().begin(), blanks().end()), trimmed);
        for (const char16_t c : blanks()) {
            QVERIFY(isBlank(c));
            QCOMPARE(cleaned(QStringLiteral("A区") + QChar(c)), QStringLiteral("A区"));
        }
        QVERIFY(blanks().size() > 20 && !isBlank(0x200B) && !isBlank(u'A'));
    }

    // A text named in a message beside its twin shows what cannot be seen.
    void spelledOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a blank at the end") << QStringLiteral("A区 ") << QStringLiteral("A区〈空格〉");
        QTest::newRow("a blank at the start") << QStringLiteral(" A区") << QStringLiteral("〈空格〉A区");
        QTest::newRow("one blank between two words") << QStringLiteral("L 1") << QStringLiteral("L 1");
        QTest::newRow("two blanks between") << QStringLiteral("L  1") << QStringLiteral("L〈空格〉〈空格〉1");
        QTest::newRow("a full-width blank") << QStringLiteral("admin\u3000") << QStringLiteral("admin〈全角空格〉");
        QTest::newRow("a tab inside") << QStringLiteral("l\t1") << QStringLiteral("l〈制表符〉1");
        QTest::newRow("a line break") << QStringLiteral("一\r\n号") << QStringLiteral("一〈回车〉〈换行〉号");
        QTest::newRow("a blank before one that shows nothing")
            << QStringLiteral("A区 \u200B") << QStringLiteral("A区〈空格〉〈U+200B〉");
        QTest::newRow("a byte order mark") << QStringLiteral("\uFEFF阁楼") << QStringLiteral("〈U+FEFF〉阁楼");
        QTest::newRow("an em space") << QStringLiteral("A-1\u2003") << QStringLiteral("A-1〈U+2003〉");
        QTest::newRow("half of a pair") << QStringLiteral("张") + QChar(0xD83D) << QStringLiteral("张〈U+D83D〉");
        QTest::newRow("a pair") << QStringLiteral("张😀") << QStringLiteral("张😀");
    }
    void spelledOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(fieldtext::spelledOut(text), shown);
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
