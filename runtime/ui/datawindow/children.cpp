/*
 * Gives drop-down columns their list of values and repaints the control after a value changes. A
 * child store turns data values into display text through a map built on the first lookup, and
 * marks that map stale when its rows or items change, so the repaint that follows looks up fresh
 * texts. The Impl side finds a child by the column's lower-case name, reads the lists that need no
 * arguments, and chooses between a plain redraw and a full refresh of the view.
 */
#include "runtime/expr/format.h"
#include "runtime/ui/datawindow/dw_impl.h"
#include "runtime/ui/datawindow/dw_model.h"

namespace rt {

// ---- drop-down children ------------------------------------------------------------------

namespace dw {

QString valueKey(const Value& v)
{
    // The null string marks a null value, and displayOf() leaves rows with such a key out of its
    // map.
    if (v.isNull()) return QString();
    if (v.isNumber()) return v.toDecimal().normalized().toString();
    return v.toString();
}

ChildStore::ChildStore(DataWindow::Impl* owner, const EditStyle& style) : owner_(owner), style_(style) {}

std::optional<QString> ChildStore::displayOf(const Value& data) const
{
    // Filtered rows are mapped too, so a value whose row is filtered out of the list still finds
    // its text. The first row wins on duplicates: if rows 2 and 5 both hold 7, row 2's text is
    // shown.
    if (!built_) {
        display_.clear();
        const int dc = columnIndex(style_.dataColumn), sc = columnIndex(style_.displayColumn);
        if (dc > 0 && sc > 0) {
            for (Buffer b : {Buffer::Primary, Buffer::Filter}) {
                const long n = b == Buffer::Primary ? rowCount() : filteredCount();
                for (long r = 1; r <= n; ++r) {
                    const QString key = valueKey(getItem(r, dc, b));
                    if (!key.isNull() && !display_.contains(key))
                        display_.insert(key, formatValue(getItem(r, sc, b), QStringView()));
                }
            }
        }
        built_ = true;
    }
    auto it = display_.constFind(valueKey(data));
    if (it == display_.constEnd()) return std::nullopt;
    return it.value();
}

const ObjectDef* ChildStore::listedObject() const
{
    const DataObjectDef* def = definition();
    if (!def) return nullptr;
    const ObjectDef* first = nullptr;
    // The leftmost detail column is taken; the strict comparison keeps the earlier object when two
    // share the same x.
    for (const ObjectDef& o : def->objects)
        if (o.kind == ObjectDef::Column && o.band == u"detail" && def->columnIndex(o.name) > 0
            && (!first || o.x < first->x))
            first = &o;
    return first;
}

QList<ChildStore::Choice> ChildStore::choices() const
{
    QList<Choice> out;
    const int dc = columnIndex(style_.dataColumn), sc = columnIndex(style_.displayColumn);
    if (dc <= 0 || sc <= 0) return out;
    const ObjectDef* listed = listedObject();
    // Without a listed object the display column stands in. Unlike displayOf(), only the primary
    // rows become choices.
    const int lc = listed ? columnIndex(listed->name) : sc;
    for (long r = 1; r <= rowCount(); ++r)
        out.append({formatValue(getItem(r, sc), QStringView()), formatValue(getItem(r, dc), QStringView()),
                    formatValue(getItem(r, lc), QStringView())});
    return out;
}

void ChildStore::invalidate()
{
    // Only the flag is dropped here; the next displayOf() empties and refills the map.
    built_ = false;
    if (owner_->view) owner_->view->redraw();
}

void ChildStore::resetDone() { invalidate(); }
void ChildStore::itemChanged(long, int) { invalidate(); }

} // namespace dw

// ---- Impl: children and repaint -------------------------------------------------------------------------

dw::ChildStore* DataWindow::Impl::child(const ObjectDef& o) const
{
    auto it = children.find(o.name.toLower());
    return it == children.end() ? nullptr : it->second.get();
}

void DataWindow::Impl::prepareChildren()
{
    for (auto& [name, c] : children) {
        if (!c->transObject() && q->transObject()) c->setTransObject(q->transObject());
        const DataObjectDef* def = c->definition();
        if (!c->transObject() || !def || def->query.isEmpty() || !def->arguments.isEmpty()) continue;
        // Filtered rows count as read, so a list filtered down to nothing is not retrieved again.
        if (c->rowCount() + c->filteredCount() == 0) c->retrieve();
    }
}

bool DataWindow::Impl::groupsBreakOn(int column) const
{
    const DataObjectDef* def = layout.def;
    if (!def) return false;
    for (const GroupDef& g : def->groups)
        for (const QString& c : g.by)
            if (def->columnIndex(c) == column) return true;
    return false;
}

void DataWindow::Impl::itemRefresh(long row, int column)
{
    if (model) model->rowChanged(row);
    // Only a group column's value can move rows and bands.
    if (view) {
        if (column > 0 && !groupsBreakOn(column)) view->redraw();
        else view->refresh();
    }
    if (!view || row != curRow || editorPending) return;
    // A change of the row may make the current column take typing or not.
    const ObjectDef* o = currentObject();
    // The editor is placed again only when the need for one and its presence disagree, so a
    // suitable editor stays as it is.
    const bool wants = o && isFocusable(o, curRow) && o->edit.kind != EditStyle::CheckBox;
    if (wants != bool(editorW)) placeEditor();
}

} // namespace rt
