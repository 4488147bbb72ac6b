#include "runtime/ui/datawindow/datawindow_p.h"
#include "runtime/ui/datawindow/dw_impl.h"
#include "runtime/ui/datawindow/dw_views.h"
#include "runtime/ui/layout.h"
#include "runtime/core/text.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/taborder.h"
#include "runtime/ui/textlimit.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

namespace rt {

namespace {

// Sets a flag for the life of a scope (exceptions from handlers included).
struct FlagScope {
    bool& flag;
    bool saved;
    FlagScope(bool& f, bool v) : flag(f), saved(f) { flag = v; }
    ~FlagScope() { flag = saved; }
};

struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

// The open list of a drop-down shows each row's listed text; the closed
// cell keeps the item's own (display) text.
class ListedTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant listed = index.data(dw::kListedTextRole);
        if (listed.isValid()) option->text = listed.toString();
    }
};

// The characters a cell of the column takes: the edit style's limit, and
// for a text column at most its char(n); 0 for no limit.
int textLimit(const ObjectDef& o, const ColumnDef& c)
{
    const int declared = c.type == Type::String ? c.length : 0;
    if (o.edit.limit > 0 && declared > 0) return std::min(o.edit.limit, declared);
    return o.edit.limit > 0 ? o.edit.limit : declared;
}

} // namespace

// ---- Impl: columns and editing --------------------------------------------------------------------

bool DataWindow::Impl::isFocusable(const ObjectDef* o, long row) const
{
    if (!o || o->kind != ObjectDef::Column || o->tabOrder <= 0 || layout.columnOf(*o) <= 0) return false;
    if (presenter.visibleProp(*o).trimmed() == u"0") return false;
    const long r = row > 0 ? row : 1;
    return presenter.visible(*o, r) && !presenter.isProtected(*o, r);
}

int DataWindow::Impl::firstFocusable(long row) const
{
    for (const ObjectDef* o : layout.tabOrder)
        if (isFocusable(o, row)) return layout.columnOf(*o);
    return 0;
}

const ObjectDef* DataWindow::Impl::currentObject() const
{
    return curCol > 0 ? layout.columnObject(curCol) : nullptr;
}

void DataWindow::Impl::closeEditor()
{
    QWidget* w = editorW;
    editorW = nullptr;
    editorKeys = nullptr;
    editorObj = nullptr;
    editorRow = 0;
    dirty = false;
    refused = false;
    if (!w) return;
    QWidget* target = view ? dw::focusTargetOf(view) : nullptr;
    const QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == w || w->isAncestorOf(focus));
    if (target) target->setFocusProxy(nullptr);
    // The focus stays inside the control while the editor changes.
    if (hadFocus && target) target->setFocus(Qt::OtherFocusReason);
    QObject::disconnect(w, nullptr, this, nullptr);
    if (auto* le = lineEditOf(w)) QObject::disconnect(le, nullptr, this, nullptr);
    w->hide();
    w->deleteLater();
}

void DataWindow::Impl::placeEditorLater()
{
    // Rows changed by code (a fill of many rows) place the editor once, when
    // the events are next processed or as soon as anything needs it.
    closeEditor();
    editorPending = true;
    if (placementQueued) return;
    placementQueued = true;
    QTimer::singleShot(dw::settleDelay(editorPlacedAt), this, [this] {
        placementQueued = false;
        editorPlacedAt.start();
        ensureEditor();
    });
}

void DataWindow::Impl::ensureEditor()
{
    if (editorPending) placeEditor();
}

