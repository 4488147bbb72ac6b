/*
 * Joins the error's code and text into one message, the text starting on a line of its own.
 */
#include "dberrorbox.h"

#include "runtime/data/datastore.h"
#include "runtime/ui/messagebox.h"

namespace rt {

void dbErrorBox(const DbError& e)
{
    messageBox(QStringLiteral("Error"),
               QStringLiteral("Error de base de datos (") + QString::number(e.code) + QStringLiteral("):\n") + e.text,
               Icon::StopSign);
}

} // namespace rt
