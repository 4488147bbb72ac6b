#pragma once
// Data object definitions: what a list, form or report shows and where its
// rows come from. One declarative JSON file per data object lives in
// dataobjects/ (compiled in under ":/dataobjects/<name>.json"); the program
// loads and checks them all at start, and every data store and DataWindow
// control takes its definition from the registry by name.
//
// The JSON format (keys not listed take the defaults of the structs below):
//
// {
//   "name": "d_clientes",                  // must equal the file name
//   "style": "grid" | "tabular" | "freeform" | "report",
//   "query": "SELECT ... WHERE x = :lista",   // optional; :name marks an argument
//   "arguments": [ {"name": "lista", "type": "number"} ],
//   "columns": [
//     {"name": "id", "type": "long", "dbname": "cliente.id", "key": true},
//     {"name": "nombre", "type": "char(40)", "dbname": "cliente.nombre", "update": true},
//     {"name": "cantidad", "type": "decimal(2)", "initial": "0"}
//   ],
//   "update": {"table": "cliente"},        // optional: the update table; keys from "key" columns
//   "sort": "nombre A",                    // declared sort, run after each retrieve
//   "filter": "",                          // declared filter, applied after each retrieve
//   "bands": {"header": 80, "detail": 72, "footer": 0, "summary": 0},
//   "groups": [ {"by": ["deposito"], "header": 60, "trailer": 0, "newpage": false} ],
//   "objects": [                           // the layout, in tab/paint order
//     {"kind": "column", "name": "nombre", "band": "detail", "x": 0, "y": 0, "width": 900,
//      "height": 72, "tab": 0, "header": "Cliente", "format": "", "visible": true,
//      "color": "16777215", "background": "if(getrow() = currentRow(),rgb(0,0,255),rgb(0,0,0))",
//      "protect": "0", "font": {"face": "Tahoma", "size": 10, "bold": false}, "align": "left",
//      "edit": {"style": "edit", "limit": 0, "autoselect": true}},
//     {"kind": "column", "name": "vendedor", "edit": {"style": "dddw", "dddw": "d_dddw_vendedores",
//      "display": "nombre", "data": "id"}},
//     {"kind": "column", "name": "sin_cargo", "edit": {"style": "checkbox", "on": 1, "off": 0, "text": "SC"}},
//     {"kind": "column", "name": "codigo", "edit": {"style": "mask", "mask": "#####"}},
//     {"kind": "column", "name": "contrasenia", "edit": {"style": "password"}},
//     {"kind": "compute", "name": "total", "band": "footer", "expression": "sum(precio for all)",
//      "format": "#,##0.00"},
//     {"kind": "text", "name": "nombre_t", "band": "header", "text": "Cliente"},
//     {"kind": "button", "name": "b_eliminar", "band": "detail", "text": "", "picture": "borrar.png"},
//     {"kind": "picture", "name": "p_1", "band": "detail", "picture": "lupa.png"},
//     {"kind": "line", "name": "l_1", "band": "footer", "x": 0, "y": 0, "width": 900, "height": 0},
//     {"kind": "rectangle", "name": "r_1", "band": "header", "x": 0, "y": 0, "width": 900, "height": 300,
//      "color": "0", "background": ""}     // frame colour ("" = the text colour); fill ("" = none)
//   ],
//   "report": {"paper": "A4", "orientation": "portrait", "margins": [10, 10, 10, 10],  // mm
//              "document": "Nueva Venta"}  // the PDF file's title when the caller names none
// }
//
// Within a band, rectangles are drawn first, so that their fill stays
// behind the texts and columns they frame and a click on a framed object
// goes to that object; the other objects are drawn in the order listed.
//
// Column types are the type texts the data objects declare and that
// describe("col.coltype") gives back: "long", "ulong", "int", "number",
// "real", "decimal(n)", "char(n)", "date", "datetime", "time".
// Positions and sizes are in the layout units the windows use (see
// rt::layoutToPixels); colours are r + 256*g + 65536*b, or an expression.

#include "runtime/core/value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rt {

struct ArgumentDef {
    QString name;        // without the ':'
    QString typeText;    // "number", "string", "date", ...
    Type type = Type::Double;
};