void DataWindow::Impl::placeEditor()
{
    editorPending = false;
    closeEditor();
    if (typingHeld) return;
    const ObjectDef* o = currentObject();
    if (!view || !layout.def || curRow <= 0 || curRow > q->rowCount() || !o || !isFocusable(o, curRow)
        || o->edit.kind == EditStyle::CheckBox)
        return;
    QWidget* surface = view->surface();
    const ColumnDef& cd = layout.def->columns[layout.columnOf(*o) - 1];
    QWidget* w = nullptr;
    QLineEdit* le = nullptr;
    if (o->edit.kind == EditStyle::DropDown) {
        auto* cb = new QComboBox(surface);
        cb->setEditable(o->edit.allowEdit);
        if (const dw::ChildStore* c = child(*o)) {
            for (const dw::ChildStore::Choice& ch : c->choices()) {
                cb->addItem(ch.display, ch.data);
                cb->setItemData(cb->count() - 1, ch.listed, dw::kListedTextRole);
            }
            cb->view()->setItemDelegate(new ListedTextDelegate(cb->view()));
            // The opened list in the font of the column it shows.
            const DataObjectDef* cd = c->definition();
            const ObjectDef* shown = c->listedObject();
            if (!shown && cd) shown = cd->object(o->edit.displayColumn);
            if (shown) {
                const QFont listFont = dw::fontOf(shown->font);
                for (int i = 0; i < cb->count(); ++i) cb->setItemData(i, listFont, Qt::FontRole);
            }
        }
        // The open list is as wide as the data object asks, and wide enough
        // for its longest text.
        int listWidth = cb->view()->sizeHintForColumn(0) + 2 * cb->view()->frameWidth()
            + cb->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (o->edit.dddwWidth > 0)
            listWidth = std::max(listWidth, layoutToPixels(o->width, Qt::Horizontal) * o->edit.dddwWidth / 100);
        cb->view()->setMinimumWidth(listWidth);
        QObject::connect(cb, &QComboBox::activated, this, [this](int) {
            dirty = true;
            accept();
        });
        w = cb;
        le = cb->lineEdit();
    } else {
        le = new QLineEdit(surface);
        le->setFrame(false);
        if (o->edit.kind == EditStyle::Password) le->setEchoMode(QLineEdit::Password);
        if (o->edit.kind == EditStyle::Mask && !o->edit.mask.isEmpty()) le->setInputMask(dw::inputMaskFor(o->edit.mask, cd));
        // A mask fixes what can be typed; any other edit stops at the
        // column's length and takes no control characters.
        if (o->edit.kind != EditStyle::Mask || o->edit.mask.isEmpty()) limitText(le, textLimit(*o, cd));
        le->setAlignment(presenter.alignment(*o));
        w = le;
    }
    if (le) {
        QObject::connect(le, &QLineEdit::textEdited, this, [this](const QString& text) {
            dirty = true;
            refused = false;
            if (editorObj) fireVoid(q->editchanged, editorRow, editorObj->name, text);
        });
    }
    w->setObjectName(o->name);
    w->setFont(presenter.font(*o));
    QPalette pal = w->palette();
    if (auto c = presenter.textColor(*o, curRow)) pal.setColor(QPalette::Text, *c);
    if (auto c = presenter.background(*o, curRow)) pal.setColor(QPalette::Base, *c);
    w->setPalette(pal);
    editorW = w;
    editorKeys = le ? static_cast<QWidget*>(le) : w;
    editorObj = o;
    editorRow = curRow;
    editorKeys->installEventFilter(this);
    loadEditorText();
    repositionEditor();
    QWidget* target = dw::focusTargetOf(view);
    target->setFocusProxy(w);
    if (inside(QApplication::focusWidget())) w->setFocus(Qt::OtherFocusReason);
    if (o->edit.autoSelect && le) le->selectAll();
}

void DataWindow::Impl::repositionEditor()
{
    if (!editorW || !view) return;
    const QRect r = view->cellRect(editorRow, editorObj);
    if (r.isEmpty()) {
        editorW->hide();
        return;
    }
    editorW->setGeometry(r);
    editorW->show();
}

QString DataWindow::Impl::editorText() const
{
    if (auto* cb = qobject_cast<QComboBox*>(editorW.data())) {
        if (cb->isEditable()) {
            const int i = cb->findText(cb->currentText());
            return i >= 0 ? cb->itemData(i).toString() : cb->currentText();
        }
        const QVariant data = cb->currentData();
        return data.isValid() ? data.toString() : cb->currentText();
    }
    if (auto* le = qobject_cast<QLineEdit*>(editorW.data())) return le->text();
    return QString();
}

void DataWindow::Impl::setEditorText(const QString& text)
{
    refused = false;
    if (auto* cb = qobject_cast<QComboBox*>(editorW.data())) {
        int i = text.isEmpty() ? -1 : cb->findData(text);
        if (i < 0 && !text.isEmpty()) {
            // A value the list does not hold shows as itself.
            if (cb->isEditable()) {
                cb->setEditText(text);
                return;
            }
            const std::optional<QString> shown = presenter.dropDownText ? presenter.dropDownText(*editorObj, Value(text)) : std::nullopt;
            cb->insertItem(0, shown.value_or(text), text);
            i = 0;
        }
        cb->setCurrentIndex(i);
        return;
    }
    if (auto* le = qobject_cast<QLineEdit*>(editorW.data())) le->setText(text);
}

void DataWindow::Impl::loadEditorText()
{
    if (!editorW || !editorObj) return;
    setEditorText(presenter.editText(*editorObj, editorRow));
    dirty = false;
}

void DataWindow::Impl::keepText(const std::optional<QString>& text)
{
    // The text being typed survives rows inserted or deleted elsewhere.
    if (!text) return;
    ensureEditor();
    if (!editorW) return;
    setEditorText(*text);
    dirty = true;
}

void DataWindow::Impl::store(long row, int column, const Value& v, bool fromEditor)
{
    FlagScope scope(storingFromEditor, fromEditor);
    q->setItem(row, column, v);
}

