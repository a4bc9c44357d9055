/*
 * Checks the turning of names into pinyin readings and initials, from Unicode text and from raw
 * GBK bytes down to the lookup tables. Most checks are table-driven: a data slot fills rows of
 * input and expected output, and the slot of the same name without the suffix runs once for each
 * row. The rest loop over byte or table ranges, so that the limits of the encoding are covered as
 * well as chosen samples. No state is kept between slots, so they may run in any order.
 */
#include "base/pinyin.h"
#include "base/pinyin_table.h"

#include <QtTest>

using namespace lk;
using namespace Qt::StringLiterals;

class TestPinyin : public QObject {
    Q_OBJECT
private slots:
    void initialsOfNames_data();
    void initialsOfNames();
    void initialsOfGbkBytes_data();
    void initialsOfGbkBytes();
    void readingOfCode_data();
    void readingOfCode();
    void singleBytes();
    void commonReadings_data();
    void commonReadings();
    void toGbkLeavesOutWhatGbkCannotHold();
    void tableShape();
};

void TestPinyin::initialsOfNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("name") << u"张三"_s << u"zs"_s;
    QTest::newRow("empty") << QString() << QString();
    // Case is kept for Latin letters, while a reading of a Chinese character gives a small letter.
    QTest::newRow("letters and digits kept") << u"李A2"_s << u"lA2"_s;
    QTest::newRow("blank gives nothing") << u"王 五"_s << u"ww"_s;
    QTest::newRow("Greek capital alpha") << u"Α"_s << u"a"_s;
    // The reading of theta is two letters, th, and the initials take just the first.
    QTest::newRow("Greek theta, first letter") << u"θ"_s << u"t"_s;
    QTest::newRow("full-width digit") << u"５"_s << u"5"_s;
    QTest::newRow("full-width letters, brackets") << u"（ａＺ［］）"_s << u"(aZ[])"_s;
    // Full-width caret gives nothing although the ASCII caret is kept, so folding to ASCII first
    // and filtering afterwards would break this row.
    QTest::newRow("full-width backslash, caret") << u"＼＾"_s << QString();
    QTest::newRow("circled one") << u"①"_s << u"1"_s;
    QTest::newRow("circled ten, first digit") << u"⑩"_s << u"1"_s;
    QTest::newRow("roman twelve") << u"Ⅻ"_s << u"1"_s;
    QTest::newRow("traditional form in GBK") << u"張三豐"_s << u"zsf"_s;
    QTest::newRow("hangul is not GBK") << u"张한三"_s << u"zs"_s;
    // The emoji is two UTF-16 units; both must vanish together without touching the characters
    // beside them.
    QTest::newRow("emoji is not GBK") << u"张😀三"_s << u"zs"_s;
    QTest::newRow("rare ideograph outside GBK") << u"张𠀀三"_s << u"zs"_s;
    // A high surrogate with no partner must not swallow the character that follows it.
    QTest::newRow("broken surrogate") << (u"张"_s + QChar(0xD800) + u"三"_s) << u"zs"_s;
    QTest::newRow("code without reading") << u"张々三"_s << u"zs"_s;
    QTest::newRow("Chinese punctuation") << u"张，三。"_s << u"zs"_s;
    QTest::newRow("euro sign") << u"€5"_s << u"5"_s;
    // The blank goes but the hyphen stays, as in the list of kept signs in singleBytes.
    QTest::newRow("mixed") << u"Room 12-A张"_s << u"Room12-Az"_s;
}

void TestPinyin::initialsOfNames()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(PinyinInitials(name), initials);
}

// Byte input can be malformed in ways a QString cannot, so these rows fix where reading resumes
// after a bad byte.
void TestPinyin::initialsOfGbkBytes_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("initials");
    QTest::newRow("zhang san") << QByteArray("\xD5\xC5\xC8\xFD") << u"zs"_s;
    QTest::newRow("lone lead byte at the end") << QByteArray("\xD5\xC5\xD5") << u"z"_s;
    // The digit is 0x31, below the trail range, so only the lead is dropped and the digit is read
    // by itself. The literal is split because a hex escape would otherwise take the digit as part
    // of its number.
    QTest::newRow("lone lead byte before a digit") << QByteArray("\xD5"
                                                                 "1\xC8\xFD")
                                                   << u"1s"_s;
    // 0x80 is no lead byte. Were it one, the letter a (0x61) would count as its trail and be lost.
    QTest::newRow("lone 0x80") << QByteArray("\x80"
                                             "a")
                               << u"a"_s;
    // The b must survive: if only the first 0xFF were skipped, the second would take b (0x62) as
    // its trail.
    QTest::newRow("0xFF pair") << QByteArray("\xFF\xFF"
                                             "b")
                               << u"b"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestPinyin::initialsOfGbkBytes()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QString, initials);
    QCOMPARE(GbPinyinInitials(gbk), initials);
}

