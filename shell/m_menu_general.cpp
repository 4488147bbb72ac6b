/*
 * Builds a menu bar with one hidden action placed directly on it, without a submenu; triggering it
 * calls rt::halt inside rt::runHandler. The bar owns the action.
 */
#include "m_menu_general.h"

#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/core/systemerror.h"

#include <QAction>

m_menu_general::m_menu_general(QWidget* parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("m_menu_general"));
    setFont(rt::makeFont(QStringLiteral("Tahoma"), 8));
    m_archivo = addAction(QStringLiteral("&Salir"));
    m_archivo->setObjectName(QStringLiteral("m_archivo"));
    m_archivo->setFont(font());
    m_archivo->setVisible(false);
    connect(m_archivo, &QAction::triggered, this, [] { rt::runHandler([] { rt::halt(); }); });
}
