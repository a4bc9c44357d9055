#pragma once
// PDF text that reads back as it was written. Qt's PDF writer names each
// glyph by the lowest code point the font maps to it, and the CJK fonts map
// the radicals (U+2E80..U+2FDF) to the glyphs of the ideographs: "角" would
// read back as "⻆", "木" as "⽊". The mend puts the ideographs back into
// the font's ToUnicode tables.
#include <QByteArray>
#include <QString>

namespace lk {

// The ideograph a radical or compatibility code point stands for in the
// CJK fonts; the code point itself when it stands for none.
char32_t ideographOf(char32_t codePoint);

// Rewrites the ToUnicode tables of PDF bytes in place (same length, so the
// cross-reference offsets stay valid). Returns the number of code points changed.
int mendPdfText(QByteArray& pdf);
// The same on a written PDF file; false when it cannot be read or rewritten.
bool mendPdfFile(const QString& path);

}  // namespace lk