void TestPinyin::readingOfCode_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("reading");
    // Reading map
    QTest::newRow("啊") << QByteArray("\xB0\xA1") << u"a"_s;
    QTest::newRow("出") << QByteArray("\xB3\xF6") << u"chu"_s;
    QTest::newRow("房") << QByteArray("\xB7\xBF") << u"fang"_s;
    QTest::newRow("管") << QByteArray("\xB9\xDC") << u"guan"_s;
    QTest::newRow("李") << QByteArray("\xC0\xEE") << u"li"_s;
    QTest::newRow("理") << QByteArray("\xC0\xED") << u"li"_s;
    QTest::newRow("王") << QByteArray("\xCD\xF5") << u"wang"_s;
    QTest::newRow("屋") << QByteArray("\xCE\xDD") << u"wu"_s;
    QTest::newRow("张") << QByteArray("\xD5\xC5") << u"zhang"_s;
    QTest::newRow("赵") << QByteArray("\xD5\xD4") << u"zhao"_s;
    QTest::newRow("租") << QByteArray("\xD7\xE2") << u"zu"_s;
    QTest::newRow("unit name 兡") << QByteArray("\x83\xC4") << u"baike"_s;
    QTest::newRow("undefined code") << QByteArray("\xA1\x40") << QString();
    // With 191 trails to a row, trail FF under lead FE would index 125 * 191 + 191 = 24066, one
    // past the end of the map.
    QTest::newRow("trail 0xFF") << QByteArray("\xFE\xFF") << QString();
    QTest::newRow("lead 0xFF") << QByteArray("\xFF\xA1") << QString();
    QTest::newRow("trail below 0x40 reads the lead alone") << QByteArray("\xB0"
                                                                         "1")
                                                           << QString();
    // The first byte is no lead byte, so the second is ignored rather than joined to it.
    QTest::newRow("ASCII pair reads the first byte") << QByteArray("A1") << u"A"_s;
    // Numbered signs
    QTest::newRow("small roman i") << QByteArray("\xA2\xA1") << u"1"_s;
    QTest::newRow("small roman x") << QByteArray("\xA2\xAA") << u"10"_s;
    QTest::newRow("1. ") << QByteArray("\xA2\xB1") << u"1"_s;
    // The number is the trail's distance from the byte before its run: C4 - B0 = 20 here, and D8 -
    // C4 = 20 for the bracketed run. The first and last sign of a run together catch a shifted
    // start.
    QTest::newRow("20.") << QByteArray("\xA2\xC4") << u"20"_s;
    QTest::newRow("(1)") << QByteArray("\xA2\xC5") << u"1"_s;
    QTest::newRow("(20)") << QByteArray("\xA2\xD8") << u"20"_s;
    QTest::newRow("circled 1") << QByteArray("\xA2\xD9") << u"1"_s;
    QTest::newRow("circled 10") << QByteArray("\xA2\xE2") << u"10"_s;
    QTest::newRow("(一)") << QByteArray("\xA2\xE5") << u"1"_s;
    QTest::newRow("(十)") << QByteArray("\xA2\xEE") << u"10"_s;
    QTest::newRow("roman I") << QByteArray("\xA2\xF1") << u"1"_s;
    QTest::newRow("roman XII") << QByteArray("\xA2\xFC") << u"12"_s;
    QTest::newRow("A2 gap") << QByteArray("\xA2\xE3") << QString();
    QTest::newRow("A2 after XII") << QByteArray("\xA2\xFD") << QString();
    QTest::newRow("A2 trail not above A0") << QByteArray("\xA2\xA0") << QString();
    // Full-width ASCII
    QTest::newRow("（") << QByteArray("\xA3\xA8") << u"("_s;
    QTest::newRow("）") << QByteArray("\xA3\xA9") << u")"_s;
    // The ASCII sign is the trail less 0x80: B0 gives 0x30, the digit 0.
    QTest::newRow("０") << QByteArray("\xA3\xB0") << u"0"_s;
    QTest::newRow("９") << QByteArray("\xA3\xB9") << u"9"_s;
    QTest::newRow("Ａ") << QByteArray("\xA3\xC1") << u"A"_s;
    QTest::newRow("Ｚ") << QByteArray("\xA3\xDA") << u"Z"_s;
    QTest::newRow("［") << QByteArray("\xA3\xDB") << u"["_s;
    QTest::newRow("＼") << QByteArray("\xA3\xDC") << QString();
    QTest::newRow("］") << QByteArray("\xA3\xDD") << u"]"_s;
    QTest::newRow("＾") << QByteArray("\xA3\xDE") << QString();
    QTest::newRow("ａ") << QByteArray("\xA3\xE1") << u"a"_s;
    QTest::newRow("ｚ") << QByteArray("\xA3\xFA") << u"z"_s;
    // This sign and the next two lie outside the accepted ranges: C0 comes just before A, and FB
    // just after z.
    QTest::newRow("！") << QByteArray("\xA3\xA1") << QString();
    QTest::newRow("＠") << QByteArray("\xA3\xC0") << QString();
    QTest::newRow("｛") << QByteArray("\xA3\xFB") << QString();
    // Greek
    QTest::newRow("Α") << QByteArray("\xA6\xA1") << u"a"_s;
    QTest::newRow("Θ") << QByteArray("\xA6\xA8") << u"th"_s;
    QTest::newRow("Φ") << QByteArray("\xA6\xB5") << u"ph"_s;
    QTest::newRow("Ψ") << QByteArray("\xA6\xB7") << u"ps"_s;
    QTest::newRow("Ω") << QByteArray("\xA6\xB8") << u"o"_s;
    QTest::newRow("α") << QByteArray("\xA6\xC1") << u"a"_s;
    QTest::newRow("χ") << QByteArray("\xA6\xD6") << u"kh"_s;
    QTest::newRow("ω") << QByteArray("\xA6\xD8") << u"o"_s;
    // Capitals end at B8 and small letters begin at C1, 0x20 above the capitals; the codes between
    // have no reading.
    QTest::newRow("A6 between cases") << QByteArray("\xA6\xB9") << QString();
    QTest::newRow("A6 after ω") << QByteArray("\xA6\xD9") << QString();
    // Empty character
    QTest::newRow("no bytes") << QByteArray() << QString();
}

