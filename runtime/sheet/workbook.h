#pragma once
// Reading .xlsx and .xls workbooks: sheets, used ranges, cell values with
// their number formats, the saved active sheet and active cell, and the block
// of filled cells around a cell as tab-separated text.
//
// A workbook is read whole when it is opened and then only looked at; the
// objects below are cheap handles onto that read-only data (copy them freely).
// Rows and columns are 1-based, as the spreadsheet shows them. Reads outside
// the sheet, or of a sheet that does not exist, give empty cells.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>

namespace rt::sheet {

namespace detail { struct WorkbookData; }

enum class CellKind {
    Empty,   // no value; also an error value (#N/A, #DIV/0!, ...)
    Number,  // a number; a boolean reads as the number 1 or 0
    Text,    // a text, possibly the empty text
    Date,    // a number shown with a date format: a day (and time) as a serial
};

struct CellAddress {
    int row = 0;      // 0 when there is no cell
    int column = 0;
    bool operator==(const CellAddress&) const = default;
};

struct CellRange {
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;   // all 0 when empty
    bool isEmpty() const { return firstRow == 0; }
    int rowCount() const { return isEmpty() ? 0 : lastRow - firstRow + 1; }
    int columnCount() const { return isEmpty() ? 0 : lastColumn - firstColumn + 1; }
    bool operator==(const CellRange&) const = default;
};

class Cell {
public:
    Cell() = default;
    CellKind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == CellKind::Empty; }

    // The value as text, null when the cell is empty:
    // Number: the shortest decimal digits that read back as the same double,
    //         never with an exponent or thousands separators ("4711", "5.5",
    //         "7790001234567", "-3.25"); a boolean gives "1" or "0".
    // Text:   the text as stored (an apostrophe typed to force text is not
    //         part of it; an apostrophe stored in the text is).
    // Date:   "dd/mm/yyyy", followed by " hh:mm:ss" when the value has a time.
    QString text() const { return text_; }

    // Number: the value; Date: the serial day number; Text and Empty: 0.
    double number() const { return number_; }

    // Date: the day (invalid for the serials 0 and 60 of the 1900 system,
    // the non-existent days 00/01/1900 and 29/02/1900); otherwise invalid.
    QDate date() const { return date_; }

    // The number format of the cell as text: "General", "0", "0.00", "#,##0",
    // "00000", "@", "dd/mm/yyyy", ... (built-in formats by their usual text).
    QString numberFormat() const { return format_; }

private:
    friend class Sheet;
    CellKind kind_ = CellKind::Empty;
    double number_ = 0;
    QString text_;
    QString format_ = QStringLiteral("General");
    QDate date_;
};

class Sheet {
public:
    Sheet() = default;
    bool isValid() const { return data_ != nullptr; }
    QString name() const;

    // The rectangle spanned by the cells that hold a value, computed from the
    // cells themselves (a stored dimension is ignored). It may start below
    // row 1 or right of column 1; it is empty for a sheet without values.
    CellRange usedRange() const;

    Cell cell(int row, int column) const;

    // The first row below `after` that holds a value (0 when there is none),
    // for walking the filled rows of a sheet without visiting the empty ones.
    int nextRow(int after) const;

    // The active cell as the workbook was saved (A1 when none is stored).
    CellAddress activeCell() const;

    // The block of filled cells around (row, column), bounded by empty rows
    // and columns (empty cells inside the block belong to it), as the
    // spreadsheet application's current region. For an empty cell with no
    // filled neighbour it is that cell alone.
    CellRange currentRegion(int row, int column) const;

    // That block as text: the cells of a row separated by "\t", every row
    // (the last one too) ended by "\r\n", as a spreadsheet application puts a
    // copied block on the clipboard. Values as Cell::text() gives them, empty
    // cells as nothing; a value holding a tab, a line break or a double quote
    // is put in double quotes with its double quotes doubled. A null text for
    // a block of more than 10,000,000 cells.
    QString currentRegionText(int row, int column) const;

private:
    friend class Workbook;
    Sheet(std::shared_ptr<const detail::WorkbookData> data, int index) : data_(std::move(data)), index_(index) {}
    std::shared_ptr<const detail::WorkbookData> data_;
    int index_ = -1;
};

class Workbook {
public:
    Workbook() = default;

    // Reads the workbook at path. The format is taken from the content, not
    // from the file name. On failure the result holds no sheet and error()
    // tells why.
    static Workbook open(const QString& path);
    // The same reading over the bytes of a file already in memory.
    static Workbook openData(const QByteArray& bytes);

    bool isOpen() const { return data_ != nullptr; }

    // Why the file could not be read, written to follow
    // "No se puede leer el archivo " + file name: it starts with ": " and ends
    // with "." (": el libro está protegido con contraseña."). Empty when open.
    QString error() const { return error_; }

    // The worksheets (chart sheets are not counted), in the order of their tabs.
    int sheetCount() const;
    Sheet sheet(int number) const;      // 1-based; an invalid Sheet outside 1..sheetCount()

    // The sheet whose tab was active when the workbook was saved (1-based;
    // 1 when none is stored or it is no worksheet; 0 for a workbook not open).
    int activeSheet() const;

    // Whether the serials count from 1904 (otherwise from 1900).
    bool uses1904Dates() const;

private:
    std::shared_ptr<const detail::WorkbookData> data_;
    QString error_;
};

// The text forms used by Cell::text(), for callers that turn numbers and days
// into the same texts.
QString numberText(double value);
QString dateText(QDate day);

} // namespace rt::sheet
