#pragma once
// Characters that ICU reads by a rarer reading (长 as zhǎng, 翟 as dí), with
// the reading a Chinese office gives them. One list for the generated table
// of the pinyin initials (tools/gen_pinyin_table.cpp) and for the pinyin
// order (src/db/collation.cpp), so that a name's initials and its place in a
// list agree. No Qt here: the loadable extension and the tool build it too.
// Other polyphones stay as ICU reads them (曾 céng, 单 dān).

namespace lk {

struct UsualReading {
    char16_t ch;           // the character
    const char* syllable;  // its usual reading, without tone
    // A character of that reading and tone in ICU's Chinese order: the
    // character sorts right after it, as if the collator read it so.
    char16_t after;
};

inline constexpr UsualReading kUsualReadings[] = {
    {u'长', "chang", u'常'},   // cháng, not zhǎng
    {u'長', "chang", u'常'},   // the same, in its traditional form
    {u'幢', "zhuang", u'状'},  // zhuàng, not chuáng
    {u'翟', "zhai", u'宅'},    // zhái, not dí
    {u'茄', "qie", u'癿'},     // qié, not jiā (癿 is ICU's qié)
    {u'傀', "kui", u'跬'},     // kuǐ, not guī
    {u'炔', "que", u'缺'},     // quē, not guì
    {u'粘', "nian", u'年'},    // nián, not zhān
    {u'椎', "zhui", u'追'},    // zhuī, not chuí
};

}  // namespace lk