void TestPinyin::readingOfCode()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, reading);
    QCOMPARE(GbCharToPinyin(code), reading);
    // The initial must be the first character of the full reading: 1 for 10, and empty for an
    // empty reading.
    QCOMPARE(GbCharPinyinInitial(code), reading.left(1));
}

void TestPinyin::singleBytes()
{
    const QByteArray kept = "!\"#$%&()*+-.0123456789:<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^"
                            "abcdefghijklmnopqrstuvwxyz";
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        const QString expected = kept.contains(c) ? QString(QLatin1Char(c)) : QString();
        QCOMPARE(GbCharToPinyin(QByteArrayView(&c, 1)), expected);
    }
    // Each dropped printable sign, the blank and a tab stand between letters, so a sign let
    // through would show in the result.
    QCOMPARE(PinyinInitials(u"a'b,c/d;e=f\\g_h`i{j|k}l~m n\t"_s), u"abcdefghijklmn"_s);
    QVERIFY(IsGbLeadByte(0x81));
    // 0xFF counts as a lead byte though no reading starts with it, which makes a following byte
    // part of the pair.
    QVERIFY(IsGbLeadByte(0xFF));
    QVERIFY(!IsGbLeadByte(0x80));
    QVERIFY(!IsGbLeadByte('A'));
}

