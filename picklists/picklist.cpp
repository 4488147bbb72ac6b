#include "picklist.h"

#include "app/buttons.h"
#include "app/conventions.h"
#include "app/searchbox.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"

#include <QApplication>
#include <QShortcut>

namespace picklists {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The list keeps the system's light colours (dark rows on a light
// background) inside the black dialog: every role set, so that nothing of
// the dialog's colours reaches it.
void keepSystemColours(QWidget* list)
{
    const QPalette system = QApplication::palette();
    QPalette pal = list->palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            pal.setColor(group, role, system.color(group, role));
        }
    list->setPalette(pal);
}

} // namespace

PickList::PickList(const PickListLayout& layout) : rt::Window(layout.name)
{
    setWindowTitle(layout.title);
    setDesignSize(layout.width, 1780);
    setAutoFillBackground(true);
    rt::setColors(this, kWhite, kBlack);

    pb_cancelar = app::tickButton(this, "pb_cancelar", QStringLiteral("Cancelar"));
    place(pb_cancelar, layout.buttonsX, 1408, 1065, 116);
    pb_2 = app::tickButton(this, "pb_2", QStringLiteral("Aceptar"));
    place(pb_2, layout.buttonsX, 1552, 1065, 116);
    dw_ingreso_cliente = new rt::DataWindow(this, QStringLiteral("dw_ingreso_cliente"));
    dw_ingreso_cliente->setDataObject(QStringLiteral("d_ingreso_cliente"));
    place(dw_ingreso_cliente, layout.searchX, 24, 1157, 152);
    dw_producto = new rt::DataWindow(this, QStringLiteral("dw_producto"));
    dw_producto->setDataObject(layout.dataObject);
    dw_producto->setVScrollBar(true);
    dw_producto->setBorder(true);
    keepSystemColours(dw_producto);
    place(dw_producto, 105, 192, layout.listWidth, 1184);

    // The search box first, then the list (equal tab positions, creation
    // order), "Aceptar", "Cancelar".
    setTabOrder(dw_ingreso_cliente, dw_producto);
    setTabOrder(dw_producto, pb_2);
    setTabOrder(pb_2, pb_cancelar);

    dw_ingreso_cliente->setTransObject(&rt::sqlca());
    dw_producto->setTransObject(&rt::sqlca());

    app::SearchBoxOptions options;
    options.column = QStringLiteral("descripcion");
    options.sortAndRaise = true;
    search_ = std::make_unique<app::SearchBox>(dw_ingreso_cliente, dw_producto, options);

    search_->attach();
    // The list's only column takes no focus: every Enter accepts.
    dw_producto->ue_enter = [this] {
        ue_aceptar();
        return 1L;
    };
    dw_producto->doubleclicked = [this](int, int, long, const QString&) { ue_aceptar(); };
    // No box of the layer's own; a lost connection is made again.
    dw_producto->dberror = app::dbErrorReconnecting(dw_producto);
    pb_2->clicked = [this] { ue_aceptar(); };
    pb_cancelar->clicked = [this] { rt::closeWithReturn(this, 0); };
    // Escape leaves as "Cancelar" does, wherever the focus is in the dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { rt::closeWithReturn(this, 0); });
}

PickList::~PickList() = default;

void PickList::load(const QList<rt::Value>& args, bool disconnectFirst)
{
    dw_ingreso_cliente->insertRow(0);
    app::retrieveWithRetry(*dw_producto, args,
                           disconnectFirst ? app::DisconnectFirst::Yes : app::DisconnectFirst::No);
    // Typing goes to the search box, the first control of the tab order.
    dw_ingreso_cliente->setFocus(Qt::OtherFocusReason);
}

void PickList::ue_aceptar()
{
    const long row = dw_producto->getRow();
    il_producto = row > 0 && row <= dw_producto->rowCount()
        ? qint32(dw_producto->getItemLong(row, QStringLiteral("id")))
        : 0;
    rt::closeWithReturn(this, il_producto);
}

} // namespace picklists
