/*
 * Reads the company lines and the margin for printouts from the zf_dyszb row with the lowest iid.
 */
#include "register/printinfo.h"
#include "db/query.h"

namespace lk {

PrintInfo printInfo(Tdbhouse& db)
{
    Query q(db);
    q.add("select * from zf_dyszb order by iid limit 1").open();
    PrintInfo p;
    if (q.isEmpty())
        return p;
    p.gsmc = q.asString("gsmc");
    p.gsdh = q.asString("gsdh");
    p.gsdz = q.asString("gsdz");
    p.gsqt = q.asString("gsqt");
    p.zleft = int(q.asInt("zleft"));
    return p;
}

}  // namespace lk