void TestPinyin::commonReadings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readings");
    QTest::newRow("surnames 1")
        << u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗"_s
        << u"wang li zhang liu chen yang huang zhao wu zhou xu sun ma zhu hu guo he gao lin luo"_s;
    QTest::newRow("surnames 2")
        << u"郑梁谢宋唐许韩冯邓曹彭肖田董袁潘于蒋蔡杜"_s
        << u"zheng liang xie song tang xu han feng deng cao peng xiao tian dong yuan pan yu jiang cai du"_s;
    QTest::newRow("surnames 3")
        << u"叶程苏魏丁任姚卢姜崔钟谭陆汪范金廖贾夏韦"_s
        << u"ye cheng su wei ding ren yao lu jiang cui zhong tan lu wang fan jin liao jia xia wei"_s;
    QTest::newRow("surnames 4")
        << u"方白邹孟熊秦邱江尹薛段雷侯龙史陶黎贺顾毛"_s
        << u"fang bai zou meng xiong qin qiu jiang yin xue duan lei hou long shi tao li he gu mao"_s;
    QTest::newRow("surnames 5") << u"郝龚邵钱严武戴莫孔向汤欧"_s
                                << u"hao gong shao qian yan wu dai mo kong xiang tang ou"_s;
    QTest::newRow("given names")
        << u"伟芳娜敏静丽强磊军洋勇艳杰涛明超秀霞平刚"_s
        << u"wei fang na min jing li qiang lei jun yang yong yan jie tao ming chao xiu xia ping gang"_s;
    QTest::newRow("property words") << u"房屋出租管理物业押金水电费"_s
                                    << u"fang wu chu zu guan li wu ye ya jin shui dian fei"_s;
    // The umlauted u is written v, which keeps these readings apart from lu and nu.
    QTest::newRow("u with umlaut") << u"吕女绿"_s << u"lv nv lv"_s;
}

void TestPinyin::commonReadings()
{
    QFETCH(QString, text);
    QFETCH(QString, readings);
    const QByteArray gbk = ToGbk(text);
    // Each character must give two bytes; a character left out or written as one byte would spoil
    // the walk in pairs below.
    QCOMPARE(gbk.size(), text.size() * 2);
    QStringList got;
    for (qsizetype i = 0; i < gbk.size(); i += 2)
        got << GbCharToPinyin(gbk.sliced(i, 2));
    QCOMPARE(got.join(QLatin1Char(' ')), readings);
}

void TestPinyin::toGbkLeavesOutWhatGbkCannotHold()
{
    QCOMPARE(ToGbk(u"张三"_s), QByteArray("\xD5\xC5\xC8\xFD"));
    QCOMPARE(ToGbk(u"张😀三"_s), QByteArray("\xD5\xC5\xC8\xFD"));
    QCOMPARE(ToGbk(u"한"_s), QByteArray());
    QCOMPARE(ToGbk(u"a①Α"_s), QByteArray("a\xA2\xD9\xA6\xA1"));
    // A question mark is the usual substitute of a converter, and it would pass into the initials
    // as a kept sign.
    QVERIFY(!ToGbk(u"x𠀀y"_s).contains('?'));
}

void TestPinyin::tableShape()
{
    using namespace pinyin_data;
    // 126 lead bytes (81 to FE) times 191 trail bytes (40 to FE) make 24066 entries, one byte each
    // way to be found by arithmetic alone.
    QCOMPARE(kReadingMapSize, 24066);
    QCOMPARE(QString::fromLatin1(kSyllables[0]), QString());
    QCOMPARE(QString::fromLatin1(kSyllables[1]), u"a"_s);
    QCOMPARE(QString::fromLatin1(kSyllables[kSyllableCount]), u"zuo"_s);
    int nonZero = 0;
    for (int i = 0; i < kReadingMapSize; ++i) {
        // Each entry is an index into the syllables, with 0 for no reading, so a larger value
        // would read past the list.
        QVERIFY(kReadingMap[i] <= kSyllableCount);
        nonZero += kReadingMap[i] != 0;
    }
    // Every GB2312 hanzi (rows B0..F7) has a reading.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9)
                continue;  // the row ends at D7F9
            // The first code checked, B0A1, is entry 47 * 191 + 97 = 9074. The loops cover 72 * 94
            // - 5 = 6763 codes, and a failure prints the code in hex.
            QVERIFY2(kReadingMap[(lead - kLeadFirst) * kRowSize + (trail - kTrailFirst)] != 0,
                     qPrintable(QString::number(lead * 256 + trail, 16)));
        }
    }
    QVERIFY(nonZero > 20800);
    // Starts at 2 because entry 0 is the empty syllable and each step looks one back.
    for (int i = 2; i <= kSyllableCount; ++i) {
        const QByteArray prev(kSyllables[i - 1]), cur(kSyllables[i]);
        // Strict byte order also rules out a syllable listed twice.
        QVERIFY(prev < cur);
        QVERIFY(cur.size() >= 1 && cur.size() <= 6);
    }
}

QTEST_MAIN(TestPinyin)
#include "tst_pinyin.moc"
