/*
 * Builds an SmsRequest from a grid's current row or from its whole result and hands it to the hook
 * in ctx.hooks.smsDialog. Without a hook or a row nothing happens. The request carries a
 * recipientAt callback instead of ready addresses, so a recipient is looked up only when the hook
 * asks for it.
 */
#include "register/ui/smsrequests.h"
#include "common/ui/gridview.h"

namespace lk {

void smsCurrentRow(AppContext& ctx, QWidget* parent, DataGrid* grid, const RecipientOf& recipientOf,
                   SmsFailurePanel* failures)
{
    const Record r = grid->currentRecord();
    const auto& hook = ctx.hooks.smsDialog;
    if (!r.isValid() || !hook)
        return;
    SmsRequest req;
    req.rowCount = 1;
    req.recipientAt = [r, recipientOf](int) { return recipientOf(r); };
    req.failures = failures;
    hook(ctx, parent, req);
}

void smsAllRows(AppContext& ctx, QWidget* parent, DataGrid* grid, const RecipientOf& recipientOf,
                const QString& progressWord, QLabel* progress, SmsFailurePanel* failures)
{
    const auto rs = grid->result();
    const auto& hook = ctx.hooks.smsDialog;
    if (!rs || rs->size() == 0 || !hook)
        return;
    SmsRequest req;
    req.batch = true;
    req.rowCount = rs->size();
    req.recipientAt = [rs, recipientOf](int i) { return recipientOf(Record(rs, i)); };
    req.progressWord = progressWord;
    req.progress = progress;
    req.failures = failures;
    // A hook that returns false, as runSmsSend does on cancel, leaves the current row where it
    // was.
    if (hook(ctx, parent, req))
        grid->setCurrentRow(0);
}

}  // namespace lk
