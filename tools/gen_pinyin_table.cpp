// Writes src/base/pinyin_table.cpp: the tone-less syllable list and the
// reading of every GBK double-byte code, as constant data for lkcore.
//
// Run once by hand; the program itself never needs ICU:
//   cmake -S . -B build -DLK_BUILD_TOOLS=ON && cmake --build build --target gen_pinyin_table
//   ./build/tools/gen_pinyin_table > src/base/pinyin_table.cpp
// Statistics go to stderr.
//
// Readings come from ICU's Han-Latin transliteration, one character at a
// time, with ü kept apart as "v" (lv, nve) before the accents are dropped.
// A few old one-character unit names get their two-syllable reading, which
// ICU either lacks or shortens to the first syllable, and the characters of
// src/base/usualreadings.h their usual reading instead of ICU's.
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include "base/usualreadings.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Alphabetical; entry i of this list is syllable number i + 1 (0 = no reading).
// Fixed here so that the numbers stay put when ICU's data changes.
const char* const kSyllables[] = {
  "a", "ai", "an", "ang", "ao", "ba", "bai", "baike", "baimi", "baiwa", "ban", "bang", "bao", "bei",
  "ben", "beng", "bi", "bian", "biao", "bie", "bin", "bing", "bo", "bu", "ca", "cai", "can", "cang",
  "cao", "ce", "cen", "ceng", "cha", "chai", "chan", "chang", "chao", "che", "chen", "cheng", "chi",
  "chong", "chou", "chu", "chua", "chuai", "chuan", "chuang", "chui", "chun", "chuo", "ci", "cong",
  "cou", "cu", "cuan", "cui", "cun", "cuo", "da", "dai", "dan", "dang", "dao", "de", "den", "deng",
  "di", "dian", "diao", "die", "ding", "diu", "dong", "dou", "du", "duan", "dui", "dun", "duo", "e",
  "ei", "en", "eng", "er", "fa", "fan", "fang", "fei", "fen", "feng", "fenke", "fenwa", "fiao",
  "fo", "fou", "fu", "ga", "gai", "gan", "gang", "gao", "ge", "gei", "gen", "geng", "gong", "gou",
  "gu", "gua", "guai", "guan", "guang", "gui", "gun", "guo", "ha", "hai", "han", "hang", "hao",
  "haoke", "haomi", "he", "hei", "hen", "heng", "hm", "hong", "hou", "hu", "hua", "huai", "huan",
  "huang", "hui", "hun", "huo", "ji", "jia", "jialun", "jian", "jiang", "jiao", "jie", "jin",
  "jing", "jiong", "jiu", "ju", "juan", "jue", "jun", "ka", "kai", "kan", "kang", "kao", "ke",
  "kei", "ken", "keng", "kong", "kou", "ku", "kua", "kuai", "kuan", "kuang", "kui", "kun", "kuo",
  "la", "lai", "lan", "lang", "lao", "le", "lei", "leng", "li", "lia", "lian", "liang", "liao",
  "lie", "limi", "lin", "ling", "liu", "liwa", "lo", "long", "lou", "lu", "luan", "lun", "luo",
  "lv", "lve", "m", "ma", "mai", "man", "mang", "mao", "maowa", "me", "mei", "men", "meng", "mi",
  "mian", "miao", "mie", "min", "ming", "miu", "mo", "mou", "mu", "n", "na", "nai", "nan", "nang",
  "nao", "ne", "nei", "nen", "neng", "ni", "nian", "niang", "niao", "nie", "nin", "ning", "niu",
  "nong", "nou", "nu", "nuan", "nun", "nuo", "nv", "nve", "o", "ou", "pa", "pai", "pan", "pang",
  "pao", "pei", "pen", "peng", "pi", "pian", "piao", "pie", "pin", "ping", "po", "pou", "pu", "qi",
  "qia", "qian", "qiang", "qianke", "qianmi", "qianwa", "qiao", "qie", "qin", "qing", "qiong",
  "qiu", "qu", "quan", "que", "qun", "ran", "rang", "rao", "re", "ren", "reng", "ri", "rong", "rou",
  "ru", "rua", "ruan", "rui", "run", "ruo", "sa", "sai", "san", "sang", "sao", "se", "sen", "seng",
  "sha", "shai", "shan", "shang", "shao", "she", "shei", "shen", "sheng", "shi", "shike", "shimi",
  "shiwa", "shou", "shu", "shua", "shuai", "shuan", "shuang", "shui", "shun", "shuo", "si", "song",
  "sou", "su", "suan", "sui", "sun", "suo", "ta", "tai", "tan", "tang", "tao", "te", "teng", "ti",
  "tian", "tiao", "tie", "ting", "tong", "tou", "tu", "tuan", "tui", "tun", "tuo", "wa", "wai",
  "wan", "wang", "wei", "wen", "weng", "wo", "wu", "xi", "xia", "xian", "xiang", "xiao", "xie",
  "xin", "xing", "xiong", "xiu", "xu", "xuan", "xue", "xun", "ya", "yan", "yang", "yao", "ye", "yi",
  "yin", "ying", "yo", "yong", "you", "yu", "yuan", "yue", "yun", "za", "zai", "zan", "zang", "zao",
  "ze", "zei", "zen", "zeng", "zha", "zhai", "zhan", "zhang", "zhao", "zhe", "zhen", "zheng", "zhi",
  "zhong", "zhou", "zhu", "zhua", "zhuai", "zhuan", "zhuang", "zhui", "zhun", "zhuo", "zi", "zong",
  "zou", "zu", "zuan", "zui", "zun", "zuo",
};