struct ColumnDef {
    QString name;        // lower case, as the windows name it
    QString typeText;    // "decimal(2)", "char(40)", ...
    Type type = Type::String;
    int length = 0;      // char(n): n
    int decimals = 0;    // decimal(n): n
    QString dbName;      // "table.column" of the update table, or "" (computed in SQL / screen only)
    bool updatable = false;
    bool key = false;
    Value initial;       // the value InsertRow gives the column (null by default)
};

struct EditStyle {
    enum Kind { Edit, Mask, CheckBox, DropDown, Password };
    Kind kind = Edit;
    int limit = 0;              // max characters, 0 = none
    bool autoSelect = true;     // select the whole text when the cell gets the focus
    QString mask;               // Mask: '#' digit, 'a' letter, 'x' any; other characters literal
    Value onValue, offValue;    // CheckBox
    QString checkText;          // CheckBox caption
    QString dddw;               // DropDown: child data object
    QString displayColumn;      // DropDown: child column shown
    QString dataColumn;         // DropDown: child column stored
    int dddwWidth = 0;          // DropDown list width in percent of the column, 0 = column width
    bool allowEdit = false;     // DropDown: typing allowed
};

struct FontDef {
    QString face = QStringLiteral("Tahoma");
    int size = 10;               // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct ObjectDef {
    enum Kind { Column, Compute, Text, Button, Picture, Line, Rectangle };
    Kind kind = Column;
    QString name;                // column name or object name ("nombre_t", "b_eliminar", "t_x")
    QString band = QStringLiteral("detail");   // header, detail, footer, summary, header.N, trailer.N
    int x = 0, y = 0, width = 0, height = 0;   // layout units
    int tabOrder = 0;            // 0: takes no focus (read-only)
    QString header;              // grid/tabular column heading
    QString text;                // Text: its text (may be an expression when textExpr)
    bool textIsExpression = false;
    QString expression;          // Compute
    QString picture;             // Picture, Button
    QString format;              // display format
    QString visible = QStringLiteral("1");     // "1", "0" or an expression
    QString color;               // text colour: number or expression; "" = default
    QString background;          // background colour: number or expression; "" = default
    QString protect = QStringLiteral("0");     // "1", "0" or an expression
    QString alignment = QStringLiteral("left"); // left, right, center
    FontDef font;
    EditStyle edit;
};

struct GroupDef {
    QStringList by;              // column names
    int headerHeight = 0;
    int trailerHeight = 0;
    bool newPage = false;
};

struct DataObjectDef {
    enum Style { Grid, Tabular, FreeForm, Report };
    QString name;
    Style style = Grid;
    QString query;               // "" when the data object has no database source
    QList<ArgumentDef> arguments;
    QList<ColumnDef> columns;
    QString updateTable;         // "" = nothing is saved through it
    QString sort;
    QString filter;
    int headerHeight = 0, detailHeight = 72, footerHeight = 0, summaryHeight = 0;
    QList<GroupDef> groups;
    QList<ObjectDef> objects;
    // Report page settings (millimetres).
    QString paper = QStringLiteral("A4");
    QString documentName;        // the document name of a printed report
    bool landscape = false;
    int marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

    int columnIndex(const QString& name) const;   // 1-based, 0 when unknown (case-insensitive)
    const ObjectDef* object(const QString& name) const;   // nullptr when unknown
};

// The registry of every data object of the program.
class DataObjects {
public:
    // Loads every *.json under dir (default: the compiled-in definitions) and
    // checks each: its JSON, column types, that every object names a known
    // column or has a valid expression, that sort, filter and every
    // expression compile against its columns, that query arguments are
    // declared. Returns the errors, each naming its data object; an empty
    // list means all loaded. Safe to call again (reloads).
    static QStringList loadAll(const QString& dir = QStringLiteral(":/dataobjects"));
    // Parses and checks one definition from JSON text (for tests).
    static QStringList loadFromJson(const QByteArray& json, const QString& nameHint = QString());
    // The definition, loading the registry on first use; nullptr when unknown.
    static const DataObjectDef* find(const QString& name);
    static QStringList names();
};

} // namespace rt
