/*
 * Answers questions about the data object's properties and changes some of them at run time, both
 * given as text. describe() tries the column count, then evaluate(), then object.property, and
 * gives "!" for what it cannot resolve. modify() parses the whole text before it applies anything,
 * then writes into the overrides shared with the presenter and brings the view and the editor up
 * to date. It returns an empty string on success and a message otherwise.
 */
#include "runtime/ui/datawindow.h"
#include "runtime/ui/datawindow/dw_impl.h"

namespace rt {

// ---- describe and modify -----------------------------------------------------------------------------------------

namespace {

// Reads name=value pairs; a value may be quoted with ' or " (~ escapes the
// next character, ~t is a tab).
QList<QPair<QString, QString>> parseAssignments(const QString& text, QString* error)
{
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = int(text.size());
    while (true) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        // The name is everything up to the next '=', trimmed. The text a.text = 'it~'s'
        // b.color=255 gives the pairs a.text with it's, and b.color with 255.
        const int eq = int(text.indexOf(u'=', i));
        if (eq < 0) {
            *error = QStringLiteral("Falta '=' en: ") + text.mid(i);
            // The empty list drops the pairs already read, so a syntax error leaves nothing
            // applied.
            return {};
        }
        const QString name = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == u' ') ++i;
        QString value;
        if (i < n && (text[i] == u'\'' || text[i] == u'"')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                const QChar ch = text[i++];
                // A ~ as the very last character has nothing to escape and is added as it is; the
                // text then counts as unclosed.
                if (ch == u'~' && i < n) {
                    const QChar next = text[i++];
                    value += next == u't' ? QChar(u'\t') : next;
                } else if (ch == quote) {
                    closed = true;
                    break;
                } else {
                    value += ch;
                }
            }
            if (!closed) {
                *error = QStringLiteral("Falta cerrar el texto de ") + name;
                return {};
            }
        } else {
            while (i < n && !text[i].isSpace()) value += text[i++];
        }
        out.append({name, value});
    }
    return out;
}

} // namespace

QString DataWindow::describe(const QString& property) const
{
    const QString unknown = QStringLiteral("!");
    const DataObjectDef* def = definition();
    if (!def) return unknown;
    const QString p = property.trimmed();
    const QString lower = p.toLower();
    if (lower == u"datawindow.column.count") return QString::number(columnCount());
    // The prefix takes 9 characters and the closing bracket 1, hence the size less 10:
    // evaluate('x', 2) has 16 characters, and the 6 inside are kept. They are cut from p, not
    // lower, to preserve the expression's case.
    if (lower.startsWith(u"evaluate(") && lower.endsWith(u')')) {
        // evaluate('<expression>', <row>)
        const QString inner = p.mid(9, p.size() - 10).trimmed();
        if (inner.isEmpty() || (inner[0] != u'\'' && inner[0] != u'"')) return unknown;
        const QChar quote = inner[0];
        QString expr;
        int i = 1;
        for (; i < inner.size(); ++i) {
            // An escaped quote joins the expression without ending it.
            if (inner[i] == u'~' && i + 1 < inner.size()) expr += inner[++i];
            else if (inner[i] == quote) break;
            else expr += inner[i];
        }
        // If the quote is never closed, i stops at the end, rest is empty and the comma test below
        // fails.
        const QString rest = inner.mid(i + 1).trimmed();
        if (!rest.startsWith(u',')) return unknown;
        bool ok = false;
        const long row = rest.mid(1).trimmed().toLong(&ok);
        // The expression is checked before it is evaluated, so a faulty one gives "!" as well.
        if (!ok || !checkExpression(expr).isEmpty()) return unknown;
        return evaluate(expr, row).toString();
    }
    // The split is at the first dot, so "name.background.color" leaves "background.color" as the
    // property. A missing or leading dot is refused.
    const int dot = int(p.indexOf(u'.'));
    if (dot <= 0) return unknown;
    QString name = p.left(dot).trimmed();
    const QString prop = lower.mid(dot + 1).trimmed();
    int column = 0;
    if (name.startsWith(u'#')) {
        bool ok = false;
        column = name.mid(1).toInt(&ok);
        // "#2" means the second column; the range test also protects the columns[column - 1]
        // lookups below.
        if (!ok || column < 1 || column > columnCount()) return unknown;
        name = columnName(column);
    } else {
        column = columnIndex(name);
    }
    // The type, name and database name of a column are answered before an object is required, so
    // they work for columns that have none in the layout.
    if (prop == u"coltype") return column > 0 ? def->columns[column - 1].typeText : unknown;
    const ObjectDef* o = column > 0 ? d_->layout.columnObject(column) : d_->layout.object(name);
    if (!o) o = d_->layout.object(name);
    if (prop == u"name") return column > 0 ? columnName(column) : (o ? o->name : unknown);
    if (prop == u"dbname") return column > 0 ? def->columns[column - 1].dbName : unknown;
    if (!o) return unknown;
    // Properties that modify() can change are asked of the presenter, which holds the overrides;
    // position, size, band, tab order and format come straight from the definition.
    const dw::Presenter& pr = d_->presenter;
    if (prop == u"x") return QString::number(o->x);
    if (prop == u"y") return QString::number(o->y);
    if (prop == u"width") return QString::number(o->width);
    if (prop == u"height") return QString::number(o->height);
    if (prop == u"band") return o->band;
    if (prop == u"tabsequence") return QString::number(o->tabOrder);
    if (prop == u"protect") return pr.protect(*o);
    if (prop == u"visible") return pr.visibleProp(*o);
    if (prop == u"color") return pr.colorProp(*o);
    if (prop == u"background.color") return pr.backgroundProp(*o);
    if (prop == u"text") return pr.textProp(*o);
    if (prop == u"format") return o->format;
    return unknown;
}

QString DataWindow::modify(const QString& modification)
{
    QString error;
    const auto assignments = parseAssignments(modification, &error);
    if (!error.isEmpty()) return error;
    for (const auto& [lhs, rawValue] : assignments) {
        const int dot = int(lhs.indexOf(u'.'));
        if (dot <= 0) return QStringLiteral("Propiedad desconocida: ") + lhs;
        const QString objName = lhs.left(dot);
        const QString prop = lhs.mid(dot + 1).toLower();
        const ObjectDef* o = d_->layout.object(objName);
        if (!o) return QStringLiteral("Objeto desconocido: ") + objName;
        // "default<tab>expression": the expression decides.
        QString value = rawValue;
        // Only what follows the first tab is kept: "0<tab>expression" stores the expression and
        // drops the 0. In quoted text the tab can be written as ~t.
        if (const int tab = int(value.indexOf(u'\t')); tab >= 0) value = value.mid(tab + 1);
        // The lower-case key makes later changes to the same object share one entry, whatever case
        // the caller uses.
        dw::Overrides& ov = d_->overrides[o->name.toLower()];
        if (prop == u"protect") ov.protect = value;
        else if (prop == u"visible") ov.visible = value;
        else if (prop == u"color") ov.color = value;
        else if (prop == u"background.color") ov.background = value;
        else if (prop == u"text") ov.text = value;
        else return QStringLiteral("Propiedad desconocida: ") + lhs;
    }
    if (d_->view) {
        d_->view->columnsChanged();
        d_->view->refresh();
    }
    // A change of protect or visible may decide whether the current column takes typing, so the
    // current row is looked at again.
    d_->itemRefresh(d_->curRow);
    if (d_->editorW && d_->editorObj) {
        // New colours reach the open editor too.
        d_->placeEditor();
    }
    return QString();
}

} // namespace rt
