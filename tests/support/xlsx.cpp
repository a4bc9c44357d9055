/*
 * Reads a workbook's first sheet for tests: an embedded Python script unpacks it and prints one
 * JSON object, which readXlsx() turns into a Sheet. Plain numbers come back as text with #NUM: in
 * front, so a number 5 reads "#NUM:5" and a text 5 reads "5".
 */
#include "support/xlsx.h"
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace lk::test {

namespace {

// Cells of the first sheet: "A1" -> {"v": text or null, "fmt": number format id}.
const char kReader[] = R"PY(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
styles = ET.fromstring(z.read('xl/styles.xml'))
xfs = [int(x.get('numFmtId', '0')) for x in styles.find('m:cellXfs', ns).findall('m:xf', ns)]
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
cells = {}
table = []
for c in sheet.iter('{%s}c' % ns['m']):
    t = c.get('t')
    v = None
    if t == 'inlineStr':
        v = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
    elif t == 's':
        v = shared[int(c.find('m:v', ns).text)]
    elif c.find('m:v', ns) is not None:
        v = '#NUM:' + c.find('m:v', ns).text
    cells[c.get('r')] = {'v': v, 'fmt': xfs[int(c.get('s', '0'))]}
    ref = re.match(r'([A-Z]+)([0-9]+)', c.get('r'))
    col = 0
    for ch in ref.group(1):
        col = col * 26 + ord(ch) - 64
    row = int(ref.group(2)) - 1
    while len(table) <= row:
        table.append([])
    while len(table[row]) < col:
        table[row].append(None)
    table[row][col - 1] = v
rows = sheet.findall('m:sheetData/m:row', ns)
widths = {}
for col in sheet.iter('{%s}col' % ns['m']):
    for i in range(int(col.get('min')), int(col.get('max')) + 1):
        widths[str(i)] = float(col.get('width'))
print(json.dumps({'cells': cells, 'rows': len(rows), 'widths': widths, 'table': table}))
)PY";

}  // namespace

Sheet readXlsx(const QString& path)
{
    QProcess p;
    // The arguments go as a list with no shell between, so a path with spaces needs no quoting; it
    // arrives as sys.argv[1].
    p.start("python3", {"-c", kReader, path});
    // Also taken when python3 cannot start or runs over a minute. It only warns: output that is no
    // JSON then parses to an empty object, and the Sheet has no cells and 0 rows.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // rows counts the row elements, while table is as long as the highest row with a cell: cells
    // in rows 1 and 3 alone, with no element for row 2, give rows 2 but three table entries, the
    // middle one empty.
    return {o.value("cells").toObject(), o.value("rows").toInt(), o.value("widths").toObject(),
            o.value("table").toArray()};
}

}  // namespace lk::test