int DataWindow::Impl::accept()
{
    if (changing) {
        // Inside itemchanged: the handler wants the row to hold the value
        // being changed, without a second itemchanged.
        if (!changing->stored && changing->row <= q->rowCount()) {
            store(changing->row, changing->column, changing->value, true);
            changing->stored = true;
        }
        return 1;
    }
    if (!editorW || !editorObj || !dirty || acceptDepth > 0) return 1;
    // A text refused once stays refused, without a second message, until it
    // is edited: the focus going to the message box, a click's own accept
    // and the update's all end here.
    if (refused) return -1;
    const int r = changeItem(editorRow, editorObj, editorText(), true);
    if (r == -1 && editorW && dirty) refused = true;
    return r;
}

int DataWindow::Impl::changeItem(long row, const ObjectDef* o, const QString& text, bool fromEditor)
{
    const int col = layout.columnOf(*o);
    if (col <= 0 || row < 1 || row > q->rowCount()) return 1;
    DepthScope depth(acceptDepth);
    const ColumnDef& cd = layout.def->columns[col - 1];
    // What a text column stores is what its cell shows: no control
    // characters, no more characters than the column holds.
    const int limit = textLimit(*o, cd);
    const QString data = cd.type == Type::String ? fitText(text, limit > 0 ? limit : -1) : text;
    const std::optional<Value> v = dw::valueFromEditText(data, cd, o->edit);
    // A number its database column cannot hold is no value of the column.
    if (!v || !q->numberFits(col, *v)) return itemError(row, o, data);
    Pending p;
    p.row = row;
    p.column = col;
    p.value = *v;
    p.before = q->getItem(row, col);
    Pending* outer = changing;
    changing = &p;
    const int r = fire<int>(q->itemchanged, 0, row, o->name, data);
    changing = outer;
    const bool sameEditor = fromEditor && editorObj == o && editorRow == row;
    // The handler found no value of the column in the text: the item error.
    if (r == 3) {
        if (p.stored) store(row, col, p.before, true);
        return itemError(row, o, text);
    }
    if (r == 1 || r == 2) {
        if (p.stored) store(row, col, p.before, r == 1);
        if (r == 1) return -1;               // refused; the text stays for the user to correct
        if (sameEditor) loadEditorText();    // refused; the old value comes back
        return 1;
    }
    if (row <= q->rowCount()) store(row, col, p.value, fromEditor);
    if (sameEditor) dirty = false;
    return 1;
}

int DataWindow::Impl::itemError(long row, const ObjectDef* o, const QString& text)
{
    const int r = fire<int>(q->itemerror, 0, row, o->name, text);
    switch (r) {
    case 1: return -1;
    case 2:
        // Accepted as it stands: a text that is no value of the column empties the item.
        store(row, layout.columnOf(*o), Value(), true);
        dirty = false;
        return 1;
    case 3: loadEditorText(); return 1;
    default: {
        // The heading as it stands, ending the sentence once ("Fecha Venc.").
        QString column = layout.heading(*o);
        if (column.isEmpty()) column = o->name;
        if (!column.endsWith(u'.')) column += u'.';
        messageBox(QStringLiteral("Atención"), QStringLiteral("El valor ingresado no es válido para la columna ") + column,
                   Icon::Exclamation);
        return -1;
    }
    }
}

void DataWindow::Impl::toggleCheck(const ObjectDef* o, long row)
{
    const int col = layout.columnOf(*o);
    if (col <= 0) return;
    const Type t = layout.def->columns[col - 1].type;
    const Value next = presenter.checked(*o, row) ? o->edit.offValue.convertedTo(t) : o->edit.onValue.convertedTo(t);
    changeItem(row, o, next.toString(), false);
}

bool DataWindow::Impl::tab(bool forward, bool realKey)
{
    releaseTyping();
    if (accept() != 1) return true;
    const auto& order = layout.tabOrder;
    const int step = forward ? 1 : -1;
    if (curRow > 0 && !order.isEmpty()) {
        int i = int(order.indexOf(currentObject()));
        if (i < 0) i = forward ? -1 : int(order.size());
        for (i += step; i >= 0 && i < order.size(); i += step) {
            if (isFocusable(order[i], curRow)) {
                setCurrent(curRow, layout.columnOf(*order[i]));
                return true;
            }
        }
        const long next = curRow + step;
        if (next >= 1 && next <= q->rowCount()) {
            for (int j = forward ? 0 : int(order.size()) - 1; j >= 0 && j < order.size(); j += step) {
                if (isFocusable(order[j], next)) {
                    userMove(next, layout.columnOf(*order[j]));
                    return true;
                }
            }
        }
    }
    if (!realKey) return true;
    // A Tab key that has nowhere to go inside the control moves the focus on,
    // among the controls of the window the DataWindow stands in.
    QWidget* scope = q->window();
    for (QWidget* p = q->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<Window*>(p)) {
            scope = p;
            break;
        }
    if (QWidget* w = tabNeighbour(scope, q, forward)) w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace rt
