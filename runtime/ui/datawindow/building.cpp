#include "runtime/ui/datawindow/datawindow_p.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow/dw_impl.h"
#include "runtime/ui/datawindow/dw_model.h"
#include "runtime/ui/datawindow/dw_views.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QScrollBar>

namespace rt {

// ---- Impl: building ------------------------------------------------------------------------

DataWindow::Impl::Impl(DataWindow* owner)
    : q(owner), presenter(static_cast<const DataStore&>(*owner), layout)
{
    presenter.overrides = &overrides;
    presenter.dropDownText = [this](const ObjectDef& o, const Value& v) -> std::optional<QString> {
        if (const dw::ChildStore* c = child(o)) return c->displayOf(v);
        return std::nullopt;
    };
}

DataWindow::Impl::~Impl() = default;

void DataWindow::Impl::endInteraction()
{
    if (g_dragSource == q) {
        g_dragSource = nullptr;
        QApplication::restoreOverrideCursor();
    }
    typingHeld = false;
    closeEditor();
}

void DataWindow::Impl::teardown()
{
    endInteraction();
    if (view) {
        delete view->widget();
        view = nullptr;
    }
    model.reset();
    children.clear();
}

void DataWindow::Impl::startLayout()
{
    overrides.clear();
    layout.build(q->definition());
    curRow = q->rowCount() > 0 ? 1 : 0;
    curCol = firstFocusable(curRow);
    children.clear();
    for (const ObjectDef* o : layout.detail) {
        if (o->kind != ObjectDef::Column || o->edit.kind != EditStyle::DropDown || o->edit.dddw.isEmpty()) continue;
        const QString key = o->name.toLower();
        if (children.count(key)) continue;
        auto c = std::make_unique<dw::ChildStore>(this, o->edit);
        c->setDataObject(o->edit.dddw);
        // A list that cannot be read stays empty; the column then shows its values.
        c->dberror = [](const DbError&) { return 1; };
        children.emplace(key, std::move(c));
    }
}

void DataWindow::Impl::rebuild()
{
    // The same grid data object again: its layout, run-time changes and
    // drop-down lists start afresh as for any other, but the grid's widgets
    // (the costly part of a change of data object) are kept and put back as
    // the definition draws them.
    if (auto* grid = dynamic_cast<dw::GridPane*>(view); grid && model && layout.def && layout.def == q->definition()) {
        endInteraction();
        model->beginReset();
        startLayout();
        model->endReset();
        grid->restart();
        view->setCurrentCell(curRow, currentObject());
        applyLook();
        placeEditorLater();
        return;
    }
    // The focus stays on the control while its view is replaced.
    const bool hadFocus = inside(QApplication::focusWidget());
    if (hadFocus) {
        q->setFocusProxy(nullptr);
        q->setFocus(Qt::OtherFocusReason);
    }
    teardown();
    startLayout();
    model = std::make_unique<dw::Model>(*this);
    if (layout.def && layout.def->style == DataObjectDef::Grid) view = new dw::GridPane(*this, q);
    else view = new dw::BandView(*this, q);
    q->QWidget::layout()->addWidget(view->widget());
    q->setFocusProxy(view->widget());
    view->widget()->show();
    view->setCurrentCell(curRow, currentObject());
    applyLook();
    if (hadFocus) q->setFocus(Qt::OtherFocusReason);
    placeEditorLater();
}

void DataWindow::Impl::applyLook()
{
    if (!view) return;
    QAbstractScrollArea* area = view->scrollArea();
    area->setVerticalScrollBarPolicy(vScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(hScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setFrameShape(border ? QFrame::Panel : QFrame::NoFrame);
    area->setFrameShadow(QFrame::Sunken);
    area->setLineWidth(border ? 2 : 0);
    // The bars in the system's colours, not in those of the rows.
    useSystemColors(area->verticalScrollBar());
    useSystemColors(area->horizontalScrollBar());
}

} // namespace rt