// Single characters that name a unit of measure (kilowatt, centimetre, ...)
// and are read as two syllables.
const std::map<UChar32, std::string> kUnitReadings = {
  {0x5159, "shike"},  {0x515B, "qianke"}, {0x515D, "fenke"}, {0x515E, "haoke"},
  {0x5161, "baike"},  {0x55E7, "jialun"}, {0x74E7, "shiwa"}, {0x74E9, "qianwa"},
  {0x74F0, "fenwa"},  {0x74F1, "maowa"},  {0x74F8, "baiwa"}, {0x74FC, "liwa"},
  {0x7505, "liwa"},   {0x7C75, "shimi"},  {0x7C81, "qianmi"}, {0x7C8D, "haomi"},
  {0x7CA8, "baimi"},  {0x7CCE, "limi"},
};

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x40, kTrailLast = 0xFE;

bool isLowerAscii(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

int main()
{
    constexpr int syllableCount = int(sizeof kSyllables / sizeof kSyllables[0]);
    if (!std::is_sorted(std::begin(kSyllables), std::end(kSyllables),
                        [](const char* a, const char* b) { return std::string_view(a) < b; })) {
        std::fprintf(stderr, "syllable list is not sorted\n");
        return 1;
    }

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toPinyin(
        icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    std::unique_ptr<icu::Transliterator> toAscii(
        icu::Transliterator::createInstance("Latin-ASCII; Lower", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "ICU transliterator: %s\n", u_errorName(status));
        return 1;
    }
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return 1;
    }

    std::vector<int> map;
    int gbkHan = 0, withReading = 0, noIcuReading = 0, notInList = 0, unitReadings = 0, usualReadings = 0;
    std::map<std::string, int> unknown;
    for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
        for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
            int entry = 0;
            char in[2] = {char(lead), char(trail)};
            char out[8];
            char* ip = in;
            char* op = out;
            size_t inLeft = 2, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &inLeft, &op, &outLeft) != size_t(-1) && inLeft == 0) {
                icu::UnicodeString ch = icu::UnicodeString::fromUTF8(std::string_view(out, op - out));
                UChar32 cp = ch.char32At(0);
                UErrorCode e = U_ZERO_ERROR;
                if (ch.countChar32() == 1 && uscript_getScript(cp, &e) == USCRIPT_HAN) {
                    ++gbkHan;
                    std::string reading;
                    const auto usual = std::find_if(std::begin(lk::kUsualReadings), std::end(lk::kUsualReadings),
                                                    [cp](const lk::UsualReading& r) { return UChar32(r.ch) == cp; });
                    if (auto it = kUnitReadings.find(cp); it != kUnitReadings.end()) {
                        reading = it->second;
                        ++unitReadings;
                    } else if (usual != std::end(lk::kUsualReadings)) {
                        reading = usual->syllable;
                        ++usualReadings;
                    } else {
                        icu::UnicodeString s = ch;
                        toPinyin->transliterate(s);
                        s.findAndReplace(u"ü", u"v").findAndReplace(u"ǖ", u"v")
                            .findAndReplace(u"ǘ", u"v").findAndReplace(u"ǚ", u"v")
                            .findAndReplace(u"ǜ", u"v").findAndReplace(u"Ü", u"v");
                        toAscii->transliterate(s);
                        s.toUTF8String(reading);
                    }
                    if (!isLowerAscii(reading)) {
                        ++noIcuReading;
                    } else {
                        auto it = std::lower_bound(std::begin(kSyllables), std::end(kSyllables), reading,
                                                   [](const char* a, const std::string& b) { return a < b; });
                        if (it != std::end(kSyllables) && reading == *it) {
                            entry = int(it - std::begin(kSyllables)) + 1;
                            ++withReading;
                        } else {
                            ++notInList;
                            ++unknown[reading];
                        }
                    }
                }
            }
            map.push_back(entry);
        }
    }
    iconv_close(cd);

    std::printf("// Generated by tools/gen_pinyin_table.cpp from ICU %s; do not edit by hand.\n",
                U_ICU_VERSION);
    std::printf("#include \"base/pinyin_table.h\"\n\nnamespace lk::pinyin_data {\n\n");
    std::printf("const int kSyllableCount = %d;\n\n", syllableCount);
    std::printf("const char* const kSyllables[] = {\n  \"\",");
    int col = 5;
    for (const char* s : kSyllables) {
        int w = int(std::string_view(s).size()) + 4;
        if (col + w > 100) {
            std::printf("\n ");
            col = 1;
        }
        std::printf(" \"%s\",", s);
        col += w;
    }
    std::printf("\n};\n\n");
    std::printf("// Index (lead - 0x81) * 191 + (trail - 0x40); entry = syllable number, 0 = none.\n");
    std::printf("const std::uint16_t kReadingMap[kReadingMapSize] = {\n");
    for (size_t i = 0; i < map.size(); ++i) {
        if (i % 191 == 0)
            std::printf("  // lead %02X\n", unsigned(kLeadFirst + i / 191));
        size_t j = i % 191;
        std::printf(j % 24 == 0 ? "  %d," : "%d,", map[i]);
        if (j % 24 == 23 || j == 190)
            std::printf("\n");
    }
    std::printf("};\n\n}  // namespace lk::pinyin_data\n");

    std::fprintf(stderr,
                 "entries %zu, GBK Han %d, with reading %d (unit names %d, usual readings %d), no ICU reading %d, "
                 "reading not in the syllable list %d\n",
                 map.size(), gbkHan, withReading, unitReadings, usualReadings, noIcuReading, notInList);
    for (const auto& [r, n] : unknown)
        std::fprintf(stderr, "  not in list: %s x%d\n", r.c_str(), n);
    return map.size() == size_t(126 * 191) ? 0 : 1;
}
