/*
 * Filters a list by the text typed in a search box. Typing and clearing both end in apply(), which
 * builds the filter, consults the document guard and puts the filter into force. applied_ changes
 * only when a filter is accepted, so it always holds the text to restore after a refusal.
 */
#include "searchbox.h"

#include "app/listhelpers.h"
#include "runtime/expr/quote.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"

namespace app {

namespace {
const QString kTextColumn = QStringLiteral("cliente");
const QString kClearMark = QStringLiteral("t_x");
} // namespace

SearchBox::SearchBox(rt::DataWindow* box, rt::DataWindow* list, SearchBoxOptions options)
    : box_(box), list_(list), options_(std::move(options))
{
}

// The handlers capture this, so the search box must outlive their use by the box.
void SearchBox::attach()
{
    box_->ue_tecla = [this](int, int) {
        ue_tecla();
        return 0;
    };
    box_->editchanged = [this](long, const QString&, const QString& data) { editchanged(data); };
    box_->clicked = [this](int, int, long, const QString& object) { clicked(object); };
}

QString SearchBox::filterFor(const QString& column, const QString& text)
{
    if (text.isEmpty()) return QString();
    return QStringLiteral("lower (") + column + QStringLiteral(") like ")
        + rt::quote(QString(u'%' + text + u'%'));
}

void SearchBox::ue_tecla()
{
    // The first of the three keys found down acts.
    if (rt::keyDown(rt::key::Enter)) focusIfShown(*list_);
    else if (rt::keyDown(rt::key::Delete)) clear();
    else if (rt::keyDown(rt::key::Down)) focusIfShown(*list_);
}

void SearchBox::editchanged(const QString& data) { apply(data, options_.sortAndRaise); }

void SearchBox::clicked(const QString& object)
{
    if (object == kClearMark) clear();
}

void SearchBox::clear()
{
    setBoxText(QString());
    // Passes false whatever options_.sortAndRaise says, so clearing neither sorts nor raises the
    // row change itself.
    apply(QString(), false);
}

void SearchBox::setBoxText(const QString& text)
{
    // Falls back to row 1 when the box has no current row.
    const long row = box_->getRow() > 0 ? box_->getRow() : 1;
    box_->setItem(row, kTextColumn, text);
}

bool SearchBox::apply(const QString& text, bool sortAndRaise)
{
    const QString filter = filterFor(options_.column, text);
    if (options_.documentInProgress && options_.documentInProgress()) {
        const long current = list_->getRow();
        // The filter is tried on the current row alone before the list is touched, so a refusal
        // has no filter to undo.
        const bool stays = current > 0 && (filter.isEmpty() || list_->evaluate(filter, current).toBool());
        if (stays) {
            // The counterpart of the lines stays current: the filter moves no row
            // that anything hangs on.
            const rt::Value key = list_->getItem(current, options_.keyColumn);
            QuietRowEvents quiet(*list_);
            list_->setFilter(filter);
            list_->filter();
            if (sortAndRaise) list_->sort();
            // Filtering and sorting can move the row to another number, so it is found again by
            // its key.
            const long again = findRowById(*list_, key.toInt(), options_.keyColumn);
            if (again > 0) list_->scrollToRow(again);
            applied_ = text;
            return true;
        }
        // Without a confirmDrop callback the answer counts as no. The list still has its old
        // filter, so only the box's text is put back.
        if (!options_.confirmDrop || !options_.confirmDrop()) {
            setBoxText(applied_);
            return false;
        }
    }
    if (sortAndRaise) {
        // Filter and sort each make the first row current; the one row change
        // that counts is raised at the end, without a row.
        {
            QuietRowEvents quiet(*list_);
            list_->setFilter(filter);
            list_->filter();
            list_->sort();
        }
        list_->triggerRowFocusChanged();
    } else {
        list_->setFilter(filter);
        list_->filter();
    }
    applied_ = text;
    return true;
}

} // namespace app
